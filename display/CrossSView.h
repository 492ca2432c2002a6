#pragma once

#include "display/ChCoord.h"
#include "display/DispA.h"
#include "spectra/Spectrum.h"

#include <QPolygon>

// One intensity profile through the shown image, drawn as a polyline that
// fills the widget, with a marker line at the current position. Horizontal
// (vertical == 0): positions along x, values upwards; vertical: positions up
// the widget, values to the right. The owner writes profile, vertical and
// markerPos and repaints; the view only draws. No zoom. GUI thread only.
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

public slots:
    void draw(QPainter *p);

private:
    QPolygon polyline; // reused between paints
};
