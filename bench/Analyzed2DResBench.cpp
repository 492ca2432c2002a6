// Rendering of a result map through the colour bar: genImg on a 2048 x 2048
// map (4 Mi pixels), grey and heat formats.

#include "analysis/Analyzed2DRes.h"
#include "display/ColorTables.h"

#include <benchmark/benchmark.h>

#include <cmath>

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

} // namespace

BENCHMARK(BM_genImg)->Args({2048, 24})->Args({2048, 13})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
