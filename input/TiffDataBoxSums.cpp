// TiffData: box sums and rectangle means.

#include "input/TiffData.h"

#include "input/TiffDataShared.h"

#include <cmath>
#include <cstdlib>
#include <type_traits>

using namespace TiffDataShared;

// Sum of the pixel values over columns c0..c1 and rows r0..r1 of the stored
// rows (shift already removed), clipped to the image.
double TiffData::regionSum(qint64 c0, qint64 c1, qint64 r0, qint64 r1) const
{
    double sum = 0;
    withElementType(pixelKind, [&](auto type) {
        using T = std::remove_const_t<std::remove_pointer_t<decltype(type)>>;
        sum = clippedPixelRegionSum<T>(rows.constData(), width, rows.size(), c0, c1, r0, r1);
    });
    return sum;
}

double TiffData::boxSum(int x, int y, int hw, int hh) const
{
    return boxSum(x, y, hw, hh, QPoint(shiftX, shiftY));
}

double TiffData::boxSum(int x, int y, int hw, int hh, QPoint shift) const
{
    const qint64 aw = std::abs(qint64(hw));
    const qint64 ah = std::abs(qint64(hh));
    const qint64 cx = qint64(x) - shift.x();
    const qint64 cy = qint64(y) - shift.y();
    return regionSum(cx - aw, cx + aw, cy - ah, cy + ah);
}

double TiffData::rectMean(const QRectF &r) const
{
    const qint64 x0 = toIndex(r.x());
    const qint64 y0 = toIndex(r.y());
    const qint64 w = toIndex(r.width());
    const qint64 h = toIndex(r.height());
    if (w < 0 || h < 0)
        return 0;
    const double sum = regionSum(x0 - shiftX, x0 + w - shiftX, y0 - shiftY, y0 + h - shiftY);
    return sum / (double(w + 1) * double(h + 1));
}
