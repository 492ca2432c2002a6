#pragma once

// The process's own memory figures on Linux, for the benchmarks that print
// peaks; elsewhere the figures are unknown (-1, false).

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>

// A kB figure of /proc/self/status ("VmRSS", "VmHWM"); -1 when unknown.
inline qint64 statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (QByteArray line = f.readLine(); !line.isEmpty(); line = f.readLine())
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Makes VmHWM the current resident set, so that a later VmHWM is the peak
// since now.
inline bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}
