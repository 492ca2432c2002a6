// Peak memory of the main window's everyday work on a large stack, set
// against the memory of the stacks themselves: an I1 and an I0 stack of 100
// images of 2048 x 2048 16-bit pixels, each image with its display picture
// as a load leaves it.
//  - BM_BrowseEveryImage: every I1 image is shown in turn and the pointer
//    moves over it (the spectrum at the pointer and the row and column
//    profiles), with the form's default bins (half sizes 10);
//  - BM_ScanDefaultBins: a 2D analysis (edge position) of the whole image
//    with the form's default bins: blocks of 21 x 21 pixels side by side,
//    each spectrum over the same 21 x 21 pixels;
//  - BM_ScanOnePixelBlocks: a 2D analysis of a 20-row band of one-pixel
//    blocks whose spectra are taken over 21 x 21 pixels, so that every
//    pixel is summed into hundreds of blocks.
//
// Counters, in MB: "stacks" is what building the two stacks added to the
// resident set; "peak" is the highest resident set during the case less the
// resident set before it (the peak is reset at the start of each case
// through /proc/self/clear_refs); "kept" is what the case left resident;
// "peak/stacks" is their ratio. Each case runs once. For figures free of
// what an earlier case left behind, run each case in a process of its own
// (--benchmark_filter=BM_BrowseEveryImage and so on).
//
// Linux only (reads /proc/self/status). About 2.5 GB for the stacks alone:
// build it in Release, and mind what else runs on the machine.

#include "bench/OfflineProgram.h"
#include "analysis/Analyzer.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "input/TiffData.h"
#include "mainwindow/Body.h"
#include "bench/ProcStatus.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int side = 2048;
constexpr int images = 100;

double energyOf(int k)
{
    return 8900 + 2.0 * k;
}

double mb(qint64 kb)
{
    return double(kb) / 1024.0;
}

TiffData *newImage(double energy, bool i1, int k)
{
    auto *d = new TiffData;
    d->pixelKind = TiffData::ImgU16;
    d->width = side;
    d->height = side;
    d->energy = energy;
    d->exposureMs = 50;
    // An edge at 8995 eV: I1 drops to about a third of I0 above it.
    const double fraction = energy < 8995 ? 0.8 : 0.3;
    for (int y = 0; y < side; ++y) {
        auto *row = new quint16[side];
        for (int x = 0; x < side; ++x) {
            const int i0 = 20000 + 10 * k + ((x * 7 + y * 3) & 63);
            row[x] = quint16(i1 ? int(i0 * fraction) + ((x + y) & 15) : i0);
        }
        d->rows.append(row);
    }
    d->min = 0;
    d->max = 30000;
    d->makeDisplayImage();
    return d;
}

struct Setup
{
    std::unique_ptr<Body> body;
    double stacksMb = 0;

    Setup()
    {
        setUpOfflineProgram();
        body = std::make_unique<Body>();
        Body &b = *body;

        letWindowSettle();

        const qint64 before = statusKb("VmRSS");
        for (int k = 0; k < images; ++k) {
            b.i1Data.append(newImage(energyOf(k), true, k));
            b.i0Data.append(newImage(energyOf(k) - 0.5, false, k));
            b.SelectI1Files->addLoadedFile(QStringLiteral("i1_%1").arg(k), k, images);
            b.SelectI0Files->addLoadedFile(QStringLiteral("i0_%1").arg(k), k, images);
        }
        b.i1BoxSums.setStack(b.i1Data);
        b.i0BoxSums.setStack(b.i0Data);
        stacksMb = mb(statusKb("VmRSS") - before);
        b.imageWidth = side;
        b.imageHeight = side;
        b.UseI0->setChecked(true);
        b.FluoType->setChecked(false);
        b.ShowData->setChecked(true);
        // One screen pixel per image pixel.
        b.dispA->cc.setScreen(0, 0, side, side);
        b.dispA->cc.setReal(0, 0, side, side);

        Analyzer &a = *b.analyzer;
        a.Sel2DA->setChecked(true);
        a.selectSubMode(0, 0, true);  // edge position only
        for (int i = 1; i <= 4; ++i)
            a.selectSubMode(0, i, false);
        a.selectDEdgeMode(0);
        a.DispOnTime->setChecked(false);
    }

    // The scan area and the bins: analyze half size aw, view half size vw.
    void selectArea(int x, int y, int w, int h, int aw, int vw)
    {
        Body &b = *body;
        b.dispA->areaSet = true;
        b.dispA->areaX = x;
        b.dispA->areaY = y;
        b.dispA->areaW = w;
        b.dispA->areaH = h;
        b.aHWidth_->setText(QString::number(aw));
        b.aVWidth_->setText(QString::number(aw));
        b.vHWidth_->setText(QString::number(vw));
        b.vVWidth_->setText(QString::number(vw));
    }
};

Setup *setup = nullptr;

// Runs f once per iteration and reports the memory counters.
template<typename F>
void measure(benchmark::State &state, F &&f)
{
    const qint64 before = statusKb("VmRSS");
    const bool reset = resetPeak();
    for (auto _ : state)
        f();
    const qint64 peak = statusKb("VmHWM");
    const qint64 after = statusKb("VmRSS");
    const double peakMb = mb(peak - before);
    state.counters["stacks"] = setup->stacksMb;
    state.counters["peak"] = peakMb;
    state.counters["kept"] = mb(after - before);
    state.counters["peak/stacks"] = setup->stacksMb > 0 ? peakMb / setup->stacksMb : 0.0;
    if (!reset)
        state.SetLabel("peak not reset: the peak counts from the program's start");
}

void BM_BrowseEveryImage(benchmark::State &state)
{
    Body &b = *setup->body;
    b.vHWidth_->setText(QStringLiteral("10"));
    b.vVWidth_->setText(QStringLiteral("10"));
    measure(state, [&b] {
        for (int k = 0; k < images; ++k) {
            b.sliderMoved(k);
            const int x = 900 + 2 * k;
            const int y = 1100 - k;
            b.dispA->mc.x = x;
            b.dispA->mc.y = y;
            b.onMouseMovedInDispA();
            b.showXafsSpectrum(x, y);
            QCoreApplication::processEvents();
        }
    });
}
BENCHMARK(BM_BrowseEveryImage)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void runScan(Body &b)
{
    // A start may wait for the analyzer's pending answers before the scan
    // is under way: wait for the scan's end, not for its running flag.
    QEventLoop loop;
    bool ended = false;
    QObject::connect(&b, &Body::finishBatchExec, &loop, [&loop, &ended](int id) {
        if (id != int(scanEndReportId))
            return;
        ended = true;
        loop.quit();
    });
    b.start2DAnalysis(QString());
    if (!ended)
        loop.exec();
}

void BM_ScanDefaultBins(benchmark::State &state)
{
    setup->selectArea(0, 0, side, side, 10, 10);
    Body &b = *setup->body;
    measure(state, [&b] { runScan(b); });
}
BENCHMARK(BM_ScanDefaultBins)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ScanOnePixelBlocks(benchmark::State &state)
{
    setup->selectArea(0, 1000, side, 20, 0, 10);
    Body &b = *setup->body;
    measure(state, [&b] { runScan(b); });
}
BENCHMARK(BM_ScanOnePixelBlocks)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runOffscreen(argc, argv, setup);
}
