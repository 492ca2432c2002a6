#pragma once

#include <QtGlobal>

class QImage;

// Buffers for images that QImage wraps without owning: rows padded to whole
// 32-bit words. Only the formats 24 (Grayscale8) and 13 (RGB888) are used.

// Bytes of a one-byte-per-pixel row: 4 x ceil(w / 4).
int rowBytes(int w);
// 3 for 13 (RGB888), 1 for any other format.
int bytesPerPixel(int format);
// Bytes of one row: 4 x ceil(w x bytesPerPixel(format) / 4); 0 when w is not
// positive or the row would not fit in an int.
int imageStride(int format, int w);
// New zero-filled h x imageStride(format, w) block, freed by the caller with
// delete[]; null when that size is not positive or beyond what a QImage can
// address (2^31 - 1 bytes).
uchar *allocImageBuffer(int format, int w, int h);
// New w x h QImage in the given format over `buffer`, without copying; null
// for any other format than 24 or 13, or a null buffer. The caller deletes the
// image before freeing the buffer.
QImage *imageOverBuffer(int format, uchar *buffer, int w, int h);

// `picture` in the format the painter draws without converting again
// (RGB32), kept in `cache` under the picture's cacheKey in `cacheKey`: the
// conversion runs only when the picture has changed since the last call.
// The copy (4 bytes a pixel) is claimed from the MemoryBudget first; when
// it does not fit, `picture` itself is returned (the painter reads it as it
// is, more slowly) and the claim is tried again at the next call.
const QImage &rgb32Cached(const QImage &picture, QImage &cache, qint64 &cacheKey);
