#pragma once

#include "display/ColorBarSnapshot.h"

#include <QtGlobal>

#include <vector>

// The colours of all 65536 values of an unsigned 16-bit image with the value
// range [min, max], through one colour-bar snapshot. Entry k holds exactly the
// bytes of snapshot.colorBytesOf(ColorRange(min, max).fraction(double(k))), so
// colouring through the table gives the same bytes as the per-pixel path
// (held by ColorTablesTest::table16EqualsPerPixel)
// (min == max gives every value the first colour). Built once per image
// (65536 evaluations instead of one per pixel); read-only afterwards, so any
// thread may use it.
class ColorTable16
{
public:
    ColorTable16(const ColorBarSnapshot &snapshot, double min, double max);

    // 1 (grey), 3 (heat) or 0 (unknown format: nothing is written).
    int bytesPerPixel() const { return bpp; }
    // The bytesPerPixel() colour bytes of value v.
    const uchar *entry(quint16 v) const { return bytes.data() + static_cast<size_t>(v) * bpp; }
    // Colours n pixels of src at out; returns out advanced past them.
    uchar *colorRow(const quint16 *src, int n, uchar *out) const;

private:
    int bpp;
    std::vector<uchar> bytes;
};
