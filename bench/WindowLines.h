#pragma once

#include "automation/CmdLine.h"
#include "mainwindow/Body.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <algorithm>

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
        timer.start();
    }
    void stop()
    {
        timer.stop();
        tick();
    }
    double longestMs() const { return double(longest) / 1e6; }
    double longestEndMs() const { return double(longestEnd) / 1e6; }

private:
    void tick()
    {
        const qint64 now = clock.nsecsElapsed();
        if (now - last > longest) {
            longest = now - last;
            longestEnd = now;
        }
        last = now;
    }
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 longestEnd = 0;
};

} // namespace WindowLines
