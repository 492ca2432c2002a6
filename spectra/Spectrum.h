#pragma once

#include "frame/Formulas.h"
#include "frame/TwoLanes.h"

#include <QList>
#include <QPointF>

// The x and y of a point as two doubles in a row (QPointF's layout), for
// loads of two lanes.
inline const double *xyOf(const QPointF *p)
{
    static_assert(sizeof(QPointF) == 2 * sizeof(double), "QPointF is x, y");
    return reinterpret_cast<const double *>(p);
}

#ifdef __SSE2__
// The x of the points p[0] and p[1] in two lanes, and their y.
inline void loadPoints(const QPointF *p, TwoLanes &x, TwoLanes &y)
{
    const __m128d a = _mm_loadu_pd(xyOf(p));
    const __m128d b = _mm_loadu_pd(xyOf(p + 1));
    x = TwoLanes(_mm_unpacklo_pd(a, b));
    y = TwoLanes(_mm_unpackhi_pd(a, b));
}
// Writes (x lane i, y lane i) to p[i].
inline void storePoints(QPointF *p, TwoLanes x, TwoLanes y)
{
    _mm_storeu_pd(&p[0].rx(), _mm_unpacklo_pd(x.v, y.v));
    _mm_storeu_pd(&p[1].rx(), _mm_unpackhi_pd(x.v, y.v));
}
#endif

// One series of (x, y) points, usually energy in eV against absorption or
// intensity, in ascending x. A plain value: copies share the lists until
// written. The bounds hold the stored x values; the offset does not enter
// them. With useOffset set, every reader takes the points' x less offset.
class Spectrum
{
public:
    Spectrum();

    // Bounds back to their start values; the points stay.
    void resetBounds();
    // Appends p and updates the bounds (strict comparisons: on equal y the
    // first point keeps the index).
    void append(QPointF p)
    {
        points.append(p);
        extendBounds(points.size() - 1);
    }
    // Makes (x[k], y[k]) for k < n the points, with the bounds that
    // appending them one by one to an empty spectrum gives; a list of n
    // points keeps its room.
    // Fast path (the points written and their extremes kept in two lanes,
    // the point of a zero extreme found after): must give append's points
    // and extendBounds's bounds and indices bit for bit; held by
    // SpectrumTest::assignedPointsBoundLikeAppended.
    void assignPoints(const double *x, const double *y, qsizetype n);
    // Updates the bounds with the points from first on, in order, as
    // appending them one by one would: for series written in place.
    void extendBounds(qsizetype first)
    {
        const QPointF *pts = points.constData();
        for (qsizetype k = first; k < points.size(); k++) {
            const QPointF p = pts[k];
            if (p.x() < xMin)
                xMin = p.x();
            if (p.y() < yMin) {
                yMin = p.y();
                iYMin = static_cast<qint32>(k);
            }
            if (p.x() > xMax)
                xMax = p.x();
            if (p.y() > yMax) {
                yMax = p.y();
                iYMax = static_cast<qint32>(k);
            }
        }
    }
    // y at x by linear interpolation; the end segments are extended beyond
    // the ends; one point gives its y, no point 0.
    double valueAt(double x) const;
    // The line through (xa, ya) and (xb, yb) at x as valueAt evaluates it,
    // in the spectra's order (frame/Formulas.h):
    // (x - xa) * ((yb - ya) / (xb - xa)) + ya, the mean of ya and yb when xa
    // equals xb. Faster readers of a series use it to give the same bits.
    static double lineAt(double x, double xa, double ya, double xb, double yb)
    {
        return alongSegment(x, xa, ya, xb, [yb] { return yb; }, [&] { return segmentSlope(xa, ya, xb, yb); });
    }
    // The segment (a, a + 1) whose line valueAt takes at x over the n >= 2
    // abscissae at(k): the first for x at or below at(0), the last for x at
    // or above at(n - 1), else the one the bisection ends on (over
    // abscissae that never decrease, the last point at or below x). Every
    // reader that bisects a series takes its segment here.
    template <typename At>
    static int segmentOf(At at, int n, double x)
    {
        if (x <= at(0))
            return 0;
        if (x >= at(n - 1))
            return n - 2;
        return lastFailing(0, n - 1, [&](int mid) { return x < at(mid); });
    }
    // The same on the smoothed values; the raw values while no valid
    // smoothing (one value per point) exists.
    double smoothedValueAt(double x) const;
    // Centred moving average of half width w (a window of 2 w + 1 points cut
    // short at both ends) into smoothed. w < 0 counts as 0.
    void smooth(int w);

    // x of point k as the readers see it: less offset when useOffset is set.
    double energyAt(int k) const { return useOffset ? points[k].x() - offset : points[k].x(); }

    bool valid;
    QList<QPointF> points;
    double xMin, yMin, xMax, yMax;
    qint32 iYMin, iYMax; // index of the point that set yMin / yMax
    QList<double> smoothed;
    bool smoothedValid;
    bool useOffset;
    double offset;

    // Start values of the extreme indices: no point index can equal them.
    static constexpr qint32 NoMinIndex = -1879048193;
    static constexpr qint32 NoMaxIndex = 1879048193;
};
