/*
 * Widget-free arithmetic for the histogram. It parses the bin count, maps a value quotient to a
 * bin, and chooses and formats the axis labels. It also reduces the bins inside the marker range
 * to a count, mean and deviation, and keeps the markers inside the value range; Stats calls these
 * from calcStatistics, draw and its drag slots.
 */
#include "display/StatsMath.h"

#include "display/DistinctNumbers.h"

#include <utility>

int binCountOf(const QString &text)
{
    bool ok = false;
    // e.g. " 250 " gives 250, "0" or "2.5" give 100, and "200000" gives kMaxHistogramBins.
    const qlonglong n = text.trimmed().toLongLong(&ok, 10);
    if (!ok || n <= 0)
        return 100;
    return n > kMaxHistogramBins ? kMaxHistogramBins : int(n);
}

int clampBinIndex(double quotient, int bins)
{
    // e.g. with bins 10: 3.7 gives 3, 12 gives 9, and 0.4, -2 or NaN give 0.
    if (!(quotient >= 1))
        return 0;
    if (quotient >= bins)
        return bins - 1;
    return int(quotient);
}

int labelStep(int bins)
{
    const int s = bins / 10;
    return s < 1 ? 1 : s;
}

QList<AxisLabel> histogramLabels(double min, double binWidth, int bins)
{
    QList<AxisLabel> labels;
    const bool oneValue = !(binWidth > 0);
    const int step = labelStep(bins);
    QList<double> xs;
    // e.g. bins 100 gives step 10 and eleven labels, c = 0, 10, ..., 100; bins 7 gives step 1 and
    // eight labels.
    for (int c = 0; c <= (oneValue ? 0 : bins); c += step)
        xs.append(oneValue ? min : c * binWidth + min);
    // A narrow range (a near-constant map) needs more than four digits.
    const QStringList texts = distinctNumberTexts(xs, 4);
    for (qsizetype i = 0; i < xs.size(); ++i)
        labels.append({xs.at(i), texts.at(i)});
    return labels;
}

RangeStats rangeStatistics(const QList<int> &counts, double min, double binWidth, double lo, double hi)
{
    RangeStats st;
    double s1 = 0;
    double s2 = 0;
    qint64 n = 0;
    for (int i = 0; i < counts.size(); ++i) {
        const double a = i * binWidth + min;
        // e.g. counts {2, 3}, min 0, width 1, range [0, 1]: n = 5, s1 = 3, s2 = 3, mean 0.6, var
        // 0.6 - 0.36 = 0.24.
        if (lo <= a && a <= hi) {
            n += counts[i];
            s1 += counts[i] * a;
            s2 += counts[i] * (a * a);
        }
    }
    st.n = n;
    const double d = n < 2 ? 1.0 : double(n);
    st.mean = s1 / d;
    st.var = s2 / d - st.mean * st.mean;
    // Rounding can push the difference just below zero; the clamp keeps sqrt defined.
    if (st.var < 0)
        st.var = 0;
    st.sigma = std::sqrt(st.var);
    return st;
}

void RangeMarkers::fitInto(double min, double max)
{
    // e.g. initial markers with values [0, 10]: max < lo, so both take [0, 10]. Markers at [3, 20]
    // keep lo, and only hi is cut to 10.
    if (max < lo) {
        lo = min;
        hi = max;
    } else if (min > lo) {
        lo = min;
    }
    if (min > hi) {
        lo = min;
        hi = max;
    } else if (max < hi) {
        hi = max;
    }
}

void RangeMarkers::order()
{
    if (lo > hi)
        std::swap(lo, hi);
}
