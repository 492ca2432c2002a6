#pragma once

#include <QList>
#include <QMetaType>

#include "spectra/XafsSpectrum.h"

// One reference of a linear-combination fit as a request carries it: whether
// it takes part, and a copy of its analysed spectrum whose base offset
// (useOffset on, offset = DeltaE in eV) moves it onto the target's
// shift-corrected energies. The copy shares its point lists with the
// reference panel's spectrum; the worker only reads it.
class LCFRefData
{
public:
    LCFRefData() = default;
    LCFRefData(bool used, const XafsSpectrum &spectrum) : used(used), spectrum(spectrum) {}

    // The reference's energy shift dE in eV: its base offset when switched on.
    double deltaE() const { return spectrum.useOffset ? spectrum.offset : 0.0; }

    bool used = false;
    XafsSpectrum spectrum;
};

Q_DECLARE_METATYPE(LCFRefData)
