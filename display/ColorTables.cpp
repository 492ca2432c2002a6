/*
 * Defines the shared colour tables and fills them once: a fixed line palette, an identity grey
 * ramp and a black-red-yellow-white heat ramp. The lookups pick a ramp by format number and wrap
 * palette indices.
 */
#include "display/ColorTables.h"

QList<QColor> linePalette;
uchar greyTable[256];
uchar heatTable[2304];
ColorBar *globalColorBar = nullptr;
int displayImageFormat = kGreyFormat;

void buildColorTables()
{
    linePalette = {QColor(255, 0, 0),   QColor(0, 255, 0),   QColor(0, 0, 255),
                   QColor(255, 200, 0), QColor(255, 0, 200), QColor(200, 255, 0),
                   QColor(200, 0, 255), QColor(0, 255, 200), QColor(0, 200, 255)};

    for (int i = 0; i < 256; ++i)
        greyTable[i] = static_cast<uchar>(i);

    // Each segment adds 255 steps; i = 300 gives red 255, green 45, blue 0, and i = 766 is the
    // white end that heatColorFor clamps to.
    for (int i = 0; i < 767; ++i) {
        uchar r, g, b;
        if (i <= 255) {
            r = static_cast<uchar>(i);
            g = b = 0;
        } else if (i <= 510) {
            r = 255;
            g = static_cast<uchar>(i - 255);
            b = 0;
        } else if (i <= 765) {
            r = g = 255;
            b = static_cast<uchar>(i - 510);
        } else {
            r = g = b = 255;
        }
        heatTable[3 * i] = r;
        heatTable[3 * i + 1] = g;
        heatTable[3 * i + 2] = b;
    }

    globalColorBar = nullptr;
}

ColorLookup colorLookupFor(int format)
{
    if (format == kHeatFormat)
        return heatColorFor;
    if (format == kGreyFormat)
        return greyColorFor;
    return nullptr;
}

QColor lineColor(int i)
{
    const int n = linePalette.size();
    if (n == 0)
        return QColor(0, 0, 0);
    // The C++ remainder keeps the sign of i, so i = -1 with 9 colours gives -1, lifted to 8.
    int k = i % n;
    if (k < 0)
        k += n;
    return linePalette.at(k);
}
