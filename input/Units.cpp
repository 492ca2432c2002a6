/*
 * Converts between Bragg angle and energy for the spacing D; angle to energy is delegated to
 * AngleFile.
 */
#include "input/Units.h"

#include "frame/AngleFile.h"

#include <cmath>

Units::Units(QObject *parent)
    : QObject(parent)
{
}

double Units::angleToEnergy(double deg) const
{
    return AngleFile::energyOfAngle(deg, D);
}

double Units::energyToAngle(double eV) const
{
    const double a = HC / eV / (2.0 * D);
    if (std::fabs(a) > 1.0)
        return -1.0;
    return std::asin(a) * 180.0 / PI;
}
