// Energy-shift map files: writing and reading a 2048 x 2048 map calibrated in
// 3 x 3 blocks (one value per block, repeated over its nine pixels), and one
// with a distinct value in every pixel (the writer's cache cannot help).

#include "analysis/AnalyzeCond.h"
#include "analysis/Analyzed2DRes.h"
#include "calibration/EShiftMapFile.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int kSide = 2048;

void fillMap(Analyzed2DRes &m, AnalyzeCond &ac, bool blocks)
{
    ac.init(kSide, kSide, blocks ? 1 : 0, blocks ? 1 : 0, QRectF(0, 0, kSide, kSide), -1, -1);
    m.setCond(ac);
    AnalyzeCond c = ac;
    c.restart();
    do {
        m.setData(c.ix, c.iy, c.xw, c.yw, std::sin(c.ix * 0.01) * std::cos(c.iy * 0.013) * 5.0);
    } while (c.step());
}

void BM_saveEMap(benchmark::State &state)
{
    const bool blocks = state.range(0) != 0;
    QTemporaryDir dir;
    Analyzed2DRes m;
    AnalyzeCond ac;
    fillMap(m, ac, blocks);
    for (auto _ : state) {
        const bool ok = EShiftMapFile::save(dir.filePath("b.emp"), m, ac, 0, 8979, 3.1355316, 0, 0, "");
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

void BM_loadEMap(benchmark::State &state)
{
    const bool blocks = state.range(0) != 0;
    QTemporaryDir dir;
    Analyzed2DRes m;
    AnalyzeCond ac;
    fillMap(m, ac, blocks);
    EShiftMapFile::save(dir.filePath("b.emp"), m, ac, 0, 8979, 3.1355316, 0, 0, "");
    for (auto _ : state) {
        Analyzed2DRes back;
        EMPHeader h;
        int w = -1, hh = -1;
        benchmark::DoNotOptimize(EShiftMapFile::load(dir.filePath("b.emp"), back, h, 0, false, w, hh));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

} // namespace

BENCHMARK(BM_saveEMap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_loadEMap)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
