/*
 * Helpers the GUI tests share: an event-pumping wait, clicks and key presses posted with chosen
 * timestamps, data rows for repeated-click tests, paths that are not plain files, and guards that
 * change process-wide state in the constructor and restore it in the destructor. The guards cover
 * the file-size limit with its SIGXFSZ handler, the Qt message handler (MessageCapture, LineGate)
 * and the effective user and group ids. Each message-handler guard keeps its live instance in one
 * static pointer, so only the latest instance of a kind receives messages.
 */
#include "common/TestUtil.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestUtil {

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    // As qWaitFor: no events are handled when it holds already.
    if (done())
        return true;
    // The 10 ms timer wakes WaitForMoreEvents regularly, so the deadline is checked even when
    // nothing else arrives. DeferredDelete events are sent explicitly so that deleteLater objects
    // go during the wait.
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
            // windowHandle is null until the native window exists.
            const QWindow *shown = w->window()->windowHandle();
            return shown && shown->isExposed();
        },
        timeoutMs);
}

void postClick(QAbstractButton &button, const QString &kind, quint64 stamp)
{
    // A drag ends at (-20, -20), outside the button, so its release does not count as a click.
    const QPointF in = QRectF(button.rect()).center();
    const QPointF off(-20, -20);
    auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButton which, Qt::MouseButtons held) {
        // Posted rather than sent, so the events are handled in order with any queued hold between
        // them. Each carries the step's number as its timestamp.
        auto *e = new QMouseEvent(type, at, button.mapToGlobal(at), which, held, Qt::NoModifier);
        e->setTimestamp(stamp);
        QCoreApplication::postEvent(&button, e);
    };
    if (kind == QLatin1String("key")) {
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            // Space press then release; a QAbstractButton clicks on the release.
            auto *e = new QKeyEvent(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            e->setTimestamp(stamp);
            QCoreApplication::postEvent(&button, e);
        }
        return;
    }
    const bool drag = kind == QLatin1String("drag");
    mouse(kind == QLatin1String("double") ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, in,
          Qt::LeftButton, Qt::LeftButton);
    if (drag)
        mouse(QEvent::MouseMove, off, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, drag ? off : in, Qt::LeftButton, Qt::NoButton);
}

void postStep(QAbstractButton &button, const QString &step)
{
    // "mouse 1200" gives the kind "mouse" and the timestamp 1200. "hold 700" queues a 700 ms sleep
    // on the button's thread, so events posted after it wait.
    const QString what = step.section(QLatin1Char(' '), 0, 0);
    const quint64 at = step.section(QLatin1Char(' '), 1).toULongLong();
    if (what == QLatin1String("hold"))
        QMetaObject::invokeMethod(&button, [at] { QThread::msleep(at); }, Qt::QueuedConnection);
    else
        postClick(button, what, at);
}

void addClickStepRows(const QString &work, const QString &stopTold)
{
    // told is empty in every row except the last, which takes stopTold.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("told");
    QTest::newRow("double-clicked 200 ms apart, the window held 700 ms between")
        << QStringList{"mouse 1000", "hold 700", "mouse 1200"} << QString();
    // Where the work begins on the next turn (Exec Calib.), both clicks are
    // handled before it began.
    QTest::newRow("double-clicked 150 ms apart, both clicks handled at once")
        << QStringList{"mouse 1000", "mouse 1150"} << QString();
    QTest::newRow("triple-clicked 300 ms apart, held between")
        << QStringList{"mouse 1000", "hold 500", "mouse 1300", "hold 500", "mouse 1600"} << QString();
    QTest::newRow("Space pressed twice 200 ms apart, held between")
        << QStringList{"key 1000", "hold 700", "key 1200"} << QString();
    QTest::newRow(qPrintable(QStringLiteral("a click 500 ms after a held double-click stops the %1").arg(work)))
        << QStringList{"mouse 1000", "hold 700", "mouse 1200", "hold 700", "mouse 1700"} << stopTold;
}

bool drained(QObject &receiver)
{
    // Queued calls run in order, so once the empty call has run, all that was queued before it has
    // run too; five turns let work that queues further work pass. False as soon as one turn takes
    // over 5 s.
    for (int turn = 0; turn < 5; ++turn) {
        const auto ran = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(&receiver, [ran] { *ran = true; }, Qt::QueuedConnection);
        if (!waitFor([ran] { return *ran; }, 5000))
            return false;
    }
    return true;
}

bool writeTextFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write, e.g. under a FileSizeLimit, gives false.
    return f.write(content) == content.size();
}

QString notAFile(const QString &folder, const QString &kind)
{
    // Missing file, character device, folder or FIFO; any other kind gives an empty path.
    if (kind == QLatin1String("missing"))
        return folder + QStringLiteral("/missing.txt");
    if (kind == QLatin1String("device"))
        return QStringLiteral("/dev/zero");
    if (kind == QLatin1String("folder"))
        return folder;
    if (kind != QLatin1String("fifo"))
        return QString();
    const QString fifo = folder + QStringLiteral("/fifo.txt");
    // A FIFO left over from an earlier run would make mkfifo fail; a failed mkfifo gives an empty
    // path.
    QFile::remove(fifo);
    return ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0 ? fifo : QString();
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
    // Only the soft limit changes. When setrlimit refuses (e.g. a limit above the hard one), the
    // guard stays inactive and the old handler is put back at once.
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
    // Nothing to restore when the limit never took effect.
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
// A second capture takes over the pointer, and the first one's destructor sets it back to null.
MessageCapture *activeCapture = nullptr;
}

MessageCapture::MessageCapture()
{
    activeCapture = this;
    // Messages are only stored, not passed on to the previous handler, until the destructor
    // reinstalls it.
    m_previous = qInstallMessageHandler(&MessageCapture::handler);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(m_previous);
    activeCapture = nullptr;
}

int MessageCapture::count(const QString &text) const
{
    // Counts messages, not occurrences: a message holding the text twice counts once.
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
    // The handler can run on any thread that logs, hence the lock.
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
    // The message is stored first, so lines() shows it while its thread is stopped. That thread
    // signals entered, then blocks until the test releases it; an empty hold never blocks.
    if (!g->hold.isEmpty() && message.contains(g->hold)) {
        g->entered.release();
        g->release.acquire();
    }
}

QString folderTakingNoFolder(QString *why)
{
    // The folder comes back in every case; why gets the system's error text, and stays empty when
    // the creation succeeded or failed with ENOENT.
    const QString folder = QStringLiteral("/sys");
    const QByteArray name = QFile::encodeName(folder + QStringLiteral("/lumetra-folder"));
    QString said;
    if (::mkdir(name.constData(), 0777) == 0)
        ::rmdir(name.constData());
    else if (errno != ENOENT)
        said = qt_error_string(errno);
    if (why)
        *why = said;
    return folder;
}

AsOrdinaryUser::AsOrdinaryUser()
{
    // A user who is not root keeps the ids, and the guard counts as active.
    m_wasRoot = ::geteuid() == 0;
    if (!m_wasRoot) {
        m_active = true;
        return;
    }
    // nobody's ids; the group first, while the rights to change it remain.
    constexpr gid_t nogroup = 65534;
    constexpr uid_t nobody = 65534;
    m_active = ::setegid(nogroup) == 0 && ::seteuid(nobody) == 0;
}

AsOrdinaryUser::~AsOrdinaryUser()
{
    if (!m_wasRoot)
        return;
    // The user id comes back first, since only root may then set the group back. On failure the
    // process stops rather than running later tests without root's rights.
    if (::seteuid(0) != 0 || ::setegid(0) != 0)
        qFatal("AsOrdinaryUser: root's rights could not be taken back");
}

} // namespace TestUtil
