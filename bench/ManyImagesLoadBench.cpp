// Loads of many small images through the main window, the way the command
// "load_I1_files_of_pattern NEW <folder> *.tif" makes them: a Body (offscreen,
// not shown) carries the command out through its executor, the I1 loader
// reads the files in its threads and the window takes every image in, lists
// it, shows it and follows the spectrum at the pointer. Each case has a
// folder of its own with N images of 16 x 16 unsigned 16-bit pixels, written
// before the first case runs and read with the page cache warm.
//
//  - BM_PatternLoad/N: the clock runs from the command to its report
//    (finishBatchExec 4). Counters: "cpu_s", the CPU time of the whole
//    process (every thread) over the load; "us_per_image", the wall time per
//    image (constant when the load's cost is linear in its images).
//  - BM_FallingLoad/N: the same load with energies that fall (by
//    calculation, N eV down in steps of 1 eV), as a scan downwards brings
//    them: every image takes its place before all the others, the panel's
//    list and the tables following. Counters as BM_PatternLoad's.
//  - BM_StopDuringLoad/N: while such a load runs, once a quarter of its
//    images have arrived, a helper thread posts the batch window's Stop
//    click to the GUI thread, as the window system hands a click over.
//    "stop_ms" is the time from the post to the click's handler in the GUI
//    thread, i.e. how long the window leaves a click waiting during a load;
//    the wall time is the whole load's.
//
// The window is made once; before each load the stack of the one before is
// cleared, off the clock. Run single iterations: each case is one load.

#include "bench/OfflineProgram.h"
#include "automation/BatchCtrl.h"
#include "automation/CmdLine.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "input/LoadTiff.h"
#include "input/SelectDataFiles.h"
#include "input/TiffData.h"
#include "input/TiffWriter.h"
#include "mainwindow/Body.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int side = 16;
const int counts[] = {1000, 4000, 16000};

double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

struct Setup
{
    QTemporaryDir dir;
    std::map<int, QString> folders;  // by image count, with the closing "/"
    std::unique_ptr<Body> body;

    Setup()
    {
        setUpOfflineProgram();
        std::vector<quint16> px(size_t(side) * side);
        for (int n : counts) {
            const QString folder = dir.filePath(QString::number(n)) + QLatin1Char('/');
            QDir().mkpath(folder);
            for (int k = 0; k < n; ++k) {
                for (int i = 0; i < side * side; ++i)
                    px[size_t(i)] = quint16(1000 + (i * 7 + k) % 997);
                const QString name = folder + QStringLiteral("img_%1.tif").arg(k, 5, 10, QLatin1Char('0'));
                if (!TiffWriter().writeTiff16(name, side, side, px.data()))
                    qFatal("cannot write %s", qPrintable(name));
            }
            folders[n] = folder;
        }
        body = std::make_unique<Body>();
        // The file choosers read their folders in the background; their
        // answers are handled now, not inside the first load.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
};

Setup *setup = nullptr;

// Carries the command out and waits for its report; the seconds it took.
double loadOnce(Body &b, int n)
{
    bool done = false;
    const QMetaObject::Connection c = QObject::connect(&b, &Body::finishBatchExec, &b, [&done](int id) {
        if (id == int(EX_CMD_ID::load_I1_files))
            done = true;
    });
    QElapsedTimer clock;
    clock.start();
    b.execCmdSlot(CmdLine(QStringLiteral("load_I1_files_of_pattern NEW %1 *.tif").arg(setup->folders[n])), false);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double s = double(clock.nsecsElapsed()) * 1e-9;
    QObject::disconnect(c);
    return s;
}

void clearStack(Body &b)
{
    b.clearI1Files();
    QCoreApplication::processEvents();
}

// Loads n images as the pattern load does, as often as the state asks,
// each into an empty stack; `inOrder` tells whether the stack came whole.
template<class InOrder> void timeLoads(benchmark::State &state, int n, InOrder inOrder)
{
    Body &b = *setup->body;
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        clearStack(b);
        const double cpu0 = processCpuSeconds();
        const double s = loadOnce(b, n);
        cpu += processCpuSeconds() - cpu0;
        wall += s;
        state.SetIterationTime(s);
        if (b.i1Data.size() != n || !inOrder(b))
            state.SkipWithError("images missing or out of order");
    }
    const double loads = double(state.iterations());
    state.counters["cpu_s"] = cpu / loads;
    state.counters["us_per_image"] = wall / loads / n * 1e6;
}

void BM_PatternLoad(benchmark::State &state)
{
    timeLoads(state, int(state.range(0)), [](const Body &) { return true; });
}
BENCHMARK(BM_PatternLoad)->Arg(1000)->Arg(4000)->Arg(16000)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_FallingLoad(benchmark::State &state)
{
    const int n = int(state.range(0));
    SelectDataFiles &panel = *setup->body->SelectI1Files;
    panel.setEngByCalc(true);
    panel.setDispUnit(0);
    panel.setEvenInEng(true);
    panel.setEngCalcStart(n);
    panel.setEngCalcDelta(-1);
    timeLoads(state, n, [n](const Body &b) {
        return b.i1Data.first()->energy == 1 && b.i1Data.last()->energy == n;
    });
    panel.setEngByName(true);
}
BENCHMARK(BM_FallingLoad)->Arg(1000)->Arg(4000)->Arg(16000)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_StopDuringLoad(benchmark::State &state)
{
    const int n = int(state.range(0));
    Body &b = *setup->body;
    std::atomic<int> arrived{0};
    const QMetaObject::Connection c =
        QObject::connect(b.i1Loader, &LoadTiff::loaded, &b, [&arrived] { arrived.fetch_add(1); });
    std::atomic<qint64> posted{0};
    std::atomic<qint64> handled{0};
    QElapsedTimer since;
    since.start();
    const QMetaObject::Connection s = QObject::connect(b.batchCtrl->Stop, &QAbstractButton::clicked, &b,
                                                       [&] { handled = since.nsecsElapsed(); });
    std::vector<double> latencies;
    for (auto _ : state) {
        clearStack(b);
        arrived = 0;
        posted = 0;
        handled = 0;
        std::thread clicker([&] {
            while (arrived.load() < n / 4)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            posted = since.nsecsElapsed();
            QMetaObject::invokeMethod(b.batchCtrl->Stop, &QAbstractButton::click, Qt::QueuedConnection);
        });
        state.SetIterationTime(loadOnce(b, n));
        clicker.join();
        // A click still waiting when the load ended is handled now.
        while (handled.load() == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        latencies.push_back(double(handled.load() - posted.load()) * 1e-6);
    }
    QObject::disconnect(c);
    QObject::disconnect(s);
    double sum = 0;
    for (double l : latencies)
        sum += l;
    state.counters["stop_ms"] = latencies.empty() ? 0 : sum / double(latencies.size());
}
BENCHMARK(BM_StopDuringLoad)->Arg(4000)->Arg(16000)->Iterations(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runOffscreen(argc, argv, setup);
}
