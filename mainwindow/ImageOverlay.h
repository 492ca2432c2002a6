#pragma once

#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>

class AnalyzeCond;
class Analyzed2DRes;
class ChCoord;
class QPainter;
class TiffData;

// The marks the main window draws over its image view and the texts of its
// pointer read-outs, free of the window. Positions and sizes are image
// pixels; `cc` is the view's mapping of the last paint (image pixels to
// widget pixels). Every screen coordinate is truncated toward zero, a
// non-finite one taken as 0 and one beyond screenLimit clamped to it, so a
// degenerate view window or a huge mark draws nothing harmful. GUI thread
// (painting).
class ImageOverlay
{
public:
    // Screen coordinates lie within -screenLimit .. screenLimit pixels.
    static constexpr int screenLimit = 1 << 20;

    // Corners through realToScreen, sizes through realDeltaToScreen.
    static QRect screenRect(const ChCoord &cc, const QRectF &r);
    // The bin of (2|hw| + 1) x (2|hh| + 1) pixels centred on pixel (x, y).
    static QRectF binRect(int x, int y, int hw, int hh);

    // The spectrum bin at (x, y) (red, 2 pixels wide) and the cross-hair
    // through it over a width x height image (olive, 1 pixel).
    static void drawCursor(QPainter *p, const ChCoord &cc, int x, int y, int hw, int hh, int width,
                           int height);
    // Screen rectangles of the blocks of the walk ac, from its first block,
    // whose value-buffer entry (0 outside the map) lies in [lo, hi]: the
    // rectangle (ix - xw, iy - yw) of 2 xw x 2 yw, one pixel narrower and
    // lower than the block. out is emptied first and keeps its capacity.
    static void rangeBlocks(const ChCoord &cc, const Analyzed2DRes &map, AnalyzeCond ac, double lo,
                            double hi, QList<QRect> &out);
    // The remembered positions, items "[label] x y" (x, y read as base-10
    // integers, 0 when not): the bin of half sizes (hw, hh) at each with its
    // label centred under it, in the painter's pen. The painter is switched
    // to RasterOp_SourceXorDestination and left so.
    static void drawPositions(QPainter *p, const ChCoord &cc, const QStringList &items, int hw, int hh);

    // "(% 4d, % 4d)-(% 4d, % 4d)" of the area's corners, truncated.
    static QString areaText(const QRectF &area);
    // The map's value at (x, y) from the buffer on show, and its fitted
    // surface there; 'f', 4 decimals ('g', 4 significant digits in the
    // earlier edition, see ResultReadout), thousands separated; 0 outside
    // the map.
    static QString mapValueText(const Analyzed2DRes &map, int x, int y);
    static QString mapSurfaceText(const Analyzed2DRes &map, int x, int y);
    // An image's pixel value (shift applied, 0 outside): 'g', 4 digits, and
    // for the dark image 'g', 6 digits; thousands separated.
    static QString pixelValueText(const TiffData &image, int x, int y);
    static QString darkValueText(const TiffData &dark, int x, int y);
};
