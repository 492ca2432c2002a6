#pragma once

#include "input/TiffData.h"

#include <QList>

// A stack of `count` side x side 16-bit image records filled in memory with
// hashed pixels (base + the hash's top bits, `shift` fixing how many), so
// that no sum or table can be told from another by a pattern. Kept for the
// process.
inline QList<TiffData *> hashedU16Stack(int side, int count, quint16 base, int shift)
{
    QList<TiffData *> list;
    for (int i = 0; i < count; ++i) {
        auto *d = new TiffData;
        d->pixelKind = TiffData::ImgU16;
        d->width = side;
        d->height = side;
        d->energy = 8900 + i;
        for (int y = 0; y < side; ++y) {
            auto *row = new quint16[side];
            for (int x = 0; x < side; ++x)
                row[x] = quint16(base + ((quint32(y * side + x) * 2654435761u + quint32(i) * 977u) >> shift));
            d->rows.append(row);
        }
        list.append(d);
    }
    return list;
}
