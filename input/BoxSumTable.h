#pragma once

#include "frame/MemoryBudget.h"

#include <QPoint>
#include <QtGlobal>

#include <atomic>
#include <memory>

class TiffData;

// Summed-area table of one image: answers TiffData::boxSum in constant time
// with the very same value (the same bits), so that every block of a scan
// costs four look-ups per image instead of a loop over its box; held by
// BoxSumTableTest (every box of random images, clipped or not).
//
// Integer pixels only: their box sums are whole numbers, which the table
// keeps exactly in modular unsigned arithmetic (32-bit cells for 16-bit
// pixels, 64-bit cells for 32-bit pixels). Float images, and boxes whose
// sum the table cannot keep exactly, are answered by TiffData::boxSum itself.
// So are boxes of at most directPixels pixels: reading them is as fast as
// the four look-ups, and the table (built on the first larger box) is then
// never needed.
//
// The sums take memory beside the image (about twice a 16-bit image's):
// they claim it from MemoryBudget before they take it and hold the claim
// while they live (makeSums), or are made under a claim their owner holds
// for them (fillSums). Where the claim is refused, every box is answered by
// TiffData::boxSum itself (the same bits, more slowly).
//
// The table holds the image pointer (not owned) and copies of its stored
// pixels' sums: it must be rebuilt when the pixels change and must not
// outlive the image. The image shift is applied at look-up time, so moving
// an image does not invalidate its table. The thread that owns it makes
// the sums (or the first larger box does); once they are made (or found
// impossible), the look-ups with a shift given change nothing and may come
// from any threads at once.
class BoxSumTable
{
public:
    BoxSumTable() = default;
    explicit BoxSumTable(const TiffData *image) { build(image); }
    ~BoxSumTable() { freeSums(); }
    BoxSumTable(const BoxSumTable &) = delete;
    BoxSumTable &operator=(const BoxSumTable &) = delete;

    // Boxes up to this many pixels (after clipping) are summed directly.
    static constexpr qint64 directPixels = 25;

    // Binds the table to the image (null: sums are 0) and forgets the old
    // sums; the sums are made in one pass over the stored rows on the first
    // box larger than directPixels.
    void build(const TiffData *image);
    // The value TiffData::boxSum(x, y, hw, hh) of the image gives.
    double boxSum(int x, int y, int hw, int hh) const;
    // The value TiffData::boxSum(x, y, hw, hh, shift) gives: the box read
    // with `shift` in place of the image's own. Reads the image's shift
    // never; after makeSums or fillSums, writes nothing.
    double boxSum(int x, int y, int hw, int hh, QPoint shift) const;
    // Whether the sums have been made (integer pixels, a box larger than
    // directPixels asked for, and memory for them).
    bool usesTable() const { return t16 || t32; }
    // Makes the sums now, as the first larger box would (again, if their
    // memory was refused before); whether they are held.
    bool makeSums() const;
    // Makes the sums now without a claim of their own: the caller holds one
    // of sumsBytes for them (beside the claims of other tables), and ends it
    // only after this table has let go of its sums. Stops, keeping none,
    // once `stop` (when given) is set. Whether they are held: false for
    // images without integer pixels, when the memory could not be had or
    // when stopped. Any thread, while no other touches this table.
    bool fillSums(const std::atomic<bool> *stop = nullptr) const;
    // The bytes the sums of this image take (0 where the image gets none:
    // float pixels, no pixels).
    static qint64 sumsBytes(const TiffData *image);
    const TiffData *image() const { return img; }

private:
    const TiffData *img = nullptr;
    qint64 cols = 0;  // stored columns
    qint64 nRows = 0; // stored rows
    // (nRows + 1) x (cols + 1) cells; cell (r, c) is the sum of the pixels
    // above row r and left of column c, modulo 2^32 or 2^64. From
    // allocLargeBuffer (huge pages where the system offers them: the first
    // touch of fresh small pages is most of a build's time), every cell
    // written once.
    mutable quint32 *t16 = nullptr;  // for 16-bit pixels
    mutable quint64 *t32 = nullptr;  // for 32-bit pixels
    mutable size_t sumsHeld = 0;     // bytes of t16 or t32
    mutable bool tried = false;        // the sums were made, or cannot be
    mutable std::unique_ptr<MemoryClaim> claim;  // of the sums held, when their own

    void freeSums() const;

    template<typename T, typename S>
    bool fill(S *table, const std::atomic<bool> *stop) const;
    // Box sum over stored columns c0..c1 and rows r0..r1 (clipped, non-empty).
    quint64 sum16(qint64 c0, qint64 c1, qint64 r0, qint64 r1) const;
};
