#include "input/StackBoxSums.h"

#include "frame/Utils.h"
#include "input/TiffData.h"

#include <algorithm>
#include <cstdlib>

void StackBoxSums::setStack(const QList<TiffData *> &stack)
{
    images = stack;
    tables.clear();
    tables.resize(size_t(stack.size()));
}

void StackBoxSums::append(TiffData *image)
{
    images.append(image);
    tables.emplace_back();
}

void StackBoxSums::release()
{
    tables.clear();
    tables.resize(size_t(images.size()));
}

bool StackBoxSums::holdsTables() const
{
    return std::any_of(tables.cbegin(), tables.cend(), [](const auto &t) { return t && t->usesTable(); });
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

bool StackBoxSums::tablesPay(qint64 blocks, int hw, int hh, int width, int height)
{
    if (blocks <= 0 || width <= 0 || height <= 0)
        return false;
    // In double: the half sizes may be as large as 2^31 and the counts many.
    const double boxW = std::min(2 * std::abs(double(hw)) + 1, double(width));
    const double boxH = std::min(2 * std::abs(double(hh)) + 1, double(height));
    if (boxW * boxH <= double(BoxSumTable::directPixels))
        return false;
    return double(blocks) * boxW * boxH > 4 * double(width) * double(height);
}
