/*
 * Gives the QColor and byte count of a snapshot's format, matching what colorBytesOf writes.
 */
#include "display/ColorBarSnapshot.h"

QColor ColorBarSnapshot::colorOf(double v) const
{
    if (format == kGreyFormat) {
        // The one grey byte fills red, green and blue alike.
        const int g = *greyColorFor(limitFraction(v));
        return QColor(g, g, g);
    }
    if (format == kHeatFormat) {
        const uchar *c = heatColorFor(limitFraction(v));
        return QColor(c[0], c[1], c[2]);
    }
    return QColor();
}

int ColorBarSnapshot::bytesPerPixel() const
{
    if (format == kGreyFormat)
        return 1;
    if (format == kHeatFormat)
        return 3;
    return 0;
}
