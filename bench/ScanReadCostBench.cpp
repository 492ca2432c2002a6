// What a scan's reading of its blocks costs, part by part, for the weighing
// of StackBoxSums::tablesPay: 100 images of 2048 x 2048 16-bit pixels (800
// MiB, and 1.6 GiB of tables; a stack of fewer images stays in the caches
// more than a scan's does), read as a scan's runs read them
// (StackBlocks::values over chunks of 64 one-pixel blocks along the rows,
// RunAnalyzer's chunks of a run of 1024 blocks), by 1 thread or by the run
// pool's threads at once.
//  - BM_TableBuild/threads: the summed-area tables of every image made in
//    one thread (the memory of the build before handed back and taken
//    again), or by a ScanTables build in a pool of that many threads:
//    "ns_px" the time per pixel to one thread (one thread: its CPU time;
//    a pool: the wall time times the threads).
//  - BM_RunRead/half/way/threads/step: blocks step pixels apart along whole
//    image rows (bins of 2 half + 1 pixels a side, clipped at the image's
//    left and right edges as in a scan of the whole image), through the
//    tables (way 1) or from the rows (way 2): "ns_block" the time per block
//    and image to one thread (as for the tables).
// The constants of StackBoxSums::tablesPay come from the one-thread rows
// (both ways read, and the tables are built, in as many threads); the pool's
// rows show how the ways share the machine's cores and memory. The
// machine's load matters: note it and repeat (--benchmark_repetitions, take
// the minimum).

#include "analysis/RunAnalyzer.h"
#include "bench/HashedStack.h"
#include "input/ScanTables.h"
#include "input/TiffData.h"
#include "mainwindow/StackAbsorption.h"

#include <QList>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int side = 2048;
// SCAN_READ_COST_IMAGES sets another number of images.
const int stackSize = qEnvironmentVariableIntValue("SCAN_READ_COST_IMAGES") > 0
                          ? qEnvironmentVariableIntValue("SCAN_READ_COST_IMAGES")
                          : 100;
constexpr int chunk = 64;

const QList<TiffData *> &stack()
{
    static QList<TiffData *> images = hashedU16Stack(side, stackSize, 20000, 20);
    return images;
}

// The tables of the stack, built by a pool of `threads`; null when refused.
std::shared_ptr<ScanTables> buildTables(int threads)
{
    auto tables = std::make_shared<ScanTables>(stack(), QList<TiffData *>(), nullptr);
    if (!tables->claim())
        return nullptr;
    QThreadPool pool;
    pool.setMaxThreadCount(threads);
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    bool made = false;
    ScanTables::build(tables, pool, threads, [&](bool ok) {
        std::lock_guard<std::mutex> lock(m);
        made = ok;
        finished = true;
        cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return finished; });
    lock.unlock();
    pool.waitForDone();
    return made ? tables : nullptr;
}

int threadsOf(std::int64_t arg)
{
    return arg > 0 ? int(arg) : RunAnalyzer::defaultThreads();
}

// The CPU time of the calling thread, ns: one thread's work, less sensitive
// than the wall time to what else the machine runs.
double threadNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

void BM_TableBuild(benchmark::State &state)
{
    const int threads = threadsOf(state.range(0));
    stack();
    double ns = 0;
    for (auto _ : state) {
        if (threads == 1) {
            // In this thread, as one of the pool's tasks fills its images.
            StackBoxSums sums;
            sums.setStack(stack());
            sums.bindTables();
            const double start = threadNs();
            for (qsizetype i = 0; i < sums.size(); ++i)
                sums.fillTable(i, nullptr);
            ns += threadNs() - start;
            sums.release();
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        if (!buildTables(threads)) {
            state.SkipWithError("no memory for the tables");
            return;
        }
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    const double pixels = double(stackSize) * side * side * double(state.iterations());
    state.counters["ns_px"] = ns * threads / pixels;
    state.SetLabel(std::to_string(threads) + " threads");
}
BENCHMARK(BM_TableBuild)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_RunRead(benchmark::State &state)
{
    const int hw = int(state.range(0));
    const bool tablesWay = state.range(1) == 1;
    const int threads = threadsOf(state.range(2));
    const int step = state.range(3) > 0 ? int(state.range(3)) : 1;
    const QList<TiffData *> &images = stack();
    std::shared_ptr<ScanTables> tables = tablesWay ? buildTables(threads) : nullptr;
    if (tablesWay && !tables) {
        state.SkipWithError("no memory for the tables");
        return;
    }
    StackAbsorption a;
    a.i1 = &images;
    a.useI0 = false;
    a.imageWidth = side;
    a.imageHeight = side;
    a.i1Tables = tables ? &tables->i1() : nullptr;
    a.prepareBlocks();
    const StackBlocks blocks(a, tables);
    // Rows in the middle of the image, whole: 16 rows a thread.
    const int rows = 16 * threads;
    std::vector<int> xs, ys;
    for (int y = side / 2; y < side / 2 + rows; ++y)
        for (int x = 0; x < side; x += step) {
            xs.push_back(x);
            ys.push_back(y);
        }
    const int count = int(xs.size());
    const int chunks = (count + chunk - 1) / chunk;
    double ns = 0;
    for (auto _ : state) {
        if (threads == 1) {
            std::vector<double> out(size_t(chunk) * size_t(images.size()));
            const double start = threadNs();
            for (int c = 0; c < chunks; ++c) {
                const int first = c * chunk;
                blocks.values(xs.data() + first, ys.data() + first, std::min(chunk, count - first), hw, hw,
                              out.data());
                benchmark::DoNotOptimize(out.data());
            }
            ns += threadNs() - start;
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                std::vector<double> out(size_t(chunk) * size_t(images.size()));
                for (int c = t; c < chunks; c += threads) {
                    const int first = c * chunk;
                    blocks.values(xs.data() + first, ys.data() + first, std::min(chunk, count - first), hw, hw,
                                  out.data());
                    benchmark::DoNotOptimize(out.data());
                }
            });
        for (std::thread &th : pool)
            th.join();
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    const double reads = double(count) * images.size() * double(state.iterations());
    state.counters["ns_block"] = ns * threads / reads;
    state.SetLabel(std::string(tablesWay ? "tables, " : "rows, ") + std::to_string(threads) + " threads");
}
BENCHMARK(BM_RunRead)
    ->ArgsProduct({{0, 1, 2, 3, 5, 8, 10, 12, 13, 15, 20, 30, 40, 60}, {1, 2}, {1}, {1}})
    ->ArgsProduct({{5, 10, 30}, {1, 2}, {0}, {1}})
    ->ArgsProduct({{2, 5, 10, 30, 60}, {1, 2}, {1}, {3, 11, 41}})
    // Boxes side by side: read box by box.
    ->Args({2, 2, 1, 5})
    ->Args({5, 2, 1, 11})
    ->Args({10, 2, 1, 21})
    ->Args({20, 2, 1, 41})
    ->Args({30, 2, 1, 61})
    ->Args({60, 2, 1, 121})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
