#pragma once

// Scratch files of the fuzz targets: one folder per process, in memory when
// the machine has /dev/shm, so targets can hand bytes to readers that take a
// file name.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>

namespace FuzzScratch {

inline QString folder()
{
    static const QString dir = [] {
        const QString base = QFile::exists("/dev/shm") ? QStringLiteral("/dev/shm") : QDir::tempPath();
        const QString d = QStringLiteral("%1/lumetra-fuzz-%2").arg(base).arg(getpid());
        QDir().mkpath(d);
        return d;
    }();
    return dir;
}

inline QString path(const QString &name)
{
    return folder() + QLatin1Char('/') + name;
}

// Writes bytes to the scratch file name; false when it cannot.
inline bool write(const QString &name, const char *data, qint64 size)
{
    QFile f(path(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data, size) == size;
}

} // namespace FuzzScratch
