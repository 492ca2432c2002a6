#pragma once

#include "automation/CmdLine.h"
#include "mainwindow/Body.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

// What the benchmarks that drive a main window share: its command lines,
// and how long its event loop does not answer. GUI thread.
namespace WindowLines {

// Runs a line through the command executor until it reports.
inline void run(Body &b, const QString &line)
{
    QEventLoop loop;
    bool reported = false;
    QObject::connect(&b, &Body::finishBatchExec, &loop, [&](int) {
        reported = true;
        loop.quit();
    });
    b.execCmdSlot(CmdLine(line), false);
    // A line refused at once has reported already.
    if (!reported)
        loop.exec();
    QCoreApplication::processEvents();
}

// The window set up by the lines of setup, then a stack of `images` files
// written into folder, image k by write(path, k) under the name
// edge_<energy(k)>_0000.tif (which the set-up's energy pattern reads back),
// loaded as a controller loads them (load_I1_files) and removed once read.
// Fatal when a file cannot be written or an image is not taken.
inline void loadWrittenStack(Body &b, const QStringList &setup, const QString &folder, int images,
                             const std::function<int(int k)> &energy,
                             const std::function<bool(const QString &path, int k)> &write)
{
    for (const QString &line : setup)
        run(b, line);
    QStringList names;
    for (int k = 0; k < images; ++k) {
        names << QDir(folder).filePath(QStringLiteral("edge_%1_0000.tif").arg(energy(k)));
        if (!write(names.last(), k))
            qFatal("cannot write %s", qPrintable(names.last()));
    }
    run(b, QStringLiteral("load_I1_files NEW ") + names.join(QLatin1Char(' ')));
    if (b.i1Data.size() != images)
        qFatal("%d of %d images loaded", int(b.i1Data.size()), images);
    // The files are read: their pages need not stay in the cache.
    for (const QString &n : std::as_const(names))
        QFile::remove(n);
}

// The window's answers: a tick of the GUI thread every 5 ms from start()
// to stop(), and the longest gap between two (the timer's own 5 ms
// included), as ms, with the time from start() at which it ended.
class Ticks
{
public:
    Ticks()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        clock.start();
        last = 0;
        longest = 0;
        longestEnd = 0;
        times.assign(1, 0);
        timer.start();
    }
    void stop()
    {
        timer.stop();
        tick();
    }
    double longestMs() const { return double(longest) / 1e6; }
    double longestEndMs() const { return double(longestEnd) / 1e6; }
    // The clock the ticks are taken on, from start().
    qint64 nowNs() const { return clock.nsecsElapsed(); }
    // The longest gap between two ticks that overlaps [fromNs, toNs]: how
    // long the window did not answer around something done in that span.
    double longestAcrossMs(qint64 fromNs, qint64 toNs) const
    {
        qint64 gap = 0;
        for (size_t k = 1; k < times.size(); ++k)
            if (times[k] >= fromNs && times[k - 1] <= toNs)
                gap = std::max(gap, times[k] - times[k - 1]);
        return double(gap) / 1e6;
    }

private:
    void tick()
    {
        const qint64 now = clock.nsecsElapsed();
        if (now - last > longest) {
            longest = now - last;
            longestEnd = now;
        }
        last = now;
        times.push_back(now);
    }
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 longestEnd = 0;
    std::vector<qint64> times;  // every tick, from start()
};

} // namespace WindowLines
