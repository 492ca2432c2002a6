#include "spectra/Spectrum.h"

#include <algorithm>

namespace {

// Linear interpolation over the abscissae x_k - d, with yAt(k) the ordinate
// of point k: Spectrum::lineAt on the segment segmentOf finds. O(log n);
// allocates nothing.
template <typename YAt>
double interpolateSeries(const QPointF *pts, int n, double d, double x, YAt yAt)
{
    if (n == 0)
        return 0;
    if (n == 1)
        return yAt(0);
    auto at = [&](int k) { return pts[k].x() - d; };
    const int a = Spectrum::segmentOf(at, n, x);
    return Spectrum::lineAt(x, at(a), yAt(a), at(a + 1), yAt(a + 1));
}

} // namespace

Spectrum::Spectrum()
{
    valid = true;
    useOffset = false;
    offset = 0;
    smoothed.clear();
    smoothedValid = false;
    resetBounds();
}

void Spectrum::assignPoints(const double *x, const double *y, qsizetype n)
{
    resetBounds();
    if (points.size() != n) {
        points.clear();
        points.resize(n);
    }
    QPointF *out = points.data();
    // The extremes by the strict steps of extendBounds's walk; which of +0
    // and -0 is kept, and where, is settled below from the first point equal
    // to the extreme.
    double xLo = xMin, xHi = xMax, yLo = yMin, yHi = yMax;
    qsizetype k = 0;
#ifdef __SSE2__
    if (FastPaths::on()) {
        TwoLanes xl = xLo, xh = xHi, yl = yLo, yh = yHi;
        for (; k + 2 <= n; k += 2) {
            const TwoLanes a = TwoLanes::load(x + k);
            const TwoLanes b = TwoLanes::load(y + k);
            storePoints(out + k, a, b);
            xl = lowerOf(a, xl);
            xh = higherOf(a, xh);
            yl = lowerOf(b, yl);
            yh = higherOf(b, yh);
        }
        xLo = lowestLane(xl);
        xHi = highestLane(xh);
        yLo = lowestLane(yl);
        yHi = highestLane(yh);
    }
#endif
    for (; k < n; ++k) {
        out[k] = QPointF(x[k], y[k]);
        xLo = lowerOf(x[k], xLo);
        xHi = higherOf(x[k], xHi);
        yLo = lowerOf(y[k], yLo);
        yHi = higherOf(y[k], yHi);
    }
    // The point the strict walk took an extreme m from, when m is not the
    // start value: the first equal to it. Equal values other than zeros have
    // equal bits, so only a zero needs it for x (for its sign). Should no
    // point equal m (a fault of the walk above), m stays with the index n.
    auto pointOf = [n](const double *v, double m) {
        return qsizetype(firstEqual([v](long long k) { return v[k]; }, 0, n, m));
    };
    auto settle = [&](const double *v, double m, double start, double &bound, qint32 *index, bool onlyZero) {
        if (m == start)
            return;
        if (onlyZero && m != 0) {
            bound = m;
            return;
        }
        const qsizetype at = pointOf(v, m);
        bound = at < n ? v[at] : m;
        if (index)
            *index = static_cast<qint32>(at);
    };
    settle(x, xLo, xMin, xMin, nullptr, true);
    settle(x, xHi, xMax, xMax, nullptr, true);
    settle(y, yLo, yMin, yMin, &iYMin, false);
    settle(y, yHi, yMax, yMax, &iYMax, false);
}

void Spectrum::resetBounds()
{
    xMin = 1e300;
    yMin = 1e300;
    xMax = -1e300;
    yMax = -1e300;
    iYMin = NoMinIndex;
    iYMax = NoMaxIndex;
}

double Spectrum::valueAt(double x) const
{
    const QPointF *pts = points.constData();
    return interpolateSeries(pts, static_cast<int>(points.size()), useOffset ? offset : 0.0, x,
                             [pts](int k) { return pts[k].y(); });
}

double Spectrum::smoothedValueAt(double x) const
{
    if (!smoothedValid || smoothed.size() != points.size())
        return valueAt(x);
    const double *s = smoothed.constData();
    return interpolateSeries(points.constData(), static_cast<int>(points.size()),
                             useOffset ? offset : 0.0, x, [s](int k) { return s[k]; });
}

void Spectrum::smooth(int w)
{
    const int n = static_cast<int>(points.size());
    if (w < 0)
        w = 0;
    if (w > n)
        w = n; // any wider window averages the same points

    const QPointF *pts = points.constData();
    if (smoothed.size() != n) {
        smoothed.clear(); // keeps the room unless shared
        smoothed.resize(n);
    }
    double *out = smoothed.data();
    // A running sum over the window, the point leaving it taken off before
    // the one entering it is added.
    double sum = 0;
    int count = 0;
    for (int k = 0; k <= w && k < n; k++) {
        sum += pts[k].y();
        count++;
    }
    auto general = [&](int j) {
        out[j] = sum / count;
        if (j - w >= 0) {
            sum -= pts[j - w].y();
            count--;
        }
        if (j + w + 1 < n) {
            sum += pts[j + w + 1].y();
            count++;
        }
    };
    // The plain twin: general at every point.
    if (!FastPaths::on()) {
        for (int j = 0; j < n; j++)
            general(j);
        smoothedValid = true;
        return;
    }
    // Where the window is whole, a point leaves and one enters at every step.
    // Fast path (two steps a turn, the count held as a double): must give
    // the plain twin's bits; held by SpectrumTest::smoothAsRunningSum.
    const int wholeFrom = std::min(w, n);
    const int wholeEnd = std::max(wholeFrom, n - w - 1);
    int j = 0;
    for (; j < wholeFrom; j++)
        general(j);
    const double whole = count;
    const QPointF *leaving = pts + (j - w);
    const QPointF *entering = pts + (j + w + 1);
    for (; j + 2 <= wholeEnd; j += 2, leaving += 2, entering += 2) {
        out[j] = sum / whole;
        sum -= leaving[0].y();
        sum += entering[0].y();
        out[j + 1] = sum / whole;
        sum -= leaving[1].y();
        sum += entering[1].y();
    }
    for (; j < wholeEnd; j++) {
        out[j] = sum / whole;
        sum -= pts[j - w].y();
        sum += pts[j + w + 1].y();
    }
    for (; j < n; j++)
        general(j);
    smoothedValid = true;
}
