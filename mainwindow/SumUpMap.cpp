#include "mainwindow/SumUpMap.h"

#include "analysis/AnalyzeCond.h"
#include "analysis/Analyzed2DRes.h"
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

// Summed-area table of an image with integer pixels: S(r, c) is the sum of
// the rows < r and columns < c of the stored rows. Integer sums are exact,
// so a box read from it equals TiffData::boxSum bit for bit.
class SummedArea
{
public:
    bool build(const TiffData &d)
    {
        w = d.width;
        h = int(d.rows.size());
        if (w <= 0 || h <= 0)
            return false;
        bool ok = true;
        table.assign(size_t(w + 1) * size_t(h + 1), 0);
        switch (d.pixelKind) {
        case TiffData::TiffU16:
        case TiffData::ImgU16:
            fill<quint16>(d);
            break;
        case TiffData::ImgU32:
            fill<quint32>(d);
            break;
        default:
            ok = false;
        }
        return ok;
    }

    // Sum over source columns c0 .. c1 and rows r0 .. r1, clipped.
    double sum(qint64 c0, qint64 c1, qint64 r0, qint64 r1) const
    {
        c0 = std::max<qint64>(c0, 0);
        r0 = std::max<qint64>(r0, 0);
        c1 = std::min<qint64>(c1, w - 1);
        r1 = std::min<qint64>(r1, h - 1);
        if (c0 > c1 || r0 > r1)
            return 0;
        const size_t stride = size_t(w) + 1;
        const quint64 s = at(r1 + 1, c1 + 1, stride) - at(r0, c1 + 1, stride)
                          - at(r1 + 1, c0, stride) + at(r0, c0, stride);
        return double(s);
    }

private:
    template<typename T>
    void fill(const TiffData &d)
    {
        const size_t stride = size_t(w) + 1;
        for (int r = 0; r < h; ++r) {
            const T *row = static_cast<const T *>(d.rows.at(r));
            quint64 rowSum = 0;
            quint64 *above = table.data() + size_t(r) * stride;
            quint64 *out = above + stride;
            for (int c = 0; c < w; ++c) {
                rowSum += row[c];
                out[c + 1] = above[c + 1] + rowSum;
            }
        }
    }

    quint64 at(qint64 r, qint64 c, size_t stride) const { return table[size_t(r) * stride + size_t(c)]; }

    int w = 0;
    int h = 0;
    std::vector<quint64> table;
};

} // namespace

void SumUpMap::compute(const QList<TiffData *> &stack, const QList<QPair<int, int>> &ranges,
                       const AnalyzeCond &ac, Analyzed2DRes &map, const QString &pngPath)
{
    map.clear();
    map.setCond(ac);

    std::vector<Block> blocks;
    AnalyzeCond c = ac;
    c.restart();
    do {
        blocks.push_back({c.ix, c.iy, c.newLine});
    } while (c.step());
    const qint64 aw = std::llabs(qint64(ac.xw));
    const qint64 ah = std::llabs(qint64(ac.yw));

    // Images outside, blocks inside: each block still receives its box sums
    // in the order of the ranges and image numbers.
    std::vector<double> sums(blocks.size(), 0.0);
    SummedArea table;
    int tableOf = -1;
    const int count = int(stack.size());
    for (const auto &range : ranges) {
        const int first = std::max(range.first, 0);
        const int end = std::min(range.second, count);
        for (int j = first; j < end; ++j) {
            const TiffData *d = stack.at(j);
            if (!d)
                continue;
            if (tableOf != j)
                tableOf = table.build(*d) ? j : -1;
            for (size_t b = 0; b < blocks.size(); ++b) {
                if (tableOf == j) {
                    const qint64 cx = qint64(blocks[b].ix) - d->shiftX;
                    const qint64 cy = qint64(blocks[b].iy) - d->shiftY;
                    sums[b] += table.sum(cx - aw, cx + aw, cy - ah, cy + ah);
                } else {
                    sums[b] += d->boxSum(blocks[b].ix, blocks[b].iy, ac.xw, ac.yw);
                }
            }
        }
    }

    for (size_t b = 0; b < blocks.size(); ++b) {
        if (blocks[b].newLine)
            qDebug() << blocks[b].iy << (map.useProc ? map.procMin : map.min)
                     << (map.useProc ? map.procMax : map.max);
        map.setData(blocks[b].ix, blocks[b].iy, ac.xw, ac.yw, sums[b]);
    }
    map.genImg();
    if (!pngPath.isEmpty() && map.img() && !map.img()->isNull())
        map.img()->save(pngPath);
}
