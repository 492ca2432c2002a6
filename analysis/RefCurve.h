#pragma once

#include "spectra/SpectrumCursor.h"

#include <QList>
#include <QVarLengthArray>

class LCFRefData;

class Spectrum;
class XafsSpectrum;

// A reference's normalised series read at a shift-corrected energy e (eV).
// The series' values are taken over the reference's own stored energies and
// read at e + dE, so that dE moves the reference exactly once, whatever
// offset was in force when the series was computed (a reference analysed
// after its dE was set already has its series at x - dE). The analysis
// writes one value per point into every normalised series; a series of
// another length belongs to no points and reads 0 everywhere (no curve),
// never past its end.
//
// Keeps pointers into the reference and the series: both must stay alive
// and unchanged while the curve is read.
class RefCurve
{
public:
    RefCurve() = default;
    RefCurve(const XafsSpectrum &ref, const Spectrum &series, double dE);

    // The plain reading: a bisection per call.
    double at(double e) const;
    // The same bits as at(e), walking from the previous reading: O(1)
    // amortised while e rises; held by RefCurveTest::readsTheSeriesMovedByDE,
    // AnalyzeProcFastReadingTest::fitsMatchPlainReading and
    // orderViolationsAtEveryPosition (reference energies that fall back or
    // repeat at every point).
    double atNear(double e);

private:
    double dE = 0;
    SpectrumCursor cursor;
};

// The used references of a fit read as curves (and, for the MLCF, their
// post-edge-based series too), with the fit range [lo, hi] (sE0..eE0 narrowed
// to what every used reference covers) and the curve range [clo, chi], both
// on shift-corrected energies (eV). The curves point into refs, which must
// outlive them.
struct UsedRefCurves
{
    UsedRefCurves(const QList<LCFRefData> &refs, bool mlcf, double sE0, double eE0);

    QVarLengthArray<RefCurve, 8> norm;
    QVarLengthArray<RefCurve, 8> postNorm;
    double lo = 0, hi = 0;
    double clo = 0, chi = 1e300;
};
