#pragma once

// Spectra for the tests and benchmarks: point lists and synthetic
// absorption edges.

#include "spectra/Spectrum.h"

#include <cmath>

namespace SpectrumFixtures {

// A spectrum of the given points, appended in order.
inline Spectrum seriesOf(const QList<QPointF> &pts)
{
    Spectrum s;
    for (const QPointF &p : pts)
        s.append(p);
    return s;
}

// A linear pre-edge background, a tanh step of height jump and width width
// (eV) centred at edge, and a post-edge line parallel to the pre-edge one.
struct Shape {
    double edge = 8980;
    double jump = 1.0;
    double width = 2.0;
    double preC = 0.2;
    double preSlope = 1e-4; // per eV from first
};

inline double mu(const Shape &s, double e, double first)
{
    return s.preC + s.preSlope * (e - first) + s.jump * 0.5 * (1 + std::tanh((e - s.edge) / s.width));
}

// count points from first, spacing apart; the shape read at E - shift.
inline Spectrum edgeSeries(const Shape &s, double first, double spacing, int count, double shift = 0)
{
    Spectrum sp;
    for (int k = 0; k < count; k++) {
        const double e = first + spacing * k;
        sp.append(QPointF(e, mu(s, e - shift, first)));
    }
    return sp;
}

} // namespace SpectrumFixtures
