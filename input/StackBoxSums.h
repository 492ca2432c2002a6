#pragma once

#include "input/BoxSumTable.h"

#include <QList>

#include <memory>
#include <vector>

class TiffData;

// Summed-area tables of an image stack, shared by every user that sums boxes
// over the stack many times (the 2D-analysis blocks, the spectra of an area,
// profiles). Each image's table is built on its first use and kept until the
// stack is set again; answers are bit for bit those of TiffData::boxSum and
// stackBoxSumAt.
//
// The owner calls setStack whenever the stack's images or their pixels
// change (load, clear, repair); the images are not owned and must outlive
// their tables. GUI thread.
class StackBoxSums
{
public:
    // Forgets every table; the next look-ups build them for these images.
    void setStack(const QList<TiffData *> &stack);
    void clear() { setStack({}); }
    qsizetype size() const { return images.size(); }
    // The images the tables are for, in stack order.
    const QList<TiffData *> &stack() const { return images; }

    // TiffData::boxSum of image i (0 for an index outside the stack).
    double boxSum(qsizetype i, int x, int y, int hw, int hh) const;
    // stackBoxSumAt(stack, e, x, y, hw, hh): the box sum interpolated to the
    // energy e (eV) over the stack in ascending energy; 1 for an empty stack.
    double boxSumAt(double e, int x, int y, int hw, int hh) const;
    // The table of image i, built when needed; i must lie in the stack.
    const BoxSumTable &table(qsizetype i) const;

private:
    QList<TiffData *> images;
    mutable std::vector<std::unique_ptr<BoxSumTable>> tables;
};
