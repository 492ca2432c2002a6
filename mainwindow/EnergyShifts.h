#pragma once

#include "frame/MemoryBudget.h"
#include "frame/QuadSurfaceFit.h"

#include <QPoint>

#include <memory>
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
// The copy of the values takes copyBytes of memory, claimed before it is
// made and held while it lives; a value is moved, never copied.
// Made in the GUI thread; then read-only.
class EnergyShifts
{
public:
    EnergyShifts() = default;  // no map: every shift 0
    // claim: granted for at least copyBytes(map, surface), of which the copy
    // takes its part (without it, or where it falls short, the copy claims
    // its own); no copy, and every shift 0, where the memory is refused.
    EnergyShifts(const Analyzed2DRes &map, QPoint origin, QPoint detector, bool surface,
                 MemoryClaim *claim = nullptr);
    // The memory the copy of map's values takes (none for the surface).
    static qint64 copyBytes(const Analyzed2DRes &map, bool surface);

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
    std::unique_ptr<MemoryClaim> held;  // of values; ends after them
    std::vector<double> values;  // without: width x height, row-major; empty when the map had none
};
