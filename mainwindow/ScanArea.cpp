#include "mainwindow/ScanArea.h"

#include <algorithm>

namespace {

// Clips [lo, hi) to [0, size]; an interval with no pixel of the image (and
// not a zero-size area inside it) lands at size, past the image.
void clipInterval(int &lo, int &hi, int size)
{
    const bool misses = lo >= size || hi < 0 || (hi == 0 && lo < 0);
    if (misses) {
        lo = hi = size;
        return;
    }
    lo = std::clamp(lo, 0, size);
    hi = std::clamp(hi, 0, size);
}

} // namespace

AnalyzeCond ScanArea::scanCond(int width, int height, int hw, int hh, const QRectF &area)
{
    AnalyzeCond c;
    c.init(width, height, hw, hh, area, -1, -1);
    clipInterval(c.x0, c.x1, c.width);
    clipInterval(c.y0, c.y1, c.height);
    c.restart();
    return c;
}

QSize ScanArea::blockCounts(const AnalyzeCond &c)
{
    const long long fx = static_cast<long long>(c.x0) + c.xw;
    const long long fy = static_cast<long long>(c.y0) + c.yw;
    if (fx < 0 || fx >= c.width || fy < 0 || fy >= c.height)
        return QSize(0, 0);
    // Also for a condition that was not clipped: only centres inside count.
    const long long nx = std::min<long long>(c.blocksPerRow(), (c.width - 1 - fx) / std::max(c.dx, 1) + 1);
    const long long ny = std::min<long long>(c.blockRows(), (c.height - 1 - fy) / std::max(c.dy, 1) + 1);
    return QSize(int(nx), int(ny));
}
