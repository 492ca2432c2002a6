#include "spectra/Spectrum.h"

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
