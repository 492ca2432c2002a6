// Shift search of the image-processing panel on a 2048 x 2048 binary edge
// image: hill climbing from (0, 0) to an offset of (3, -2), every product
// computed afresh (the memo is cleared by handing the image over again).

#include "display/ProcImage.h"
#include "display/ShiftMatcher.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int kSide = 2048;

// Binary edges of a few rings and a grid of squares, centred at (cx, cy).
ProcImage scene(double cx, double cy)
{
    ProcImage p;
    p.width = kSide;
    p.height = kSide;
    p.values.resize(std::size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double r = std::hypot(x - cx, y - cy);
            const bool ring = std::fmod(r, 150.0) < 3.0;
            const int gx = (x - int(cx) + 4096) % 97, gy = (y - int(cy) + 4096) % 89;
            const bool square = (gx == 0 || gy == 0) && r < 700;
            p.values[std::size_t(y) * kSide + x] = ring || square ? 1 : 0;
        }
    p.computeRange();
    return p;
}

void BM_ShiftSearch2048(benchmark::State &state)
{
    const ProcImage ref = scene(1024, 1024);
    const ProcImage bin = scene(1021, 1026); // found shift (3, -2)
    ShiftMatcher m;
    m.setReference(ref);
    QPoint found;
    for (auto _ : state) {
        m.setImage(bin);
        auto product = [&](QPoint s) { return m.product(s.x(), s.y()); };
        const ClimbResult r = climbShift(QPoint(0, 0), product(QPoint(0, 0)), product);
        found = r.shift;
        benchmark::DoNotOptimize(r.best);
    }
    if (found != QPoint(3, -2))
        state.SkipWithError("search did not reach (3, -2)");
}
BENCHMARK(BM_ShiftSearch2048)->Unit(benchmark::kMillisecond);

void BM_ScalarProduct2048(benchmark::State &state)
{
    const ProcImage ref = scene(1024, 1024);
    ShiftMatcher m;
    m.setReference(ref);
    m.setImage(scene(1021, 1026));
    int i = 0;
    for (auto _ : state) {
        const ShiftMatcher::Sums s = m.sums(i % 7 - 3, 2);
        benchmark::DoNotOptimize(s.s);
        ++i;
    }
}
BENCHMARK(BM_ScalarProduct2048)->Unit(benchmark::kMillisecond);

void BM_PrewittEdges2048(benchmark::State &state)
{
    std::vector<double> padded;
    fillPadded(padded, kSide, kSide, [](int x, int y) { return double((x * 7 + y * 13) & 0xffff); });
    ProcImage e;
    for (auto _ : state) {
        prewittEdges(padded, kSide, kSide, e);
        benchmark::DoNotOptimize(e.max);
    }
}
BENCHMARK(BM_PrewittEdges2048)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
