#include "common/TestUtil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <csignal>
#include <sys/resource.h>

namespace TestUtil {

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    // As qWaitFor: no events are handled when it holds already.
    if (done())
        return true;
    const QDeadlineTimer deadline(timeoutMs);
    QTimer tick;
    tick.start(10);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
    }
}

bool waitForExposed(QWidget *w, int timeoutMs)
{
    return waitFor(
        [w] {
            const QWindow *shown = w->window()->windowHandle();
            return shown && shown->isExposed();
        },
        timeoutMs);
}

bool writeTextFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(content) == content.size();
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

FileSizeLimit::FileSizeLimit(qint64 limitBytes)
{
    rlimit r{};
    if (getrlimit(RLIMIT_FSIZE, &r) != 0)
        return;
    m_previousSoft = r.rlim_cur;
    // The signal would end the process; the write is to fail instead.
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    r.rlim_cur = rlim_t(limitBytes);
    m_active = setrlimit(RLIMIT_FSIZE, &r) == 0;
    if (!m_active)
        std::signal(SIGXFSZ, m_previousHandler == SIG_ERR ? SIG_DFL : m_previousHandler);
}

FileSizeLimit::~FileSizeLimit()
{
    if (!m_active)
        return;
    rlimit r{};
    if (getrlimit(RLIMIT_FSIZE, &r) == 0) {
        r.rlim_cur = rlim_t(m_previousSoft);
        setrlimit(RLIMIT_FSIZE, &r);
    }
    std::signal(SIGXFSZ, m_previousHandler == SIG_ERR ? SIG_DFL : m_previousHandler);
}

namespace {
MessageCapture *activeCapture = nullptr;
}

MessageCapture::MessageCapture()
{
    activeCapture = this;
    m_previous = qInstallMessageHandler(&MessageCapture::handler);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(m_previous);
    activeCapture = nullptr;
}

int MessageCapture::count(const QString &text) const
{
    int n = 0;
    for (const QString &m : m_messages)
        n += m.contains(text) ? 1 : 0;
    return n;
}

void MessageCapture::handler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (activeCapture)
        activeCapture->m_messages.append(message);
}

LineGate::LineGate(const QString &holdOn)
    : hold(holdOn)
{
    active.store(this);
    previous = qInstallMessageHandler(&LineGate::handler);
}

LineGate::~LineGate()
{
    qInstallMessageHandler(previous);
    active.store(nullptr);
}

QStringList LineGate::lines() const
{
    QMutexLocker lock(&mutex);
    return seen;
}

void LineGate::handler(QtMsgType, const QMessageLogContext &, const QString &message)
{
    LineGate *g = active.load();
    if (!g)
        return;
    {
        QMutexLocker lock(&g->mutex);
        g->seen.append(message);
    }
    if (!g->hold.isEmpty() && message.contains(g->hold)) {
        g->entered.release();
        g->release.acquire();
    }
}

} // namespace TestUtil
