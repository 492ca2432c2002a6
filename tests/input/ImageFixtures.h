#pragma once

// Fixture builders for the image-record tests: records filled in memory and
// image files written as bytes.

#include "input/TiffData.h"

#include <QByteArray>
#include <QList>
#include <QtEndian>

namespace ImageFixtures {

// A record of width x height pixels of the given kind (ImgU16, ImgU32 or
// TextF32) whose pixel (x, y) is values[y * width + x].
inline TiffData *makeRecord(int kind, int width, int height, const QList<double> &values)
{
    auto *d = new TiffData;
    d->pixelKind = kind;
    d->width = width;
    d->height = height;
    for (int y = 0; y < height; ++y) {
        void *row = nullptr;
        if (kind == TiffData::ImgU32) {
            auto *r = new quint32[width];
            for (int x = 0; x < width; ++x)
                r[x] = quint32(values.at(y * width + x));
            row = r;
        } else if (kind == TiffData::TextF32) {
            auto *r = new float[width];
            for (int x = 0; x < width; ++x)
                r[x] = float(values.at(y * width + x));
            row = r;
        } else {
            auto *r = new quint16[width];
            for (int x = 0; x < width; ++x)
                r[x] = quint16(values.at(y * width + x));
            row = r;
        }
        d->rows.append(row);
    }
    return d;
}

// A record whose pixel (x, y) is 10 * y + x (distinct, easy to sum by hand).
inline TiffData *makeRamp(int kind, int width, int height)
{
    QList<double> v;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            v.append(10 * y + x);
    return makeRecord(kind, width, height, v);
}

// The bytes of an IMG file: the 64-byte header, the comment and the pixels
// (2 or 4 bytes each, little-endian).
inline QByteArray imgBytes(int width, int height, int xOff, int yOff, const QByteArray &comment,
                           int bytesPerPixel, const QList<quint32> &pixels)
{
    QByteArray b(64, '\0');
    b[0] = 'I';
    b[1] = 'M';
    auto put16 = [&](int pos, int v) { qToLittleEndian<quint16>(quint16(v), b.data() + pos); };
    put16(2, comment.size());
    put16(4, width);
    put16(6, height);
    put16(8, xOff);
    put16(10, yOff);
    b += comment;
    for (quint32 p : pixels) {
        char buf[4];
        if (bytesPerPixel == 4) {
            qToLittleEndian<quint32>(p, buf);
            b.append(buf, 4);
        } else {
            qToLittleEndian<quint16>(quint16(p), buf);
            b.append(buf, 2);
        }
    }
    return b;
}

} // namespace ImageFixtures
