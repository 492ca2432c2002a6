#pragma once

#include "analysis/AnalyzeCond.h"

#include <QRectF>
#include <QSize>

// The scan condition of a 2D operation and its block counts: the one place
// that decides which blocks a scan, its result maps, their exports and the
// spectra of an area visit. The area is taken as it is, not clipped to the
// image, so the blocks sit where the area puts them: a block centre may lie
// outside the image, and the first block is visited whatever the area.
// Whatever reads or writes a block keeps to the image's pixels. Only an area
// that reaches past an edge of the image by more than maxReach times the
// image's longer side L is cut there, so that a walk visits at most
// (7 L + 1)^2 blocks. The cut drops whole steps of blocks whose centres lie
// that far out: the blocks it keeps, and every block on the image, sit
// where the uncut area puts them.
class ScanArea
{
public:
    static constexpr int maxReach = 3;

    // A scan condition over a width x height image with the half sizes
    // |hw|, |hh|, blocks side by side, the grid starting at the area's
    // x0 + xw, y0 + yw; with L = maxReach max(width, height), the block
    // centres visited lie within -L .. width + L and -L .. height + L, but
    // for the lone block of a row or column that comes no nearer (no image,
    // a side of 0, bounds nothing).
    static AnalyzeCond scanCond(int width, int height, int hw, int hh, const QRectF &area);
    // Blocks per row and block rows of a walk of c (at least 1 each).
    static QSize blockCounts(const AnalyzeCond &c);
    // How many blocks of a walk of c have a (2|hw| + 1) x (2|hh| + 1) box
    // around their centre that holds a pixel of c's image. Held against a
    // walk over every block by ScanAreaTest::boxesMeetingTheImage, whose
    // boxes wider than tall and taller than wide tell the sides apart.
    static qint64 boxesMeetingImage(const AnalyzeCond &c, int hw, int hh);
};
