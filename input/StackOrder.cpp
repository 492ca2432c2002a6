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

qsizetype placeOf(const QList<TiffData *> &stack, double e)
{
    const qsizetype n = stack.size();
    if (!hasEnergy(e) || n == 0)
        return n;
    const double last = stack.last()->energy;
    if (hasEnergy(last) && last <= e)
        return n;
    // The images with energy come first; then the first of them above e.
    const qsizetype withEnergy = firstHolding(n, [&](qsizetype k) { return !hasEnergy(stack.at(k)->energy); });
    return firstHolding(withEnergy, [&](qsizetype k) { return stack.at(k)->energy > e; });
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
