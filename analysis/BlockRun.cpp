/*
 * Fills a spectrum with one block's points, pairing the run's shared energies with stored or
 * caller-supplied values.
 */
#include "analysis/BlockRun.h"

void BlockRun::setPoints(int b, Spectrum &s, const double *v) const
{
    if (!present[size_t(b)]) {
        s.resetBounds();
        s.points.clear();
        return;
    }
    const qsizetype n = qsizetype(energies.size());
    if (!v)
        v = values.data() + size_t(b) * size_t(n);
    s.assignPoints(energies.data(), v, n);
}
