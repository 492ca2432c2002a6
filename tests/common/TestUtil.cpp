#include "common/TestUtil.h"

#include <QFile>

namespace TestUtil {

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

} // namespace TestUtil
