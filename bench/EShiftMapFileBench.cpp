// Energy-shift map files: writing and reading a 2048 x 2048 map calibrated in
// 3 x 3 blocks (one value per block, repeated over its nine pixels), and one
// with a distinct value in every pixel (the writer's cache cannot help).

#include "analysis/AnalyzeCond.h"
#include "analysis/Analyzed2DRes.h"
#include "calibration/EShiftMapFile.h"

#include <QFile>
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

// A header of a few hundred bytes that declares 4096 x 4096 values and no
// value after it: every value is missing and reads as 0.
void BM_loadShortEMap(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("short.emp");
    QFile f(name);
    f.open(QIODevice::WriteOnly);
    QByteArray header = "###Lumetra::LMTR\n";
    const auto line = [&header](const char *label, const char *value) {
        header += EShiftMapFile::label(label).toLatin1() + value + "\n";
    };
    line("Std Edge Energy [eV]", "8979");
    line("Spacing [nm]", "3.1355316");
    line("Width [pix]", "4096");
    line("Height [pix]", "4096");
    line("Area X0", "0");
    line("Area X1", "4096");
    line("Area Y0", "0");
    line("Area Y1", "4096");
    header += "##-----------------\n";
    f.write(header);
    f.close();
    for (auto _ : state) {
        Analyzed2DRes back;
        EMPHeader h;
        int w = -1, hh = -1;
        benchmark::DoNotOptimize(EShiftMapFile::load(name, back, h, 0, false, w, hh));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(4096) * 4096);
}

} // namespace

BENCHMARK(BM_saveEMap)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_loadEMap)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_loadShortEMap)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
