#include "spectra/Spectrum.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>

namespace {

// Linear interpolation over the abscissae x_k - d, with yAt(k) the ordinate
// of point k. O(log n) by bisection; allocates nothing.
template <typename YAt>
double interpolateSeries(const QPointF *pts, int n, double d, double x, YAt yAt)
{
    if (n == 0)
        return 0;
    if (n == 1)
        return yAt(0);
    // The series' own order of operations (lineAt), which differs from
    // interpolateLinear in the last bit now and then.
    auto line = [&](int a, int b) {
        return Spectrum::lineAt(x, pts[a].x() - d, yAt(a), pts[b].x() - d, yAt(b));
    };
    if (x <= pts[0].x() - d)
        return line(0, 1);
    if (x >= pts[n - 1].x() - d)
        return line(n - 2, n - 1);
    int lo = 0;
    int hi = n - 1;
    while (lo < hi - 1) {
        const int mid = (lo + hi) / 2;
        if (x < pts[mid].x() - d)
            hi = mid;
        else
            lo = mid;
    }
    return line(lo, hi);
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

namespace {

// The point a walk over v[0 .. n) with strict tests from the start value
// (1e300 for the lowest, -1e300 for the highest) ends on, given the
// extreme m that it ends with: none when m is still the start value, else
// the first point equal to m (an earlier equal point would have been taken
// first; +0 and -0 are equal, so the point's own value is the one kept).
qsizetype firstAt(const double *v, qsizetype n, double m, double start)
{
    if (m == start)
        return -1;
    qsizetype k = 0;
    while (!(v[k] == m))
        ++k;
    return k;
}

} // namespace

void Spectrum::assignPoints(const double *x, const double *y, qsizetype n)
{
    resetBounds();
    if (points.size() != n) {
        points.clear();
        points.resize(n);
    }
    QPointF *out = points.data();
    // The extremes as the walk keeps them: a value is taken only when it
    // lies strictly beyond, which NaN never does (min_pd(a, b) is
    // a < b ? a : b, max_pd likewise). Which of +0 and -0 is kept is
    // settled below from the first point equal to the extreme.
    double xLo = xMin, xHi = xMax, yLo = yMin, yHi = yMax;
    qsizetype k = 0;
#ifdef __SSE2__
    __m128d xl = _mm_set1_pd(xLo), xh = _mm_set1_pd(xHi), yl = _mm_set1_pd(yLo), yh = _mm_set1_pd(yHi);
    for (; k + 2 <= n; k += 2) {
        const __m128d a = _mm_loadu_pd(x + k);
        const __m128d b = _mm_loadu_pd(y + k);
        _mm_storeu_pd(&out[k].rx(), _mm_unpacklo_pd(a, b));
        _mm_storeu_pd(&out[k + 1].rx(), _mm_unpackhi_pd(a, b));
        xl = _mm_min_pd(a, xl);
        xh = _mm_max_pd(a, xh);
        yl = _mm_min_pd(b, yl);
        yh = _mm_max_pd(b, yh);
    }
    double l[2], h[2];
    _mm_storeu_pd(l, xl);
    _mm_storeu_pd(h, xh);
    xLo = l[1] < l[0] ? l[1] : l[0];
    xHi = h[1] > h[0] ? h[1] : h[0];
    _mm_storeu_pd(l, yl);
    _mm_storeu_pd(h, yh);
    yLo = l[1] < l[0] ? l[1] : l[0];
    yHi = h[1] > h[0] ? h[1] : h[0];
#endif
    for (; k < n; ++k) {
        out[k] = QPointF(x[k], y[k]);
        xLo = x[k] < xLo ? x[k] : xLo;
        xHi = x[k] > xHi ? x[k] : xHi;
        yLo = y[k] < yLo ? y[k] : yLo;
        yHi = y[k] > yHi ? y[k] : yHi;
    }
    // Equal values other than zeros have equal bits: only a zero needs the
    // point that set it.
    if (xLo != 0)
        xMin = xLo;
    else if (const qsizetype at = firstAt(x, n, xLo, xMin); at >= 0)
        xMin = x[at];
    if (xHi != 0)
        xMax = xHi;
    else if (const qsizetype at = firstAt(x, n, xHi, xMax); at >= 0)
        xMax = x[at];
    if (const qsizetype at = firstAt(y, n, yLo, yMin); at >= 0) {
        yMin = y[at];
        iYMin = static_cast<qint32>(at);
    }
    if (const qsizetype at = firstAt(y, n, yHi, yMax); at >= 0) {
        yMax = y[at];
        iYMax = static_cast<qint32>(at);
    }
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
    // Where the window is whole, a point leaves and one enters at every step.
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
