// How long the window waits when a scan is stopped during its end: the
// rendering of its maps and the auto-save of their pictures, which the
// scan's recorder does beside the window while the window waits for it at a
// stop (Body::settleRecording).
//
// 100 images of 2048 x 2048 over the Fe, Co, Ni and Cu K edges (16-bit TIFF
// files written into a temporary folder, 8 MiB each; TMPDIR chooses where)
// are loaded without I0 as a controller loads them (load_I1_files); the
// element analysis of the four (30 maps of 2048 x 2048) scans one-pixel
// blocks with one-pixel bins over the whole image, "Auto Save After
// Analysis" on. As soon as the auto-save's first picture is in its folder
// (looked for every 5 ms in the window's thread), the analyzer panel's
// Analyze stops the scan (Body::start2DAnalysis0).
//
// Counters:
//  - "stop_ms": the stop's own time, from the click to its return;
//  - "stall_ms": how long the window's event loop did not answer around
//    the stop: the largest gap between two ticks of a 5 ms timer of the
//    GUI thread (the timer's own 5 ms included) that overlaps the stop,
//    from the last tick before the click to the first after its return;
//  - "scan_stall_ms": the largest such gap from the scan's start to the
//    stop's return, and "scan_stall_at_ms" when it ended, from the scan's
//    start. That one is seldom the stop's: on a busy machine it is the
//    window's own work at a row change during the scan (with "Disp. on
//    Time" the map on show is taken from the recorder and repainted, 10 to
//    25 ms of the window thread's time for 2048 x 2048) stretched two to
//    four times while the thread waits for a core that the scan's runs
//    hold;
//  - "stop_at_ms": when the stop returned;
//  - "pictures": the pictures in the auto-save's folder after the stop
//    (the whole auto-save writes 30).
// A scan that ends before a picture is seen is marked as an error.
//
// The machine's load matters (the scan's runs take every core but one):
// note it and repeat (--benchmark_repetitions). SCAN_END_STOP_BENCH_IMAGES
// and SCAN_END_STOP_BENCH_SIDE set other stacks (for a quick try). Each
// repetition scans once; the stack is loaded once per process.

#include "bench/OfflineProgram.h"
#include "bench/TiffFiles.h"
#include "bench/WindowLines.h"
#include "analysis/Analyzer.h"
#include "mainwindow/Body.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

const int images = envOr("SCAN_END_STOP_BENCH_IMAGES", 100);
const int side = envOr("SCAN_END_STOP_BENCH_SIDE", 2048);

double energyOf(int k)
{
    return 6950 + 22 * k;
}

// Image k, side x side (writeColumnTiff): every column a mixture of the
// four edges (bench/link_answers.py's stack).
bool writeImage(const QString &path, int k)
{
    const double e = energyOf(k);
    const double edges[4] = {7112, 7709, 8333, 8979};
    std::vector<uint16_t> base(static_cast<size_t>(side));
    for (size_t x = 0; x < base.size(); ++x) {
        double mu = 0.3;
        for (size_t i = 0; i < 4; ++i)
            mu += double(x * (i + 1) % 97) / 97 * 0.4 / (1 + std::exp(std::min(700.0, -(e - edges[i]) / 2.5)));
        base[x] = uint16_t(std::lround(30000 * std::exp(-mu)));
    }
    return writeColumnTiff(path, base);
}

int picturesIn(const QString &folder)
{
    int n = 0;
    QDirIterator it(folder, {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

struct Setup
{
    QTemporaryDir dir;
    std::unique_ptr<Body> body;
    QString saved;  // the auto-save's base folder

    Setup()
    {
        setUpOfflineProgram();
        body = std::make_unique<Body>();
        Body &b = *body;
        letWindowSettle();
        WindowLines::loadWrittenStack(
            b,
            {"eng_by_name_i1", "set_i1_energy_pattern \\d\\d\\d\\d_\\d\\d\\d\\d", "eng_by_name_factor_i1 1",
             "Use_I0 0", "set_analyze_w 0", "set_analyze_h 0", "set_view_w 0", "set_view_h 0",
             "analyzer_select_main_mode_2da", "analyzer_sub_mode 0 0 0 1 0 0", "analyzer_target_elements Fe,Co,Ni,Cu"},
            dir.path(), images, [](int k) { return int(energyOf(k)); }, writeImage);
        saved = dir.filePath(QStringLiteral("saved"));
        b.analyzer->saveConds.setAutoSaveAfterAnalysis(true);
        b.analyzer->saveConds.setBaseFolder(saved);
        b.analyzer->saveConds.setBaseName(QStringLiteral("bench"));
    }
};

Setup *setup = nullptr;

void BM_StopDuringAutoSave(benchmark::State &state)
{
    Body &b = *setup->body;
    const QString saved = setup->saved;
    WindowLines::Ticks ticks;
    double stopMs = 0;
    double stopAtMs = 0;
    qint64 clickNs = 0;
    qint64 returnNs = 0;
    int pictures = 0;
    for (auto _ : state) {
        QDir(saved).removeRecursively();
        QEventLoop loop;
        QElapsedTimer scan;
        bool stopped = false;
        QTimer look;
        look.setInterval(5);
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (picturesIn(saved) == 0)
                return;
            look.stop();
            QElapsedTimer click;
            click.start();
            clickNs = ticks.nowNs();
            b.start2DAnalysis0();
            stopMs = double(click.nsecsElapsed()) / 1e6;
            stopAtMs = double(scan.nsecsElapsed()) / 1e6;
            returnNs = ticks.nowNs();
            stopped = true;
            loop.quit();
        });
        const QMetaObject::Connection ended = QObject::connect(&b, &Body::finishBatchExec, &loop, [&] {
            if (!b.analyzing)
                loop.quit();
        });
        ticks.start();
        scan.start();
        b.start2DAnalysis0();
        look.start();
        loop.exec();
        ticks.stop();
        QObject::disconnect(ended);
        if (!stopped) {
            state.SkipWithError("the scan ended before a picture was written");
            break;
        }
        pictures = picturesIn(saved);
    }
    state.counters["stop_ms"] = stopMs;
    state.counters["stall_ms"] = ticks.longestAcrossMs(clickNs, returnNs);
    state.counters["scan_stall_ms"] = ticks.longestMs();
    state.counters["scan_stall_at_ms"] = ticks.longestEndMs();
    state.counters["stop_at_ms"] = stopAtMs;
    state.counters["pictures"] = pictures;
}
BENCHMARK(BM_StopDuringAutoSave)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runOffscreen(argc, argv, setup);
}
