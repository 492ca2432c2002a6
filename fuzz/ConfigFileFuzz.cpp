// libFuzzer target: a settings file and a second one it may INCLUDE (the
// input split at its first zero byte into "a.cfg" and "b.cfg", read from the
// scratch folder as working directory), including cycles: reading ends, and
// every key of the tables looks up to its value.

#include "frame/ConfigStore.h"

#include "FuzzScratch.h"

#include <QDir>
#include <QLoggingCategory>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QDir::setCurrent(FuzzScratch::folder());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    const void *zero = std::memchr(bytes, 0, size);
    const size_t first = zero ? size_t(static_cast<const char *>(zero) - bytes) : size;
    const size_t secondStart = zero ? first + 1 : size;
    if (!FuzzScratch::write(QStringLiteral("a.cfg"), bytes, qint64(first))
        || !FuzzScratch::write(QStringLiteral("b.cfg"), bytes + secondStart, qint64(size - secondStart)))
        return 0;

    ConfigStore store;
    if (!store.readConfigFile(QStringLiteral("a.cfg")))
        return 0;
    const QStringList &keys = store.keys();
    const QStringList &values = store.values();
    if (keys.size() != values.size() || store.historyKeys().size() < keys.size())
        std::abort();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (store.configValueExact(keys.at(i), QStringLiteral("\x01")) != values.at(i))
            std::abort();
        store.configValue(keys.at(i), QString());
    }
    store.configValues(QStringLiteral("batch"));
    return 0;
}
