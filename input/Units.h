#pragma once

#include "frame/AngleFile.h"

#include <QObject>

// Bragg-angle <-> energy conversions for one monochromator crystal.
// Energies in eV, angles in degrees, the lattice spacing D in Angstrom.
class Units : public QObject
{
    Q_OBJECT
public:
    explicit Units(QObject *parent = nullptr);

    // hc in eV*Angstrom.
    static constexpr double HC = AngleFile::kHc;
    // Pi as the energy-angle conversions of this program write it (ten
    // decimals); results must match files written with the same constant.
    static constexpr double PI = AngleFile::kPi;

    // hc / (2 sin(deg) D) (AngleFile::energyOfAngle). Not finite for deg = 0
    // (mod 180); callers that take angles from user input must check the
    // result, as AngleFile::energyOrNone does.
    double angleToEnergy(double deg) const;
    // asin(hc / (2 D eV)) in degrees; -1 when no Bragg angle exists, i.e.
    // for energies below hc / (2 D).
    double energyToAngle(double eV) const;

    double D = AngleFile::kDefaultD;

public slots:
    void setD(double d) { D = d; }
};
