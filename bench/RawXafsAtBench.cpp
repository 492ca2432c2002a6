// The spectrum under the pointer: 300 I1 and 300 I0 images of 2048 x 2048
// pixels with a dark image and both dark areas on, at a view bin of 0 and 5
// (1 x 1 and 11 x 11 pixels), for a pointer that moves between calls.
//
// The images are full-size records, but their rows lie in zero-filled
// mappings of which only the band of rows the pointer visits is written, so
// the 4.8 GB of the stacks cost the machine only the touched pages.

#include "display/ColorTables.h"
#include "frame/Globals.h"
#include "input/TiffData.h"
#include "mainwindow/Body.h"
#include "mainwindow/StackAbsorption.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr int side = 2048;
constexpr int images = 300;
constexpr int bandY0 = 1000;  // rows the pointer visits, with room for the bin
constexpr int bandY1 = 1050;

struct Stacks
{
    QList<TiffData *> i1, i0;
    TiffData *dark = nullptr;
    QList<double> i1Dark, i0Dark;
    std::vector<void *> blocks;

    TiffData *image(double energy, quint16 base)
    {
        auto *block = static_cast<quint16 *>(std::calloc(size_t(side) * side, sizeof(quint16)));
        if (!block)
            std::abort();
        blocks.push_back(block);
        auto *d = new TiffData;
        d->pixelKind = TiffData::ImgU16;
        d->width = side;
        d->height = side;
        d->energy = energy;
        d->exposureMs = 50;
        for (int y = 0; y < side; ++y)
            d->rows.append(block + size_t(y) * side);
        for (int y = bandY0; y < bandY1; ++y)
            for (int x = 0; x < side; ++x)
                block[size_t(y) * side + x] = quint16(base + ((x * 7 + y * 3) & 255));
        return d;
    }

    Stacks()
    {
        for (int k = 0; k < images; ++k) {
            i1.append(image(8900 + k * 0.5, quint16(2000 + k)));
            i0.append(image(8899.75 + k * 0.5, quint16(9000 + k)));
            i1Dark.append(3.5);
            i0Dark.append(4.25);
        }
        dark = image(0, 100);
    }

    // The rows belong to the mappings, not to the records.
    static void release(QList<TiffData *> &stack)
    {
        for (TiffData *d : std::as_const(stack))
            d->rows.clear();
        clearImageStack(stack);
    }

    ~Stacks()
    {
        release(i1);
        release(i0);
        dark->rows.clear();
        delete dark;
        for (void *b : blocks)
            std::free(b);
    }
};

Stacks &stacks()
{
    static Stacks s;
    return s;
}

// Pointer positions that move across the width and up and down the band.
int pointerX(int64_t k) { return int((k * 97) % side); }
int pointerY(int64_t k) { return 1020 + int(k % 11); }

void BM_StackAbsorption(benchmark::State &state)
{
    Stacks &s = stacks();
    StackAbsorption a;
    a.i1 = &s.i1;
    a.i0 = &s.i0;
    a.dark = s.dark;
    a.darkExpMs = 100;
    a.i1ExpMs = 50;
    a.i0ExpMs = 50;
    a.i1DarkValues = &s.i1Dark;
    a.i0DarkValues = &s.i0Dark;
    a.imageWidth = side;
    a.imageHeight = side;
    const int bin = int(state.range(0));
    int64_t k = 0;
    for (auto _ : state) {
        Spectrum mu = a.rawXafsAt(pointerX(k), pointerY(k), bin, bin);
        benchmark::DoNotOptimize(mu.points.data());
        ++k;
    }
}
BENCHMARK(BM_StackAbsorption)->Arg(0)->Arg(5)->Unit(benchmark::kMicrosecond);

// The main window's own call: the form is read, the dark areas are brought
// up to date (nothing to do once complete) and the kernel runs.
void BM_BodyRawXafsAt(benchmark::State &state)
{
    Stacks &s = stacks();
    Body body;
    body.i1Data = s.i1;
    body.i0Data = s.i0;
    body.darkData = s.dark;
    body.DarkExpTime->setText(QStringLiteral("100"));
    body.SelectI1Files->setExpTimeMS(50, true);
    body.SelectI0Files->setExpTimeMS(50, true);
    body.imageWidth = side;
    body.imageHeight = side;
    body.i1DarkAreaOn = body.i0DarkAreaOn = true;
    body.i1DarkValues = s.i1Dark;
    body.i0DarkValues = s.i0Dark;
    const int bin = int(state.range(0));
    int64_t k = 0;
    for (auto _ : state) {
        Spectrum mu = body.rawXafsAt(pointerX(k), pointerY(k), bin, bin);
        benchmark::DoNotOptimize(mu.points.data());
        ++k;
    }
    // The records stay with the fixture.
    body.i1Data.clear();
    body.i0Data.clear();
    body.darkData = nullptr;
}
BENCHMARK(BM_BodyRawXafsAt)->Arg(0)->Arg(5)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    initGlobalDefaults();
    buildColorTables();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
