#pragma once

// Synthetic spectra for the analysis tests: flat pre- and post-edge levels
// joined by smooth steps, so that straight background lines fit them exactly
// and the normalised curves are the step shapes themselves.

#include <QFile>
#include <QPointF>
#include <QTextStream>
#include <functional>

#include "analysis/AnalyzeProc.h"
#include "analysis/LCFRefData.h"
#include "spectra/Spectrum.h"
#include "spectra/SuggestElm.h"
#include "spectra/XafsSpectrum.h"

namespace AnalysisFixtures {

// 0 below e0 - w/2, 1 above e0 + w/2, a cubic smooth step in between.
inline double smoothStep(double e, double e0, double w)
{
    const double t = (e - (e0 - w / 2)) / w;
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    return t * t * (3 - 2 * t);
}

// Points (e, f(e)) for e = from, from + step, ... up to to (included).
inline Spectrum series(double from, double to, double step, const std::function<double(double)> &f)
{
    Spectrum s;
    const int n = static_cast<int>((to - from) / step + 0.5);
    for (int i = 0; i <= n; i++) {
        const double e = from + i * step;
        s.append(QPointF(e, f(e)));
    }
    return s;
}

// Fit kind 0 (the LCF), 1 (the old LCF) or 2 (the MLCF) of target by refs
// over [sE0, eE0], sent straight to the worker.
inline void fitBy(AnalyzeProc &w, int kind, const XafsSpectrum &target, const QList<LCFRefData> &refs, double sE0,
                  double eE0)
{
    if (kind == 0)
        w.analyzeSpectrumByLCF(target, refs, nullptr, sE0, eE0, SuggestElm());
    else if (kind == 1)
        w.analyzeSpectrumByLCF_Old(target, refs, nullptr, sE0, eE0, SuggestElm());
    else
        w.analyzeSpectrumByMLCF(target, refs, nullptr, sE0, eE0, SuggestElm());
}

// An analysed spectrum with straight background lines and no suggestion.
inline XafsSpectrum analysed(const Spectrum &mu, double eShift = 0, const QString &name = QStringLiteral("fixture"))
{
    return XafsSpectrum(mu, name, 1, eShift, SuggestElm());
}

// A reference spectrum file: 300 points from 8850 eV, one per eV, of a
// smooth step at e0 above the level base.
inline bool writeReference(const QString &path, double e0, double base)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&f);
    for (int i = 0; i < 300; i++) {
        const double e = 8850 + i;
        out << e << " " << base + smoothStep(e, e0, 6) << "\n";
    }
    return true;
}

// A reference panel's snapshot of such a file (written to path), in use.
inline LCFRefData referenceAt(const QString &path, double e0, double base)
{
    writeReference(path, e0, base);
    XafsSpectrum s;
    s.readAndAnalyze(path);
    return LCFRefData(true, s);
}

} // namespace AnalysisFixtures
