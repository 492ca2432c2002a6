#include "mainwindow/StackAbsorption.h"

#include "frame/Utils.h"
#include "input/BoxSumTable.h"
#include "input/StackBoxSums.h"
#include "input/TiffData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

// The blocks of one read when they all have values and lie on one row (a
// scan's run along a row): their pixels can then be read together.
struct BlockSpan
{
    bool oneRow = false;
    qint64 y = 0;
    qint64 xMin = 0;
    qint64 xMax = 0;

    BlockSpan(const int *xs, const int *ys, size_t blocks, const char *ok)
    {
        if (blocks == 0)
            return;
        oneRow = true;
        y = ys[0];
        xMin = xs[0];
        xMax = xs[0];
        for (size_t b = 0; b < blocks; ++b) {
            oneRow = oneRow && ok[b] && ys[b] == y;
            xMin = qMin<qint64>(xMin, xs[b]);
            xMax = qMax<qint64>(xMax, xs[b]);
        }
    }
};

// The box sums of a run of blocks along one row of an image of integer
// pixels T, by columns: the pixels of rows r0 .. r1 (the boxes' rows,
// clipped to the image) summed once per column over columns c0 .. c1 (the
// run's boxes' columns, clipped), then each box sums its own columns
// (clipped; none: 0). Integer sums are exact in any order (a Column holds
// the sum of columnRunRows pixels), so each sum equals
// clippedPixelRegionSum's over the same box bit for bit;
// StackAbsorptionTest::blockValuesThroughTables (runs over areas inside and
// past the image's edges) and StackAbsorptionTest::blockRunsOfLargeSums
// (columns and boxes past 16 and 32 bits) hold the two equal.
template<typename T>
void columnBoxSums(void *const *rows, qint64 r0, qint64 r1, qint64 c0, qint64 c1, qint64 sx, const int *xs,
                   size_t blocks, qint64 aw, double *out, size_t stride)
{
    using Column = std::conditional_t<sizeof(T) <= 2, quint32, quint64>;
    static_assert(StackBoxSums::columnRunRows * 65535 <= std::numeric_limits<quint32>::max(),
                  "a 32-bit column must hold columnRunRows 16-bit pixels exactly");
    const qint64 spanCols = c1 - c0 + 1;
    thread_local std::vector<Column> columns;
    columns.assign(size_t(spanCols), 0);
    Column *col = columns.data();
    for (qint64 r = r0; r <= r1; ++r) {
        const T *row = static_cast<const T *>(rows[r]) + c0;
        for (qint64 c = 0; c < spanCols; ++c)
            col[c] += row[c];
    }
    for (size_t b = 0; b < blocks; ++b) {
        const qint64 cx = qint64(xs[b]) - sx;
        const qint64 first = qMax(cx - aw, c0) - c0;
        const qint64 last = qMin(cx + aw, c1) - c0;
        quint64 acc = 0;
        for (qint64 c = first; c <= last; ++c)
            acc += col[c];
        out[b * stride] = double(acc);
    }
}

// Box sums of the pixels of T over the blocks, read straight from the rows:
// TiffData::boxSum's clipping and its sums (clippedPixelRegionSum), so the
// same bits, without its per-call dispatch. The image's shift is (sx, sy).
// Blocks without values (ok[b] not set) are left alone. A run along one
// row (span) whose boxes overlap reads integer pixels by columns once
// (columnBoxSums), where that reads fewer pixels than box by box; boxes of
// one pixel inside the image read that pixel.
template<typename T>
void rowBoxSums(const TiffData *img, qint64 sx, qint64 sy, const int *xs, const int *ys, size_t blocks, int hw,
                int hh, const char *ok, const BlockSpan &span, double *out, size_t stride)
{
    const qint64 aw = std::abs(qint64(hw));
    const qint64 ah = std::abs(qint64(hh));
    const qint64 width = img->width;
    const qint64 height = img->rows.size();
    void *const *rows = img->rows.constData();
    const qint64 spanRow = span.y - sy;
    if (span.oneRow && aw == 0 && ah == 0 && spanRow >= 0 && spanRow < height && span.xMin - sx >= 0
        && span.xMax - sx < width) {
        const T *row = static_cast<const T *>(rows[spanRow]);
        for (size_t b = 0; b < blocks; ++b)
            out[b * stride] = pixelSum(row[qint64(xs[b]) - sx]);
        return;
    }
    if constexpr (std::is_integral_v<T>) {
        const qint64 r0 = qMax<qint64>(spanRow - ah, 0);
        const qint64 r1 = qMin<qint64>(spanRow + ah, height - 1);
        const qint64 c0 = qMax<qint64>(span.xMin - sx - aw, 0);
        const qint64 c1 = qMin<qint64>(span.xMax - sx + aw, width - 1);
        // In double: the half sizes may be as large as 2^31.
        const double boxCols = std::min(2 * double(aw) + 1, double(width));
        if (span.oneRow && r0 <= r1 && c0 <= c1 && r1 - r0 + 1 <= StackBoxSums::columnRunRows
            && c1 - c0 + 1 <= StackBoxSums::columnRunCols && double(c1 - c0 + 1) < double(blocks) * boxCols) {
            columnBoxSums<T>(rows, r0, r1, c0, c1, sx, xs, blocks, aw, out, stride);
            return;
        }
    }
    for (size_t b = 0; b < blocks; ++b) {
        if (!ok[b])
            continue;
        const qint64 cx = qint64(xs[b]) - sx;
        const qint64 cy = qint64(ys[b]) - sy;
        out[b * stride] = clippedPixelRegionSum<T>(rows, width, height, cx - aw, cx + aw, cy - ah, cy + ah);
    }
}

// Bins small enough that reading their pixels is as fast as a table look-up.
bool smallBin(int hw, int hh)
{
    return (2 * std::abs(double(hw)) + 1) * (2 * std::abs(double(hh)) + 1) <= double(BoxSumTable::directPixels);
}

} // namespace

double StackAbsorption::i0SumAt(double e) const
{
    return interpolateOverStack(*i0, e, [&](qsizetype i) { return i0Sums[size_t(i)]; });
}

double StackAbsorption::valueOf(double t, double d) const
{
    return absorptionValue(t, d, fluorescence);
}

bool StackAbsorption::darkScalesFinitely(const TiffData &dark, double darkMs, double expMs)
{
    double pixelMax = 0;
    switch (dark.pixelKind) {
    case TiffData::TiffU16:
    case TiffData::ImgU16:
        pixelMax = 65535;
        break;
    case TiffData::ImgU32:
        pixelMax = 4294967295.0;
        break;
    case TiffData::TextF32:
        pixelMax = double(std::numeric_limits<float>::max());
        break;
    default:
        break;
    }
    const double largestSum = pixelMax * std::max(dark.width, 0) * double(std::max(dark.height, 0));
    // The order of blockScale: divided first, then multiplied.
    return std::isfinite(2 * largestSum / darkMs * expMs);
}

StackAbsorption::BlockScale StackAbsorption::blockScale(int x, int y, int hw, int hh) const
{
    BlockScale bs;
    if (dark) {
        const double d = dark->boxSum(x, y, hw, hh);
        bs.dark1 = d / darkExpMs * i1ExpMs;
        bs.dark0 = d / darkExpMs * i0ExpMs;
    }
    // In double: |hw| may be as large as 2^31.
    bs.n = (2 * std::abs(double(hw)) + 1) * (2 * std::abs(double(hh)) + 1);
    bs.byTotal = byTotalI0();
    bs.byI0 = byI0Stack();
    return bs;
}

const TiffData *StackAbsorption::misfitImage(const QList<TiffData *> &i1, const QList<TiffData *> &i0)
{
    if (i1.isEmpty() || !i1.first())
        return nullptr;
    const int w = i1.first()->width;
    const int h = i1.first()->height;
    for (const TiffData *d : i0)
        if (d && (d->width != w || d->height != h))
            return d;
    return nullptr;
}

const TiffData *StackAbsorption::misfitI0() const
{
    return i1 && byI0Stack() ? misfitImage(*i1, *i0) : nullptr;
}

Spectrum StackAbsorption::rawXafsAt(int x, int y, int hw, int hh) const
{
    Spectrum mu;
    if (!i1 || x < 0 || y < 0 || x >= imageWidth || y >= imageHeight || misfitI0())
        return mu;

    const BlockScale bs = blockScale(x, y, hw, hh);
    if (bs.byI0) {
        // Each I0 bin sum once per call, not twice per I1 image.
        i0Sums.resize(size_t(i0->size()));
        for (qsizetype k = 0; k < i0->size(); ++k)
            i0Sums[size_t(k)] = shiftedBoxSum(*i0, i0Shifts, k, x, y, hw, hh);
    }

    const qsizetype count = i1->size();
    mu.points.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const TiffData *img = i1->at(i);
        const bool has1 = i1DarkValues && i < i1DarkValues->size();
        const bool has0 = i0DarkValues && i < i0DarkValues->size();
        const double a1 = darkOffset(has1, has1 ? i1DarkValues->at(i) : 0.0, bs.n, bs.dark1);
        const double a0 = darkOffset(has0, has0 ? i0DarkValues->at(i) : 0.0, bs.n, bs.dark0);
        const double s = shiftedBoxSum(*i1, i1Shifts, i, x, y, hw, hh);
        const double d = divisor(bs, i, a0, [&] { return i0SumAt(img->energy); });
        mu.append(QPointF(img->energy, valueOf(s - a1, d)));
    }
    return mu;
}

double StackAbsorption::shiftedBoxSum(const QList<TiffData *> &stack, const QPoint *shifts, qsizetype i, int x,
                                      int y, int hw, int hh)
{
    const TiffData *img = stack.at(i);
    return shifts ? img->boxSum(x, y, hw, hh, shifts[i]) : img->boxSum(x, y, hw, hh);
}

QPoint StackAbsorption::shiftOf(const QList<TiffData *> &stack, const QPoint *shifts, qsizetype i)
{
    return shifts ? shifts[i] : QPoint(stack.at(i)->shiftX, stack.at(i)->shiftY);
}

void StackAbsorption::prepareBlocks()
{
    i0Misfits = misfitI0() != nullptr;
    // The tables of the stacks read, made now: all that are read, or none
    // where their memory is refused (tables made before, a scan's, are
    // taken as they are). They are read with the shifts read with.
    tablesFit1 = !i0Misfits && i1 && i1Tables && i1Tables->stack() == *i1;
    tablesFit0 = !i0Misfits && byI0Stack() && i0Tables && i0Tables->stack() == *i0;
    refusedTableBytes = StackBoxSums::makeTables({tablesFit1 ? i1Tables : nullptr, tablesFit0 ? i0Tables : nullptr});
    if ((tablesFit1 && i1Tables->tablesRefused()) || (tablesFit0 && i0Tables->tablesRefused())) {
        tablesFit1 = false;
        tablesFit0 = false;
    }
    const qsizetype count = i1 ? i1->size() : 0;
    plans.assign(size_t(count), ImagePlan());
    plansHaveDark = false;
    for (qsizetype i = 0; i < count; ++i) {
        ImagePlan &p = plans[size_t(i)];
        p.energy = i1->at(i)->energy;
        p.hasDark1 = i1DarkValues && i < i1DarkValues->size();
        p.dark1 = p.hasDark1 ? i1DarkValues->at(i) : 0.0;
        p.hasDark0 = i0DarkValues && i < i0DarkValues->size();
        p.dark0 = p.hasDark0 ? i0DarkValues->at(i) : 0.0;
        plansHaveDark = plansHaveDark || p.hasDark1 || p.hasDark0;
        if (i0)
            p.i0 = StackPlace(*i0, p.energy);
    }
}

bool StackAbsorption::blockInside(int x, int y) const
{
    return i1 && x >= 0 && y >= 0 && x < imageWidth && y < imageHeight
           && qsizetype(plans.size()) == i1->size() && !i0Misfits;
}

double StackAbsorption::i1BoxSum(qsizetype i, int x, int y, int hw, int hh) const
{
    return tablesFit1 ? i1Tables->boxSum(i, x, y, hw, hh, shiftOf(*i1, i1Shifts, i))
                      : shiftedBoxSum(*i1, i1Shifts, i, x, y, hw, hh);
}

double StackAbsorption::i0BoxSum(qsizetype k, int x, int y, int hw, int hh) const
{
    return tablesFit0 ? i0Tables->boxSum(k, x, y, hw, hh, shiftOf(*i0, i0Shifts, k))
                      : shiftedBoxSum(*i0, i0Shifts, k, x, y, hw, hh);
}

void StackAbsorption::finishBlock(int x, int y, int hw, int hh, const double *sums0, size_t stride0,
                                  double *out) const
{
    // rawXafsAt's steps (blockScale, darkOffset, divisor, the I0 sums
    // interpolated at the plans' StackPlace), with the box sums read before.
    const BlockScale bs = blockScale(x, y, hw, hh);
    const qsizetype count = i1->size();
    const ImagePlan *plan = plans.data();
    // In transmission the quotients d / t are taken first and their
    // logarithms after, so that the loop doing the arithmetic calls nothing.
    auto take = [&](qsizetype i, double t, double d) {
        out[i] = fluorescence ? absorptionValue(t, d, true) : transmissionQuotient(t, d);
    };
    auto i0Sum = [&](const ImagePlan &p) {
        return p.i0.value([&](qsizetype k) { return sums0[size_t(k) * stride0]; });
    };
    if (bs.byI0 && !plansHaveDark) {
        // The usual case, without dark areas to add.
        for (qsizetype i = 0; i < count; ++i)
            take(i, out[i] - bs.dark1, i0Sum(plan[i]) - bs.dark0);
    } else {
        for (qsizetype i = 0; i < count; ++i) {
            const ImagePlan &p = plan[i];
            const double a1 = darkOffset(p.hasDark1, p.dark1, bs.n, bs.dark1);
            const double a0 = darkOffset(p.hasDark0, p.dark0, bs.n, bs.dark0);
            take(i, out[i] - a1, divisor(bs, i, a0, [&] { return i0Sum(p); }));
        }
    }
    if (!fluorescence) {
        for (qsizetype i = 0; i < count; ++i)
            out[i] = transmissionOf(out[i]);
    }
}

bool StackAbsorption::valuesAt(int x, int y, int hw, int hh, double *out) const
{
    if (!blockInside(x, y))
        return false;
    const qsizetype n0 = byI0Stack() ? i0->size() : 0;
    i0Sums.resize(size_t(n0));
    for (qsizetype k = 0; k < n0; ++k)
        i0Sums[size_t(k)] = i0BoxSum(k, x, y, hw, hh);
    for (qsizetype i = 0; i < i1->size(); ++i)
        out[i] = i1BoxSum(i, x, y, hw, hh);
    finishBlock(x, y, hw, hh, i0Sums.data(), 1, out);
    return true;
}

bool StackAbsorption::readsRows(int hw, int hh) const
{
    return smallBin(hw, hh) || (!tablesFit1 && !tablesFit0);
}

void StackAbsorption::valuesOfBlocks(const int *xs, const int *ys, int count, int hw, int hh, double *out,
                                     char *ok) const
{
    readBlocks(xs, ys, count, hw, hh, out, ok, i0Sums);
}

void StackAbsorption::readBlocks(const int *xs, const int *ys, int count, int hw, int hh, double *out, char *ok,
                                 std::vector<double> &sums0) const
{
    const size_t blocks = size_t(qMax(count, 0));
    for (size_t b = 0; b < blocks; ++b)
        ok[b] = blockInside(xs[b], ys[b]);
    if (!i1 || blocks == 0)
        return;
    const size_t n1 = size_t(i1->size());
    const size_t n0 = byI0Stack() ? size_t(i0->size()) : 0;
    // Image by image over every block: blocks along a row read each image's
    // pixels in order instead of one pixel of every image in turn.
    // Boxes are summed straight from the rows unless they are large and the
    // stack's tables are in use.
    const bool small = smallBin(hw, hh);
    // The blocks in pieces along one row each (a run crosses rows).
    struct Piece
    {
        size_t first;
        size_t end;
        BlockSpan span;
    };
    thread_local std::vector<Piece> pieces;
    pieces.clear();
    for (size_t first = 0, end = 0; first < blocks; first = end) {
        for (end = first + 1; end < blocks && ys[end] == ys[first];)
            ++end;
        pieces.push_back({first, end, BlockSpan(xs + first, ys + first, end - first, ok + first)});
    }
    auto sumsOf = [&](const TiffData *img, bool tables, const QPoint *shift, auto &&boxSum, double *to,
                      size_t stride) {
        const qint64 sx = shift ? shift->x() : img->shiftX;
        const qint64 sy = shift ? shift->y() : img->shiftY;
        const bool direct = small || !tables;
        auto byPieces = [&](auto rowSums) {
            for (const Piece &p : pieces)
                rowSums(img, sx, sy, xs + p.first, ys + p.first, p.end - p.first, hw, hh, ok + p.first, p.span,
                        to + p.first * stride, stride);
        };
        if (direct && img->pixelKind == TiffData::ImgU32) {
            byPieces(rowBoxSums<quint32>);
        } else if (direct && img->pixelKind == TiffData::TextF32) {
            byPieces(rowBoxSums<float>);
        } else if (direct) {
            // 16-bit pixels, or an image without rows (every sum 0).
            byPieces(rowBoxSums<quint16>);
        } else {
            for (size_t b = 0; b < blocks; ++b)
                if (ok[b])
                    to[b * stride] = boxSum(xs[b], ys[b]);
        }
    };
    sums0.resize(n0 * blocks);
    for (size_t k = 0; k < n0; ++k)
        sumsOf(
            i0->at(qsizetype(k)), tablesFit0, i0Shifts ? i0Shifts + k : nullptr,
            [&](int x, int y) { return i0BoxSum(qsizetype(k), x, y, hw, hh); }, sums0.data() + k * blocks, 1);
    for (size_t i = 0; i < n1; ++i)
        sumsOf(
            i1->at(qsizetype(i)), tablesFit1, i1Shifts ? i1Shifts + i : nullptr,
            [&](int x, int y) { return i1BoxSum(qsizetype(i), x, y, hw, hh); }, out + i, n1);
    // Without I0 sums (no I0 stack in use) finishBlock reads none of them.
    const double *s0 = sums0.empty() ? nullptr : sums0.data();
    for (size_t b = 0; b < blocks; ++b)
        if (ok[b])
            finishBlock(xs[b], ys[b], hw, hh, s0 ? s0 + b : nullptr, blocks, out + b * n1);
}

AbsorptionCopy::AbsorptionCopy(const StackAbsorption &from)
    : absorption(from)
{
    // Its own: no call reads the sums another made.
    absorption.i0Sums = std::vector<double>();
    // What absorption points to is copied here and pointed at the copy.
    auto own = [](auto *&pointer, auto &copy) {
        if (pointer) {
            copy = *pointer;
            pointer = &copy;
        }
    };
    own(absorption.i1, i1);
    own(absorption.i0, i0);
    own(absorption.i1DarkValues, i1DarkValues);
    own(absorption.i0DarkValues, i0DarkValues);
    own(absorption.totalI0, totalI0);
    // The shifts as they are read now, one per image.
    auto ownShifts = [](const QList<TiffData *> *stack, const QPoint *&pointer, std::vector<QPoint> &copy) {
        if (!stack) {
            pointer = nullptr;
            return;
        }
        copy.reserve(size_t(stack->size()));
        for (qsizetype i = 0; i < stack->size(); ++i)
            copy.push_back(pointer ? pointer[i] : QPoint(stack->at(i)->shiftX, stack->at(i)->shiftY));
        pointer = copy.data();
    };
    ownShifts(absorption.i1, absorption.i1Shifts, i1Shifts);
    ownShifts(absorption.i0, absorption.i0Shifts, i0Shifts);
}

StackBlocks::StackBlocks(const StackAbsorption &from, std::shared_ptr<const void> keep)
    : copy(from), keep(std::move(keep))
{
}

void StackBlocks::values(const int *xs, const int *ys, int count, int hw, int hh, double *out) const
{
    // Per thread, so that a thread reading block after block allocates
    // nothing once they have grown.
    thread_local std::vector<double> sums0;
    thread_local std::vector<char> ok;
    ok.resize(size_t(qMax(count, 0)));
    copy.absorption.readBlocks(xs, ys, count, hw, hh, out, ok.data(), sums0);
}
