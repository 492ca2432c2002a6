#pragma once

#include <QPointF>
#include <vector>

#include "spectra/Spectrum.h"

// Reads a spectrum by linear interpolation as Spectrum::valueAt (or
// smoothedValueAt) does, bit for bit, but finds the bracketing points by
// walking from the bracket of the previous reading instead of bisecting.
// Over abscissae that never decrease the bisection's bracket is the last
// point at or below x, whichever path finds it; a series whose abscissae fall
// somewhere (or hold a NaN), and a NaN argument, are read by the bisection
// itself. Readings at rising x cost O(1) each, amortised.
// Fast paths (the walk, and the slopes of precomputeSlopes): at must give
// bisect's bits, which are valueAt's (Spectrum::segmentOf, Spectrum::lineAt),
// at every argument in any order; held by SpectrumCursorTest
// (sameBitsAsValueAt, with a fall and a NaN at every position;
// smoothedValues; slopeTableFollowsItsSeries, one room for series of the
// same size in turn).
//
// The cursor keeps pointers into the series: the series must stay alive and
// unchanged while the cursor is used. Checking the order costs one pass over
// the points at construction. Allocates nothing.
class SpectrumCursor
{
public:
    SpectrumCursor() = default;
    // s's y values, or its smoothed values as smoothedValueAt reads them.
    explicit SpectrumCursor(const Spectrum &s, bool smoothedValues = false);
    // n points: abscissae xs[k].x() - d, ordinates ys[k].y() (or values[k]
    // when values is given).
    SpectrumCursor(const QPointF *xs, const QPointF *ys, const double *values, int n, double d);

    // The value at x; the same bits as the bisection reading.
    double at(double x)
    {
        // Strictly inside the abscissae (so no end segment and no NaN), the
        // bracket is the last point at or below x, somewhere in 0 .. n - 2:
        // the walks stop at the first and the last point at the latest.
        if (ordered_ && x > first_ && x < last_) {
            while (abscissa(lo_) > x)
                lo_--;
            while (abscissa(lo_ + 1) <= x)
                lo_++;
            return line(x, lo_, lo_ + 1);
        }
        return bisect(x);
    }
    // The plain bisection reading (the reference the cursor must match).
    double bisect(double x) const;
    // Fills room with the slope of every segment, as Spectrum::lineAt
    // computes it, and reads the segments with them from then on: one
    // division per segment instead of one per reading, for a series read
    // many times over. room must outlive the readings.
    void precomputeSlopes(std::vector<double> &room);
    // Reads every argument by the bisection from then on (the plain reading,
    // for holding the faster one against it).
    void bisectAlways() { ordered_ = false; }
    // Starts the next walk at the first point again (before a new run of
    // rising arguments).
    void rewind() { lo_ = 0; }
    // Two points or more whose abscissae never decrease (and no
    // bisectAlways): the cursor path is taken.
    bool ordered() const { return ordered_; }

private:
    double abscissa(int k) const { return xs_[k].x() - d_; }
    double ordinate(int k) const { return values_ ? values_[k] : ys_[k].y(); }
    // b is always a + 1. Spectrum::lineAt's line, its slope read from the
    // table when there is one.
    double line(double x, int a, int b) const
    {
        if (slopes_)
            return alongSegment(x, abscissa(a), ordinate(a), abscissa(b), [&] { return ordinate(b); },
                                [&] { return slopes_[a]; });
        return Spectrum::lineAt(x, abscissa(a), ordinate(a), abscissa(b), ordinate(b));
    }

    const QPointF *xs_ = nullptr;
    const QPointF *ys_ = nullptr;
    const double *values_ = nullptr;
    const double *slopes_ = nullptr; // per segment, when precomputed
    int n_ = 0;
    double d_ = 0;
    bool ordered_ = false;
    double first_ = 0; // abscissae of the first and the last point
    double last_ = 0;
    int lo_ = 0;
};
