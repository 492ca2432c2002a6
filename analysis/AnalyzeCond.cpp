/*
 * Holds the geometry of a block-wise scan and moves a cursor over it. init sanitises sizes, steps
 * and area before restart places the cursor; step advances along a row and wraps to the next; the
 * counting helpers locate the cursor in the whole walk. Centre arithmetic runs in long long and is
 * clamped back to int, so extreme inputs saturate instead of overflowing.
 */
#include "analysis/AnalyzeCond.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

int clampToInt(long long v)
{
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Truncation towards zero that never converts NaN or an out-of-range double.
int truncToInt(double v)
{
    // NaN maps to 0 and out-of-range values saturate, because converting them to int directly is
    // undefined.
    if (std::isnan(v))
        return 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);
}

// Counts the centres lo + half, lo + half + step, ... that lie below end; a first centre at or
// past end still counts once. E.g. lo 0, half 2, end 10, step 5: centres 2 and 7, (10 - 1 - 2) / 5
// + 1 = 2.
int blockCount(long long lo, int half, int end, int step)
{
    const long long first = lo + half;
    if (first >= end)
        return 1;
    return clampToInt((end - 1 - first) / step + 1);
}

} // namespace

AnalyzeCond::AnalyzeCond()
{
    reset();
}

AnalyzeCond::~AnalyzeCond() = default;

void AnalyzeCond::reset()
{
    width = height = 0;
    xw = yw = 0;
    x0 = x1 = 0;
    y0 = y1 = 0;
    dx = dy = 1;
    ix = iy = 0;
    newLine = true;
}

void AnalyzeCond::init(int w, int h, int hw, int hh, QRectF area, int sx, int sy)
{
    width = std::max(w, 0);
    height = std::max(h, 0);
    // Half sizes and steps may come from a map file: keep them sane so that
    // every walk ends and no centre arithmetic overflows.
    xw = clampToInt(std::llabs(static_cast<long long>(hw)));
    yw = clampToInt(std::llabs(static_cast<long long>(hh)));
    // Zero becomes 1; e.g. a half size of 3 with a negative step gives 7.
    dx = sx >= 1 ? sx : (sx < 0 ? clampToInt(2LL * xw + 1) : 1);
    dy = sy >= 1 ? sy : (sy < 0 ? clampToInt(2LL * yw + 1) : 1);

    // Truncation and the swaps let a reversed or fractional area still yield x0 <= x1 and y0 <=
    // y1.
    x0 = truncToInt(area.x());
    x1 = truncToInt(area.x() + area.width());
    if (x1 < x0)
        std::swap(x0, x1);
    y0 = truncToInt(area.y());
    y1 = truncToInt(area.y() + area.height());
    if (y1 < y0)
        std::swap(y0, y1);
    restart();
}

void AnalyzeCond::restart()
{
    ix = clampToInt(static_cast<long long>(x0) + xw);
    iy = clampToInt(static_cast<long long>(y0) + yw);
    newLine = true;
}

bool AnalyzeCond::step()
{
    newLine = false;
    const long long nx = static_cast<long long>(ix) + dx;
    // Strictly below x1, so a centre at x1 is past the row. At a row's end the cursor returns to
    // the first column and moves down; iy is clamped, but the unclamped ny decides whether the
    // walk continues.
    if (nx < x1) {
        ix = int(nx);
        return true;
    }
    newLine = true;
    ix = clampToInt(static_cast<long long>(x0) + xw);
    const long long ny = static_cast<long long>(iy) + dy;
    iy = clampToInt(ny);
    return ny < y1;
}

void AnalyzeCond::fillBlock(double *buffer, double value) const
{
    if (buffer)
        fillClipped(buffer, width, height, ix, iy, xw, yw, value);
}

void AnalyzeCond::fillClipped(double *buffer, int w, int h, long long ix, long long iy, long long hw, long long hh,
                              double value)
{
    // An empty column range returns early, while an empty row range simply runs no iteration.
    const long long c0 = std::max<long long>(0, ix - hw);
    const long long c1 = std::min<long long>(w - 1LL, ix + hw);
    const long long r0 = std::max<long long>(0, iy - hh);
    const long long r1 = std::min<long long>(h - 1LL, iy + hh);
    if (c0 > c1)
        return;
    for (long long r = r0; r <= r1; ++r)
        std::fill(buffer + r * w + c0, buffer + r * w + c1 + 1, value);
}

int AnalyzeCond::blocksPerRow() const
{
    return blockCount(x0, xw, x1, std::max(dx, 1));
}

int AnalyzeCond::blockRows() const
{
    return blockCount(y0, yw, y1, std::max(dy, 1));
}

qint64 AnalyzeCond::blocksBefore() const
{
    // The first block of a row or column sits at its start plus the half
    // size, however far that lies past the end (the walk always visits it).
    const auto before = [](long long at, long long lo, int half, int step, int count) {
        const long long k = (at - (lo + half)) / std::max(step, 1);
        return std::clamp<long long>(k, 0, count);
    };
    const long long row = before(iy, y0, yw, dy, blockRows());
    // The column clamps to blocksPerRow() - 1, so a cursor past the row's end still counts within
    // its row; the total is capped at blocksInAll.
    const long long col = before(ix, x0, xw, dx, blocksPerRow() - 1);
    return qint64(std::min<long long>(row * blocksPerRow() + col, blocksInAll()));
}

QString AnalyzeCond::toDebugText() const
{
    return QStringLiteral("Area(%1,%2), Bin(%3,%4), x(%5,%6,%7), y(%8,%9,%10), idx(%11,%12)")
        .arg(width)
        .arg(height)
        .arg(xw)
        .arg(yw)
        .arg(x0)
        .arg(x1)
        .arg(dx)
        .arg(y0)
        .arg(y1)
        .arg(dy)
        .arg(ix)
        .arg(iy);
}
