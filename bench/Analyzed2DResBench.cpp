// Rendering of a result map through the colour bar: genImg on a 2048 x 2048
// map (4 Mi pixels), grey and heat formats. And the laying of a scan's maps
// at its start: BM_LayMaps/maps/way, that many maps of 2048 x 2048 laid
// anew in fresh memory (64 maps: 2 GB), way 0: each buffer zeroed by
// zeroDoubles in turn (the machine's threads, a team per buffer, as the
// window's thread laid them before); way 1: by this thread alone; way 2:
// every buffer by one team at once (zeroDoubles of the list of buffers), as
// a scan's recorder lays them now, beside the window.

#include "analysis/Analyzed2DRes.h"
#include "display/ColorTables.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void fillMap(Analyzed2DRes &m, int n)
{
    AnalyzeCond ac;
    ac.init(n, n, 0, 0, QRectF(0, 0, n, n), -1, -1);
    m.setCond(ac);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            m.setData(x, y, 0, 0, std::sin(x * 0.01) * std::cos(y * 0.013) * 100.0);
}

void BM_genImg(benchmark::State &state)
{
    buildColorTables();
    const int n = int(state.range(0));
    Analyzed2DRes m("bench");
    m.imageFormat = int(state.range(1));
    fillMap(m, n);
    for (auto _ : state) {
        m.genImg();
        benchmark::DoNotOptimize(m.imageBuffer);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n) * n);
}

void BM_LayMaps(benchmark::State &state)
{
    const int count = int(state.range(0));
    const int way = int(state.range(1));
    constexpr qsizetype cells = qsizetype(2048) * 2048;
    for (auto _ : state) {
        std::vector<double *> buffers;
        std::vector<std::pair<double *, qsizetype>> parts;
        for (int k = 0; k < 2 * count; ++k) {
            auto *p = way == 1 ? new double[size_t(cells)]() : new double[size_t(cells)];
            if (way == 0)
                zeroDoubles(p, cells);
            buffers.push_back(p);
            parts.emplace_back(p, cells);
        }
        if (way == 2)
            zeroDoubles(parts);
        state.PauseTiming();
        for (double *p : buffers)
            delete[] p;
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_LayMaps)->Args({64, 0})->Args({64, 1})->Args({64, 2})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_genImg)->Args({2048, 24})->Args({2048, 13})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
