#include "input/StackOrder.h"

#include "frame/Formulas.h"
#include "input/EOFSetup.h"
#include "input/TiffData.h"

#include <cmath>

namespace StackOrder {

bool hasEnergy(double e)
{
    return std::isfinite(e) && e != EOFSetup::NoEnergy;
}

qsizetype placeOf(const QList<TiffData *> &stack, double e, const QSet<const TiffData *> &sameLoad)
{
    const qsizetype n = stack.size();
    if (!hasEnergy(e) || n == 0)
        return n;
    const double last = stack.last()->energy;
    if (hasEnergy(last) && last < e)
        return n;
    for (qsizetype k = 0; k < n; ++k) {
        const double ek = stack.at(k)->energy;
        if (!hasEnergy(ek) || (k > 0 && ek < stack.at(k - 1)->energy))
            return n;
    }
    const qsizetype above = firstHolding(n, [&](qsizetype k) { return stack.at(k)->energy > e; });
    if (above > 0 && stack.at(above - 1)->energy == e && !sameLoad.contains(stack.at(above - 1)))
        return n;
    return above;
}

qsizetype firstOutOfOrder(const QList<TiffData *> &stack)
{
    for (qsizetype k = 0; k < stack.size(); ++k) {
        const double e = stack.at(k)->energy;
        if (!hasEnergy(e) || (k > 0 && !(e > stack.at(k - 1)->energy)))
            return k;
    }
    return -1;
}

} // namespace StackOrder
