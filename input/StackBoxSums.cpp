#include "input/StackBoxSums.h"

#include "frame/Utils.h"
#include "input/TiffData.h"

void StackBoxSums::setStack(const QList<TiffData *> &stack)
{
    images = stack;
    tables.clear();
    tables.resize(size_t(stack.size()));
}

const BoxSumTable &StackBoxSums::table(qsizetype i) const
{
    std::unique_ptr<BoxSumTable> &t = tables[size_t(i)];
    if (!t)
        t = std::make_unique<BoxSumTable>(images.at(i));
    return *t;
}

double StackBoxSums::boxSum(qsizetype i, int x, int y, int hw, int hh) const
{
    if (i < 0 || i >= images.size())
        return 0;
    return table(i).boxSum(x, y, hw, hh);
}

double StackBoxSums::boxSumAt(double e, int x, int y, int hw, int hh) const
{
    // The bracketing of stackBoxSumAt, so that both give the same bits.
    const qsizetype n = images.size();
    if (n == 0)
        return 1;
    if (n == 1)
        return boxSum(0, x, y, hw, hh);
    qsizetype lo = 0;
    qsizetype hi = 1;
    if (e < images.first()->energy) {
        lo = 0;
        hi = 1;
    } else if (e >= images.last()->energy) {
        lo = n - 2;
        hi = n - 1;
    } else if (n > 2) {
        hi = n - 1;
        while (lo + 1 < hi) {
            const qsizetype mid = (lo + hi) / 2;
            if (e >= images.at(mid)->energy)
                lo = mid;
            else
                hi = mid;
        }
    }
    return interpolateLinear(e, images.at(lo)->energy, boxSum(lo, x, y, hw, hh), images.at(hi)->energy,
                             boxSum(hi, x, y, hw, hh));
}
