#include "input/TiffData.h"

#include "input/ErrPoints.h"

#include <QImage>
#include <tiffio.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

constexpr double rangeStart = std::numeric_limits<double>::max();  // 1.7976931348623157e308

// Calls f with a null pointer of the element type of the pixel kind; false
// for a record without pixels.
template <typename F>
bool withElementType(int kind, F &&f)
{
    switch (kind) {
    case TiffData::TiffU16:
    case TiffData::ImgU16:
        f(static_cast<const quint16 *>(nullptr));
        return true;
    case TiffData::ImgU32:
        f(static_cast<const quint32 *>(nullptr));
        return true;
    case TiffData::TextF32:
        f(static_cast<const float *>(nullptr));
        return true;
    default:
        return false;
    }
}

// Integer part of v (toward zero) clamped to [lo, hi]; NaN gives 0.
double truncClamped(double v, double lo, double hi)
{
    if (std::isnan(v))
        return 0;
    return qBound(lo, std::trunc(v), hi);
}

// int(v) for a value from outside (a rectangle, a command): NaN gives 0 and
// values beyond the int range stop at its ends.
qint64 toIndex(double v)
{
    return qint64(truncClamped(v, double(std::numeric_limits<int>::min()),
                               double(std::numeric_limits<int>::max())));
}

} // namespace

TiffData::TiffData()
    : imageFormat(QImage::Format_Grayscale8),
      bytesPerPixel(2),
      width(0),
      height(0),
      xOffset(0),
      yOffset(0),
      errPoints(&globalErrPoints),
      scanlineSize(0),
      min(rangeStart),
      max(-rangeStart),
      energy(0),
      colorBar(nullptr),
      displayBuffer(nullptr),
      image(nullptr),
      exposureMs(100),
      shiftX(0),
      shiftY(0),
      pixelKind(NoPixels)
{
}

TiffData::~TiffData()
{
    releaseData();
}

void TiffData::releaseData()
{
    for (void *row : std::as_const(rows)) {
        if (!row)
            continue;
        switch (pixelKind) {
        case TiffU16:
            _TIFFfree(row);
            break;
        case ImgU16:
            delete[] static_cast<quint16 *>(row);
            break;
        case ImgU32:
            delete[] static_cast<quint32 *>(row);
            break;
        case TextF32:
            delete[] static_cast<float *>(row);
            break;
        default:
            break;
        }
    }
    rows.clear();
    delete image;
    image = nullptr;
    delete[] displayBuffer;
    displayBuffer = nullptr;
}

void TiffData::resetRange()
{
    min = rangeStart;
    max = -rangeStart;
}

void TiffData::failRead()
{
    releaseData();
    width = 0;
    height = 0;
    pixelKind = NoPixels;
}

double TiffData::pixelValue(int x, int y) const
{
    const qint64 c = qint64(x) - shiftX;
    const qint64 r = qint64(y) - shiftY;
    if (c < 0 || c >= width || r < 0 || r >= rows.size())
        return 0;
    double v = 0;
    withElementType(pixelKind, [&](auto type) {
        using T = std::remove_const_t<std::remove_pointer_t<decltype(type)>>;
        v = double(static_cast<const T *>(rows.at(r))[c]);
    });
    return v;
}

void TiffData::setPixel(int x, int y, double v)
{
    const qint64 c = qint64(x) - shiftX;
    const qint64 r = qint64(y) - shiftY;
    if (c < 0 || c >= width || r < 0 || r >= rows.size())
        return;
    void *row = rows.at(r);
    switch (pixelKind) {
    case TiffU16:
    case ImgU16:
        static_cast<quint16 *>(row)[c] = quint16(truncClamped(v, 0, 65535));
        break;
    case ImgU32:
        static_cast<quint32 *>(row)[c] = quint32(truncClamped(v, 0, 4294967295.0));
        break;
    case TextF32:
        static_cast<float *>(row)[c] = std::isfinite(v) ? float(qBound(-double(FLT_MAX), v, double(FLT_MAX)))
                                                        : float(v);
        break;
    default:
        break;
    }
}

// Sum of the pixel values over columns c0..c1 and rows r0..r1 of the stored
// rows (shift already removed), clipped to the image.
double TiffData::regionSum(qint64 c0, qint64 c1, qint64 r0, qint64 r1) const
{
    c0 = qMax<qint64>(c0, 0);
    r0 = qMax<qint64>(r0, 0);
    c1 = qMin<qint64>(c1, qint64(width) - 1);
    r1 = qMin<qint64>(r1, qint64(rows.size()) - 1);
    if (c0 > c1 || r0 > r1)
        return 0;
    double sum = 0;
    void *const *rowPtrs = rows.constData();
    withElementType(pixelKind, [&](auto type) {
        using T = std::remove_const_t<std::remove_pointer_t<decltype(type)>>;
        if constexpr (std::is_integral_v<T>) {
            // Integers add exactly in 64 bits; the double sum of the same
            // values is exact too as long as it stays below 2^53.
            quint64 acc = 0;
            for (qint64 r = r0; r <= r1; ++r) {
                const T *row = static_cast<const T *>(rowPtrs[r]);
                for (qint64 c = c0; c <= c1; ++c)
                    acc += row[c];
            }
            sum = double(acc);
        } else {
            for (qint64 r = r0; r <= r1; ++r) {
                const T *row = static_cast<const T *>(rowPtrs[r]);
                for (qint64 c = c0; c <= c1; ++c)
                    sum += double(row[c]);
            }
        }
    });
    return sum;
}

double TiffData::boxSum(int x, int y, int hw, int hh) const
{
    const qint64 aw = std::abs(qint64(hw));
    const qint64 ah = std::abs(qint64(hh));
    const qint64 cx = qint64(x) - shiftX;
    const qint64 cy = qint64(y) - shiftY;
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

void TiffData::repairErrPoints()
{
    if (!errPoints)
        return;
    for (const QPoint &p : errPoints->points()) {
        const qint64 x = qint64(p.x()) - xOffset;
        const qint64 y = qint64(p.y()) - yOffset;
        if (y - shiftY < 0 || y - shiftY >= height || x - shiftX < 0 || x - shiftX >= width)
            continue;
        setPixel(int(x), int(y), neighbourMean(int(x), int(y)));
    }
}

double TiffData::neighbourMean(int x, int y) const
{
    static const int offsets[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},
                                      {0, 1},   {1, -1}, {1, 0},  {1, 1}};
    const bool skipListed = errPoints && errPoints->use;
    double sum = 0;
    int count = 0;
    for (const auto &o : offsets) {
        const qint64 nx = qint64(x) + o[0];
        const qint64 ny = qint64(y) + o[1];
        if (nx - shiftX < 0 || nx - shiftX >= width || ny - shiftY < 0 || ny - shiftY >= height)
            continue;
        // The list holds detector coordinates.
        if (skipListed && errPoints->contains(int(nx + xOffset), int(ny + yOffset)))
            continue;
        sum += pixelValue(int(nx), int(ny));
        ++count;
    }
    return count ? sum / count : 0;
}

void clearImageStack(QList<TiffData *> &stack)
{
    qDeleteAll(stack);
    stack.clear();
}
