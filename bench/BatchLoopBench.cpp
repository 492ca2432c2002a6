// A batch loop of control lines through the real objects: the batch window
// (offscreen) hands ":for a $i$ 1 N", its body and ":next a" to the
// interpreter in its own thread, whose log texts come back to the window
// until "end". BM_LoopThroughWindow runs an empty loop and a loop with a
// ":let" line and an ":echo" line in its body. Each run ends when the window has shown
// "end". The counters give the process's peak resident memory after the run
// (kB, a high-water mark: read it on a fresh process, one benchmark at a
// time, e.g. --benchmark_filter=.../1000000/0) and the lines the log kept.

#include "automation/BatchCtrl.h"
#include "automation/BatchDispatcher.h"
#include "frame/Globals.h"

#include <QApplication>
#include <QThread>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

static void BM_LoopThroughWindow(benchmark::State &state)
{
    const auto passes = state.range(0);
    QStringList batch{QStringLiteral(":for a $i$ 1 %1").arg(passes)};
    if (state.range(1) != 0)
        batch << QStringLiteral(":let v $i$") << QStringLiteral(":echo $v$");
    batch << QStringLiteral(":next a") << QStringLiteral(":end");
    int kept = 0;
    for (auto _ : state) {
        QThread thread;
        auto *dispatcher = new BatchDispatcher;
        dispatcher->moveToThread(&thread);
        thread.start();
        {
            BatchCtrl window;
            window.setDispatcher(dispatcher);
            bool ended = false;
            QObject::connect(dispatcher, &BatchDispatcher::batchExecEndSig, &window, [&ended] { ended = true; },
                             Qt::QueuedConnection);
            window.dispatchCmds(batch);
            while (!ended)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            kept = window.BatchLogs->document()->blockCount();
        }
        thread.quit();
        thread.wait();
        delete dispatcher;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["peakRssKb"] = double(peakRssKb());
    state.counters["logLines"] = kept;
}
BENCHMARK(BM_LoopThroughWindow)
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initGlobalDefaults();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
