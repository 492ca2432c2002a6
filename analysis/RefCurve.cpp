#include "analysis/RefCurve.h"

#include "spectra/XafsSpectrum.h"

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
