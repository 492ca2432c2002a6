// One linear-combination fit per scan point on 300-point spectra, with 2 and
// 4 references: the per-point cost of the LCF and MLCF maps of a 2D analysis.
// Each fit includes building and analysing its fit curve.

#include "analysis/AnalyzeProc.h"
#include "tests/analysis/AnalysisFixtures.h"

#include <benchmark/benchmark.h>

using namespace AnalysisFixtures;

namespace {

void runFits(benchmark::State &state, bool mlcf)
{
    const int nRefs = static_cast<int>(state.range(0));
    QList<LCFRefData> refs;
    for (int k = 0; k < nRefs; k++) {
        const double e0 = 8990 + 5 * k;
        XafsSpectrum r = analysed(series(8830, 9129, 1, [=](double e) {
            return 0.3 + smoothStep(e, e0, 6) + 0.2 * smoothStep(e, e0 + 8 + 3 * k, 4);
        }));
        r.useOffset = true;
        refs.append(LCFRefData(true, r));
    }
    // 300 points, 8850 .. 9149 eV.
    const XafsSpectrum target = analysed(series(8850, 9149, 1, [](double e) {
        return 0.5 + 0.4 * smoothStep(e, 8992, 6) + 0.6 * smoothStep(e, 9001, 6) + 0.1 * smoothStep(e, 9012, 4);
    }));
    AnalyzeProc worker;
    for (auto _ : state) {
        if (mlcf)
            worker.analyzeSpectrumByMLCF(target, refs, nullptr, 8900, 9100, SuggestElm());
        else
            worker.analyzeSpectrumByLCF(target, refs, nullptr, 8900, 9100, SuggestElm());
        benchmark::DoNotOptimize(worker.z);
    }
    state.counters["fits/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(QStringLiteral("%1 references").arg(nRefs).toStdString());
}

} // namespace

static void BM_LCF(benchmark::State &state)
{
    runFits(state, false);
}
BENCHMARK(BM_LCF)->Arg(2)->Arg(4);

static void BM_MLCF(benchmark::State &state)
{
    runFits(state, true);
}
BENCHMARK(BM_MLCF)->Arg(2)->Arg(4);

BENCHMARK_MAIN();
