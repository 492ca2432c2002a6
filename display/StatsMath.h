#pragma once

#include "analysis/AnalyzeCond.h"

#include <QList>
#include <QString>

#include <cmath>
#include <limits>

// Histogram arithmetic of the statistics panel, free of the widget.

// Bin counts above this are taken as this: a count typed into the panel or
// sent by a command must not size an absurd allocation.
constexpr int kMaxHistogramBins = 100000;

// The number in `text` as a decimal integer; 100 when it is not an integer or
// not positive; at most kMaxHistogramBins.
int binCountOf(const QString &text);

// Bin of a quotient (value - min) / bin width: floor of it, 0 when below 1 or
// undefined (NaN, as for a zero bin width), bins - 1 when at or beyond bins.
// Clamped before any conversion to int. bins >= 1.
int clampBinIndex(double quotient, int bins);

// Step between labelled bin boundaries: bins / 10, at least 1.
int labelStep(int bins);

// A label of the histogram's axis: its value and its text.
struct AxisLabel
{
    double x;
    QString text;
};
// The labelled bin boundaries min + c binWidth, c = 0, labelStep(bins), ...
// up to bins (one label at min when binWidth is not positive: a map of one
// value), each written 'g' with the fewest significant digits, at least 4,
// that make every label read differently from the next wherever their
// values differ (17 tell any two doubles apart).
QList<AxisLabel> histogramLabels(double min, double binWidth, int bins);

// Count, range and moments of the block values of a walk. The count is
// 64-bit: a walk over an area that reaches past a large image can pass 2^31
// blocks.
struct AreaStats
{
    qint64 n = 0;
    double min = 1e300;
    double max = -1e300;
    double mean = 0;
    double var = 0;
    double sigma = 0;
};

// Walks a copy of `area` from its current block to its end (the current block
// is always taken, so n >= 1).
template<typename ValueAt>
AreaStats areaStatistics(AnalyzeCond c, ValueAt valueAt)
{
    AreaStats st;
    double sum = 0;
    double sumSq = 0;
    do {
        const double v = valueAt(c.ix, c.iy);
        st.n += 1;
        sum += v;
        sumSq += v * v;
        if (v > st.max)
            st.max = v;
        if (v < st.min)
            st.min = v;
    } while (c.step());
    st.mean = sum / st.n;
    st.var = sumSq / st.n - st.mean * st.mean;
    if (st.var < 0)
        st.var = 0;
    st.sigma = std::sqrt(st.var);
    return st;
}

// Blocks per bin over a copy of the walk: bin clampBinIndex((v - min) / binWidth).
// A count stops at INT_MAX.
template<typename ValueAt>
QList<int> histogramCounts(AnalyzeCond c, ValueAt valueAt, double min, double binWidth, int bins)
{
    QList<int> counts(bins, 0);
    if (bins < 1)
        return counts;
    do {
        const double v = valueAt(c.ix, c.iy);
        int &count = counts[clampBinIndex(std::floor((v - min) / binWidth), bins)];
        if (count < std::numeric_limits<int>::max())
            ++count;
    } while (c.step());
    return counts;
}

// Statistics of the bins whose lower edge a = i binWidth + min lies in
// [lo, hi]; every bin stands for its lower edge. mean and var divide by the
// block count, or by 1 when it is below 2.
struct RangeStats
{
    qint64 n = 0;
    double mean = 0;
    double var = 0;
    double sigma = 0;
};
RangeStats rangeStatistics(const QList<int> &counts, double min, double binWidth, double lo, double hi);

// The two range markers of the histogram.
struct RangeMarkers
{
    double lo = 1e300;
    double hi = -1e300;

    // Keeps the markers inside new values [min, max]; markers that lie wholly
    // outside (as the initial ones do) take the whole range.
    void fitInto(double min, double max);
    // After a drag: the two are exchanged when lo > hi.
    void order();
};
