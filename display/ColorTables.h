#pragma once

#include <QColor>
#include <QList>
#include <QtGlobal>

class ColorBar;

// Constant colour tables, filled once by buildColorTables() in the main thread
// before any window or worker exists; afterwards they are only read, from any
// thread.

// 9 opaque line colours; spectrum i is drawn in colour i mod 9.
extern QList<QColor> linePalette;
// 256 grey bytes, entry i = i.
extern uchar greyTable[256];
// 767 RGB triples one after the other (2301 bytes used of 2304): black to red
// (0..255), red to yellow (256..510), yellow to white (511..765), white (766).
extern uchar heatTable[2304];
// The main window's colour bar; null until the main window sets it. Set and
// cleared in the GUI thread only while no loader reads (before the loaders
// start, after their threads have ended); the loaders' reader threads read
// the pointer and colour through ColorBar::snapshotOf, never through the
// bar's fields.
extern ColorBar *globalColorBar;
// QImage::Format of display images and of the main colour bar (Grayscale8).
extern int displayImageFormat;

// QImage::Format numbers of the two ramps.
constexpr int kGreyFormat = 24; // QImage::Format_Grayscale8, one byte a pixel
constexpr int kHeatFormat = 13; // QImage::Format_RGB888, three bytes a pixel

// Fills the tables and sets globalColorBar to null.
void buildColorTables();

// Table entry of a fraction f: grey trunc(f x 256) clamped to 0..255 (one
// byte), heat trunc(f x 766) clamped to 0..766 (three bytes). NaN gives entry 0.
inline const uchar *greyColorFor(double f)
{
    const double x = f * 256;
    if (!(x > 0))
        return greyTable;
    if (x >= 255)
        return greyTable + 255;
    return greyTable + static_cast<int>(x);
}

inline const uchar *heatColorFor(double f)
{
    const double x = f * 766;
    if (!(x > 0))
        return heatTable;
    if (x >= 766)
        return heatTable + 3 * 766;
    return heatTable + 3 * static_cast<int>(x);
}

using ColorLookup = const uchar *(*)(double);

// heatColorFor for 13, greyColorFor for 24, null for any other format.
ColorLookup colorLookupFor(int format);

// linePalette entry i mod 9 (negative i wrap around); opaque black when the
// palette is empty.
QColor lineColor(int i);
