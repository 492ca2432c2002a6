/*
 * Reads references as curves moved by dE and gathers a fit's used references with their narrowed
 * ranges; each curve wraps a cursor over the reference's energies and one of its series.
 */
#include "analysis/RefCurve.h"

#include "analysis/LCFRefData.h"
#include "spectra/XafsSpectrum.h"

#include <algorithm>

RefCurve::RefCurve(const XafsSpectrum &ref, const Spectrum &series, double dE)
    : dE(dE),
      cursor(ref.points.constData(), series.points.constData(), nullptr,
             series.points.size() == ref.points.size() ? static_cast<int>(ref.points.size()) : 0, 0.0)
{
}

double RefCurve::at(double e) const
{
    return cursor.bisect(e + dE);
}

double RefCurve::atNear(double e)
{
    return cursor.at(e + dE);
}

UsedRefCurves::UsedRefCurves(const QList<LCFRefData> &refs, bool mlcf, double sE0, double eE0)
    : lo(sE0), hi(eE0)
{
    for (const LCFRefData &r : refs) {
        if (!r.used)
            continue;
        const double dE = r.deltaE();
        // Read at e + dE, the reference covers e from xMin - dE to xMax - dE; xMin 8950 and dE 2
        // give 8948.
        const double start = r.spectrum.xMin - dE;
        const double end = r.spectrum.xMax - dE;
        lo = std::max(lo, start);
        hi = std::min(hi, end);
        // clo and chi start at 0 and 1e300, so only the references narrow the curve range, never
        // sE0..eE0.
        clo = std::max(clo, start);
        chi = std::min(chi, end);
        norm.append(RefCurve(r.spectrum, r.spectrum.doubleNormalized, dE));
        if (mlcf)
            postNorm.append(RefCurve(r.spectrum, r.spectrum.doubleNormPostBase, dE));
    }
}
