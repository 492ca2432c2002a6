#include "input/Units.h"

#include <cmath>

Units::Units(QObject *parent)
    : QObject(parent)
{
}

double Units::angleToEnergy(double deg) const
{
    return HC / (2.0 * std::sin(deg * PI / 180.0) * D);
}

double Units::energyToAngle(double eV) const
{
    const double a = HC / eV / (2.0 * D);
    if (std::fabs(a) > 1.0)
        return -1.0;
    return std::asin(a) * 180.0 / PI;
}
