/*
 * Maps marks given in image pixels to widget pixels through ChCoord, draws them with QPainter, and
 * formats the pointer read-outs. binRect builds a bin in image pixels and screenRect converts it
 * with every coordinate truncated and clamped. drawCursor and drawPositions draw through these
 * two. rangeBlocks collects screen rectangles along an AnalyzeCond walk, and the text functions
 * format map and image values.
 */
#include "mainwindow/ImageOverlay.h"

#include "analysis/AnalyzeCond.h"
#include "analysis/Analyzed2DRes.h"
#include "display/ChCoord.h"
#include "earlier/ResultReadout.h"
#include "frame/DrawText.h"
#include "frame/Utils.h"
#include "input/TiffData.h"
#include "mainwindow/RememberedPositions.h"

#include <QFont>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

// A mark far outside the view (a huge half size or position) is drawn
// nowhere either way; cut there, a rectangle's far edge (x + w - 1) never
// leaves the int range.
double truncated(double s)
{
    // NaN or infinity becomes 0, so the clamp and the int cast below never see a non-finite value.
    return std::isfinite(s) ? std::trunc(s) : 0.0;
}
int clampToScreen(double s)
{
    const double limit = ImageOverlay::screenLimit;
    // Clamping in double before the cast keeps the conversion defined; e.g. 3e9 becomes 1048576
    // instead of an out-of-range int.
    return int(std::clamp(s, -limit, limit));
}
int sx(const ChCoord &cc, double x) { return clampToScreen(truncated(cc.realToScreenX(x))); }
int sy(const ChCoord &cc, double y) { return clampToScreen(truncated(cc.realToScreenY(y))); }

// Horizontally and vertically centred (Qt::AlignHCenter | Qt::AlignVCenter).
constexpr int kLabelFlags = 132;

} // namespace

QRect ImageOverlay::screenRect(const ChCoord &cc, const QRectF &r)
{
    // The far corner is the truncated corner plus the truncated size, cut to
    // the screen bound as the corner is.
    const double x = truncated(cc.realToScreenX(r.x()));
    const double y = truncated(cc.realToScreenY(r.y()));
    const int left = clampToScreen(x);
    const int top = clampToScreen(y);
    // The far edges come from the unclamped double corner plus the size, so width is right - left;
    // e.g. x 10.7 and size 5.9 give left 10, right 15, width 5.
    const int right = clampToScreen(x + truncated(cc.realDeltaToScreenX(r.width())));
    const int bottom = clampToScreen(y + truncated(cc.realDeltaToScreenY(r.height())));
    return QRect(left, top, right - left, bottom - top);
}

QRectF ImageOverlay::binRect(int x, int y, int hw, int hh)
{
    // In double: |INT_MIN| and the corners of huge half sizes stay exact.
    const double ahw = std::fabs(double(hw));
    const double ahh = std::fabs(double(hh));
    // E.g. (10, 20) with hw 2 and hh -1 gives the rectangle at (8, 19) of 5 x 3.
    return QRectF(x - ahw, y - ahh, 2 * ahw + 1, 2 * ahh + 1);
}

void ImageOverlay::drawCursor(QPainter *p, const ChCoord &cc, int x, int y, int hw, int hh, int width,
                              int height)
{
    p->setPen(QPen(QColor(255, 0, 0), 2));
    p->drawRect(screenRect(cc, binRect(x, y, hw, hh)));
    // The cross-hair is drawn after the box and so lies over it; each line spans the whole image,
    // 0 to width or 0 to height.
    p->setPen(QPen(QColor(192, 192, 0), 1));
    p->drawLine(sx(cc, x), sy(cc, 0), sx(cc, x), sy(cc, height));
    p->drawLine(sx(cc, 0), sy(cc, y), sx(cc, width), sy(cc, y));
}

void ImageOverlay::rangeBlocks(const ChCoord &cc, const Analyzed2DRes &map, AnalyzeCond ac, double lo,
                               double hi, QList<QRect> &out)
{
    out.resize(0);
    // ac is taken by value, so restarting and stepping it leaves the caller's walk untouched; the
    // do-while covers the first block before the first step.
    ac.restart();
    do {
        const double v = map.valueAt(ac.ix, ac.iy);
        // Both ends are inclusive; a NaN value fails both comparisons and is left out.
        if (lo <= v && v <= hi)
            out.append(screenRect(cc, QRectF(double(ac.ix) - ac.xw, double(ac.iy) - ac.yw, 2.0 * ac.xw,
                                             2.0 * ac.yw)));
    } while (ac.step());
}

void ImageOverlay::drawPositions(QPainter *p, const ChCoord &cc, const QStringList &items, int hw, int hh)
{
    p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    DrawText text;
    // The bin's half height in screen pixels; the label's top sits this far below the position's
    // centre.
    const int h = ChCoord::truncToInt(cc.realDeltaToScreenY(std::fabs(double(hh))));
    for (const QString &item : items) {
        QString label;
        int x = 0;
        int y = 0;
        // A coordinate that is not an integer comes back as 0, so that item is drawn at 0 on that
        // axis.
        RememberedPositions::parseItem(item, label, x, y);
        p->drawRect(screenRect(cc, binRect(x, y, hw, hh)));
        const double X = sx(cc, x);
        const double Y = sy(cc, y);
        // A 2000-pixel-wide strip centred on X gives the centred label room on both sides.
        text.drawFittedText(p, QRectF(X - 1000, Y + h, 2000, 15), QFont(), kLabelFlags, 1, label, 15);
    }
}

QString ImageOverlay::areaText(const QRectF &area)
{
    // The right and bottom figures come from x + width and y + height, not from the width or
    // height alone.
    return QString::asprintf("(% 4d, % 4d)-(% 4d, % 4d)", ChCoord::truncToInt(area.x()),
                             ChCoord::truncToInt(area.y()), ChCoord::truncToInt(area.x() + area.width()),
                             ChCoord::truncToInt(area.y() + area.height()));
}

QString ImageOverlay::mapValueText(const Analyzed2DRes &map, int x, int y)
{
    return ResultReadout::text(map.shownValueAt(x, y));
}

QString ImageOverlay::mapSurfaceText(const Analyzed2DRes &map, int x, int y)
{
    // Outside the map the surface is not read, and 0 is shown instead.
    const double v = map.containsCell(x, y) ? map.surfaceAt(x, y) : 0.0;
    return ResultReadout::text(v);
}

QString ImageOverlay::pixelValueText(const TiffData &image, int x, int y)
{
    // A field width of 0 with 'g' and 4 gives at most four significant digits; the separators are
    // added after formatting.
    return withThousandsSeparators(QStringLiteral("%1").arg(image.pixelValue(x, y), 0, 'g', 4));
}

QString ImageOverlay::darkValueText(const TiffData &dark, int x, int y)
{
    return withThousandsSeparators(QString::number(dark.pixelValue(x, y), 'g', 6));
}
