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
    lo = 0;
    hi = 1;
    if (e < stack.first()->energy) {
        lo = 0;
        hi = 1;
    } else if (e >= stack.last()->energy) {
        lo = n - 2;
        hi = n - 1;
    } else if (n > 2) {
        hi = n - 1;
        while (lo + 1 < hi) {
            const qsizetype mid = (lo + hi) / 2;
            if (e >= stack.at(mid)->energy)
                lo = mid;
            else
                hi = mid;
        }
    }
}
