/*
 * Sizes, allocates and wraps word-padded pixel buffers for the grey and heat formats, and converts
 * pictures to RGB32 once per change. Sizes are computed in 64 bits and refused outside int range,
 * so callers get null or 0 instead of an overflowed allocation.
 */
#include "display/ImageBuffer.h"

#include "display/ColorTables.h"
#include "frame/MemoryBudget.h"

#include <QImage>

#include <climits>
#include <new>

namespace {

// Row bytes padded to a multiple of 4, or 0 when not positive / beyond int.
int paddedRow(qint64 bytes)
{
    if (bytes <= 0)
        return 0;
    // Rounds up to a multiple of 4: 5 bytes give 8, and 8 stay 8.
    const qint64 padded = (bytes + 3) / 4 * 4;
    return padded > INT_MAX ? 0 : static_cast<int>(padded);
}

} // namespace

int rowBytes(int w)
{
    return paddedRow(w);
}

int bytesPerPixel(int format)
{
    // Grey and any unknown format both count 1 byte, unlike ColorBarSnapshot::bytesPerPixel, which
    // gives 0 for an unknown format.
    return format == kHeatFormat ? 3 : 1;
}

int imageStride(int format, int w)
{
    return paddedRow(static_cast<qint64>(w) * bytesPerPixel(format));
}

uchar *allocImageBuffer(int format, int w, int h)
{
    const qint64 size = static_cast<qint64>(imageStride(format, w)) * h;
    if (size <= 0 || size > INT_MAX)
        return nullptr;
    return new (std::nothrow) uchar[static_cast<size_t>(size)]();
}

QImage *imageOverBuffer(int format, uchar *buffer, int w, int h)
{
    if (buffer == nullptr)
        return nullptr;
    QImage::Format f;
    if (format == kGreyFormat)
        f = QImage::Format_Grayscale8;
    else if (format == kHeatFormat)
        f = QImage::Format_RGB888;
    else
        return nullptr;
    return new QImage(buffer, w, h, imageStride(format, w), f);
}

const QImage &rgb32Cached(const QImage &picture, QImage &cache, qint64 &cacheKey)
{
    if (picture.cacheKey() != cacheKey || cache.isNull()) {
        // The copy of the picture before is not needed beside the new one.
        cache = QImage();
        // Clearing the key first means a refused claim or failed conversion leaves no stale match,
        // so the next call tries again.
        cacheKey = 0;
        const MemoryClaim claim(qint64(picture.width()) * picture.height() * 4);
        if (!claim.granted())
            return picture;
        cache = picture.convertToFormat(QImage::Format_RGB32);
        if (cache.isNull())
            return picture;
        cacheKey = picture.cacheKey();
    }
    return cache;
}
