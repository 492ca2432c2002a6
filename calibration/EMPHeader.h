#pragma once

#include <QMetaType>

// The header of an energy-shift map file as read: the geometry of the
// calibration that made the map and the standard it was measured against.
// A value type; passed by reference to the map reader, which fills it.
class EMPHeader
{
public:
    // Registers "EMPHeader" for queued connections and signatures.
    static void registerMetaType();

    bool valid = false;        // complete and usable (see EShiftMapFile::readHeader)
    int xOffset = 0;           // detector column of map cell 0
    int yOffset = 0;           // detector row of map cell 0
    int width = 0;             // map size in pixels
    int height = 0;
    int binHalfWidth = 0;      // half sizes of the calibration blocks, pixels
    int binHalfHeight = 0;
    int areaX0 = 0;            // calibrated area, image pixels
    int areaX1 = 0;
    int areaY0 = 0;
    int areaY1 = 0;
    double stdEdgeEnergy = 0;  // edge energy of the standard, eV
    double spacing = 0;        // lattice spacing d of the crystal, Angstrom
};

Q_DECLARE_METATYPE(EMPHeader)
