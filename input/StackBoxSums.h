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
// their tables. The owner's thread; once every table is made (makeTables,
// or fillTable of each image), boxSum with a shift given writes nothing and
// may be called from any threads at once.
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
    // For a build spread over threads: the bytes that the tables not made
    // yet take (BoxSumTable::sumsBytes), for one claim of them all; then,
    // after bindTables in the owner's thread, fillTable(i) makes the table
    // of image i under that claim (BoxSumTable::fillSums), from any thread,
    // each image in one thread; then release, before the claim ends, frees
    // them.
    qint64 bytesWanted() const;
    void bindTables() const;
    bool fillTable(qsizetype i, const std::atomic<bool> *stop) const;
    // Whether tables pay for a job that sums `blocks` boxes of (2|hw| + 1) x
    // (2|hh| + 1) pixels over every image of width x height pixels: whether
    // building a table and four look-ups per box cost less time than
    // reading the boxes from the image's rows, as a cost model fitted to
    // measured costs weighs them (readCosts), by a lead of 10 % at least. `blocks` counts the boxes
    // that hold a pixel of the image. `runStep` is the spacing of the
    // blocks along a row where a scan's runs read them, their integer
    // pixels summed by columns once where the boxes overlap (runStep
    // smaller than a box's width, boxes of at most columnRunRows rows); 0
    // where each block reads its own box (float pixels, the spectra of an
    // area). The tables are built in as many threads as the blocks are
    // read, so the threads do not weigh.
    // Held by BoxSumTableTest::tablesPay: the choices ScanTablesBench
    // measured, and cases that each way wins by half again, so that two of
    // readCosts' figures taken for each other change a choice (but for three
    // pairs near enough to each other that no such case tells them apart).
    static bool tablesPay(qint64 blocks, int hw, int hh, int width, int height, int runStep = 0);
    // The model's figures: ns a block and image (a pixel of an image for
    // the build) to one thread, including what every block costs either way
    // (its absorption values). Measured by bench/ScanReadCostBench (Release,
    // on an 8-core x86-64 virtual machine shared with other work, its load
    // 3 to 12; one thread's CPU time): BM_TableBuild/1 (the tables of 100
    // images of 2048 x 2048) and BM_RunRead/half/way/1/step (rows of
    // one-pixel blocks across those images, bins of 1 to 121 pixels a side,
    // steps 1 to 121), the row costs fitted by least squares of the relative
    // errors (within 30 %). In the pool of 7 threads both ways, and the
    // build, took 2 to 3 times their one-thread costs (BM_RunRead/.../0,
    // BM_TableBuild/0): they share the cores alike, so the one-thread costs
    // weigh them.
    struct ReadCosts
    {
        double tableBuildPixel;  // a table's pixel (once per image)
        double tableLookUp;      // a block through the table
        // A block of a run read by columns: columnBlock + columnAdd a pixel
        // summed into the run's columns (the run's columns times the box's
        // rows, shared by the run's blocks) + columnSum a column of its box.
        double columnBlock;
        double columnAdd;
        double columnSum;
        // A block read box by box: boxBlock + boxRow a row + boxPixel a pixel.
        double boxBlock;
        double boxRow;
        double boxPixel;
    };
    static const ReadCosts readCosts;
    // The tallest box whose integer pixels a run sums by columns: a tuning
    // choice. Sums by columns read fewer pixels than the boxes wherever the
    // boxes overlap along a run, and were measured faster at every height
    // tried (ScanReadCostBench BM_RunRead/60/2/1/1, boxes of 121 rows: 250
    // ns a block and image, against 2,500 box by box), so the bound is set
    // by exactness alone: a 32-bit column holds 65,537 rows of 16-bit
    // pixels exactly (65535 x 65537 = 2^32 - 1). One constant for the runs
    // and the weighing.
    static constexpr qint64 columnRunRows = 65537;
    // The most columns a run's column sums span.
    static constexpr qint64 columnRunCols = 4096;
    // The most blocks of a run read at once, along a row (RunAnalyzer's
    // chunks): the share of a run's column sums each block pays.
    static constexpr int runChunkBlocks = 64;
    qsizetype size() const { return images.size(); }
    // The images the tables are for, in stack order.
    const QList<TiffData *> &stack() const { return images; }

    // TiffData::boxSum of image i (0 for an index outside the stack),
    // through its table unless makeTables refused them.
    double boxSum(qsizetype i, int x, int y, int hw, int hh) const;
    // The same read with `shift` in place of the image's own shift
    // (TiffData::boxSum(x, y, hw, hh, shift)), through the table when it is
    // made: never makes one, never reads the image's shift.
    double boxSum(qsizetype i, int x, int y, int hw, int hh, QPoint shift) const;
    // The table of image i, built when needed; i must lie in the stack.
    const BoxSumTable &table(qsizetype i) const;

private:
    QList<TiffData *> images;
    mutable std::vector<std::unique_ptr<BoxSumTable>> tables;
    mutable bool refused = false;  // by makeTables
};
