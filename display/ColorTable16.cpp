/*
 * Precomputes a colour for every 16-bit value, so whole rows are coloured by indexing instead of
 * computing a fraction and clamping per pixel.
 */
#include "display/ColorTable16.h"

ColorTable16::ColorTable16(const ColorBarSnapshot &snapshot, double min, double max)
    : bpp(snapshot.bytesPerPixel())
    , bytes(static_cast<size_t>(65536) * bpp + 1)
{
    uchar *out = bytes.data();
    const ColorRange range(min, max);
    for (int k = 0; k < 65536; ++k)
        out = snapshot.colorBytesOf(range.fraction(static_cast<double>(k)), out);
}

uchar *ColorTable16::colorRow(const quint16 *src, int n, uchar *out) const
{
    const uchar *tab = bytes.data();
    // With bpp 0 neither loop runs and out comes back unmoved, as colorBytesOf does for an unknown
    // format.
    if (bpp == 1) {
        for (int j = 0; j < n; ++j)
            out[j] = tab[src[j]];
        return out + n;
    }
    if (bpp == 3) {
        for (int j = 0; j < n; ++j) {
            const uchar *c = tab + 3 * static_cast<size_t>(src[j]);
            out[0] = c[0];
            out[1] = c[1];
            out[2] = c[2];
            out += 3;
        }
    }
    return out;
}
