#include "analysis/BlockRun.h"

void BlockRun::setPoints(int b, Spectrum &s, const double *v) const
{
    s.resetBounds();
    if (!present[size_t(b)]) {
        s.points.clear();
        return;
    }
    const qsizetype n = qsizetype(energies.size());
    // Every point is written below: a list of the right size is kept.
    if (s.points.size() != n) {
        s.points.clear();
        s.points.resize(n);
    }
    if (!v)
        v = values.data() + size_t(b) * size_t(n);
    QPointF *out = s.points.data();
    for (qsizetype i = 0; i < n; ++i)
        out[i] = QPointF(energies[size_t(i)], v[i]);
    s.extendBounds(0);
}
