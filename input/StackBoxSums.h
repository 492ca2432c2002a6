#pragma once

#include "input/BoxSumTable.h"

#include <QList>

#include <initializer_list>
#include <memory>
#include <vector>

class TiffData;

// Summed-area tables of an image stack, for a job that sums boxes over the
// stack so many times that the tables pay for themselves (tablesPay): a
// table costs about twice its image, claimed from MemoryBudget. Each
// image's table is built on its first use (or all at once, makeTables) and
// kept until the stack is set again or the job releases them;
// answers are bit for bit those of TiffData::boxSum and stackBoxSumAt (held
// by BoxSumTableTest, whose appendKeepsTheTables reads an appended image
// through its own table, and StackAbsorptionTest::blockValuesThroughTables).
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
    // The stack grows by one image at its end (a load): the tables built so
    // far stay; the new image's is built on its first use. Constant time.
    void append(TiffData *image);
    // Frees every table built so far; the stack stays bound, and a later
    // look-up builds its table again.
    void release();
    // Whether any image's table holds its sums (memory in use).
    bool holdsTables() const;
    // Makes now the table of every image of these stacks (nulls are passed
    // over), each claiming its memory first: all of them, or none when they
    // do not all fit. Then none is kept and each of the stacks is refused
    // tables until it is set again or released: its boxes are summed
    // without them (the same bits). The bytes refused by this call; 0 when
    // the tables are there, or were refused before.
    static qint64 makeTables(std::initializer_list<const StackBoxSums *> sums);
    // Whether makeTables refused this stack its tables.
    bool tablesRefused() const { return refused; }
    // Whether tables pay for a job that sums `blocks` boxes of (2|hw| + 1) x
    // (2|hh| + 1) pixels over every image of width x height pixels: when
    // reading the boxes directly would read the image's pixels more than
    // four times over, against one pass to build a table and four look-ups
    // per box. `blocks` counts the boxes that hold a pixel of the image.
    // Boxes side by side (a scan whose spectra take its blocks' own pixels)
    // read each pixel once and do not pay. `runStep` is the spacing of the
    // blocks along a row where they are read in runs whose integer pixels
    // are summed by columns once (boxes of at most columnRunRows rows), 0
    // where each block reads its own box: a run's box then costs its share
    // of the columns and its width, not its area.
    static bool tablesPay(qint64 blocks, int hw, int hh, int width, int height, int runStep = 0);
    // The tallest box whose integer pixels a run sums by columns once (25
    // rows of 16-bit pixels fit a 32-bit column sum), and the most columns
    // such a run spans.
    static constexpr qint64 columnRunRows = 25;
    static constexpr qint64 columnRunCols = 4096;
    qsizetype size() const { return images.size(); }
    // The images the tables are for, in stack order.
    const QList<TiffData *> &stack() const { return images; }

    // TiffData::boxSum of image i (0 for an index outside the stack),
    // through its table unless makeTables refused them.
    double boxSum(qsizetype i, int x, int y, int hw, int hh) const;
    // The table of image i, built when needed; i must lie in the stack.
    const BoxSumTable &table(qsizetype i) const;

private:
    QList<TiffData *> images;
    mutable std::vector<std::unique_ptr<BoxSumTable>> tables;
    mutable bool refused = false;  // by makeTables
};
