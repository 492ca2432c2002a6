#include "input/StackBoxSums.h"

#include "frame/MemoryBudget.h"
#include "frame/Utils.h"
#include "input/TiffData.h"

#include <algorithm>
#include <cstdlib>

void StackBoxSums::setStack(const QList<TiffData *> &stack)
{
    images = stack;
    release();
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
    refused = false;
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

qint64 StackBoxSums::bytesWanted() const
{
    qint64 wanted = 0;
    for (qsizetype i = 0; i < images.size(); ++i)
        if (!tables[size_t(i)] || !tables[size_t(i)]->usesTable())
            wanted += BoxSumTable::sumsBytes(images.at(i));
    return wanted;
}

void StackBoxSums::bindTables() const
{
    for (qsizetype i = 0; i < images.size(); ++i)
        table(i);
}

bool StackBoxSums::fillTable(qsizetype i, const std::atomic<bool> *stop) const
{
    return tables[size_t(i)]->fillSums(stop);
}

qint64 StackBoxSums::makeTables(std::initializer_list<const StackBoxSums *> sums)
{
    // What the tables not made yet take, against what the budget has: a
    // stack half in tables would hold their memory for little.
    qint64 wanted = 0;
    for (const StackBoxSums *s : sums) {
        if (!s)
            continue;
        if (s->refused)
            return 0;
        wanted += s->bytesWanted();
    }
    if (wanted == 0)
        return 0;
    bool made = wanted <= MemoryBudget::available();
    for (const StackBoxSums *s : sums) {
        for (qsizetype i = 0; made && s && i < s->images.size(); ++i)
            made = s->table(i).makeSums() || BoxSumTable::sumsBytes(s->images.at(i)) == 0;
    }
    if (made)
        return 0;
    // Another claim took the memory meanwhile, or none was there.
    for (const StackBoxSums *s : sums) {
        if (!s)
            continue;
        s->tables.clear();
        s->tables.resize(size_t(s->images.size()));
        s->refused = true;
    }
    return wanted;
}

double StackBoxSums::boxSum(qsizetype i, int x, int y, int hw, int hh) const
{
    if (i < 0 || i >= images.size())
        return 0;
    if (refused)
        return images.at(i)->boxSum(x, y, hw, hh);
    return table(i).boxSum(x, y, hw, hh);
}

double StackBoxSums::boxSum(qsizetype i, int x, int y, int hw, int hh, QPoint shift) const
{
    if (i < 0 || i >= images.size())
        return 0;
    const std::unique_ptr<BoxSumTable> &t = tables[size_t(i)];
    if (refused || !t)
        return images.at(i)->boxSum(x, y, hw, hh, shift);
    return t->boxSum(x, y, hw, hh, shift);
}

// From ScanReadCostBench (100 images of 2048 x 2048, one thread, the
// minimum of 5 repetitions; the table's build the median); see the header.
const StackBoxSums::ReadCosts StackBoxSums::readCosts = {
    1.7,   // tableBuildPixel: BM_TableBuild/1
    15.6,  // tableLookUp: BM_RunRead/half/1/1/1, the mean over halves 3 to 60
    4.7,   // columnBlock: BM_RunRead/half/2/1/step, steps smaller than the
    0.19,  // columnAdd     boxes (1 to 41, halves 1 to 60), fitted
    0.81,  // columnSum
    6.8,   // boxBlock: BM_RunRead/half/2/1/step, steps as wide as the boxes
    2.0,   // boxRow      or wider (halves 2 to 60), fitted
    0.146, // boxPixel
};

bool StackBoxSums::tablesPay(qint64 blocks, int hw, int hh, int width, int height, int runStep)
{
    if (blocks <= 0 || width <= 0 || height <= 0)
        return false;
    // In double: the half sizes may be as large as 2^31 and the counts many.
    const double boxW = std::min(2 * std::abs(double(hw)) + 1, double(width));
    const double boxH = std::min(2 * std::abs(double(hh)) + 1, double(height));
    if (boxW * boxH <= double(BoxSumTable::directPixels))
        return false;
    const ReadCosts &c = readCosts;
    double perBlock = c.boxBlock + c.boxRow * boxH + c.boxPixel * boxW * boxH;
    const double runCols = double(runChunkBlocks - 1) * runStep + boxW;
    if (runStep > 0 && runStep < boxW && boxH <= double(columnRunRows) && runCols <= double(columnRunCols))
        perBlock = c.columnBlock + c.columnAdd * boxH * runCols / runChunkBlocks + c.columnSum * boxW;
    const double rows = double(blocks) * perBlock;
    const double tables = double(width) * double(height) * c.tableBuildPixel + double(blocks) * c.tableLookUp;
    // Near a tie the rows win: the model's figures hold within about 10 %
    // from run to run, and the tables take twice the images' memory.
    return tables < 0.9 * rows;
}
