/*
 * Draws one profile as a polyline scaled to fill the widget, then a marker line at markerPos. The
 * position axis uses the owner's span when it is non-empty and finite, else the profile's own
 * extent less its offset. The value axis uses the profile's value extent. Flat axes are widened
 * first, so the mapping never divides by zero.
 */
#include "display/CrossSView.h"

#include <QPainter>

#include <cmath>

namespace {

// A real window of zero (or non-finite) extent on one axis would divide by
// zero in the mapping: widen it by one unit about its value so the profile is
// drawn as a line through the middle.
void widenIfFlat(double &lo, double &hi)
{
    // The negated test also catches NaN; a flat window at 3 becomes 2.5..3.5, and a non-finite lo
    // is centred on 0.
    if (!(hi - lo != 0) || !std::isfinite(hi - lo)) {
        const double mid = std::isfinite(lo) ? lo : 0.0;
        lo = mid - 0.5;
        hi = mid + 0.5;
    }
}

} // namespace

CrossSView::CrossSView(QWidget *parent)
    : DispA(parent)
{
    wheelZoom = false;
    dragPan = false;
    connect(this, &DispA::drawImage1, this, &CrossSView::draw);
}

CrossSView::~CrossSView() = default;

void CrossSView::setSpan(double lo, double hi)
{
    if (lo == span0 && hi == span1)
        return;
    span0 = lo;
    span1 = hi;
    update();
}

void CrossSView::draw(QPainter *p)
{
    const int W = width();
    const int H = height();
    // cc2 is this view's own mapping; screen y runs upwards, from the bottom edge H to 0.
    cc2.setScreen(0, H, W, 0);
    const int n = int(profile.points.size());
    if (n == 0)
        return;
    // Points are shifted by the offset so they line up with span positions, which are given less
    // that offset.
    const double d = profile.useOffset ? profile.offset : 0.0;
    const bool spanned = span1 != span0 && std::isfinite(span1 - span0);
    double p0 = spanned ? span0 : profile.xMin - d;
    double p1 = spanned ? span1 : profile.xMax - d;
    double v0 = profile.yMin, v1 = profile.yMax;
    widenIfFlat(p0, p1);
    widenIfFlat(v0, v1);

    polyline.resize(n);
    if (vertical == 0) {
        cc2.setReal(p0, v0, p1, v1);
        for (int k = 0; k < n; ++k) {
            const QPointF &pt = profile.points[k];
            polyline[k] = QPoint(ChCoord::truncToInt(cc2.realToScreenX(pt.x() - d)),
                                 ChCoord::truncToInt(cc2.realToScreenY(pt.y())));
        }
    } else {
        // The vertical view swaps the axes: values run along screen x, positions up screen y.
        cc2.setReal(v0, p0, v1, p1);
        for (int k = 0; k < n; ++k) {
            const QPointF &pt = profile.points[k];
            polyline[k] = QPoint(ChCoord::truncToInt(cc2.realToScreenX(pt.y())),
                                 ChCoord::truncToInt(cc2.realToScreenY(pt.x() - d)));
        }
    }
    if (n == 1)
        p->drawPoint(polyline[0]);
    else
        p->drawPolyline(polyline);

    p->setPen(QColor(192, 192, 0));
    if (vertical == 0) {
        const int x = ChCoord::truncToInt(cc2.realToScreenX(markerPos));
        p->drawLine(x, 0, x, H);
    } else {
        const int y = ChCoord::truncToInt(cc2.realToScreenY(markerPos));
        p->drawLine(0, y, W, y);
    }
}
