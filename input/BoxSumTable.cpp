/*
 * Builds and reads a summed-area table of an integer-pixel image, so that a box sum costs four
 * look-ups. build binds the image and drops any old sums. The first box larger than directPixels,
 * or an explicit makeSums or fillSums, allocates the cells and fills them in one pass. Each later
 * boxSum then picks one of three answers: a direct sum, one four-corner read, or stripes of reads.
 * makeSums holds its own MemoryBudget claim while fillSums relies on the caller's, and freeSums
 * releases the memory before the claim.
 */
#include "input/BoxSumTable.h"

#include "frame/LargeBuffer.h"
#include "input/TiffData.h"

#include <cstdlib>

namespace {

// A 32-bit modular box sum of 16-bit pixels is exact while the true sum
// stays below 2^32: 65535 * 65537 = 2^32 - 1.
constexpr qint64 maxExactPixels16 = 65537;

// Rows filled between two looks at a stop.
constexpr qint64 rowsBetweenStops = 64;

} // namespace

// Row 0 of the table is all zeros. Each later row adds the running sum of one pixel row to the row
// above, so cell (r+1, c+1) sums rows 0..r and columns 0..c. The stop is looked at on row 0 and
// every 64th row after. Returning false leaves the table partly written, and the caller frees it.
template<typename T, typename S>
bool BoxSumTable::fill(S *table, const std::atomic<bool> *stop) const
{
    const qint64 stride = cols + 1;
    for (qint64 c = 0; c < stride; ++c)
        table[c] = 0;
    for (qint64 r = 0; r < nRows; ++r) {
        if (stop && r % rowsBetweenStops == 0 && stop->load(std::memory_order_relaxed))
            return false;
        const T *row = static_cast<const T *>(img->rows.at(r));
        const S *above = table + r * stride;
        S *out = table + (r + 1) * stride;
        // Column 0 stays zero, so a look-up with c0 = 0 needs no special case.
        out[0] = 0;
        S run = 0;
        for (qint64 c = 0; c < cols; ++c) {
            run += S(row[c]);  // wraps modulo 2^bits on purpose
            out[c + 1] = above[c + 1] + run;
        }
    }
    return true;
}

void BoxSumTable::freeSums() const
{
    // (The image may be gone by now: its size is not read again.)
    freeLargeBuffer(t16, sumsHeld);
    // With both pointers null, usesTable is false and every box is summed directly again.
    t16 = nullptr;
    freeLargeBuffer(t32, sumsHeld);
    t32 = nullptr;
    sumsHeld = 0;
    // After the memory: the claim's end says it is free.
    claim.reset();
}

void BoxSumTable::build(const TiffData *image)
{
    freeSums();
    img = image;
    // Clearing tried lets the next larger box build sums for the new image. A negative width is
    // taken as no columns.
    tried = false;
    cols = image ? qMax(image->width, 0) : 0;
    nRows = image ? image->rows.size() : 0;
}

qint64 BoxSumTable::sumsBytes(const TiffData *image)
{
    if (!image || image->width <= 0 || image->rows.isEmpty())
        return 0;
    qint64 cell = 0;
    switch (image->pixelKind) {
    case TiffData::TiffU16:
    case TiffData::ImgU16:
        cell = sizeof(quint32);
        break;
    case TiffData::ImgU32:
        cell = sizeof(quint64);
        break;
    default:
        return 0;  // float pixels: their double sums depend on the order
    }
    // Example: a 16-bit image of 100 rows by 200 columns takes 101 * 201 * 4 = 81204 bytes.
    return (qint64(image->rows.size()) + 1) * (qint64(image->width) + 1) * cell;
}

bool BoxSumTable::fillSums(const std::atomic<bool> *stop) const
{
    // tried is set first, so a refusal here is not retried by every later box; only an explicit
    // makeSums tries again.
    tried = true;
    if (usesTable())
        return true;
    const qint64 bytes = sumsBytes(img);
    if (bytes == 0)
        return false;
    void *block = allocLargeBuffer(size_t(bytes));
    if (!block)
        return false;
    // ImgU32 pixels go into 64-bit cells, and TiffU16 and ImgU16 into 32-bit cells; sumsBytes
    // returned 0 for every other kind.
    const bool made = img->pixelKind == TiffData::ImgU32
                          ? fill<quint32>(static_cast<quint64 *>(block), stop)
                          : fill<quint16>(static_cast<quint32 *>(block), stop);
    if (!made) {
        freeLargeBuffer(block, size_t(bytes));
        return false;
    }
    if (img->pixelKind == TiffData::ImgU32)
        t32 = static_cast<quint64 *>(block);
    else
        t16 = static_cast<quint32 *>(block);
    sumsHeld = size_t(bytes);
    return true;
}

bool BoxSumTable::makeSums() const
{
    if (usesTable())
        return true;
    tried = true;
    // The claim is taken before the memory. On refusal or a failed fill it is dropped together
    // with held, so only a table that holds sums keeps a claim.
    auto held = std::make_unique<MemoryClaim>(sumsBytes(img));
    if (!held->granted() || !fillSums())
        return false;
    held->written();
    claim = std::move(held);
    return true;
}

quint64 BoxSumTable::sum16(qint64 c0, qint64 c1, qint64 r0, qint64 r1) const
{
    const qint64 stride = cols + 1;
    const quint32 *t = t16;
    // The unsigned subtraction wraps, but the four-corner result equals the true box sum whenever
    // that sum is below 2^32.
    const quint32 s = t[(r1 + 1) * stride + c1 + 1] - t[r0 * stride + c1 + 1]
                      - t[(r1 + 1) * stride + c0] + t[r0 * stride + c0];
    return s;
}

double BoxSumTable::boxSum(int x, int y, int hw, int hh) const
{
    if (!img)
        return 0;
    if (!tried) {
        // The first box larger than directPixels makes the sums.
        const qint64 aw = std::abs(qint64(hw));
        const qint64 ah = std::abs(qint64(hh));
        const qint64 cx = qint64(x) - img->shiftX;
        const qint64 cy = qint64(y) - img->shiftY;
        // The clipped width and height, as the look-up with a shift computes them. hw = hh = 2
        // gives 5 x 5 = 25 pixels, summed directly; hw = hh = 3 gives 49 and builds the sums.
        const qint64 w = qMin<qint64>(cx + aw, cols - 1) - qMax<qint64>(cx - aw, 0) + 1;
        const qint64 h = qMin<qint64>(cy + ah, nRows - 1) - qMax<qint64>(cy - ah, 0) + 1;
        if (w > 0 && h > 0 && w * h > directPixels)
            makeSums();
    }
    return boxSum(x, y, hw, hh, QPoint(img->shiftX, img->shiftY));
}

double BoxSumTable::boxSum(int x, int y, int hw, int hh, QPoint shift) const
{
    if (!img)
        return 0;
    // The clipping of TiffData::boxSum, in the stored rows' coordinates.
    const qint64 aw = std::abs(qint64(hw));
    const qint64 ah = std::abs(qint64(hh));
    const qint64 cx = qint64(x) - shift.x();
    const qint64 cy = qint64(y) - shift.y();
    const qint64 c0 = qMax<qint64>(cx - aw, 0);
    const qint64 c1 = qMin<qint64>(cx + aw, cols - 1);
    const qint64 r0 = qMax<qint64>(cy - ah, 0);
    const qint64 r1 = qMin<qint64>(cy + ah, nRows - 1);
    if (c0 > c1 || r0 > r1)
        return 0;
    if ((c1 - c0 + 1) * (r1 - r0 + 1) <= directPixels || !usesTable())
        return img->boxSum(x, y, hw, hh, shift);

    if (t32) {
        const qint64 stride = cols + 1;
        const quint64 *t = t32;
        const quint64 s = t[(r1 + 1) * stride + c1 + 1] - t[r0 * stride + c1 + 1]
                          - t[(r1 + 1) * stride + c0] + t[r0 * stride + c0];
        return double(s);
    }

    const qint64 w = c1 - c0 + 1;
    if (w * (r1 - r0 + 1) <= maxExactPixels16)
        return double(sum16(c0, c1, r0, r1));
    // A single row wider than 65537 pixels cannot be kept exact by any stripe, so the image sums
    // the whole box itself.
    if (w > maxExactPixels16)
        return img->boxSum(x, y, hw, hh, shift);
    // A large box: stripes of rows that each stay exact, added in 64 bits.
    const qint64 stripe = maxExactPixels16 / w;
    // Example: w = 1000 and 3000 rows make 3,000,000 pixels. The stripes are 65537 / 1000 = 65
    // rows, or 65000 pixels, so each stripe's sum stays below 2^32; the stripes are added in 64
    // bits.
    quint64 acc = 0;
    for (qint64 r = r0; r <= r1; r += stripe)
        acc += sum16(c0, c1, r, qMin(r + stripe - 1, r1));
    return double(acc);
}
