// libFuzzer target: any bytes as one command line (as the batch interpreter
// and the TCP command link receive them, UTF-8): parsing ends, the
// parameters are the line's non-empty items, and the lookups of the command
// tables answer. The line the link hands on reads as the same items when
// the line holds no "#", and handing it on again keeps its items.

#include "automation/CmdLine.h"
#include "automation/CmdTables.h"

#include <QLoggingCategory>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    initCmdTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const CmdLine c(line);
    if (c.parsed == c.cmd.isEmpty())
        std::abort();
    for (const QString &p : c.params) {
        if (p.isEmpty())
            std::abort();
    }
    if (param(c, int(c.params.size())) != QString() || param(c, -1) != QString())
        std::abort();
    exCmdId(c);
    ctrlCmdId(c);
    const QString handed = handedLine(line);
    const CmdLine h(handed);
    if (CmdLine(handedLine(handed)).params != h.params)
        std::abort();
    if (!line.contains(QLatin1Char('#')) && h.params != c.params)
        std::abort();
    return 0;
}
