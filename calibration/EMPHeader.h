#pragma once

#include <QMetaType>

// The header of an energy-shift map file as read: geometry of the calibration
// and its standard. valid is set by the reader when the header is complete.
// Offsets, sizes and the area are in detector pixels; the edge energy in eV;
// the lattice spacing in Angstrom.
class EMPHeader
{
public:
    bool valid = false;
    int xOffset = 0;
    int yOffset = 0;
    int width = 0;
    int height = 0;
    int binHalfWidth = 0;
    int binHalfHeight = 0;
    int areaX0 = 0;
    int areaX1 = 0;
    int areaY0 = 0;
    int areaY1 = 0;
    double stdEdgeEnergy = 0;
    double spacing = 0;
};

Q_DECLARE_METATYPE(EMPHeader)
