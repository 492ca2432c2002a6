#pragma once

// Small formulas that a plain path and its faster twin both compute, each
// written once here, inline, so that the two give the same bits and cannot
// drift apart: linear interpolation in its two orders, the bisection over
// indices, the midpoint of two abscissae, and a double's bits.
//
// A change here moves both twins together, which no comparison of the twins
// sees: FormulasDigestTest::formulasKeepTheirBits holds what each formula
// gives for generated inputs (ties on midpoints, lines through one point
// twice, steps at the landing bounds, series that fall back) against a
// constant; what is made of them is held by XafsSpectrumDigestTest (the
// spectra's line in the edge analysis), LCFDigestTest (the references read
// along their lines) and BoxSumsDigestTest (the stacks' line).

#include <cmath>
#include <cstdint>
#include <cstring>

// A double's bit pattern, and whether two doubles have the same one (NaN
// equals a NaN of the same payload, +0 differs from -0).
namespace Bits {
inline std::uint64_t of(double a)
{
    std::uint64_t u;
    std::memcpy(&u, &a, sizeof u);
    return u;
}

inline bool same(double a, double b)
{
    return of(a) == of(b);
}
} // namespace Bits

// The midpoint of two abscissae a and b (eV), as every reading of "the
// first midpoint above" takes it.
inline double midpointOf(double a, double b)
{
    return (a + b) / 2;
}

// Bisection over indices: holds(k) is tested for lo < k < hi only, as if it
// failed at lo and held at hi. Returns a k of lo .. hi - 1 with holds failing
// at k and holding at k + 1 (taking lo and hi as said): where holds fails up
// to some index and holds from it on, the last index before it. Otherwise
// (a series that falls back, a NaN) the k it returns is the one the halving
// from (lo, hi) meets, the same on every call, which the readings of such a
// series rely on. O(log(hi - lo)) tests; lo + hi must not overflow.
template <typename Index, typename Holds>
Index lastFailing(Index lo, Index hi, Holds holds)
{
    while (hi - lo > 1) {
        const Index mid = (lo + hi) / 2;
        if (holds(mid))
            hi = mid;
        else
            lo = mid;
    }
    return lo;
}

// The first k of 0 .. count - 1 at which holds(k) holds, count when none
// does, for a holds that fails up to some index and holds from it on (any
// bisection finds that index; this one tests the fewest); count + count
// must not overflow.
template <typename Index, typename Holds>
Index firstHolding(Index count, Holds holds)
{
    Index lo = 0;
    Index hi = count;
    while (lo < hi) {
        const Index mid = (lo + hi) / 2;
        if (holds(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// The first i of 0 .. n - 2 whose midpoint (x(i) + x(i + 1)) / 2 exceeds
// level, n - 1 when none does: by a walk (any x), or by bisection where the
// midpoints never decrease. Both give the same index there.
template <typename X>
int firstMidpointAboveByWalk(X x, int n, double level)
{
    for (int i = 0; i <= n - 2; i++) {
        if (midpointOf(x(i), x(i + 1)) > level)
            return i;
    }
    return n - 1;
}

template <typename X>
int firstMidpointAboveByBisection(X x, int n, double level)
{
    if (n < 2)
        return n - 1;
    return firstHolding(n - 1, [&](int i) { return midpointOf(x(i), x(i + 1)) > level; });
}

// Linear interpolation, in the two operation orders the program keeps; they
// differ in the last bit in about one case in seven, so each reader takes
// the one its use is defined with, from here.
//
// The spectra's order, (x - xa) * ((yb - ya) / (xb - xa)) + ya, the mean
// (ya + yb) / 2 where xa equals xb: every reading of a spectrum
// (Spectrum::valueAt and lineAt, the cursors, the edge analysis). slope()
// gives the segment's slope, segmentSlope's quotient, computed there or
// read from a table of them; yb() gives yb. Each is read only where the
// line needs it.
inline double segmentSlope(double xa, double ya, double xb, double yb)
{
    return (yb - ya) / (xb - xa);
}

template <typename Yb, typename Slope>
double alongSegment(double x, double xa, double ya, double xb, Yb yb, Slope slope)
{
    if (xa == xb)
        return (ya + yb()) / 2;
    return (x - xa) * slope() + ya;
}

// Read at its first point's own abscissa (x == xa, finite) the spectra's
// line adds 0 times the slope to ya, so it gives ya (+0 for a ya of -0)
// while the slope is finite: so it is when the step xb - xa is at least
// landingStep and the rise yb - ya at most landingRise in magnitude (the
// slope at most 1e300). The faster readers take the point's value as it
// stands only within these bounds.
constexpr double landingStep = 1e-150;
constexpr double landingRise = 1e150;
inline bool landsOnPoint(double step, double rise)
{
    return step >= landingStep && std::fabs(rise) <= landingRise;
}

// The stacks' order, y0 + (x - x0) * (y1 - y0) / (x1 - x0), the mean of y0
// and y1 where x0 equals x1: interpolateLinear and every interpolation over
// an image stack (StackPlace). Where x lies between x0 and x1 is taken once,
// for reading many lines through (x0, y0) and (x1, y1) at x: at(y0, y1).
struct LinearPlace
{
    double fromX0 = 0;  // x - x0
    double width = 0;   // x1 - x0
    bool same = true;   // x0 == x1

    LinearPlace() = default;
    LinearPlace(double x, double x0, double x1) : fromX0(x - x0), width(x1 - x0), same(x0 == x1) {}
    double at(double y0, double y1) const { return same ? (y0 + y1) / 2 : y0 + fromX0 * (y1 - y0) / width; }
};

// The straight line through (x0, y0) and (x1, y1) at x in the stacks' order;
// the mean of y0 and y1 when x0 equals x1.
// Inline: the stacks' per-pixel loops call it for every image.
inline double interpolateLinear(double x, double x0, double y0, double x1, double y1)
{
    return LinearPlace(x, x0, x1).at(y0, y1);
}
