#pragma once

#include "display/ChCoord.h"
#include "display/DispA.h"
#include "spectra/Spectrum.h"

#include <QPolygon>

// One intensity profile through the shown image, drawn as a polyline that
// fills the widget, with a marker line at the current position. Horizontal
// (vertical == 0): positions along x, values upwards; vertical: positions up
// the widget, values to the right. The owner writes profile, vertical and
// markerPos and repaints; the view only draws. No zoom of its own: the owner
// may give it the span of positions a picture beside it shows (setSpan), so
// that each point lies beside its pixel and the marker at the picture's
// cross-hair. GUI thread only.
class CrossSView : public DispA
{
    Q_OBJECT
public:
    explicit CrossSView(QWidget *parent = nullptr);
    ~CrossSView() override;

    ChCoord cc2;        // the mapping used for drawing
    Spectrum profile;   // x = position along the cut (pixels), y = value
    int vertical = 0;   // 0 horizontal view, any other value vertical
    int markerPos = 0;  // marker position in the profile's x units

    // The positions the widget spans, lo at its left (horizontal) or bottom
    // (vertical) end and hi at the other, in the profile's x units less its
    // offset; repaints on a change. An empty span (lo == hi, as at the
    // start) spans the profile's own positions from its smallest to its
    // largest, as does one that is not finite.
    void setSpan(double lo, double hi);
    double spanLo() const { return span0; }
    double spanHi() const { return span1; }

public slots:
    void draw(QPainter *p);

private:
    QPolygon polyline; // reused between paints
    double span0 = 0, span1 = 0;
};
