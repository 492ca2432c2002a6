// A scan's two ways of summing its bins, through the summed-area tables or
// from the images' rows, over the cases that decide between them, and how
// long the window stops answering during each scan.
//
// 100 images of 2048 x 2048 over an edge (16-bit TIFF files written into a
// temporary folder, 8 MiB each; TMPDIR chooses where) are loaded without I0
// as a controller loads them (load_I1_files), then a controller's
// edge-position 2D analysis (analyzer_exec_2da) scans one-pixel blocks
// (set_analyze_w/h 0) whose spectra take bins of 2 half + 1 pixels a side
// (set_view_w/h half), over a side x side area from the image's corner
// (2048: the whole image). BM_Scan/side/half/way, way 0: the scan's own
// choice; 1: always through the tables; 2: never (Body::scanTablesChoice).
// The twelve cases: bins of 11, 21 and 61 (half 5, 10, 30) over 50 x 50,
// 200 x 200, 800 x 800 and the whole image.
//
// Counters:
//  - "tables": 1 when the scan read its blocks through tables, else 0;
//  - "stall_ms": the longest time the window's event loop did not answer
//    during the scan: the largest gap between two ticks of a 5 ms timer of
//    the GUI thread, from the controller's line to the scan's end report
//    (the timer's own 5 ms included);
//  - "peak_MB": the highest resident set during the scan less the one
//    before it;
//  - "blocks".
// The maps of a case's ways must be the same bits: a way whose dEdge map
// differs from the case's first way run is marked as an error.
//
// The machine's load matters (the scan's runs take every core but one):
// note it, repeat (--benchmark_repetitions) and take the minimum or the
// median. SCAN_TABLES_BENCH_IMAGES and SCAN_TABLES_BENCH_SIDE set other
// stacks (for a quick try). Each case runs once per repetition; the stack
// is loaded once per process. Linux (reads /proc/self/status).

#include "bench/OfflineProgram.h"
#include "analysis/Analyzed2DRes.h"
#include "analysis/Analyzer.h"
#include "automation/BatchCtrl.h"
#include "automation/CmdLine.h"
#include "automation/CmdTables.h"
#include "bench/TiffFiles.h"
#include "bench/ProcStatus.h"
#include "bench/WindowLines.h"
#include "mainwindow/Body.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {

const int images = envOr("SCAN_TABLES_BENCH_IMAGES", 100);
const int side = envOr("SCAN_TABLES_BENCH_SIDE", 2048);

// Image k over an edge, side x side (writeColumnTiff): each column mixes
// an edge at 8979 eV and one at 8985 eV.
bool writeEdgeImage(const QString &path, int k)
{
    const double e = 8900 + 2 * k;
    const auto step = [e](double e0) { return 1 / (1 + std::exp(-(e - e0) / 2.5)); };
    std::vector<uint16_t> base(static_cast<size_t>(side));
    for (size_t x = 0; x < base.size(); ++x) {
        const double f = double(x) / double(side);
        base[x] = uint16_t(std::lround(30000 * std::exp(-(0.3 + 0.8 * (f * step(8979) + (1 - f) * step(8985))))));
    }
    return writeColumnTiff(path, base);
}

// Whether the running scan reads through its tables (as a run is sent).
bool scanReadsTables(const Body &b)
{
    const std::shared_ptr<const ScanTables> t = b.runningScanTables();
    return t && t->holdsTables();
}

struct Setup
{
    QTemporaryDir dir;
    std::unique_ptr<Body> body;
    // The bits of the dEdge map each case's first scan gave.
    std::map<std::pair<int, int>, QByteArray> maps;

    Setup()
    {
        setUpOfflineProgram();
        body = std::make_unique<Body>();
        letWindowSettle();
        WindowLines::loadWrittenStack(
            *body,
            {"eng_by_name_i1", "set_i1_energy_pattern \\d\\d\\d\\d_\\d\\d\\d\\d", "eng_by_name_factor_i1 1",
             "Use_I0 0", "set_analyze_w 0", "set_analyze_h 0", "analyzer_select_main_mode_2da",
             "analyzer_sub_mode 0 1 0 0 0 0", "analyzer_dEdge_select_mode_midp", "analyzer_dEdge_mid_point_ratio 0.5"},
            dir.path(), images, [](int k) { return 8900 + 2 * k; }, writeEdgeImage);
    }
};

Setup *setup = nullptr;

// Arguments: area side, bin half size, way (0: the scan's choice, 1: always
// through the tables, 2: never).
void BM_Scan(benchmark::State &state)
{
    Body &b = *setup->body;
    const int area = std::min(int(state.range(0)), side);
    const int half = int(state.range(1));
    const int way = int(state.range(2));
    WindowLines::run(b, QStringLiteral("set_view_w %1").arg(half));
    WindowLines::run(b, QStringLiteral("set_view_h %1").arg(half));
    WindowLines::run(b, QStringLiteral("select_region 0 0 %1 %1").arg(area - 1));
    b.scanTablesChoice = way == 1   ? Body::TablesChoice::Always
                         : way == 2 ? Body::TablesChoice::Never
                                    : Body::TablesChoice::WherePaying;

    WindowLines::Ticks ticks;

    bool tables = false;
    const QMetaObject::Connection watch = QObject::connect(b.analyzer, &Analyzer::analyzeRun0, &b, [&] {
        tables = tables || scanReadsTables(b);
    });
    double peakMb = 0;
    for (auto _ : state) {
        b.batchCtrl->BatchLogs->clear();
        const qint64 before = statusKb("VmRSS");
        resetPeak();
        ticks.start();
        WindowLines::run(b, QStringLiteral("analyzer_exec_2da bench"));
        ticks.stop();
        peakMb = double(statusKb("VmHWM") - before) / 1024.0;
    }
    QObject::disconnect(watch);
    const Analyzed2DRes &map = b.analyzer->dEdgeMap;
    const QByteArray bits = map.values ? QByteArray(reinterpret_cast<const char *>(map.values),
                                                    qsizetype(sizeof(double)) * map.cond.width * map.cond.height)
                                       : QByteArray();
    const auto key = std::make_pair(area, half);
    const auto first = setup->maps.find(key);
    if (first == setup->maps.end())
        setup->maps[key] = bits;
    else if (first->second != bits)
        state.SkipWithError("the map differs from the case's first scan");
    state.counters["tables"] = tables ? 1 : 0;
    state.counters["stall_ms"] = ticks.longestMs();
    state.counters["peak_MB"] = peakMb;
    state.counters["blocks"] = double(area) * area;
    state.SetLabel(b.batchCtrl->BatchLogs->toPlainText().simplified().left(120).toStdString());
    b.scanTablesChoice = Body::TablesChoice::WherePaying;
}

void twelveCases(benchmark::internal::Benchmark *bm)
{
    for (const int area : {50, 200, 800, 2048})
        for (const int half : {5, 10, 30})
            for (const int way : {0, 1, 2})
                bm->Args({area, half, way});
}
BENCHMARK(BM_Scan)->Apply(twelveCases)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runOffscreen(argc, argv, setup);
}
