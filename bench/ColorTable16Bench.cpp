// Colouring a 2048 x 2048 unsigned 16-bit image: one colour-bar evaluation
// per pixel against the 65536-entry table (its build included), for the grey
// and the heat ramp. Both give the same bytes.

#include "display/ColorBarSnapshot.h"
#include "display/ColorTable16.h"
#include "display/ColorTables.h"
#include "display/ImageBuffer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int kSide = 2048;

const std::vector<quint16> &testImage()
{
    // Made once per process by the lambda, then shared by every benchmark, so making it is never
    // timed. Each step of the running integer s gives one pixel of 1000 + (s >> 16) % 50000, a
    // value in 1000 .. 50999.
    static const std::vector<quint16> img = [] {
        std::vector<quint16> v(static_cast<size_t>(kSide) * kSide);
        std::uint32_t s = 12345;
        for (auto &px : v) {
            s = s * 1664525u + 1013904223u;
            px = static_cast<quint16>(1000 + (s >> 16) % 50000);
        }
        return v;
    }();
    return img;
}

// The image's full range: (v - kMin) / (kMax - kMin) takes 1000 to 0, 50999 to 1 and 26000 to
// about 0.5.
constexpr double kMin = 1000;
constexpr double kMax = 50999;

// One output image in the snapshot's format, coloured by each benchmark.
struct Output
{
    // stride is initialised from snap.format, so snap must stay declared before stride. The colour
    // tables are built before any pixel is coloured.
    explicit Output(const benchmark::State &state)
        : snap{0.2, 0.7, static_cast<int>(state.range(0))}
        , stride(imageStride(snap.format, kSide))
        , bytes(allocImageBuffer(snap.format, kSide, kSide))
    {
        buildColorTables();
    }
    // The offset is computed in size_t, so large strides do not overflow int.
    uchar *row(int i) const { return bytes.get() + static_cast<size_t>(i) * stride; }

    ColorBarSnapshot snap;
    int stride;
    std::unique_ptr<uchar[]> bytes;
};

void perPixel(benchmark::State &state)
{
    Output out(state);
    const quint16 *src = testImage().data();
    for (auto _ : state) {
        for (int i = 0; i < kSide; ++i) {
            uchar *o = out.row(i);
            const quint16 *row = src + static_cast<size_t>(i) * kSide;
            for (int j = 0; j < kSide; ++j) {
                const double v = row[j];
                // colorBytesOf returns the next write position, so o walks along the row.
                o = out.snap.colorBytesOf((v - kMin) / (kMax - kMin), o);
            }
        }
        // Keeps the compiler from dropping the writes to the output.
        benchmark::DoNotOptimize(out.bytes.get());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

void table16(benchmark::State &state)
{
    Output out(state);
    const quint16 *src = testImage().data();
    for (auto _ : state) {
        // Built inside the loop, so each iteration includes the table's build.
        const ColorTable16 table(out.snap, kMin, kMax);
        for (int i = 0; i < kSide; ++i)
            table.colorRow(src + static_cast<size_t>(i) * kSide, kSide, out.row(i));
        benchmark::DoNotOptimize(out.bytes.get());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

// Times only the build of the table, with no pixels coloured.
void tableBuildOnly(benchmark::State &state)
{
    buildColorTables();
    const ColorBarSnapshot snap{0.2, 0.7, static_cast<int>(state.range(0))};
    for (auto _ : state) {
        const ColorTable16 table(snap, kMin, kMax);
        benchmark::DoNotOptimize(table.entry(0));
    }
}

} // namespace

// The arguments are the two image formats compared.
BENCHMARK(perPixel)->Arg(24)->Arg(13)->Unit(benchmark::kMillisecond);
BENCHMARK(table16)->Arg(24)->Arg(13)->Unit(benchmark::kMillisecond);
BENCHMARK(tableBuildOnly)->Arg(24)->Arg(13)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
