#include "mainwindow/ImageProfiles.h"

#include "input/BoxSumTable.h"
#include "input/StackBoxSums.h"
#include "input/TiffData.h"

#include <cmath>

namespace {

double absorption(double v, const StackBoxSums *i0, double energy, int x, int y, int hw, int hh, bool fluo)
{
    if (!i0)
        return v;
    const double d = i0->boxSumAt(energy, x, y, hw, hh);
    if (fluo)
        return v / d;
    return v * d > 0 ? std::log(d / v) : 1.0;
}

} // namespace

Spectrum ImageProfiles::rowProfile(const BoxSumTable *image, int width, int height, int y, int alongHalf,
                                   int acrossHalf, const StackBoxSums *i0, bool fluorescence)
{
    Spectrum s;
    if (!image || !image->image() || y < 0 || y >= height)
        return s;
    const double e = image->image()->energy;
    s.points.reserve(qMax(width, 0));
    for (int i = 0; i < width; ++i) {
        const double v = image->boxSum(i, y, alongHalf, acrossHalf);
        s.append(QPointF(i, absorption(v, i0, e, i, y, alongHalf, acrossHalf, fluorescence)));
    }
    return s;
}

Spectrum ImageProfiles::columnProfile(const BoxSumTable *image, int width, int height, int x, int alongHalf,
                                      int acrossHalf, const StackBoxSums *i0, bool fluorescence)
{
    Spectrum s;
    if (!image || !image->image() || x < 0 || x >= width)
        return s;
    const double e = image->image()->energy;
    s.points.reserve(qMax(height, 0));
    for (int i = 0; i < height; ++i) {
        const double v = image->boxSum(x, i, acrossHalf, alongHalf);
        s.append(QPointF(height - i, absorption(v, i0, e, x, i, acrossHalf, alongHalf, fluorescence)));
    }
    return s;
}
