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

// The bytes of a ZBRQ text image with the given range and one pixel line
// "x y value" per entry of values, row after row.
inline QByteArray zbrqBytes(int x0, int x1, int y0, int y1, const QList<QByteArray> &values)
{
    QByteArray b = "#ZBRQ-CTImg 1.0\n";
    b += "# RANGE_X0 = " + QByteArray::number(x0) + "\n";
    b += "# range_x1 = " + QByteArray::number(x1) + "\n";
    b += "# RANGE_Y0 = " + QByteArray::number(y0) + "\n";
    b += "# RANGE_Y1 = " + QByteArray::number(y1) + "\n";
    for (const QByteArray &v : values)
        b += "0 0 " + v + "\n";
    return b;
}

// The bytes of a little-endian 16-bit greyscale TIFF of one strip whose
// EXIF directory holds one RATIONAL tag (ExposureTime 33434 in seconds, or
// another tag to leave the exposure time out).
inline QByteArray tiffWithExifBytes(int width, int height, const QList<quint16> &pixels, quint16 exifTag,
                                    quint32 numerator, quint32 denominator)
{
    QByteArray b;
    auto u16 = [&](quint16 v) { char c[2]; qToLittleEndian(v, c); b.append(c, 2); };
    auto u32 = [&](quint32 v) { char c[4]; qToLittleEndian(v, c); b.append(c, 4); };
    auto entry = [&](quint16 tag, quint16 type, quint32 value) {
        u16(tag);
        u16(type);
        u32(1);
        if (type == 3) {
            u16(quint16(value));
            u16(0);
        } else {
            u32(value);
        }
    };
    const quint32 ifd0 = 8, entries = 9;
    const quint32 exif = ifd0 + 2 + entries * 12 + 4;
    const quint32 rational = exif + 2 + 12 + 4;
    const quint32 data = rational + 8;
    b += "II";
    u16(42);
    u32(ifd0);
    u16(entries);
    entry(256, 4, width);
    entry(257, 4, height);
    entry(258, 3, 16);
    entry(262, 3, 1);
    entry(273, 4, data);
    entry(277, 3, 1);
    entry(278, 4, height);
    entry(279, 4, quint32(width) * quint32(height) * 2u);  // wraps for huge claims
    entry(34665, 4, exif);
    u32(0);
    u16(1);
    entry(exifTag, 5, rational);
    u32(0);
    u32(numerator);
    u32(denominator);
    for (quint16 p : pixels)
        u16(p);
    return b;
}

} // namespace ImageFixtures
