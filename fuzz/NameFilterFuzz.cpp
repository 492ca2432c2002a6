// libFuzzer target: a name filter of a pattern load and a file name, the
// bytes before the first newline being the filter (UTF-8). Matching ends in
// one sweep; where the filter and the name are short enough for the regular
// expression engine to answer without running out of steps, the answer is
// QDir's (QRegularExpression::fromWildcard, case ignored).

#include "automation/NameFilter.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype cut = text.indexOf(QLatin1Char('\n'));
    const QString filter = cut < 0 ? text : text.left(cut);
    const QString name = cut < 0 ? QString() : text.mid(cut + 1);
    const NameFilter f(filter);
    const bool match = f.matches(name);
    if (match && !f.usable())
        std::abort();
    // A few stars over a short name: the engine's backtracking stays far
    // below its step limit, so its answer is the true one.
    if (f.usable() && filter.size() <= 12 && filter.count(QLatin1Char('*')) <= 3 && name.size() <= 24
        && match != QRegularExpression::fromWildcard(filter).match(name).hasMatch())
        std::abort();
    return 0;
}
