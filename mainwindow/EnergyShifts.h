#pragma once

#include "frame/QuadSurfaceFit.h"

#include <QPoint>

#include <vector>

class Analyzed2DRes;

// The energy shift (eV) of an image pixel from the energy-shift map: the
// map's value at the pixel's cell or, with `surface`, the map's fitted
// surface there; 0 where the map does not reach. The map's cell (0, 0) stands
// for detector pixel `origin`, the images' pixel (0, 0) for detector pixel
// `detector`.
//
// A value of this class reads a copy of what the map held when it was made
// (its values, or its surface, and its size), so that a scan reads the map
// it began with whatever is loaded, cleared or normalised into it meanwhile.
// Made in the GUI thread; then read-only.
class EnergyShifts
{
public:
    EnergyShifts() = default;  // no map: every shift 0
    EnergyShifts(const Analyzed2DRes &map, QPoint origin, QPoint detector, bool surface);

    // The shift at image pixel (ix, iy).
    double at(int ix, int iy) const;
    // The same, read from the map as it stands now.
    static double at(const Analyzed2DRes &map, QPoint origin, QPoint detector, bool surface, int ix, int iy);

private:
    // The map cell (mx, my) of image pixel (ix, iy); false when it lies off
    // a map of width x height cells.
    static bool cellOf(QPoint origin, QPoint detector, int width, int height, int ix, int iy, qint64 &mx,
                       qint64 &my);

    QPoint origin;
    QPoint detector;
    int width = 0;  // cells of the map
    int height = 0;
    bool surface = false;
    QuadSurfaceFit fit;          // with `surface`
    std::vector<double> values;  // without: width x height, row-major; empty when the map had none
};
