#pragma once

#include <QObject>

// Linear mapping between a screen rectangle (widget pixels) and a window of
// real values (image pixels, eV, absorption, bins). Rectangles keep their
// corners in the order given: a window may run downwards (x1 < x0 or y1 < y0),
// and the screen rectangle of a drawing widget does so in y.
//
// The conversions neither clamp nor guard: they divide by the extent of the
// real window (the inverse ones by the extent of the inner rectangle), which
// callers keep non-zero; a degenerate extent yields inf or NaN, never a crash.
class ChCoord : public QObject
{
    Q_OBJECT
public:
    ChCoord();

    // Sets both the outer and the inner rectangle (pixels).
    void setScreen(double x0, double y0, double x1, double y1);
    // Shrinks the inner rectangle by the margins, each a whole number of pixels.
    void applyMargins();
    void setReal(double x0, double y0, double x1, double y1);
    void setRealX(double x0, double x1);
    void setRealY(double y0, double y1);

    double realToScreenX(double x) const;
    double realToScreenY(double y) const;
    // Screen extent of a real width/height; carries the sign of the axis direction.
    double realDeltaToScreenX(double d) const;
    double realDeltaToScreenY(double d) const;
    double screenToRealX(double s) const;
    double screenToRealY(double s) const;

    // Ticks of 1, 2 or 5 times a power of ten between lo and hi: step > 0,
    // first and last the outermost multiples of step inside [lo, hi].
    // An empty, reversed or non-finite range gives one tick at lo (0 when lo
    // is not finite) with step 1, so the results are always finite.
    static void niceTicks(double lo, double hi, double &step, double &first, double &last);
    // Number of ticks first, first + step, ... up to last (inclusive, with a
    // half-step tolerance), at most cap; 0 for non-finite or non-positive input.
    // Tick loops run over an integer index up to this count.
    static int tickCount(double step, double first, double last, int cap = 1000);

    // Truncates towards zero; non-finite values give `fallback`, values beyond
    // the int range are clamped to it.
    static int truncToInt(double v, int fallback = 0);

    double outerX0 = 0, outerX1 = 1, outerY0 = 0, outerY1 = 1;
    double innerX0 = 0, innerX1 = 1, innerY0 = 0, innerY1 = 1;
    double realX0 = 0, realX1 = 1, realY0 = 0, realY1 = 1;
    // Fractions of the outer width/height taken off at each end by applyMargins.
    double marginX0 = 0.1, marginX1 = 0.05;
    double marginY1 = 0.05, marginY0 = 0.1;
    // A tick-label cell is the inner height / labelRowsDiv by the inner width /
    // labelColsDiv; the label text may fill labelScale of it.
    int labelRowsDiv = 20, labelColsDiv = 25;
    double labelScale = 0.85;
};
