// The per-point kernels of a 2D analysis on 300-point spectra: one
// linear-combination fit with 2 and 4 references (the per-point cost of the
// LCF and MLCF maps; each fit includes building and analysing its fit curve),
// the edge position in both modes, the residual absorption, the feature
// values and the element analysis. The same references and energies at every
// point, as in a scan without an energy-shift map.

#include "analysis/AnalyzeProc.h"
#include "tests/analysis/AnalysisFixtures.h"

#include <benchmark/benchmark.h>

#include <cmath>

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

namespace {

// 300 points, 8850 .. 9149 eV, one edge at 9000 eV with a peak above it.
XafsSpectrum pointSpectrum()
{
    SuggestElm se;
    se.use = true;
    se.E0 = 9000;
    return XafsSpectrum(series(8850, 9149, 1, [](double e) {
                            return 0.5 + smoothStep(e, 9000, 8) + 0.3 * std::exp(-(e - 9010) * (e - 9010) / 20);
                        }),
                        QStringLiteral("point"), 1, 0, se);
}

} // namespace

// Edge position: mode 0 mid-point at the analysed fraction, 1 mid-point at
// another fraction, 2 compared with a reference (range 5 eV, steps 1 down to
// 0.1: two passes of 11 shifts).
static void BM_EdgePosition(benchmark::State &state)
{
    const int mode = static_cast<int>(state.range(0));
    const XafsSpectrum s = pointSpectrum();
    XafsSpectrum ref = pointSpectrum();
    SuggestElm se;
    se.E0 = 9000;
    AnalyzeProc worker;
    for (auto _ : state) {
        worker.analyzeSpectrumDEdge0(s, se, mode != 2, mode == 1 ? 0.4 : 0.5, ref, 5, 1, 0.1);
        benchmark::DoNotOptimize(worker.dEdge);
    }
    const char *labels[] = {"mid-point at midFraction", "mid-point at 0.4", "compare with a reference"};
    state.SetLabel(labels[mode]);
}
BENCHMARK(BM_EdgePosition)->Arg(0)->Arg(1)->Arg(2);

static void BM_ResidualAbsorption(benchmark::State &state)
{
    const XafsSpectrum s = pointSpectrum();
    AnalyzeProc worker;
    for (auto _ : state) {
        worker.analyzeSpectrumRA(s, 1.0, 8960);
        benchmark::DoNotOptimize(worker.raRest);
    }
}
BENCHMARK(BM_ResidualAbsorption);

static void BM_FeatureValues(benchmark::State &state)
{
    const XafsSpectrum s = pointSpectrum();
    SuggestElm se;
    se.E0 = 9000;
    AnalyzeProc worker;
    double dM = 0;
    QObject::connect(&worker, &AnalyzeProc::finishedAFV, [&](FeatureValue fv) { dM = fv.dM; });
    for (auto _ : state) {
        worker.analyzeSpectrumFV(s, se, 0.1, 3, true);
        benchmark::DoNotOptimize(dM);
    }
}
BENCHMARK(BM_FeatureValues);

// Three target elements with their edges inside the spectrum.
static void BM_Elements(benchmark::State &state)
{
    const XafsSpectrum s = pointSpectrum();
    QList<ElemData> elems;
    for (int k = 0; k < 3; k++) {
        ElemData e;
        e.edgeEnergy = 8990 + 10 * k;
        e.prePostDE = 15;
        e.roiStart = e.edgeEnergy + 5;
        e.roiEnd = e.edgeEnergy + 40;
        e.thDMut = 0.01;
        elems.append(e);
    }
    AnalyzeProc worker;
    for (auto _ : state) {
        worker.analyzeSpectrumElems0(s, elems, 1, ElemBGValues());
        benchmark::DoNotOptimize(worker.elemNDMut.constData());
    }
    state.SetLabel("3 elements");
}
BENCHMARK(BM_Elements);

BENCHMARK_MAIN();
