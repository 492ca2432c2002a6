// The pool side of a 2D analysis: block runs of one-pixel spectra (100
// energies, absorption from integer I0 and I1 counts as a 512 x 512 stack
// gives them) analysed by the run pool with the edge position in mid-point
// mode and an LCF with two references, as the scan of the main window sends
// them, without the main window. BM_PoolRun times whole runs on a pool of
// one thread (per block: its spectrum, the LCF's "limited-S" copy, the fit,
// its curve and the edge position).
//
// Instructions per block, for the record (not timing; the machine's load
// does not enter it):
//   valgrind --tool=callgrind --collect-atstart=no
//       --toggle-collect='RunAnalyzer::runChunk*' ./RunAnalyzerBench
//       --benchmark_filter=BM_PoolRun --benchmark_min_time=0.01
// and divide the total by the blocks analysed (the label gives the count per
// iteration; the benchmark prints the iterations).

#include "analysis/BlockRun.h"
#include "analysis/LCFRefData.h"
#include "analysis/RunAnalyzer.h"
#include "tests/analysis/AnalysisFixtures.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include "bench/EdgeStackScene.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>

using namespace AnalysisFixtures;
using namespace EdgeStackScene;

namespace {

constexpr int runBlocks = 256;

double absorptionAt(int x, int y, int k)
{
    const double i0 = 20000 + 10 * k + ((x * 7 + y * 3) & 63);
    const double i1 = double(std::lround(i0 * std::exp(-muAt(x, y, energyOf(k)))));
    return std::log(i0 / i1);
}

// Runs of 256 one-pixel blocks along the rows from y = 100, as the scan
// walks them.
std::vector<std::shared_ptr<const BlockRun>> makeRuns(int count)
{
    static QTemporaryDir dir;
    const LCFRefData r1 = referenceAt(dir.filePath(QStringLiteral("r1.dat")), 8995, 0.1);
    const LCFRefData r2 = referenceAt(dir.filePath(QStringLiteral("r2.dat")), 9005, 0.1);
    std::vector<std::shared_ptr<const BlockRun>> runs;
    int block = 0;
    for (int r = 0; r < count; ++r) {
        auto run = std::make_shared<BlockRun>();
        run->id = 1;
        run->seq = quint64(r);
        run->name = QStringLiteral("Body-AaP");
        run->bgType = 1;
        for (int k = 0; k < images; ++k)
            run->energies.push_back(energyOf(k));
        for (int b = 0; b < runBlocks; ++b, ++block) {
            const int x = block % side;
            const int y = 100 + block / side;
            for (int k = 0; k < images; ++k)
                run->values.push_back(absorptionAt(x, y, k));
            run->present.push_back(1);
            run->shifts.push_back(0);
        }
        run->sel.lcf = true;
        run->sel.dEdge = true;
        run->refs = {r1, r2};
        run->lcfPanels = {0, 1};
        run->sE0 = 0;
        run->eE0 = 30000;
        run->isMidPoint = true;
        run->midRatio = 0.5;
        runs.push_back(std::move(run));
    }
    return runs;
}

void BM_PoolRun(benchmark::State &state)
{
    const auto runs = makeRuns(8);
    std::mutex lock;
    std::condition_variable cv;
    int answered = 0;
    RunAnalyzer pool(1, [&](std::shared_ptr<const BlockRun::Answers> a) {
        benchmark::DoNotOptimize(a->blocks.data());
        std::lock_guard<std::mutex> g(lock);
        ++answered;
        cv.notify_one();
    });
    for (auto _ : state) {
        {
            std::lock_guard<std::mutex> g(lock);
            answered = 0;
        }
        for (const auto &run : runs)
            pool.start(run, false, false);
        std::unique_lock<std::mutex> g(lock);
        cv.wait(g, [&] { return answered == int(runs.size()); });
    }
    const double blocks = double(runs.size()) * runBlocks;
    state.counters["points/s"] = benchmark::Counter(blocks * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["us/point"] = benchmark::Counter(blocks * double(state.iterations()) * 1e-6,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(std::to_string(int(blocks)) + " one-pixel blocks per iteration, one thread");
}
BENCHMARK(BM_PoolRun)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
