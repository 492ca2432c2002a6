#pragma once

#include <QList>
#include <QPair>
#include <QString>

class AnalyzeCond;
class Analyzed2DRes;
class StackBoxSums;
class TiffData;

// The sum-up map: for every block of a scan condition, the I1 box sums of
// the images named by a list of ranges, added up. Stateless; GUI thread.
class SumUpMap
{
public:
    // map := cleared, laid over ac, and for every block of ac the sum over
    // ranges (first, end excluded; in list order, an image in two ranges
    // counting twice, numbers outside the stack skipped) of
    // TiffData::boxSum(ix, iy, xw, yw), written over the block. Then the
    // picture is rendered and, when pngPath is not empty, saved there whole
    // or not at all (a failed save is not reported). A debug line with the
    // row and the map's range at the first block of every row.
    static void compute(const QList<TiffData *> &stack, const QList<QPair<int, int>> &ranges,
                        const AnalyzeCond &ac, Analyzed2DRes &map, const QString &pngPath);
    // The same map from the stack's summed-area tables (built on first use
    // and kept by sums), so a repeated sum-up costs a few look-ups per block
    // and image; the same bits as the overload above.
    static void compute(const StackBoxSums &sums, const QList<QPair<int, int>> &ranges,
                        const AnalyzeCond &ac, Analyzed2DRes &map, const QString &pngPath);
};
