// Edge analysis and energy-shift search on a 300-point synthetic edge: the
// per-scan-point cost of a 2D analysis and of the energy calibration.

#include "spectra/XafsSpectrum.h"
#include "tests/spectra/SpectrumFixtures.h"

#include <benchmark/benchmark.h>

static void BM_AnalyzeSpectrum(benchmark::State &state)
{
    const int bgType = static_cast<int>(state.range(0));
    SpectrumFixtures::Shape shape;
    const Spectrum mu = SpectrumFixtures::edgeSeries(shape, 8830, 1, 300);
    SuggestElm s;
    s.use = true;
    s.E0 = 8980;
    for (auto _ : state) {
        // As the 2D analysis does: a new spectrum from the point's series.
        XafsSpectrum x(mu, QStringLiteral("p"), bgType, 0, s);
        benchmark::DoNotOptimize(x.dMut);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(bgType == 0 ? "Victoreen lines" : "straight lines");
}
BENCHMARK(BM_AnalyzeSpectrum)->Arg(1)->Arg(0);

// The same analysis on one spectrum refilled for every point, as the
// analysis worker does with its fit curve: no allocation once it has grown.
static void BM_Reanalyze(benchmark::State &state)
{
    const int bgType = static_cast<int>(state.range(0));
    SpectrumFixtures::Shape shape;
    const Spectrum mu = SpectrumFixtures::edgeSeries(shape, 8830, 1, 300);
    SuggestElm s;
    s.use = true;
    s.E0 = 8980;
    XafsSpectrum x;
    for (auto _ : state) {
        x.points.clear();
        x.resetBounds();
        for (const QPointF &p : mu.points)
            x.append(p);
        x.reanalyze(QStringLiteral("p"), bgType, 0, s);
        benchmark::DoNotOptimize(x.dMut);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(bgType == 0 ? "Victoreen lines" : "straight lines");
}
BENCHMARK(BM_Reanalyze)->Arg(1)->Arg(0);

static void BM_FindEnergyShift(benchmark::State &state)
{
    SpectrumFixtures::Shape shape;
    const XafsSpectrum ref(SpectrumFixtures::edgeSeries(shape, 8830, 1, 300), QStringLiteral("ref"), 1, 0, SuggestElm());
    const XafsSpectrum x(SpectrumFixtures::edgeSeries(shape, 8830, 1, 300, 1.3), QStringLiteral("x"), 1, 0, SuggestElm());
    for (auto _ : state)
        benchmark::DoNotOptimize(x.findEnergyShift(ref, 10, 1, 0.01));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("range 10, step 1 down to 0.01 (3 passes x 21 shifts)");
}
BENCHMARK(BM_FindEnergyShift);

BENCHMARK_MAIN();
