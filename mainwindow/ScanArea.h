#pragma once

#include "analysis/AnalyzeCond.h"

#include <QRectF>
#include <QSize>

// The scan area of a 2D operation clipped to the image, and its block
// counts: the one place that decides which blocks a scan, its result maps,
// their exports and the spectra of an area visit. No block centre outside
// the image is ever visited.
class ScanArea
{
public:
    // A scan condition over a width x height image with the half sizes
    // |hw|, |hh| and blocks side by side, whose area is clipped to the
    // image. An area that misses the image altogether is moved past its
    // right and bottom edges, so that it counts no block.
    static AnalyzeCond scanCond(int width, int height, int hw, int hh, const QRectF &area);
    // Blocks per row and block rows of a walk of c whose centres lie inside
    // the image: for a clipped condition the usual counts ((x1 - x0 - xw -
    // 1) / dx + 1, at least 1), or 0 each when the first block centre lies
    // outside the image (then nothing is visited).
    static QSize blockCounts(const AnalyzeCond &c);
    // Whether a walk of c visits any block.
    static bool hasBlocks(const AnalyzeCond &c) { return !blockCounts(c).isEmpty(); }
};
