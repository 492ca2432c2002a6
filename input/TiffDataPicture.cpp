// TiffData: the display picture.

#include "input/TiffData.h"

#include "input/TiffDataShared.h"

#include "display/ColorBar.h"
#include "display/ColorTable16.h"
#include "display/ColorTables.h"
#include "display/ImageBuffer.h"
#include "frame/LargeBuffer.h"

#include <QImage>

#include <cstring>
#include <limits>
#include <type_traits>

using namespace TiffDataShared;

QImage *TiffData::makeDisplayImage()
{
    // Views that hold the old picture take the new one from the record.
    delete image;
    image = nullptr;

    // The record's picture is in its own format; the shared bar supplies the
    // limits, taken once so that a drag in the GUI thread cannot change the
    // mapping half-way through the image.
    ColorBarSnapshot snap = ColorBar::snapshotOf(globalColorBar);
    snap.format = imageFormat;
    const int bpp = snap.bytesPerPixel();
    const int stride = imageStride(imageFormat, width);
    const qint64 bytes = qint64(stride) * height;
    if (bpp == 0 || height <= 0 || stride <= 0 || bytes > std::numeric_limits<int>::max()) {
        freeLargeBuffer(displayBuffer, displayBytes);
        displayBuffer = nullptr;
        displayBytes = 0;
        return nullptr;
    }
    // A picture of the same size is drawn again over the old one; every
    // byte of the buffer is written below, so it is never cleared first.
    if (!displayBuffer || displayBytes != size_t(bytes)) {
        freeLargeBuffer(displayBuffer, displayBytes);
        displayBuffer = static_cast<uchar *>(allocLargeBuffer(size_t(bytes)));
        displayBytes = displayBuffer ? size_t(bytes) : 0;
        if (!displayBuffer)
            return nullptr;
    }
    // The padding of each row to whole 32-bit words.
    const qint64 used = qint64(width) * bpp;
    if (used < stride) {
        for (int i = 0; i < height; ++i)
            memset(displayBuffer + qint64(i) * stride + used, 0, size_t(stride - used));
    }

    // Display pixel (j, i) shows stored column j - shiftX of row i - shiftY;
    // positions outside the stored image show the value 0.
    const qint64 j0 = qBound(qint64(0), qint64(shiftX), qint64(width));
    const qint64 j1 = qBound(qint64(0), qint64(width) + shiftX, qint64(width));
    const int inside = int(qMax<qint64>(0, j1 - j0));
    const qint64 firstCol = j0 - shiftX;
    const qsizetype nRows = rows.size();

    if (pixelKind == TiffU16 || pixelKind == ImgU16) {
        const ColorTable16 table(snap, min, max);
        const uchar *zero = table.entry(0);
        auto fill = [&](uchar *out, qint64 n) {
            for (qint64 k = 0; k < n; ++k, out += bpp)
                memcpy(out, zero, size_t(bpp));
        };
        for (int i = 0; i < height; ++i) {
            uchar *out = displayBuffer + qint64(i) * stride;
            const qint64 r = qint64(i) - shiftY;
            if (r < 0 || r >= nRows || inside == 0) {
                fill(out, width);
                continue;
            }
            fill(out, j0);
            table.colorRow(static_cast<const quint16 *>(rows.at(r)) + firstCol, inside, out + j0 * bpp);
            fill(out + j1 * bpp, width - j1);
        }
    } else {
        // One quotient per pixel; equal limits give a non-finite fraction,
        // which the bar maps to its first colour.
        const ColorRange range(min, max);
        withElementType(pixelKind, [&](auto type) {
            using T = std::remove_const_t<std::remove_pointer_t<decltype(type)>>;
            for (int i = 0; i < height; ++i) {
                uchar *out = displayBuffer + qint64(i) * stride;
                const qint64 r = qint64(i) - shiftY;
                const T *row = (r >= 0 && r < nRows) ? static_cast<const T *>(rows.at(r)) : nullptr;
                for (int j = 0; j < width; ++j) {
                    const qint64 c = qint64(j) - shiftX;
                    const double v = (row && c >= 0 && c < width) ? double(row[c]) : 0.0;
                    out = snap.colorBytesOf(range.fraction(v), out);
                }
            }
        });
    }
    image = imageOverBuffer(imageFormat, displayBuffer, width, height);
    return image;
}

void TiffData::setColorBarRange()
{
    if (!colorBar)
        return;
    colorBar->min = min;
    colorBar->max = max;
    colorBar->paintCBar();
}
