// Main-window tools over an image stack: the dark-check histogram of ten
// 2048 x 2048 16-bit frames, and the sum-up map of 50 frames of 512 x 512 in
// blocks of 1, 3 and 11 pixels square (one row walk per image) against the per-block box sums.

#include "analysis/AnalyzeCond.h"
#include "analysis/Analyzed2DRes.h"
#include "input/TiffData.h"
#include "mainwindow/DarkCheck.h"
#include "mainwindow/SumUpMap.h"

#include <benchmark/benchmark.h>

namespace {

// Pixel values are (x * 7919 + y * 104729 + seed * 31) % 4000, so 0 .. 3999; for example, x = 1, y
// = 0, seed = 0 gives 3919. The caller frees the record.
TiffData *frame(int side, int seed)
{
    auto *d = new TiffData;
    d->pixelKind = TiffData::ImgU16;
    d->width = side;
    d->height = side;
    for (int y = 0; y < side; ++y) {
        auto *row = new quint16[size_t(side)];
        for (int x = 0; x < side; ++x)
            row[x] = quint16((x * 7919 + y * 104729 + seed * 31) % 4000);
        d->rows.append(row);
    }
    return d;
}

void BM_darkHistogram(benchmark::State &state)
{
    QList<TiffData *> stack;
    for (int k = 0; k < 10; ++k)
        stack << frame(2048, k);
    for (auto _ : state) {
        const DarkCheck::Histogram h = DarkCheck::histogram(stack, 60000, 100);
        benchmark::DoNotOptimize(h.counts.constData());
    }
    // Ten frames of 2048 x 2048 pixels each, about 42 million pixels per iteration.
    state.SetItemsProcessed(state.iterations() * int64_t(10) * 2048 * 2048);
    qDeleteAll(stack);
}

void BM_sumUpMap(benchmark::State &state)
{
    QList<TiffData *> stack;
    for (int k = 0; k < 50; ++k)
        stack << frame(512, k);
    AnalyzeCond ac;
    const int half = int(state.range(0));
    // half is used as both half widths, so the blocks are 2 * half + 1 pixels square: 1, 3 or 11.
    ac.init(512, 512, half, half, QRectF(0, 0, 512, 512), -1, -1);
    for (auto _ : state) {
        // A fresh map each iteration, so the time includes laying out its values.
        Analyzed2DRes m;
        SumUpMap::compute(stack, {{0, 50}}, ac, m, QString());
        benchmark::DoNotOptimize(m.values);
    }
    qDeleteAll(stack);
}

// One TiffData::boxSum per block and image, for comparison.
void BM_sumUpBoxSums(benchmark::State &state)
{
    QList<TiffData *> stack;
    for (int k = 0; k < 50; ++k)
        stack << frame(512, k);
    AnalyzeCond ac;
    const int half = int(state.range(0));
    ac.init(512, 512, half, half, QRectF(0, 0, 512, 512), -1, -1);
    for (auto _ : state) {
        Analyzed2DRes m;
        m.setCond(ac);
        // The copy is restarted, so the walk begins at the first block on every iteration and ac
        // stays as it was. The do/while fills the first block before step() moves on, and ends
        // when step() returns false.
        AnalyzeCond c = ac;
        c.restart();
        do {
            double sum = 0;
            for (const TiffData *d : stack)
                sum += d->boxSum(c.ix, c.iy, c.xw, c.yw);
            m.setData(c.ix, c.iy, c.xw, c.yw, sum);
        } while (c.step());
        benchmark::DoNotOptimize(m.values);
    }
    qDeleteAll(stack);
}

} // namespace

BENCHMARK(BM_darkHistogram)->Unit(benchmark::kMillisecond);
// The arguments are the half widths 0, 1 and 5.
BENCHMARK(BM_sumUpMap)->Arg(0)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sumUpBoxSums)->Arg(0)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
