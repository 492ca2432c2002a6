// Reading a stack of 2048 x 2048 16-bit TIFF images through the image
// record's reader (rows, value range and the 8-bit display image), beside a
// plain libtiff scanline loop over the same files.

#include "display/ColorTables.h"
#include "input/TiffData.h"
#include "input/TiffWriter.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <vector>

namespace {

constexpr int side = 2048;
constexpr int stackSize = 8;
constexpr int64_t imageBytes = int64_t(side) * side * 2;

// The generated stack, written once per process.
const QStringList &stackFiles()
{
    static QTemporaryDir dir;
    static QStringList files = [] {
        buildColorTables();  // the reader colours its display image
        QStringList names;
        std::vector<quint16> px(size_t(side) * side);
        for (int i = 0; i < stackSize; ++i) {
            for (size_t k = 0; k < px.size(); ++k)
                px[k] = quint16((k * 2654435761u + i * 977u) >> 7);
            const QString name = dir.filePath(QStringLiteral("img%1.tif").arg(i));
            TiffWriter().writeTiff16(name, side, side, px.data());
            names << name;
        }
        return names;
    }();
    return files;
}

void BM_TiffDataRead(benchmark::State &state)
{
    const QStringList &files = stackFiles();
    for (auto _ : state) {
        for (const QString &f : files) {
            TiffData d;
            if (!d.openImageFile(f, nullptr, false))
                state.SkipWithError("read failed");
            benchmark::DoNotOptimize(d.max);
        }
    }
    state.SetBytesProcessed(state.iterations() * imageBytes * files.size());
}
BENCHMARK(BM_TiffDataRead)->Unit(benchmark::kMillisecond);

// A plain libtiff scanline loop over one file: into one reused line buffer,
// or (keepRows) into a buffer per row, as an image record must hold them,
// which is the fair floor for a reader that keeps the image.
void plainRead(const QString &file, bool keepRows)
{
    TIFF *t = TIFFOpen(QFile::encodeName(file).constData(), "r");
    uint32_t h = 0;
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    const tmsize_t lineBytes = TIFFScanlineSize(t);
    std::vector<uint8_t> line(static_cast<size_t>(lineBytes));
    std::vector<void *> rows(keepRows ? h : 0);
    for (uint32_t r = 0; r < h; ++r) {
        void *buf = keepRows ? (rows[r] = _TIFFmalloc(lineBytes)) : line.data();
        TIFFReadScanline(t, buf, r, 0);
    }
    benchmark::DoNotOptimize(line.data());
    benchmark::DoNotOptimize(rows.data());
    for (void *row : rows)
        _TIFFfree(row);
    TIFFClose(t);
}

void BM_PlainLibtiffRead(benchmark::State &state)
{
    const QStringList &files = stackFiles();
    const bool keepRows = state.range(0) != 0;
    for (auto _ : state) {
        for (const QString &f : files)
            plainRead(f, keepRows);
    }
    state.SetBytesProcessed(state.iterations() * imageBytes * files.size());
}
BENCHMARK(BM_PlainLibtiffRead)->ArgName("keepRows")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The display-image part of the reader alone, on one loaded record.
void BM_MakeDisplayImage(benchmark::State &state)
{
    TiffData d;
    d.openImageFile(stackFiles().first(), nullptr, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(d.makeDisplayImage());
    state.SetBytesProcessed(state.iterations() * imageBytes);
}
BENCHMARK(BM_MakeDisplayImage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
