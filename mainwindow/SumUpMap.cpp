#include "mainwindow/SumUpMap.h"

#include "analysis/AnalyzeCond.h"
#include "analysis/Analyzed2DRes.h"
#include "frame/Logging.h"
#include "frame/WholeFile.h"
#include "input/StackBoxSums.h"
#include "input/TiffData.h"

#include <QDebug>
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <type_traits>
#include <vector>

namespace {

struct Block {
    int ix;
    int iy;
    bool newLine;
};

// Blocks side by side (step = block size) tile the plane from (x0, y0): block
// (bx, by) covers columns x0 + bx dx .. x0 + (bx + 1) dx - 1 and the rows
// likewise, exactly the box of its centre.
struct Tiling {
    qint64 x0, y0, dx, dy, nbx, nby;
};

// Adds each block's box sum of d's integer pixels into acc (nbx * nby
// entries, row-major) in one walk over the stored rows. Integer sums are
// exact, so every entry equals TiffData::boxSum of its block.
// Fast path (the row walk): must give a boxSum per block and image, bit for
// bit; held by SumUpMapTest::rowWalkEqualsBoxSums (areas past the images'
// edges and areas inside them, with image rows and columns on every side).
template<typename T>
void addBoxSums(const TiffData &d, const Tiling &t, std::vector<quint64> &acc)
{
    const qint64 nRows = d.rows.size();
    const qint64 width = d.width;
    for (qint64 r = 0; r < nRows; ++r) {
        const qint64 oy = r + d.shiftY - t.y0;
        if (oy < 0 || oy >= t.nby * t.dy)
            continue;
        const T *row = static_cast<const T *>(d.rows.at(r));
        quint64 *a = acc.data() + (oy / t.dy) * t.nbx;
        for (qint64 bx = 0; bx < t.nbx; ++bx) {
            const qint64 c0 = std::max<qint64>(t.x0 + bx * t.dx - d.shiftX, 0);
            const qint64 c1 = std::min<qint64>(t.x0 + (bx + 1) * t.dx - d.shiftX, width);
            quint64 sum = 0;
            for (qint64 c = c0; c < c1; ++c)
                sum += row[c];
            a[bx] += sum;
        }
    }
}

std::vector<Block> blocksOf(const AnalyzeCond &ac)
{
    std::vector<Block> blocks;
    AnalyzeCond c = ac;
    c.restart();
    do {
        blocks.push_back({c.ix, c.iy, c.newLine});
    } while (c.step());
    return blocks;
}

// Writes each block's sum into the map, renders it and saves the picture.
void writeMap(const std::vector<Block> &blocks, const std::vector<double> &sums, const AnalyzeCond &ac,
              Analyzed2DRes &map, const QString &pngPath)
{
    for (size_t b = 0; b < blocks.size(); ++b) {
        if (blocks[b].newLine)
            qCDebug(lcMainWindow) << blocks[b].iy << (map.useProc ? map.procMin : map.min)
                     << (map.useProc ? map.procMax : map.max);
        map.setData(blocks[b].ix, blocks[b].iy, ac.xw, ac.yw, sums[b]);
    }
    map.genImg();
    // A diagnostic picture: a failed write goes unsaid, but leaves an earlier
    // picture whole.
    if (!pngPath.isEmpty() && map.img() && !map.img()->isNull())
        WholeFile::writeImage(pngPath, *map.img());
}

} // namespace

void SumUpMap::compute(const QList<TiffData *> &stack, const QList<QPair<int, int>> &ranges,
                       const AnalyzeCond &ac, Analyzed2DRes &map, const QString &pngPath)
{
    map.clear();
    map.setCond(ac);

    const std::vector<Block> blocks = blocksOf(ac);
    const qint64 aw = std::llabs(qint64(ac.xw));
    const qint64 ah = std::llabs(qint64(ac.yw));

    // Images outside, blocks inside: each block still receives its box sums
    // in the order of the ranges and image numbers.
    std::vector<double> sums(blocks.size(), 0.0);
    const bool tiled = ac.dx == 2 * aw + 1 && ac.dy == 2 * ah + 1;
    const Tiling t{ac.x0, ac.y0, ac.dx, ac.dy, ac.blocksPerRow(), ac.blockRows()};
    std::vector<quint64> acc;
    const int count = int(stack.size());
    for (const auto &range : ranges) {
        const int first = std::max(range.first, 0);
        const int end = std::min(range.second, count);
        for (int j = first; j < end; ++j) {
            const TiffData *d = stack.at(j);
            if (!d)
                continue;
            const bool integral = d->pixelKind == TiffData::TiffU16
                                  || d->pixelKind == TiffData::ImgU16
                                  || d->pixelKind == TiffData::ImgU32;
            if (tiled && integral && size_t(t.nbx * t.nby) == blocks.size()) {
                acc.assign(blocks.size(), 0);
                if (d->pixelKind == TiffData::ImgU32)
                    addBoxSums<quint32>(*d, t, acc);
                else
                    addBoxSums<quint16>(*d, t, acc);
                for (size_t b = 0; b < blocks.size(); ++b)
                    sums[b] += double(acc[b]);
            } else {
                for (size_t b = 0; b < blocks.size(); ++b)
                    sums[b] += d->boxSum(blocks[b].ix, blocks[b].iy, ac.xw, ac.yw);
            }
        }
    }

    writeMap(blocks, sums, ac, map, pngPath);
}

void SumUpMap::compute(const StackBoxSums &sums, const QList<QPair<int, int>> &ranges,
                       const AnalyzeCond &ac, Analyzed2DRes &map, const QString &pngPath)
{
    map.clear();
    map.setCond(ac);

    const std::vector<Block> blocks = blocksOf(ac);
    // Per block, the images in the order of the ranges and image numbers.
    std::vector<double> total(blocks.size(), 0.0);
    const qsizetype count = sums.size();
    for (const auto &range : ranges) {
        const qsizetype first = std::max<qsizetype>(range.first, 0);
        const qsizetype end = std::min<qsizetype>(range.second, count);
        for (qsizetype j = first; j < end; ++j) {
            const BoxSumTable &t = sums.table(j);
            for (size_t b = 0; b < blocks.size(); ++b)
                total[b] += t.boxSum(blocks[b].ix, blocks[b].iy, ac.xw, ac.yw);
        }
    }
    writeMap(blocks, total, ac, map, pngPath);
}
