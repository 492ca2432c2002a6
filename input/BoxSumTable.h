#pragma once

#include <QtGlobal>

#include <vector>

class TiffData;

// Summed-area table of one image: answers TiffData::boxSum in constant time
// with the very same value (the same bits), so that every block of a scan
// costs four look-ups per image instead of a loop over its box.
//
// Integer pixels only: their box sums are whole numbers, which the table
// keeps exactly in modular unsigned arithmetic (32-bit cells for 16-bit
// pixels, 64-bit cells for 32-bit pixels). Float images, and boxes whose
// sum the table cannot keep exactly, are answered by TiffData::boxSum itself.
//
// The table holds the image pointer (not owned) and copies of its stored
// pixels' sums: it must be rebuilt when the pixels change and must not
// outlive the image. The image shift is applied at look-up time, so moving
// an image does not invalidate its table. GUI thread, like the image.
class BoxSumTable
{
public:
    BoxSumTable() = default;
    explicit BoxSumTable(const TiffData *image) { build(image); }

    // Builds the table over the image's stored rows (null: an empty table
    // whose sums are 0). One pass over the pixels.
    void build(const TiffData *image);
    // The value TiffData::boxSum(x, y, hw, hh) of the image gives.
    double boxSum(int x, int y, int hw, int hh) const;
    // Whether look-ups go through the table (false for float pixels, an
    // empty image or a table that could not be allocated).
    bool usesTable() const { return !t16.empty() || !t32.empty(); }
    const TiffData *image() const { return img; }

private:
    const TiffData *img = nullptr;
    qint64 cols = 0;  // stored columns
    qint64 nRows = 0; // stored rows
    // (nRows + 1) x (cols + 1) cells; cell (r, c) is the sum of the pixels
    // above row r and left of column c, modulo 2^32 or 2^64.
    std::vector<quint32> t16;  // for 16-bit pixels
    std::vector<quint64> t32;  // for 32-bit pixels

    template<typename T, typename S>
    void fill(std::vector<S> &table);
    // Box sum over stored columns c0..c1 and rows r0..r1 (clipped, non-empty).
    quint64 sum16(qint64 c0, qint64 c1, qint64 r0, qint64 r1) const;
};
