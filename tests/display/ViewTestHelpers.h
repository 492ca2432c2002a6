#pragma once

// In-memory image records for the view tests.

#include "input/TiffData.h"

#include <algorithm>
#include <functional>

namespace ViewTest {

// A w x h record of unsigned 16-bit pixels (array-allocated rows) with its
// value range set.
inline TiffData *makeRecord(int w, int h, const std::function<quint16(int, int)> &f)
{
    auto *d = new TiffData;
    d->width = w;
    d->height = h;
    d->pixelKind = TiffData::ImgU16;
    d->min = 1e300;
    d->max = -1e300;
    for (int y = 0; y < h; ++y) {
        auto *row = new quint16[w];
        for (int x = 0; x < w; ++x) {
            row[x] = f(x, y);
            d->min = std::min(d->min, double(row[x]));
            d->max = std::max(d->max, double(row[x]));
        }
        d->rows.append(row);
    }
    return d;
}

} // namespace ViewTest
