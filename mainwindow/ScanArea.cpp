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
        const auto bound = [reach](int &a, int side) {
            a = int(std::clamp<qint64>(a, -reach, side + reach));
        };
        bound(c.x0, c.width);
        bound(c.x1, c.width);
        bound(c.y0, c.height);
        bound(c.y1, c.height);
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
