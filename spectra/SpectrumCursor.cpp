/*
 * Builds cursors over a spectrum's points and gives the bisection reading that the cursor's walk
 * must match, along with the optional slope table. A spectrum's smoothed values are used only when
 * they are valid and hold one value per point.
 */
#include "spectra/SpectrumCursor.h"

#include "spectra/Spectrum.h"

// smoothedValueAt reads the raw values while no valid smoothing exists.
SpectrumCursor::SpectrumCursor(const Spectrum &s, bool smoothedValues)
    : SpectrumCursor(s.points.constData(), s.points.constData(),
                     smoothedValues && s.smoothedValid && s.smoothed.size() == s.points.size()
                         ? s.smoothed.constData()
                         : nullptr,
                     static_cast<int>(s.points.size()), s.useOffset ? s.offset : 0.0)
{
}

SpectrumCursor::SpectrumCursor(const QPointF *xs, const QPointF *ys, const double *values, int n, double d)
    : xs_(xs), ys_(ys), values_(values), n_(n), d_(d)
{
    // A single point has no segment, so the walk needs two or more. The loop stops at the first
    // fall: abscissae 1, 3, 2 leave ordered_ false at k = 2.
    ordered_ = n_ >= 2;
    for (int k = 1; ordered_ && k < n_; k++)
        ordered_ = abscissa(k - 1) <= abscissa(k); // false on a NaN as well
    if (ordered_) {
        first_ = abscissa(0);
        last_ = abscissa(n_ - 1);
    }
}

void SpectrumCursor::precomputeSlopes(std::vector<double> &room)
{
    // One slope per segment: 5 points give 4, and fewer than 2 give none.
    room.resize(n_ > 1 ? size_t(n_ - 1) : 0);
    for (int a = 0; a + 1 < n_; a++)
        room[size_t(a)] = segmentSlope(abscissa(a), ordinate(a), abscissa(a + 1), ordinate(a + 1));
    // The table is read from room's storage from then on, so resizing room afterwards leaves
    // slopes_ dangling.
    slopes_ = room.data();
}

double SpectrumCursor::bisect(double x) const
{
    // No point gives 0 and one point gives its value at every x, as valueAt does.
    if (n_ == 0)
        return 0;
    if (n_ == 1)
        return ordinate(0);
    const int a = Spectrum::segmentOf([this](int k) { return abscissa(k); }, n_, x);
    return line(x, a, a + 1);
}
