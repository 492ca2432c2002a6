/*
 * Gathers each scan point's peak height and gap into lists and keeps their running extremes, sums
 * and sums of squares. reset() empties everything and sets sentinel extremes that the first finite
 * point replaces.
 */
#include "analysis/FVAccumulator.h"

#include <limits>

FVAccumulator::FVAccumulator()
{
    reset();
}

void FVAccumulator::reset()
{
    const double big = std::numeric_limits<double>::max();
    dMValues.clear();
    gapValues.clear();
    dMMin = gapMin = big;
    dMMax = gapMax = -big;
    dMSum = dMSumSq = 0;
    gapSum = gapSumSq = 0;
}

void FVAccumulator::addPoint(const FeatureValue &fv)
{
    const double dM = fv.dM;
    dMValues.append(dM);
    if (dM < dMMin)
        dMMin = dM;
    if (dM > dMMax)
        dMMax = dM;
    dMSum += dM;
    dMSumSq += dM * dM;

    const double gap = fv.E2 - fv.E1;
    gapValues.append(gap);
    if (gap < gapMin)
        gapMin = gap;
    if (gap > gapMax)
        gapMax = gap;
    gapSum += gap;
    gapSumSq += gap * gap;
}
