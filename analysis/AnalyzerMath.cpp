/*
 * Helpers for the analyzer that work only on their arguments and the element table: parsing and
 * ordering target elements, a correlation from accumulated sums, a step spectrum, clipping a
 * spectrum to an energy range, combining two map blocks, and row progress with its text. No
 * function here touches widgets.
 */
#include "analysis/AnalyzerMath.h"

#include "frame/ElementTable.h"
#include "frame/Logging.h"

#include <QRegularExpression>
#include <QtDebug>

#include <cmath>

namespace AnalyzerMath {

QList<TargetElement> parseTargetElements(const QString &text)
{
    QString t = text;
    t.replace(QLatin1Char(','), QLatin1Char(' '));
    // Commas and runs of spaces both separate items, e.g. "Fe, Cu-L3" gives "Fe" and "Cu-L3".
    const QStringList items = t.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<TargetElement> result;
    for (const QString &item : items) {
        TargetElement e;
        e.edgeText = QStringLiteral("K");
        e.symbol = item;
        const int p = item.indexOf(QLatin1Char('-'));
        // An item starting with '-' has no symbol and is dropped, as is a symbol whose atomic
        // number is not positive; items without '-' take the K edge.
        if (p == 0)
            continue;
        if (p > 0) {
            e.symbol = item.left(p);
            e.edgeText = item.mid(p + 1);
        }
        e.z = atomicNumberOf(e.symbol);
        e.edge = edgeIndexOf(e.edgeText);
        if (e.z > 0)
            result.append(e);
    }
    return result;
}

void sortByAtomicNumber(QList<TargetElement> &elems)
{
    const qsizetype n = elems.size();
    // A selection sort on z that swaps only on a strictly smaller z; equal z can change order,
    // e.g. 26a, 26b, 20 becomes 20, 26b, 26a.
    for (qsizetype i = 0; i + 1 < n; i++) {
        qsizetype best = i + 1;
        for (qsizetype j = i + 2; j < n; j++) {
            if (elems[j].z < elems[best].z)
                best = j;
        }
        if (elems[best].z < elems[i].z)
            elems.swapItemsAt(i, best);
    }
}

double CorrelationSums::value() const
{
    if (!defined())
        return 0;
    // Undefined sums return 0 rather than dividing.
    return svs / std::sqrt(svv * sss);
}

Spectrum dEdgeStepPoints(double at, double w, double dE)
{
    Spectrum s;
    // Written as !(dE > 0) so that a NaN step is rejected too, giving an empty spectrum.
    if (!(dE > 0))
        return s;
    const double start = at - w / 2;
    const double end = at + w / 2;
    // Each energy from its index, not a running sum: no rounding builds up,
    // so the step lands on `at` when `at` lies on the grid.
    for (int k = 0;; k++) {
        const double e = start + double(k) * dE;
        // The end is excluded: with at 10, w 2 and dE 0.5, the energies are 9, 9.5, 10 and 10.5
        // with values 0, 0, 1 and 1.
        if (!(e < end))
            break;
        // kMaxStepPoints caps the count when dE is tiny compared with w.
        if (k == kMaxStepPoints) {
            qCDebug(lcAnalysis) << "DEdge Step: cut at" << kMaxStepPoints << "points";
            break;
        }
        s.append(QPointF(e, e >= at ? 1.0 : 0.0));
    }
    return s;
}

Spectrum pointsInRange(const Spectrum &s, double lo, double hi)
{
    Spectrum r;
    bool all = true;
    for (const QPointF &p : s.points) {
        // A NaN x fails this test, so such a spectrum counts as not wholly in range.
        if (!(p.x() >= lo && p.x() <= hi)) {
            all = false;
            break;
        }
    }
    if (!all) {
        for (const QPointF &p : s.points) {
            if (p.x() >= lo && p.x() <= hi)
                r.append(p);
        }
        return r;
    }
    // Every point is kept: share the list and take the bounds as append would.
    r.points = s.points;
    r.extendBounds(0);
    return r;
}

double combineBlocks(MapOp op, double s1, double s2)
{
    switch (op) {
    case MapOp::Div:
        // A zero divisor gives 1, and Mask keeps s1 only where s2 is positive.
        return s2 != 0 ? s1 / s2 : 1.0;
    case MapOp::Mask:
        return s2 > 0 ? s1 : 0.0;
    case MapOp::Sub:
    default:
        return s1 - s2;
    }
}

double rowProgress(int iy, int y0, int y1)
{
    // A walk with a single row would divide by zero, so it reports 0.
    if (y1 == y0)
        return 0;
    return (double(iy) - double(y0)) / (double(y1) - double(y0)) * 100.0;
}

QString progressText(double perCent)
{
    // Five characters wide with two decimals, e.g. 7.5 gives " 7.50".
    return QString::asprintf("%5.2f", perCent);
}

} // namespace AnalyzerMath
