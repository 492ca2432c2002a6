// Interpolation over a stack of TiffData records by energy.

#include "input/TiffData.h"

double stackBoxSumAt(const QList<TiffData *> &stack, double e, int x, int y, int hw, int hh)
{
    return interpolateOverStack(stack, e, [&](qsizetype i) { return stack.at(i)->boxSum(x, y, hw, hh); });
}

StackPlace::StackPlace(const QList<TiffData *> &stack, double e) : count(stack.size())
{
    if (count < 2)
        return;
    stackBracket(stack, e, lo, hi);
    between = LinearPlace(e, stack.at(lo)->energy, stack.at(hi)->energy);
}

void stackBracket(const QList<TiffData *> &stack, double e, qsizetype &lo, qsizetype &hi)
{
    const qsizetype n = stack.size();
    if (e < stack.first()->energy) {
        lo = 0;
    } else if (e >= stack.last()->energy) {
        lo = n - 2;
    } else {
        // The last record at or below e (a NaN energy counts as above it).
        lo = lastFailing<qsizetype>(0, n - 1, [&](qsizetype k) { return !(e >= stack.at(k)->energy); });
    }
    hi = lo + 1;
}
