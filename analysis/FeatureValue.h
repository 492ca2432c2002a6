#pragma once

#include <QMetaType>

// The feature values of one absorption spectrum near its edge: the first peak
// above the post-edge line and the next rise after it. Zero when no peak (dM,
// E1) or no rise (E2) was found. Travels by value in queued signals.
class FeatureValue
{
public:
    FeatureValue() = default;
    FeatureValue(double dM, double E1, double E2) : dM(dM), E1(E1), E2(E2) {}

    double dM = 0; // peak height above the pre-edge line (absorption units)
    double E1 = 0; // peak energy, eV
    double E2 = 0; // energy of the next rise, eV
};

Q_DECLARE_METATYPE(FeatureValue)
