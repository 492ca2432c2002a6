// Box sums over a 512 x 512 x 100 stack of 16-bit images, one sum per image
// for each block centre of a scan, as a 2D analysis needs them: the image
// record's own loop against the summed-area tables (which sum boxes of up to
// BoxSumTable::directPixels pixels directly), and the cost of making the
// tables' sums once.

#include "bench/HashedStack.h"
#include "input/StackBoxSums.h"
#include "input/TiffData.h"

#include <QList>
#include <benchmark/benchmark.h>

namespace {

constexpr int side = 512;
constexpr int stackSize = 100;

// The generated stack, made once per process (records filled in memory).
const QList<TiffData *> &stack()
{
    static QList<TiffData *> images = hashedU16Stack(side, stackSize, 0, 17);
    return images;
}

// Block centres of a scan with half width hw, walked row after row; the
// benchmark runs a fixed number of blocks per iteration.
constexpr int blocksPerIteration = 1024;

void BM_BlockSumsDirect(benchmark::State &state)
{
    const QList<TiffData *> &images = stack();
    const int hw = int(state.range(0));
    const int step = 2 * hw + 1;
    int x = hw, y = hw;
    for (auto _ : state) {
        double total = 0;
        for (int b = 0; b < blocksPerIteration; ++b) {
            for (const TiffData *d : images)
                total += d->boxSum(x, y, hw, hw);
            if ((x += step) >= side) {
                x = hw;
                if ((y += step) >= side)
                    y = hw;
            }
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * blocksPerIteration);
}
BENCHMARK(BM_BlockSumsDirect)->ArgName("hw")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_BlockSumsTable(benchmark::State &state)
{
    const QList<TiffData *> &images = stack();
    StackBoxSums sums;
    sums.setStack(images);
    for (qsizetype i = 0; i < images.size(); ++i)
        sums.boxSum(i, 0, 0, 10, 10);  // sums made once, outside the timing
    const int hw = int(state.range(0));
    const int step = 2 * hw + 1;
    int x = hw, y = hw;
    for (auto _ : state) {
        double total = 0;
        for (int b = 0; b < blocksPerIteration; ++b) {
            for (qsizetype i = 0; i < stackSize; ++i)
                total += sums.boxSum(i, x, y, hw, hw);
            if ((x += step) >= side) {
                x = hw;
                if ((y += step) >= side)
                    y = hw;
            }
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * blocksPerIteration);
}
BENCHMARK(BM_BlockSumsTable)->ArgName("hw")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(10)->Unit(benchmark::kMicrosecond);

// The I0 side: the box sum interpolated to an energy between two images.
void BM_InterpolatedSumTable(benchmark::State &state)
{
    StackBoxSums sums;
    sums.setStack(stack());
    for (qsizetype i = 0; i < stackSize; ++i)
        sums.boxSum(i, 0, 0, 10, 10);
    int x = 1;
    for (auto _ : state) {
        double total = 0;
        for (int i = 0; i < stackSize; ++i)
            total += StackPlace(sums.stack(), 8900.5 + i * 0.98).value([&](qsizetype k) {
                return sums.boxSum(k, x, 100, 1, 1);
            });
        x = (x + 3) % side;
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * stackSize);
}
BENCHMARK(BM_InterpolatedSumTable);

void BM_BuildTables(benchmark::State &state)
{
    const QList<TiffData *> &images = stack();
    for (auto _ : state) {
        StackBoxSums sums;
        sums.setStack(images);
        for (qsizetype i = 0; i < images.size(); ++i)
            benchmark::DoNotOptimize(sums.boxSum(i, 0, 0, 10, 10));
    }
    state.SetItemsProcessed(state.iterations() * stackSize);
}
BENCHMARK(BM_BuildTables)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
