#include "mainwindow/StackAbsorption.h"

#include "frame/Utils.h"
#include "input/TiffData.h"

#include <cmath>
#include <cstdlib>

double StackAbsorption::i0SumAt(double e) const
{
    const qsizetype n = i0->size();
    if (n == 0)
        return 1;
    if (n == 1)
        return i0Sums[0];
    qsizetype lo = 0;
    qsizetype hi = 1;
    if (e < i0->first()->energy) {
        lo = 0;
        hi = 1;
    } else if (e >= i0->last()->energy) {
        lo = n - 2;
        hi = n - 1;
    } else if (n > 2) {
        hi = n - 1;
        while (lo + 1 < hi) {
            const qsizetype mid = (lo + hi) / 2;
            if (e >= i0->at(mid)->energy)
                lo = mid;
            else
                hi = mid;
        }
    }
    return interpolateLinear(e, i0->at(lo)->energy, i0Sums[size_t(lo)], i0->at(hi)->energy, i0Sums[size_t(hi)]);
}

Spectrum StackAbsorption::rawXafsAt(int x, int y, int hw, int hh) const
{
    Spectrum mu;
    if (!i1 || x < 0 || y < 0 || x >= imageWidth || y >= imageHeight)
        return mu;

    double dark1 = 0;
    double dark0 = 0;
    if (dark) {
        const double d = dark->boxSum(x, y, hw, hh);
        dark1 = d / darkExpMs * i1ExpMs;
        dark0 = d / darkExpMs * i0ExpMs;
    }
    // In double: |hw| may be as large as 2^31.
    const double n = (2 * std::abs(double(hw)) + 1) * (2 * std::abs(double(hh)) + 1);

    const bool byTotal = totalI0 && !totalI0->points.isEmpty();
    const bool byI0 = !byTotal && useI0 && i0;
    if (byI0) {
        // Each I0 bin sum once per call, not twice per I1 image.
        i0Sums.resize(size_t(i0->size()));
        for (qsizetype k = 0; k < i0->size(); ++k)
            i0Sums[size_t(k)] = i0->at(k)->boxSum(x, y, hw, hh);
    }

    const qsizetype count = i1->size();
    mu.points.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const TiffData *img = i1->at(i);
        double a1 = dark1;
        if (i1DarkValues && i < i1DarkValues->size())
            a1 = i1DarkValues->at(i) * n + dark1;
        double a0 = dark0;
        if (i0DarkValues && i < i0DarkValues->size())
            a0 = i0DarkValues->at(i) * n + dark0;

        const double s = img->boxSum(x, y, hw, hh);
        double d;
        if (byTotal)
            d = i < totalI0->points.size() ? totalI0->points.at(i).y() : 0;
        else if (byI0)
            d = i0SumAt(img->energy) - a0;
        else if (useI0)
            d = 1 - a0;  // no I0 stack: its interpolated sum counts as 1
        else
            d = n;
        const double t = s - a1;

        double v;
        if (fluorescence) {
            v = t / d;
        } else {
            const double td = t * d;
            v = td > 0 ? std::log(d / t) : 1;
        }
        mu.append(QPointF(img->energy, v));
    }
    return mu;
}
