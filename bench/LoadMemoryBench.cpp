// Memory and time of loads that ask for more images than a machine can hold,
// through the main window's command as a batch or the command link sends it:
//  - BM_OneFileNamedOften/n: load_I1_files naming one 3.67 MB image (2048 x
//    896 16-bit pixels) n times;
//  - BM_CompressedFrames: load_I1_files of three ZSTD files of 16384 x 16384
//    zeros, about 17 KB each, 768 MiB each when read;
//  - BM_ShownCompressedFrame: one of them loaded into the shown main window,
//    whose image view then paints it (its 32-bit copy: 1 GiB);
//  - BM_NewLoadAgain/n: load_I1_files NEW naming a 2048 x 2048 image (12 MiB
//    when read) n times, then the same line again: the second load is
//    measured ("images" after it; "stopped" when it stopped for memory);
//  - BM_ScanOfLargeBins/n/side: n images of 2048 x 2048 over an edge loaded
//    without I0, then an edge-position 2D analysis of a side x side area of
//    one-pixel blocks (set_analyze_w 0) whose spectra take 21 x 21 pixels
//    (set_view_w 10). The runs sum a row's pixels by columns once: the
//    stack's summed-area tables (16 MiB an image) do not pay over these
//    areas (StackBoxSums::tablesPay; bench/ScanTablesBench times both ways).
//    "tables" 1 when the scan read through them, 0 when it read without
//    them.
// Counters: "images" loaded, "peak" the highest resident set during the case
// less the one before it (MB), "stopped" 1 when the load stopped for
// memory. LOAD_MEMORY_BENCH_BUDGET_MB=n puts a budget of n MiB in place of
// what the machine's memory allows (MemoryBudget::setTestBudget), so that
// the stop can be seen on a machine that could hold it all; mind the
// machine's memory without it. Each case runs once; run each in a process
// of its own (--benchmark_filter) for peaks free of the one before.
//
// Linux only (reads /proc/self/status). Writes its files into a temporary
// folder (about 60 KB, and 3.67 MB; 8 MiB an image for BM_ScanOfLargeBins).

#include "bench/OfflineProgram.h"
#include "analysis/Analyzer.h"
#include "automation/BatchCtrl.h"
#include "automation/CmdLine.h"
#include "bench/ProcStatus.h"
#include "bench/TiffFiles.h"
#include "bench/WindowLines.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "frame/MemoryBudget.h"
#include "input/ScanTables.h"
#include "input/TiffData.h"
#include "mainwindow/Body.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct Setup
{
    QTemporaryDir dir;
    QString plain;
    QString square;
    QStringList bombs;
    std::unique_ptr<Body> body;

    Setup()
    {
        setUpOfflineProgram();
        plain = dir.filePath(QStringLiteral("plain.tif"));
        writeTiff(plain, 2048, 896, false);
        body = std::make_unique<Body>();
        letWindowSettle();
    }
    const QString &squareImage()
    {
        if (square.isEmpty()) {
            square = dir.filePath(QStringLiteral("square.tif"));
            writeTiff(square, 2048, 2048, false);
        }
        return square;
    }
    // n images over an edge, 2 eV apart from 8900 eV (the energy in the
    // name): each column mixes an edge at 8979 eV and one at 8985 eV.
    QStringList edgeImages(int n)
    {
        QStringList names;
        for (int k = 0; k < n; ++k) {
            const double e = 8900 + 2 * k;
            names << dir.filePath(QStringLiteral("edge_%1_0000.tif").arg(int(e)));
            if (QFile::exists(names.last()))
                continue;
            const auto step = [e](double e0) { return 1 / (1 + std::exp(-(e - e0) / 2.5)); };
            writeTiff(names.last(), 2048, 2048, false, [&](uint32_t x) {
                const double f = x / 2048.0;
                return uint16_t(std::lround(30000 * std::exp(-(0.3 + 0.8 * (f * step(8979) + (1 - f) * step(8985))))));
            });
        }
        return names;
    }
    const QStringList &compressed()
    {
        if (bombs.isEmpty()) {
            for (int k = 0; k < 3; ++k) {
                bombs << dir.filePath(QStringLiteral("zeros%1.tif").arg(k));
                writeTiff(bombs.last(), 16384, 16384, true);
            }
        }
        return bombs;
    }
};

Setup *setup = nullptr;

// Runs the load line through the command executor until it reports; with
// `paint`, the image view then paints what it shows.
void load(benchmark::State &state, const QString &line, bool paint = false)
{
    Body &b = *setup->body;
    b.batchCtrl->BatchLogs->clear();
    const qint64 before = statusKb("VmRSS");
    resetPeak();
    for (auto _ : state) {
        WindowLines::run(b, line);
        if (paint)
            b.dispA->grab();
    }
    state.counters["images"] = double(b.i1Data.size());
    state.counters["peak"] = double(statusKb("VmHWM") - before) / 1024.0;
    const QString log = b.batchCtrl->BatchLogs->toPlainText();
    state.counters["stopped"] = log.contains(QLatin1String("load stopped")) ? 1 : 0;
    state.SetLabel(log.simplified().left(160).toStdString());
    // Free the stack for the next case.
    b.clearI1Files();
}

void BM_OneFileNamedOften(benchmark::State &state)
{
    QString line = QStringLiteral("load_I1_files NEW");
    for (int k = 0; k < state.range(0); ++k)
        line += QLatin1Char(' ') + setup->plain;
    load(state, line);
}
BENCHMARK(BM_OneFileNamedOften)->Arg(300)->Arg(1000)->Arg(28000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CompressedFrames(benchmark::State &state)
{
    load(state, QStringLiteral("load_I1_files NEW ") + setup->compressed().join(QLatin1Char(' ')));
}
BENCHMARK(BM_CompressedFrames)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ShownCompressedFrame(benchmark::State &state)
{
    setup->body->show();
    load(state, QStringLiteral("load_I1_files NEW ") + setup->compressed().first(), true);
    setup->body->hide();
}
BENCHMARK(BM_ShownCompressedFrame)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_NewLoadAgain(benchmark::State &state)
{
    QString line = QStringLiteral("load_I1_files NEW");
    for (int k = 0; k < state.range(0); ++k)
        line += QLatin1Char(' ') + setup->squareImage();
    // The first load, not measured: the stack the second replaces.
    WindowLines::run(*setup->body, line);
    load(state, line);
}
BENCHMARK(BM_NewLoadAgain)->Arg(130)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ScanOfLargeBins(benchmark::State &state)
{
    Body &b = *setup->body;
    for (const char *line : {"eng_by_name_i1", "set_i1_energy_pattern \\d\\d\\d\\d_\\d\\d\\d\\d",
                             "eng_by_name_factor_i1 1", "Use_I0 0",
                             "set_analyze_w 0", "set_analyze_h 0",
                             "analyzer_select_main_mode_2da", "analyzer_sub_mode 0 1 0 0 0 0",
                             "analyzer_dEdge_select_mode_midp", "analyzer_dEdge_mid_point_ratio 0.5"})
        WindowLines::run(b, QLatin1String(line));
    WindowLines::run(b, QStringLiteral("set_view_w %1").arg(state.range(2)));
    WindowLines::run(b, QStringLiteral("set_view_h %1").arg(state.range(2)));
    WindowLines::run(b, QStringLiteral("load_I1_files NEW ")
                            + setup->edgeImages(int(state.range(0))).join(QLatin1Char(' ')));
    WindowLines::run(b, QStringLiteral("select_region 0 0 %1 %1").arg(state.range(1) - 1));
    b.batchCtrl->BatchLogs->clear();
    const qint64 before = statusKb("VmRSS");
    resetPeak();
    bool tables = false;
    const QMetaObject::Connection watch = QObject::connect(b.analyzer, &Analyzer::analyzeRun0, &b, [&] {
        const std::shared_ptr<const ScanTables> t = b.runningScanTables();
        tables = tables || (t && t->holdsTables());
    });
    for (auto _ : state)
        WindowLines::run(b, QStringLiteral("analyzer_exec_2da bench"));
    QObject::disconnect(watch);
    state.counters["images"] = double(b.i1Data.size());
    state.counters["peak"] = double(statusKb("VmHWM") - before) / 1024.0;
    state.counters["tables"] = tables ? 1 : 0;
    state.SetLabel(b.batchCtrl->BatchLogs->toPlainText().simplified().left(160).toStdString());
    b.clearI1Files();
}
BENCHMARK(BM_ScanOfLargeBins)->Args({100, 200, 10})->Args({100, 800, 10})->Args({100, 200, 30})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runOffscreen(argc, argv, setup, [] {
        bool budgetSet = false;
        const qint64 budgetMb = qEnvironmentVariableIntValue("LOAD_MEMORY_BENCH_BUDGET_MB", &budgetSet);
        if (budgetSet)
            MemoryBudget::setTestBudget(budgetMb << 20);
    });
}
