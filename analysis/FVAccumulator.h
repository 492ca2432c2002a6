#pragma once

#include <QList>

#include "analysis/FeatureValue.h"

// The feature values of one 2D analysis, one entry per scan point in scan
// order, with running extremes, sums and sums of squares of the peak height
// dM and of the gap E2 - E1 (eV).
// The extremes use strict comparisons, so a NaN is appended and enters the
// sums but never becomes an extreme. After reset() and before the first point
// the minima hold the largest finite double and the maxima its negative.
// The map view reads the values and the extremes; the sums are the record's
// too, a mean and a spread without another pass over the values.
class FVAccumulator
{
public:
    FVAccumulator();

    void reset();
    void addPoint(const FeatureValue &fv);

    QList<double> dMValues;
    double dMMin;
    double dMMax;
    double dMSum;
    double dMSumSq;
    QList<double> gapValues;
    double gapMin;
    double gapMax;
    double gapSum;
    double gapSumSq;
};
