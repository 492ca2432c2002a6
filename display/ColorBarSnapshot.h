#pragma once

#include "display/ColorTables.h"

#include <QColor>

#include <cmath>

// A value range [lo, hi], and where a value v lies in it as a fraction:
// (v - lo) / (hi - lo) as written (no reciprocal: it could move a colour
// index), the width hi - lo taken once for the many values of a picture.
// Every picture that maps values to colours, per pixel or through a table,
// takes its fractions here, so that the paths give the same colours; held
// by ColorTablesTest::fractionIsTheQuotientAsWritten (seeded random ranges,
// bar limits and values, half of them where the bar changes colour),
// ColorTablesTest::table16EqualsPerPixel and
// Analyzed2DResTest::genImgIsTheQuotientAsWritten.
// Not finite where lo equals hi: what an empty range shows is each user's
// own rule (ColorTable16 and TiffData's picture: every value the first
// colour, the bar's colour of a fraction that is not finite; Analyzed2DRes:
// values above hi the highest colour, the others the lowest; ImgProc's heat
// picture: the colour of fraction 0).
struct ColorRange
{
    double lo;
    double width;

    ColorRange(double lo, double hi) : lo(lo), width(hi - lo) {}
    double fraction(double v) const { return (v - lo) / width; }
};

// A copy of a colour bar's limits and format: the whole value-to-colour
// mapping. A worker thread takes one per image (ColorBar::snapshot) and
// colours the image through it, so a drag on the bar in the GUI thread never
// changes the mapping in the middle of an image.
struct ColorBarSnapshot
{
    double lower = 0; // fractions of the value range; see ColorBar
    double upper = 1;
    int format = kGreyFormat; // 24 grey ramp, 13 heat ramp

    // t = (v - lower) / (upper - lower) clamped to 0..1; 0 when the limits
    // are equal, v is not finite, or the quotient is NaN.
    double limitFraction(double v) const
    {
        if (upper == lower || !std::isfinite(v))
            return 0;
        const double t = ColorRange(lower, upper).fraction(v);
        if (!(t > 0))
            return 0;
        return t > 1 ? 1 : t;
    }

    // Writes the colour of the normalised value v at out (one grey byte for
    // 24, red, green, blue for 13) and returns out advanced past it; writes
    // nothing for any other format.
    uchar *colorBytesOf(double v, uchar *out) const
    {
        if (format == kGreyFormat) {
            *out = *greyColorFor(limitFraction(v));
            return out + 1;
        }
        if (format == kHeatFormat) {
            const uchar *c = heatColorFor(limitFraction(v));
            out[0] = c[0];
            out[1] = c[1];
            out[2] = c[2];
            return out + 3;
        }
        return out;
    }

    // The same colour as a QColor; invalid for any other format.
    QColor colorOf(double v) const;
    // Bytes colorBytesOf writes: 1, 3, or 0 for any other format.
    int bytesPerPixel() const;
};
