#pragma once

// The generated scene of the 2D-analysis benchmarks: a side x side stack of
// `images` energies with two edges, 10 eV apart, mixed in a proportion that
// runs along x, an amount that runs along y, and a small ripple.

#include "tests/analysis/AnalysisFixtures.h"

#include <cmath>

namespace EdgeStackScene {

constexpr int side = 512;
constexpr int images = 100;

inline double energyOf(int k)
{
    return 8900 + 2.0 * k;
}

// Absorption of pixel (x, y) at energy e (eV).
inline double muAt(int x, int y, double e)
{
    const double f = double(x) / (side - 1);
    const double amount = 0.5 + 0.4 * double(y) / (side - 1);
    const double ripple = 0.002 * std::sin(0.7 * x + 1.3 * y + 0.05 * e);
    return 0.1 + amount * (f * AnalysisFixtures::smoothStep(e, 8995, 6) + (1 - f) * AnalysisFixtures::smoothStep(e, 9005, 6))
        + ripple;
}

} // namespace EdgeStackScene
