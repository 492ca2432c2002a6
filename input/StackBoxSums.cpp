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
    return interpolateOverStack(images, e, [&](qsizetype i) { return boxSum(i, x, y, hw, hh); });
}
