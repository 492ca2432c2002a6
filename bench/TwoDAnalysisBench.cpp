// The 2D analysis end to end, through the real objects: the main window
// (offscreen) walks the scan area block by block, builds each block's
// spectrum from a generated 512 x 512 x 100 I1 stack with a 100-image I0
// stack, hands it to the analyzer panel, whose worker thread runs the edge
// position (mid-point mode) and an LCF with two references, and records the
// answers into the result maps. Blocks of one pixel (half widths 0) and of
// 3 x 3 pixels (half widths 1; the spectrum is taken over the same 3 x 3 bin).
//
// The whole scan (BM_TwoDAnalysis) covers the whole image in block runs,
// analysed on the worker's thread pool at a thread per core and at one
// thread; every case checks a checksum of its maps against the maps of the
// one-block-per-request path (Body::scanInRuns off; run once, untimed).
// The stacks' pages are touched and one scan is run before the timing.
// Besides the whole scan, the same blocks are timed in
// the parts a scan is made of, so that their shares can be read off:
//  - BM_SpectrumBuilding: the main window's rawXafsAt of every block (the
//    spectrum of one block per request), and BM_BlockSpectra: the same
//    values as a block run reads them;
//  - BM_Analyses: the analyses of every block in one thread, exactly what a
//    block costs the analysis (the block's XafsSpectrum, the LCF's "limited-S"
//    copy, the LCF and the edge position) without any thread hand-over.
// What the whole scan costs beyond the sum of the two is the round trip:
// queued requests and answers, recording, progress and the final rendering.
// With block runs the analyses run on several threads, so the shares of a
// run scan are read against the analyses' time divided by the threads used.
//
// Under callgrind each whole scan case dumps the instructions of its timed
// scans ("timed scans"), per thread with --separate-threads=yes.
//
// Runs headless (offscreen platform); the machine's load matters, so repeat
// (--benchmark_repetitions) and note it. Run it from an empty folder: the
// window's file choosers read the working folder.

#include "bench/OfflineProgram.h"
#include "analysis/AnalyzeProc.h"
#include "analysis/Analyzed2DRes.h"
#include "analysis/Analyzer.h"
#include "analysis/LCFReference.h"
#include "calibration/CalibCtrl.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "input/TiffData.h"
#include "mainwindow/Body.h"
#include "mainwindow/StackAbsorption.h"
#include "tests/analysis/AnalysisFixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include "bench/EdgeStackScene.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

using namespace AnalysisFixtures;
using namespace EdgeStackScene;

namespace {


TiffData *newImage(double energy)
{
    auto *d = new TiffData;
    d->pixelKind = TiffData::ImgU16;
    d->width = side;
    d->height = side;
    d->energy = energy;
    d->exposureMs = 50;
    for (int y = 0; y < side; ++y)
        d->rows.append(new quint16[side]);
    return d;
}

quint16 i0At(int x, int y, int k)
{
    return quint16(20000 + 10 * k + ((x * 7 + y * 3) & 63));
}

bool writeReference(const QString &path, double e0)
{
    return AnalysisFixtures::writeReference(path, e0, 0.1);
}

// The stacks, built once and shared by the windows below (building them
// takes a while); each window lets go of them before it is destroyed.
int wholeRows();

struct Stacks
{
    QList<TiffData *> i1;
    QList<TiffData *> i0;

    // Rows from `generated` on (which no scan reaches) are a copy of I0.
    explicit Stacks(int generated)
    {
        for (int k = 0; k < images; ++k) {
            TiffData *a = newImage(energyOf(k));
            TiffData *b = newImage(energyOf(k) - 0.5);
            for (int y = 0; y < side; ++y) {
                auto *r1 = static_cast<quint16 *>(a->rows.at(y));
                auto *r0 = static_cast<quint16 *>(b->rows.at(y));
                for (int x = 0; x < side; ++x) {
                    r0[x] = i0At(x, y, k);
                    r1[x] = y < generated ? quint16(std::lround(i0At(x, y, k) * std::exp(-muAt(x, y, energyOf(k)))))
                                          : r0[x];
                }
            }
            i1.append(a);
            i0.append(b);
        }
    }
    ~Stacks()
    {
        clearImageStack(i1);
        clearImageStack(i0);
    }
    // Reads every page of every image, so that no first touch falls into a
    // timed scan.
    quint64 touch() const
    {
        quint64 sum = 0;
        for (const QList<TiffData *> *stack : {&i1, &i0})
            for (const TiffData *d : *stack)
                for (void *row : d->rows)
                    for (int x = 0; x < side; x += 512)
                        sum += static_cast<const quint16 *>(row)[x];
        return sum;
    }
};

// One main window over the stacks with the analyses set up; poolThreads is
// the size of its analysis pool.
struct Window
{
    std::unique_ptr<Body> body;

    Window(const Stacks &stacks, const QString &folder, int poolThreads)
    {
        body = std::make_unique<Body>();
        Body &b = *body;
        b.i1Data = stacks.i1;
        b.i0Data = stacks.i0;
        b.i1BoxSums.setStack(b.i1Data);
        b.i0BoxSums.setStack(b.i0Data);
        b.imageWidth = side;
        b.imageHeight = side;
        b.UseI0->setChecked(true);
        b.FluoType->setChecked(false);

        Analyzer &a = *b.analyzer;
        // Read when the first run arrives, which is after this.
        a.worker->runThreads = poolThreads;
        a.setLCFStd(0, true, 0, folder + QStringLiteral("/r1.dat"), QStringLiteral("0"));
        a.setLCFStd(1, true, 0, folder + QStringLiteral("/r2.dat"), QStringLiteral("0"));
        a.Sel2DA->setChecked(true);
        a.selectSubMode(0, 0, true);  // edge position
        a.selectSubMode(0, 1, true);  // LCF
        a.selectSubMode(0, 2, false);
        a.selectSubMode(0, 3, false);
        a.selectSubMode(0, 4, false);
        a.selectDEdgeMode(0);  // mid-point
        a.MLCF->setChecked(false);
        a.DispOnTime->setChecked(false);
    }
    ~Window()
    {
        // The images belong to the stacks.
        body->i1Data.clear();
        body->i0Data.clear();
        body->i1BoxSums.clear();
        body->i0BoxSums.clear();
    }

    // The scan area and blocks and spectra of (2 hw + 1)^2 pixels; rows > 0
    // limits the area to that many rows from the top.
    void select(int hw, int rows)
    {
        Body &b = *body;
        b.dispA->areaSet = true;
        b.dispA->areaX = 0;
        b.dispA->areaY = 0;
        b.dispA->areaW = side;
        b.dispA->areaH = rows > 0 ? rows : side;
        const QString t = QString::number(hw);
        b.aHWidth_->setText(t);
        b.aVWidth_->setText(t);
        b.vHWidth_->setText(t);
        b.vVWidth_->setText(t);
    }

    // Block centres of the scan, in scan order.
    std::vector<QPoint> blocks()
    {
        AnalyzeCond ac;
        body->askAnalyzeCond(ac);
        std::vector<QPoint> out;
        do
            out.push_back(QPoint(ac.ix, ac.iy));
        while (ac.step());
        return out;
    }

    // FNV-1a over the bits of the last scan's maps.
    quint64 checksum() const
    {
        quint64 h = 1469598103934665603ull;
        auto add = [&h](const Analyzed2DRes *m) {
            if (!m || !m->values)
                return;
            const auto *p = reinterpret_cast<const unsigned char *>(m->values);
            const size_t bytes = sizeof(double) * size_t(m->cond.width) * size_t(m->cond.height);
            for (size_t i = 0; i < bytes; ++i)
                h = (h ^ p[i]) * 1099511628211ull;
        };
        const ResultMaps &r = body->resultMaps;
        for (const Analyzed2DRes *m : r.lcfMaps)
            add(m);
        add(r.zansa);
        add(r.dEdgeMap);
        return h;
    }
};

struct Setup
{
    QTemporaryDir dir;
    // Under valgrind only the rows scanned are worth their exp calls.
    Stacks stacks{wholeRows() > 0 ? wholeRows() + 2 : side};
    std::unique_ptr<Window> pooled;  // a pool of a thread per core
    std::unique_ptr<Window> single;  // a pool of one thread

    Setup()
    {
        setUpOfflineProgram();
        writeReference(dir.filePath(QStringLiteral("r1.dat")), 8995);
        writeReference(dir.filePath(QStringLiteral("r2.dat")), 9005);
        pooled = std::make_unique<Window>(stacks, dir.path(), QThread::idealThreadCount());
        single = std::make_unique<Window>(stacks, dir.path(), 1);
        benchmark::DoNotOptimize(stacks.touch());

        letWindowSettle();
    }
};

Setup *setup = nullptr;

// The environment's TWODA_BENCH_ROWS limits every area to that many rows (a
// profile under valgrind, say); else the whole scans cover the whole image
// and the parts (which are timed in one thread) a band of about 16,000
// blocks of one pixel and 5,500 of 3 x 3.
int wholeRows()
{
    const int rows = qEnvironmentVariableIntValue("TWODA_BENCH_ROWS");
    return rows > 0 ? std::min(rows, side) : 0;
}

int partRows(int hw)
{
    const int rows = wholeRows();
    if (rows > 0)
        return rows;
    return hw == 0 ? 32 : 96;
}

// One whole scan, ended by its report.
void scanOnce(Body &b)
{
    QEventLoop loop;
    QObject::connect(&b, &Body::finishBatchExec, &loop, [&loop](int id) {
        if (id == int(scanEndReportId))
            loop.quit();
    });
    b.start2DAnalysis(QString());
    loop.exec();
}

void runScans(benchmark::State &state, Body &b)
{
    for (auto _ : state)
        scanOnce(b);
}

// The checksum of the maps the one-block-per-request path gives, per half
// width (made once, untimed).
quint64 plainChecksum(int hw)
{
    static std::map<int, quint64> sums;
    const auto it = sums.find(hw);
    if (it != sums.end())
        return it->second;
    Window &w = *setup->pooled;
    w.select(hw, wholeRows());
    w.body->scanInRuns = false;
    scanOnce(*w.body);
    const quint64 sum = w.checksum();
    sums[hw] = sum;
    return sum;
}

// Arguments: half width; pool of a thread per core (0) or of one thread (1).
void BM_TwoDAnalysis(benchmark::State &state)
{
    const int hw = int(state.range(0));
    const quint64 expected = plainChecksum(hw);
    Window &w = state.range(1) == 0 ? *setup->pooled : *setup->single;
    Body &b = *w.body;
    w.select(hw, wholeRows());
    b.scanInRuns = true;
    // TWODA_RUN_BLOCKS and TWODA_RUNS_AHEAD try other run lengths and
    // numbers of runs in flight than the window's.
    if (qEnvironmentVariableIntValue("TWODA_RUN_BLOCKS") > 0)
        b.runBlocks = qEnvironmentVariableIntValue("TWODA_RUN_BLOCKS");
    if (qEnvironmentVariableIntValue("TWODA_RUNS_AHEAD") > 0)
        b.runsAhead = qEnvironmentVariableIntValue("TWODA_RUNS_AHEAD");
    const std::vector<QPoint> blocks = w.blocks();
    // Untimed: the pool's threads and kernels are made, the maps' pages
    // touched.
    scanOnce(b);
    // Under callgrind (--separate-threads=yes): each thread's instructions
    // of the timed scans alone, as a dump of their own.
    CALLGRIND_ZERO_STATS;
    runScans(state, b);
    CALLGRIND_DUMP_STATS_AT("timed scans");
    if (w.checksum() != expected)
        state.SkipWithError("the maps differ from the one-block-per-request path");
    state.counters["points/s"] =
        benchmark::Counter(double(blocks.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["us/point"] = benchmark::Counter(
        double(blocks.size()) * double(state.iterations()) * 1e-6,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(QStringLiteral("%1 blocks of %2 x %2, pool of %3")
                       .arg(blocks.size())
                       .arg(2 * hw + 1)
                       .arg(b.analyzer->worker->runThreads)
                       .toStdString());
}
BENCHMARK(BM_TwoDAnalysis)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// What every scan costs besides its blocks: the maps laid over the image,
// the final rendering of every map and the end steps; a scan of one block.
void BM_ScanOfOneBlock(benchmark::State &state)
{
    Window &w = *setup->pooled;
    w.select(0, 1);
    Body &b = *w.body;
    b.dispA->areaW = 1;
    b.scanInRuns = true;
    runScans(state, b);
    state.SetLabel("maps of 512 x 512");
}
BENCHMARK(BM_ScanOfOneBlock)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SpectrumBuilding(benchmark::State &state)
{
    const int hw = int(state.range(0));
    Window &w = *setup->pooled;
    w.select(hw, partRows(hw));
    Body &b = *w.body;
    const std::vector<QPoint> blocks = w.blocks();
    for (auto _ : state)
        for (const QPoint &p : blocks)
            benchmark::DoNotOptimize(b.rawXafsAt(p.x(), p.y(), hw, hw));
    state.SetLabel("rawXafsAt");
    state.counters["points/s"] =
        benchmark::Counter(double(blocks.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["us/point"] = benchmark::Counter(
        double(blocks.size()) * double(state.iterations()) * 1e-6,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SpectrumBuilding)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The same spectra as a block run reads them: values only, through the
// stacks' summed-area tables, into one buffer.
void BM_BlockSpectra(benchmark::State &state)
{
    const int hw = int(state.range(0));
    Window &w = *setup->pooled;
    w.select(hw, partRows(hw));
    Body &b = *w.body;
    const std::vector<QPoint> blocks = w.blocks();
    StackAbsorption a;
    a.i1 = &b.i1Data;
    a.i0 = &b.i0Data;
    a.i1Tables = &b.i1BoxSums;
    a.i0Tables = &b.i0BoxSums;
    a.useI0 = true;
    a.imageWidth = side;
    a.imageHeight = side;
    a.prepareBlocks();
    // In runs of the main window's length, image by image over each run.
    const size_t run = size_t(b.runBlocks);
    std::vector<int> xs, ys;
    for (const QPoint &p : blocks) {
        xs.push_back(p.x());
        ys.push_back(p.y());
    }
    std::vector<double> values(run * size_t(b.i1Data.size()));
    std::vector<char> ok(run);
    for (auto _ : state)
        for (size_t first = 0; first < blocks.size(); first += run) {
            const int count = int(std::min(run, blocks.size() - first));
            a.valuesOfBlocks(xs.data() + first, ys.data() + first, count, hw, hw, values.data(), ok.data());
            benchmark::DoNotOptimize(values.data());
        }
    state.counters["points/s"] =
        benchmark::Counter(double(blocks.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["us/point"] = benchmark::Counter(
        double(blocks.size()) * double(state.iterations()) * 1e-6,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("StackAbsorption::valuesOfBlocks");
}
BENCHMARK(BM_BlockSpectra)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Analyses(benchmark::State &state)
{
    const int hw = int(state.range(0));
    Window &w = *setup->pooled;
    w.select(hw, partRows(hw));
    Body &b = *w.body;
    Analyzer &a = *b.analyzer;
    a.initAnalyzeSpectrum();
    const std::vector<QPoint> blocks = w.blocks();
    std::vector<Spectrum> spectra;
    spectra.reserve(blocks.size());
    for (const QPoint &p : blocks)
        spectra.push_back(b.rawXafsAt(p.x(), p.y(), hw, hw));
    QList<LCFRefData> refs;
    for (LCFReference *r : std::as_const(a.references))
        refs.append(r->refData());
    const SuggestElm sElm = b.suggestElmFromUi();
    const int bgType = b.calibCtrl->TargetBGVictreen->isChecked() ? 0 : 1;
    AnalyzeProc worker;
    worker.setContAccess(true);
    XafsSpectrum fit;
    for (auto _ : state)
        for (const Spectrum &mu : spectra) {
            const XafsSpectrum s(mu, QStringLiteral("Body-AaP"), bgType, 0, sElm);
            // The LCF range "0" to "30000" keeps every point.
            const XafsSpectrum limited(s, QStringLiteral("limited-S"), 1, s.eShift, SuggestElm());
            worker.analyzeSpectrum0(limited, refs, &fit, false, 0, 30000, sElm);
            worker.analyzeSpectrumDEdge0(s, sElm, a.isMidPoint, a.midRatio, a.dEdgeRef, a.cwRangeEV * 0.5,
                                         a.cwInitDEeV, a.cwMinDEeV);
            benchmark::DoNotOptimize(worker.dEdge);
        }
    state.counters["points/s"] =
        benchmark::Counter(double(blocks.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["us/point"] = benchmark::Counter(
        double(blocks.size()) * double(state.iterations()) * 1e-6,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Analyses)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runOffscreen(argc, argv, setup);
}
