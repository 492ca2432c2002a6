#include "spectra/XafsViewMath.h"

#include "display/ChCoord.h"
#include "frame/Formulas.h"

#include <QCoreApplication>
#include <algorithm>
#include <cfloat>
#include <cmath>

namespace XafsViewMath {

void zoomAbout(double &from, double &to, double anchor, double factor)
{
    from = (from - anchor) * factor + anchor;
    to = (to - anchor) * factor + anchor;
}

void panBy(double &from, double &to, double delta)
{
    from += delta;
    to += delta;
}

int pointIndexAt(const QList<QPointF> &points, double e)
{
    return firstMidpointAboveByWalk([&points](int k) { return points[k].x(); }, int(points.size()), e);
}

void usableWindow(double &lo, double &hi)
{
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) {
        lo = 0;
        hi = 1;
        return;
    }
    if (hi - lo > 0 && std::isfinite(hi - lo))
        return;
    if (!std::isfinite(hi - lo)) { // both finite but the span overflows
        lo /= 2;
        hi /= 2;
        return;
    }
    const double half = (lo == 0) ? 1.0 : std::abs(lo) * 0.05;
    lo -= half;
    hi += half;
}

int fftWindow(const double *v, int n, double &lo, double &hi)
{
    const int m = n / 10;
    lo = DBL_MAX;
    hi = -DBL_MAX;
    if (n < 10 || !v)
        return 0;
    // From 30 points on the window spans v[1] .. v[m - 2]; below that the
    // range shrinks to v[1] alone, which the caller widens.
    const int last = std::max(m, 3) - 2;
    for (int k = 1; k <= last; ++k) {
        lo = std::min(lo, v[k]);
        hi = std::max(hi, v[k]);
    }
    return m;
}

QList<double> tickValues(double first, double last, double step, int maxTicks)
{
    QList<double> ticks;
    const int count = ChCoord::tickCount(step, first, last, maxTicks);
    ticks.reserve(count);
    // Whole multiples of step where first is one, so that a tick at zero
    // reads 0 and not a rounding residue.
    const double k0 = std::round(first / step);
    const bool multiples = std::isfinite(k0) && k0 * step == first;
    for (int i = 0; i < count; ++i)
        ticks.append(multiples ? (k0 + i) * step : first + i * step);
    return ticks;
}

int toPixel(double v)
{
    // Far beyond any widget, yet small enough for the painter's arithmetic.
    constexpr double limit = 1e7;
    return ChCoord::truncToInt(std::clamp(v, -limit, limit));
}

QString statusText(double dMut, const QString &midxText, bool outOfRange, bool noisy)
{
    return QCoreApplication::translate("XafsView", "dMut = %1, Edge %2 [eV] : %3 %4")
        .arg(QString::asprintf("% 6.3e", dMut), midxText,
             outOfRange ? QCoreApplication::translate("XafsView", "Out of Range midx") : QString(),
             noisy ? QCoreApplication::translate("XafsView", "Noizy to decide midx") : QString());
}

QString positionTag(int ix, int iy, int hw, int vw)
{
    return QStringLiteral("%2-%3-%4x%5").arg(ix).arg(iy).arg(hw).arg(vw);
}

} // namespace XafsViewMath
