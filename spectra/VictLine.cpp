#include "spectra/VictLine.h"

#include "frame/MatrixHelper.h"
#include "spectra/Spectrum.h"

#include <algorithm>
#include <cmath>

namespace {

// Solves the n x n normal equations (n is 2 or 3) as the shared LU routines
// do, on stack storage; the solution in natural order goes to out. True when
// all three steps met non-zero pivots; out is written in any case.
bool solveSmall(int n, double m[3][3], const double rhs[3], double out[3])
{
    if (n == 2) {
        const double a[2][2] = {{m[0][0], m[0][1]}, {m[1][0], m[1][1]}};
        const double b[2] = {rhs[0], rhs[1]};
        double x[2];
        const bool ok = MatrixHelper::solveFixed<2>(a, b, x);
        out[0] = x[0];
        out[1] = x[1];
        return ok;
    }
    const double a[3][3] = {{m[0][0], m[0][1], m[0][2]}, {m[1][0], m[1][1], m[1][2]}, {m[2][0], m[2][1], m[2][2]}};
    const double b[3] = {rhs[0], rhs[1], rhs[2]};
    double x[3];
    const bool ok = MatrixHelper::solveFixed<3>(a, b, x);
    out[0] = x[0];
    out[1] = x[1];
    out[2] = x[2];
    return ok;
}

// The first point whose energy p[k].x() - d meets test, n when none does;
// test must be false up to some point and true from it on (it is for the
// tests below on energies that rise strictly).
template <typename Test>
int firstWhere(const QPointF *p, int n, double d, Test test)
{
    return firstHolding(n, [&](int k) { return test(p[k].x() - d); });
}

// The points the sums of a fit visit, [first, end): from point 0 on, up to
// the first energy at or above to, skipping energies below from. Over
// rising energies they are one stretch, found by bisection; else all points
// are walked (end n) and the sums test each.
// Fast path (the stretch, summed without a test per point, and the
// residual over the same stretch): must sum the walk's points in its order,
// the same bits in every field of the line; held by
// VictLineTest::risingStretchesAreTheWalk.
struct SumRange
{
    int first = 0;
    int end = 0;
    bool tested = true; // the sums must test every point
};

SumRange sumRange(const QPointF *p, int n, double d, double from, double to, bool rising)
{
    SumRange r;
    r.end = n;
    if (!rising)
        return r;
    r.tested = false;
    r.first = firstWhere(p, n, d, [from](double e) { return !(e < from); });
    r.end = std::max(r.first, firstWhere(p, n, d, [to](double e) { return e >= to; }));
    return r;
}

} // namespace

bool VictLine::fit(const Spectrum &s, double from, double to, int type, bool rising)
{
    lineType = type;
    fitStart = from;
    fitEnd = to;
    fitOk = (type != 0) ? fitStraight(s, from, to, rising) : fitVictoreen(s, from, to, rising);
    return fitOk;
}

void VictLine::valuesAt(const double *E, int n, double *out, bool rising) const
{
    // The join replaces the line on one side of a bound: over rising
    // energies that side is one stretch, found by bisection.
    int ownFirst = 0;
    int ownEnd = n;
    if (joined && rising) {
        const int lo = firstHolding(n, [&](int m) { return joinAbove ? E[m] > fitEnd : !(E[m] < fitStart); });
        if (joinAbove)
            ownEnd = lo;
        else
            ownFirst = lo;
    }
    if (lineType != 0) {
        // Copies the compiler knows out cannot overwrite, so the loop runs
        // in vector lanes.
        const double c = C;
        const double m = slope;
        overTwoLanes(E, out, ownFirst, ownEnd, [c, m](auto e) { return straightAt<decltype(e)>(c, m, e); });
    } else {
        for (int k = ownFirst; k < ownEnd; k++)
            out[k] = ownValue(E[k]);
    }
    if (!joined)
        return;
    if (rising) {
        const int first = joinAbove ? ownEnd : 0;
        const int end = joinAbove ? n : ownFirst;
        const double a0 = h0, a1 = h1, b0 = j0, b1 = j1;
        overTwoLanes(E, out, first, end,
                     [a0, a1, b0, b1](auto e) { return joinAt<decltype(e)>(a0, a1, b0, b1, e); });
        return;
    }
    for (int k = 0; k < n; k++) {
        const double e = E[k];
        if ((joinAbove && e > fitEnd) || (!joinAbove && e < fitStart))
            out[k] = joinValue(e);
    }
}

void VictLine::residual(const Spectrum &s, double from, double to, bool includeEnd, bool rising)
{
    const int n = static_cast<int>(s.points.size());
    const QPointF *pts = s.points.constData();
    const double d = s.useOffset ? s.offset : 0.0;
    if (!rising) {
        residualOver(s, 0, n, true, from, to, includeEnd);
        return;
    }
    // Over rising energies the points in range are one stretch: from the
    // first at or above from to the first past to (none when either is NaN).
    const int first = firstWhere(pts, n, d, [from](double e) { return e >= from; });
    const int end = includeEnd ? firstWhere(pts, n, d, [to](double e) { return !(e <= to); })
                               : firstWhere(pts, n, d, [to](double e) { return !(e < to); });
    residualOver(s, first, end, false, from, to, includeEnd);
}

void VictLine::residualOver(const Spectrum &s, int first, int end, bool tested, double from, double to,
                            bool includeEnd)
{
    const QPointF *pts = s.points.constData();
    const double d = s.useOffset ? s.offset : 0.0;
    double sum = 0;
    int count = 0;
    if (!tested && lineType != 0) {
        int k = first;
#ifdef __SSE2__
        // The squares in two lanes, added in point order.
        const int laneEnd = FastPaths::on() ? end : 0;
        for (; k + 2 <= laneEnd; k += 2) {
            TwoLanes x, y;
            loadPoints(pts + k, x, y);
            const TwoLanes r = y - straightAt<TwoLanes>(C, slope, x - d);
            const TwoLanes rr = r * r;
            sum += rr.lane0();
            sum += rr.lane1();
        }
#endif
        for (; k < end; k++) {
            const double r = pts[k].y() - straightAt(C, slope, pts[k].x() - d);
            sum += r * r;
        }
        count = std::max(0, end - first);
    } else {
        for (int k = first; k < end; k++) {
            const double e = pts[k].x() - d;
            if (!tested || (e >= from && (includeEnd ? e <= to : e < to))) {
                const double r = pts[k].y() - ownValue(e);
                sum += r * r;
                count++;
            }
        }
    }
    nPoints = count;
    rms = count > 0 ? std::sqrt(sum / count) : 1.0;
}

bool VictLine::fitVictoreen(const Spectrum &s, double from, double to, bool rising)
{
    const int total = static_cast<int>(s.points.size());
    if (total < 4)
        return false;
    const QPointF *pts = s.points.constData();
    const double d = s.useOffset ? s.offset : 0.0;
    const SumRange range = sumRange(pts, total, d, from, to, rising);
    double n = 0, Su = 0, Sv = 0, Suu = 0, Suv = 0, Svv = 0, Sy = 0, Syu = 0, Syv = 0;
    for (int k = range.first; k < range.end; k++) {
        const double e = pts[k].x() - d;
        if (range.tested) {
            if (e >= to)
                break;
            if (e < from)
                continue;
        }
        const double lambda = HcEvAngstrom / e;
        const double u = lambda * lambda * lambda;
        const double v = u * lambda;
        const double y = pts[k].y();
        n += 1;
        Su += u;
        Sv += v;
        Suu += u * u;
        Suv += u * v;
        Svv += v * v;
        Sy += y;
        Syu += y * u;
        Syv += y * v;
    }
    double m[3][3] = {{n, Su, Sv}, {Su, Suu, Suv}, {Sv, Suv, Svv}};
    const double rhs[3] = {Sy, Syu, Syv};
    double x[3];
    const bool ok = solveSmall(3, m, rhs, x);
    C = x[0];
    A = x[1];
    B = x[2];
    residual(s, from, to, true, rising);
    return ok;
}

bool VictLine::fitStraight(const Spectrum &s, double from, double to, bool rising)
{
    const int total = static_cast<int>(s.points.size());
    if (total < 3)
        return false;
    const QPointF *pts = s.points.constData();
    const double d = s.useOffset ? s.offset : 0.0;
    const SumRange range = sumRange(pts, total, d, from, to, rising);
    int m = 0;
    double Sx = 0, Sxx = 0, Sy = 0, Sxy = 0, single = 0;
    if (range.tested) {
        for (int k = range.first; k < range.end; k++) {
            const double e = pts[k].x() - d;
            if (e >= to)
                break;
            if (e < from)
                continue;
            const double y = pts[k].y();
            m++;
            Sx += e;
            Sxx += e * e;
            Sy += y;
            Sxy += e * y;
            single = y;
        }
    } else {
        // Every point of the stretch is summed: the count and the last
        // value are known.
        for (int k = range.first; k < range.end; k++) {
            const double e = pts[k].x() - d;
            const double y = pts[k].y();
            Sx += e;
            Sxx += e * e;
            Sy += y;
            Sxy += e * y;
        }
        m = range.end - range.first;
        if (m > 0)
            single = pts[range.end - 1].y();
    }
    bool ok = false;
    if (m < 2) {
        slope = 0;
        C = (m == 1) ? single : 0.0;
    } else {
        double mat[3][3] = {{Sxx, Sx, 0}, {Sx, static_cast<double>(m), 0}, {0, 0, 0}};
        const double rhs[3] = {Sxy, Sy, 0};
        double x[3];
        ok = solveSmall(2, mat, rhs, x);
        slope = x[0];
        C = x[1];
    }
    // Over rising energies and with both ends numbers, the residual's points
    // are the sums' own stretch.
    if (!range.tested && from == from && to == to)
        residualOver(s, range.first, range.end, false, from, to, false);
    else
        residual(s, from, to, false, rising);
    return ok;
}

void VictLine::correctInPost(const VictLine &post)
{
    joinTowards(post, fitEnd, true);
}

void VictLine::correctInPre(const VictLine &pre)
{
    joinTowards(pre, fitStart, false);
}

void VictLine::joinTowards(const VictLine &other, double b, bool above)
{
    joined = false;
    if (lineType != 1)
        return;
    h0 = h1 = 0;
    j0 = slope;
    j1 = C;
    // The lines converge beyond b only when the other one is less steep; the
    // hyperbola then meets this line at b with its value and slope and
    // approaches the other line.
    if (other.slope < slope) {
        const double ds = other.slope - slope;
        const double dC = other.C - C;
        h0 = -(2 * b * ds + dC) / ds;
        h1 = (b * ds + dC) * (b * ds + dC) / ds;
        j0 = other.slope;
        j1 = other.C;
    }
    joined = true;
    joinAbove = above;
}

QList<double> VictLine::parameters() const
{
    return {C, slope, A, B};
}
