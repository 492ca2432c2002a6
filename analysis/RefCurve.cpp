#include "analysis/RefCurve.h"

#include "analysis/LCFRefData.h"
#include "spectra/XafsSpectrum.h"

#include <algorithm>

RefCurve::RefCurve(const XafsSpectrum &ref, const Spectrum &series, double dE)
    : series(&series),
      dE(dE),
      ownOffset(series.useOffset ? series.offset : 0.0),
      matched(series.points.size() == ref.points.size())
{
    if (matched)
        cursor = SpectrumCursor(ref.points.constData(), series.points.constData(), nullptr,
                                static_cast<int>(ref.points.size()), 0.0);
    else
        cursor = SpectrumCursor(series);
}

double RefCurve::at(double e) const
{
    if (!matched)
        return series->valueAt(e + dE + ownOffset);
    return cursor.bisect(e + dE);
}

double RefCurve::atNear(double e)
{
    return cursor.at(matched ? e + dE : e + dE + ownOffset);
}

UsedRefCurves::UsedRefCurves(const QList<LCFRefData> &refs, bool mlcf, double sE0, double eE0)
    : lo(sE0), hi(eE0)
{
    for (const LCFRefData &r : refs) {
        if (!r.used)
            continue;
        const double dE = r.deltaE();
        const double start = r.spectrum.xMin - dE;
        const double end = r.spectrum.xMax - dE;
        lo = std::max(lo, start);
        hi = std::min(hi, end);
        clo = std::max(clo, start);
        chi = std::min(chi, end);
        norm.append(RefCurve(r.spectrum, r.spectrum.doubleNormalized, dE));
        if (mlcf)
            postNorm.append(RefCurve(r.spectrum, r.spectrum.doubleNormPostBase, dE));
    }
}
