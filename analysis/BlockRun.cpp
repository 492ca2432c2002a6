#include "analysis/BlockRun.h"

void BlockRun::appendPoints(int b, Spectrum &s, const double *v) const
{
    if (!present[size_t(b)])
        return;
    const size_t n = energies.size();
    if (!v)
        v = values.data() + size_t(b) * n;
    for (size_t i = 0; i < n; ++i)
        s.append(QPointF(energies[i], v[i]));
}
