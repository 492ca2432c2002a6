// The listing of a pattern load (load_I1_files_of_pattern) over a folder of
// 1,000 names of a scan ("sample_scan_0001_8979.5eV.tif"), with filters
// whose regular expressions backtrack: "*?" twelve times before a set.
//  - BM_PatternListing/n: filesOfPattern with n such filters (256 is the
//    most a line may give);
//  - BM_QDirListing: QDir's own name filtering with one of them, as the
//    listing matched before (a regular expression per filter); one run of
//    about half a minute and more.
// Run from any folder: the names are made in a temporary one.

#include "automation/CmdActions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QString slowFilter = QStringLiteral("*?*?*?*?*?*?*?*?*?*?*?*?[xz]");

// A folder of 1,000 empty files named as a scan's images, made once.
const QString &scanFolder()
{
    static std::unique_ptr<QTemporaryDir> dir;
    static QString folder;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        folder = dir->path() + QLatin1Char('/');
        for (int k = 0; k < 1000; ++k) {
            QFile f(folder + QStringLiteral("sample_scan_%1_%2eV.tif").arg(k, 4, 10, QLatin1Char('0'))
                                 .arg(8979.5 + 0.5 * k, 0, 'f', 1));
            (void)f.open(QIODevice::WriteOnly);
        }
    }
    return folder;
}

} // namespace

static void BM_PatternListing(benchmark::State &state)
{
    const QString &folder = scanFolder();
    const QStringList filters(qsizetype(state.range(0)), slowFilter);
    qsizetype found = 0;
    for (auto _ : state) {
        found = filesOfPattern(folder, filters).size();
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(QStringLiteral("%1 names listed").arg(found).toStdString());
}
BENCHMARK(BM_PatternListing)->Arg(1)->Arg(256)->Unit(benchmark::kMillisecond);

static void BM_QDirListing(benchmark::State &state)
{
    const QDir dir(scanFolder());
    qsizetype found = 0;
    for (auto _ : state) {
        found = dir.entryList({slowFilter}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name).size();
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(QStringLiteral("%1 names listed").arg(found).toStdString());
}
BENCHMARK(BM_QDirListing)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
