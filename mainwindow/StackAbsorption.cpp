#include "mainwindow/StackAbsorption.h"

#include "frame/Utils.h"
#include "input/StackBoxSums.h"
#include "input/TiffData.h"

#include <cmath>
#include <cstdlib>

double StackAbsorption::i0SumAt(double e) const
{
    return interpolateOverStack(*i0, e, [&](qsizetype i) { return i0Sums[size_t(i)]; });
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

void StackAbsorption::prepareBlocks()
{
    tablesFit1 = i1 && i1Tables && i1Tables->stack() == *i1;
    tablesFit0 = i0 && i0Tables && i0Tables->stack() == *i0;
    const qsizetype count = i1 ? i1->size() : 0;
    bracketLo.assign(size_t(count), 0);
    bracketHi.assign(size_t(count), 0);
    if (!i0 || i0->size() < 2)
        return;
    for (qsizetype i = 0; i < count; ++i)
        stackBracket(*i0, i1->at(i)->energy, bracketLo[size_t(i)], bracketHi[size_t(i)]);
}

bool StackAbsorption::valuesAt(int x, int y, int hw, int hh, double *out) const
{
    if (!i1 || x < 0 || y < 0 || x >= imageWidth || y >= imageHeight)
        return false;
    const qsizetype count = i1->size();
    if (qsizetype(bracketLo.size()) != count)
        return false;  // not prepared for this stack

    // Every expression below is rawXafsAt's, in its order.
    double dark1 = 0;
    double dark0 = 0;
    if (dark) {
        const double d = dark->boxSum(x, y, hw, hh);
        dark1 = d / darkExpMs * i1ExpMs;
        dark0 = d / darkExpMs * i0ExpMs;
    }
    const double n = (2 * std::abs(double(hw)) + 1) * (2 * std::abs(double(hh)) + 1);

    const bool byTotal = totalI0 && !totalI0->points.isEmpty();
    const bool byI0 = !byTotal && useI0 && i0;
    const qsizetype n0 = byI0 ? i0->size() : 0;
    if (byI0) {
        i0Sums.resize(size_t(n0));
        for (qsizetype k = 0; k < n0; ++k)
            i0Sums[size_t(k)] = tablesFit0 ? i0Tables->boxSum(k, x, y, hw, hh) : i0->at(k)->boxSum(x, y, hw, hh);
    }

    for (qsizetype i = 0; i < count; ++i) {
        const TiffData *img = i1->at(i);
        double a1 = dark1;
        if (i1DarkValues && i < i1DarkValues->size())
            a1 = i1DarkValues->at(i) * n + dark1;
        double a0 = dark0;
        if (i0DarkValues && i < i0DarkValues->size())
            a0 = i0DarkValues->at(i) * n + dark0;

        const double s = tablesFit1 ? i1Tables->boxSum(i, x, y, hw, hh) : img->boxSum(x, y, hw, hh);
        double d;
        if (byTotal) {
            d = i < totalI0->points.size() ? totalI0->points.at(i).y() : 0;
        } else if (byI0) {
            // interpolateOverStack with the bracket kept by prepareBlocks.
            double sum;
            if (n0 == 0) {
                sum = 1;
            } else if (n0 == 1) {
                sum = i0Sums[0];
            } else {
                const qsizetype lo = bracketLo[size_t(i)];
                const qsizetype hi = bracketHi[size_t(i)];
                sum = interpolateLinear(img->energy, i0->at(lo)->energy, i0Sums[size_t(lo)], i0->at(hi)->energy,
                                        i0Sums[size_t(hi)]);
            }
            d = sum - a0;
        } else if (useI0) {
            d = 1 - a0;
        } else {
            d = n;
        }
        const double t = s - a1;

        double v;
        if (fluorescence) {
            v = t / d;
        } else {
            const double td = t * d;
            v = td > 0 ? std::log(d / t) : 1;
        }
        out[i] = v;
    }
    return true;
}
