// The analyzer panel's round trip for one scan point: analyzeSpectrum to
// finished, with the requests queued into the worker thread, the analyses
// there and the answers queued back. The mix is the common one of a 2D
// analysis: edge position, residual absorption and feature values, with and
// without an LCF against two references. Runs headless (offscreen platform).

#include "analysis/AnalyzeProc.h"
#include "analysis/Analyzer.h"
#include "analysis/LCFReference.h"
#include "display/ColorBar.h"
#include "display/ColorTables.h"
#include "tests/analysis/AnalysisFixtures.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <benchmark/benchmark.h>

using namespace AnalysisFixtures;

namespace {

bool writeReference(const QString &path, double e0)
{
    return AnalysisFixtures::writeReference(path, e0, 0.3);
}

void roundTrip(benchmark::State &state, bool withLcf)
{
    QTemporaryDir dir;
    Analyzer panel;
    if (withLcf) {
        writeReference(dir.filePath("r1.dat"), 8995);
        writeReference(dir.filePath("r2.dat"), 9005);
        panel.setLCFStd(0, true, 0, dir.filePath("r1.dat"), "0");
        panel.setLCFStd(1, true, 0, dir.filePath("r2.dat"), "0");
        panel.selectSubMode(0, 1, true);
    }
    panel.selectSubMode(0, 0, true); // edge position
    panel.selectSubMode(0, 3, true); // residual absorption
    panel.selectSubMode(0, 4, true); // feature values
    panel.setContAccess(true);
    panel.initAnalyzeSpectrum();

    XafsSpectrum s = analysed(series(8850, 9149, 1, [](double e) {
        return 0.5 + 0.4 * smoothStep(e, 8992, 6) + 0.6 * smoothStep(e, 9001, 6);
    }));
    QEventLoop loop;
    QObject::connect(&panel, &Analyzer::finished, &loop, &QEventLoop::quit);
    for (auto _ : state) {
        panel.analyzeSpectrum(s, SuggestElm());
        loop.exec();
    }
    state.counters["points/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(withLcf ? "dEdge, RA, FV and LCF with 2 references" : "dEdge, RA and FV");
}

} // namespace

static void BM_PanelRoundTrip(benchmark::State &state)
{
    roundTrip(state, false);
}
BENCHMARK(BM_PanelRoundTrip)->UseRealTime();

static void BM_PanelRoundTripWithLCF(benchmark::State &state)
{
    roundTrip(state, true);
}
BENCHMARK(BM_PanelRoundTripWithLCF)->UseRealTime();

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    buildColorTables();
    ColorBar bar;
    globalColorBar = &bar;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    globalColorBar = nullptr;
    return 0;
}
