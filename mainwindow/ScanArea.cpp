#include "mainwindow/ScanArea.h"

#include <algorithm>
#include <cstdlib>

namespace {

qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Of the n centres first + k step (k = 0 .. n - 1), how many lie within
// [-half, size - 1 + half].
qint64 centresNear(qint64 first, qint64 step, qint64 n, qint64 half, qint64 size)
{
    if (size <= 0 || n <= 0)
        return 0;
    const qint64 lo = std::max<qint64>(0, -floorDiv(first + half, step));
    const qint64 hi = std::min<qint64>(n - 1, floorDiv(size - 1 + half - first, step));
    return std::max<qint64>(0, hi - lo + 1);
}

// Cuts one axis of a walk (area a0 .. a1, half size half, step, image
// side) to the centres that lie within -reach .. side + reach. The start
// moves by whole steps only, so that every centre the cut walk visits is one
// the uncut walk visits, at the same place; only centres before -reach or
// from side + reach on, none of them on the image, are dropped.
void cutToReach(int &a0, int &a1, int half, int step, int side, qint64 reach)
{
    const qint64 first = qint64(a0) + half;
    if (first < -reach) {
        const qint64 steps = (-reach - first + step - 1) / step;
        if (first + steps * step < a1) {
            a0 = int(a0 + steps * step);
        } else {
            // Every centre of the walk lies before the bound: one block
            // there, off the image like them, so that no centre is far out.
            a0 = int(a0 + (steps - 1) * step);
            a1 = a0;
        }
    }
    // An area wholly beyond the far bound has no centre on the image either.
    a0 = int(std::min<qint64>(a0, side + reach));
    a1 = int(std::clamp<qint64>(a1, a0, std::max<qint64>(a0, side + reach)));
}

} // namespace

AnalyzeCond ScanArea::scanCond(int width, int height, int hw, int hh, const QRectF &area)
{
    AnalyzeCond c;
    c.init(width, height, hw, hh, area, -1, -1);
    // A zoomed-out view window or a fitted view of a long, narrow image
    // reaches past the image by a few times its size; much further out a
    // walk would cost out of all proportion to the image and meet none of it.
    if (c.width > 0 && c.height > 0) {
        const qint64 reach = maxReach * qint64(std::max(c.width, c.height));
        cutToReach(c.x0, c.x1, c.xw, c.dx, c.width, reach);
        cutToReach(c.y0, c.y1, c.yw, c.dy, c.height, reach);
        c.restart();
    }
    return c;
}

QSize ScanArea::blockCounts(const AnalyzeCond &c)
{
    return QSize(c.blocksPerRow(), c.blockRows());
}

qint64 ScanArea::boxesMeetingImage(const AnalyzeCond &c, int hw, int hh)
{
    const qint64 nx = centresNear(qint64(c.x0) + c.xw, std::max(c.dx, 1), c.blocksPerRow(),
                                  std::llabs(qint64(hw)), c.width);
    const qint64 ny = centresNear(qint64(c.y0) + c.yw, std::max(c.dy, 1), c.blockRows(),
                                  std::llabs(qint64(hh)), c.height);
    return nx * ny;
}
