// libFuzzer target: any bytes as one line from the Stars message server
// (UTF-8): parsing ends, a valid message's head splits into sender and
// addressee at its first ">", the full addresses are node and channel again
// (a "." with no channel after it is dropped), and the kind is one of the
// three.

#include "automation/AMsg.h"

#include <QLoggingCategory>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    AMsg m;
    const bool valid = m.parseMessage(text);
    if (valid != m.valid || m.line.contains(QLatin1Char('\n')) || m.line.contains(QLatin1Char('\r')))
        std::abort();
    if (!valid)
        return 0;
    if (m.from + QLatin1Char('>') + m.to != m.head || m.from.contains(QLatin1Char('>')))
        std::abort();
    const auto full = [](const QString &node, const QString &channel) {
        return channel.isEmpty() ? node : node + QLatin1Char('.') + channel;
    };
    if (m.fromNode + (m.from.contains(QLatin1Char('.')) ? QLatin1String(".") : QLatin1String("")) + m.fromCh != m.from
        || m.fromFull != full(m.fromNode, m.fromCh) || m.toFull != full(m.toNode, m.toCh))
        std::abort();
    if (m.type != AMsg::Answer && m.type != AMsg::Event && m.type != AMsg::Request)
        std::abort();
    if (m.firstParam != (m.params.isEmpty() ? QString() : m.params.first()))
        std::abort();
    return 0;
}
