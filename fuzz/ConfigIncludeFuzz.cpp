// libFuzzer target: settings files that include each other under many names.
// The input is split at its 0xFE bytes into "a.cfg", "b.cfg", "sub/c.cfg" and
// "d.cfg" in the scratch folder (the working directory), which also holds
// aliases: "link.cfg" (a symbolic link to a.cfg), "here" (a link to the folder
// itself, so "here/here/a.cfg" names a.cfg), and "fifo", a named pipe that no
// one writes. Any name may appear in an INCLUDE line, with zero characters,
// "..", "./" or devices. Reading "a.cfg" ends; no read opens more files than
// the bound; every key of the tables looks up to its value.

#include "frame/ConfigStore.h"

#include "FuzzScratch.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    const QString dir = FuzzScratch::folder();
    QDir::setCurrent(dir);
    QDir().mkpath(QStringLiteral("sub"));
    QFile::link(QStringLiteral("a.cfg"), QStringLiteral("link.cfg"));
    QFile::link(QStringLiteral("."), QStringLiteral("here"));
    ::mkfifo("fifo", 0600);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString names[] = {QStringLiteral("a.cfg"), QStringLiteral("b.cfg"), QStringLiteral("sub/c.cfg"),
                                    QStringLiteral("d.cfg")};
    const char *bytes = reinterpret_cast<const char *>(data);
    size_t start = 0;
    for (int k = 0; k < 4; ++k) {
        size_t end = size;
        if (k < 3) {
            const void *mark = start < size ? std::memchr(bytes + start, 0xFE, size - start) : nullptr;
            if (mark)
                end = size_t(static_cast<const char *>(mark) - bytes);
        }
        if (!FuzzScratch::write(names[k], bytes + start, qint64(end - start)))
            return 0;
        start = end < size ? end + 1 : size;
    }

    ConfigStore store;
    if (!store.readConfigFile(QStringLiteral("a.cfg")))
        std::abort();
    const QStringList &keys = store.keys();
    const QStringList &values = store.values();
    if (keys.size() != values.size() || store.historyKeys().size() < keys.size())
        std::abort();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys.at(i).size() > ConfigStore::maxLineChars)
            std::abort();
        if (store.configValueExact(keys.at(i), QStringLiteral("\x01")) != values.at(i))
            std::abort();
    }
    store.configValues(QStringLiteral("batch"));
    return 0;
}
