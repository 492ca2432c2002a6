#pragma once

#include "input/TiffData.h"
#include "spectra/Spectrum.h"

#include <QList>
#include <QPoint>

#include <cmath>

#include <memory>
#include <vector>

class StackBoxSums;

// The absorption spectrum of one bin of pixels from the two image stacks,
// with the dark image, the dark areas and the I0 choices of the main window
// as plain values, so that it runs without any widget. The main window fills
// one from its form for every call; the pointers are not owned and must stay
// valid during rawXafsAt. GUI thread (the stacks belong to it).
class StackAbsorption
{
public:
    const QList<TiffData *> *i1 = nullptr;  // one point per image, in stack order
    const QList<TiffData *> *i0 = nullptr;  // ascending energy; may be empty
    // Dark image, or none; its bin sum is scaled from darkExpMs to each
    // stack's exposure time (all ms). The caller passes no dark image when
    // darkExpMs is not a positive number or darkScalesFinitely refuses it.
    const TiffData *dark = nullptr;
    double darkExpMs = 0;
    double i1ExpMs = 0;
    double i0ExpMs = 0;
    // Per-image dark-area values (mean over the area, dark image's mean
    // removed), or null when that stack's dark area is off. The I1 list has
    // an entry per I1 image; an I1 image without an I0 entry gets no I0 area
    // offset.
    const QList<double> *i1DarkValues = nullptr;
    const QList<double> *i0DarkValues = nullptr;
    bool useI0 = true;        // divide by the I0 stack, else by the pixel count
    bool fluorescence = false;  // I1/I0 instead of ln(I0/I1)
    // Measured total I0 by image index (the I0 series of a 9809 file), or
    // null; an empty series counts as none.
    const Spectrum *totalI0 = nullptr;
    int imageWidth = -1;  // the bin centre must lie inside this size
    int imageHeight = -1;
    // The shift of each image of i1 and of i0 (pixels, in stack order) that
    // its box sums are read with, in place of the shift the image holds
    // (TiffData::shiftX, shiftY); null: the images' own.
    const QPoint *i1Shifts = nullptr;
    const QPoint *i0Shifts = nullptr;

    // The first image of i0 whose size differs from that of the first image
    // of i1: its pixels are not those of the I1 images. Null when there is
    // none, or no I1 image.
    static const TiffData *misfitImage(const QList<TiffData *> &i1, const QList<TiffData *> &i0);
    // misfitImage of the stacks when the I0 stack divides (byI0Stack), else
    // null. While there is one, no bin has values: rawXafsAt is empty and
    // valuesAt false everywhere.
    const TiffData *misfitI0() const;
    // Whether the spectra read the I0 stack: it divides them (Use I0 on, no
    // total I0 in force).
    bool readsI0Stack() const { return byI0Stack(); }

    // One point (energy of I1 image i, value) per I1 image for the bin of
    // (2|hw| + 1) x (2|hh| + 1) pixels centred on (x, y); empty when (x, y)
    // lies outside the image size or the I0 images misfit (misfitI0). Transmission gives ln(d / t), or 1 where
    // t d is not positive; fluorescence gives t / d, or 1 where that is not
    // finite (d = 0).
    Spectrum rawXafsAt(int x, int y, int hw, int hh) const;

    // Summed-area tables of i1 and i0, or null; valuesAt sums its boxes
    // through them, read with the shifts read with (i1Shifts, i0Shifts),
    // when they hold exactly those images (the same bits as the images' own
    // box sums, and constant time for large bins). prepareBlocks makes the
    // tables of the stacks read that are not made yet, or none when their
    // memory is refused (StackBoxSums::makeTables): the boxes are then read
    // from the images' rows.
    const StackBoxSums *i1Tables = nullptr;
    const StackBoxSums *i0Tables = nullptr;
    // The bytes of tables refused by the last prepareBlocks (0: none, or
    // refused by an earlier one).
    qint64 tablesRefused() const { return refusedTableBytes; }

    // For the many blocks of a scan: prepareBlocks once after the stacks,
    // their energies or the choices above have changed, then valuesAt per
    // block. valuesAt writes the values of rawXafsAt(x, y, hw, hh), bit for
    // bit, to out[0 .. i1->size()), in one pass over each stack and without
    // allocating; false, with nothing written, where rawXafsAt is empty.
    void prepareBlocks();
    bool valuesAt(int x, int y, int hw, int hh, double *out) const;
    // valuesAt for count blocks at once: block b, centred on (xs[b], ys[b]),
    // gets its values at out + b * i1->size() and ok[b] = what valuesAt
    // returns. Reads each image once over all blocks, so that blocks along a
    // row walk its pixels in order.
    // Fast paths (box sums of a run along a row read straight from the
    // rows, unclipped where every box lies inside; the values from the
    // plans of prepareBlocks): each block must get rawXafsAt's values bit
    // for bit; held by StackAbsorptionTest::blockValuesThroughTables (runs
    // cut from a scan's walk, starting and ending mid-row, over areas inside
    // the image and past its edges) and ::matchesTheArithmetic, and for
    // whole scans by Body2DAnalysisRunsTest::runsGiveThePlainMaps.
    void valuesOfBlocks(const int *xs, const int *ys, int count, int hw, int hh, double *out, char *ok) const;
    // Whether valuesOfBlocks reads bins of these half sizes straight from
    // the images' rows (small bins, or no tables in use), never through the
    // tables. After prepareBlocks.
    bool readsRows(int hw, int hh) const;
    // One point's value from the corrected I1 sum t and its I0 divisor d:
    // t / d for fluorescence (1 where not finite), else ln(d / t), and 1
    // where t·d is not positive.
    static double absorptionValue(double t, double d, bool fluorescence)
    {
        if (fluorescence) {
            // A zero I0 (a total I0 shorter than the stack, say) makes the
            // point unusable, as a non-positive t d does in transmission.
            const double v = t / d;
            return std::isfinite(v) ? v : 1;
        }
        return transmissionOf(transmissionQuotient(t, d));
    }
    // Transmission's value in two steps, for loops that take the quotients
    // first and their logarithms after: the quotient d / t where t d is
    // positive (never negative then; NaN for inf / inf), else -1; and from
    // it ln(d / t), or 1 for -1. The quotient's bits are held by
    // BoxSumsDigestTest::pointFormulasKeepTheirBits.
    static double transmissionQuotient(double t, double d)
    {
        const double td = t * d;
        return td > 0 ? d / t : -1.0;
    }
    static double transmissionOf(double q) { return q < 0 ? 1 : std::log(q); }
    // Whether every bin sum of dark, scaled from darkMs to expMs (ms) as the
    // blocks scale it, is finite: checked on the largest sum the image's
    // pixel type allows over all its pixels (twice that, for the rounding
    // of float sums), so that no bin can scale to an infinity. False for a
    // darkMs or expMs that is not a number.
    static bool darkScalesFinitely(const TiffData &dark, double darkMs, double expMs);
    // Whether block (x, y) has values: what valuesAt returns.
    bool hasBlock(int x, int y) const { return blockInside(x, y); }

private:
    friend class AbsorptionCopy;
    friend class StackBlocks;
    // What a block's values share across the images: the dark image's sum
    // scaled to each stack's exposure, the number of pixels of the bin, and
    // the kind of I0 correction.
    struct BlockScale
    {
        double dark1 = 0;
        double dark0 = 0;
        double n = 1;
        bool byTotal = false;
        bool byI0 = false;
    };
    BlockScale blockScale(int x, int y, int hw, int hh) const;
    // The I0 divisor: the measured total I0 where one is given (not empty),
    // else the I0 stack's interpolated bin sums where the I0 stack is used
    // (and given), else 1 or the pixel count (divisor).
    bool byTotalI0() const { return totalI0 && !totalI0->points.isEmpty(); }
    bool byI0Stack() const { return !byTotalI0() && useI0 && i0; }
    // The formulas of one point, for rawXafsAt and the block reading alike:
    // an image's dark offset (its dark-area value, when it has one, over the
    // bin's n pixels, plus the dark image's scaled sum) and the divisor d of
    // image i, i0Sum() giving the I0 bin sum interpolated to its energy (read
    // only when the I0 stack divides). Both readings take these, so a change
    // here moves both: BoxSumsDigestTest holds their bits, sumsKeepTheirBits
    // the dark offsets and the I0 stack's divisor, pointFormulasKeepTheirBits
    // every other divisor (and transmissionQuotient).
    static double darkOffset(bool hasArea, double areaValue, double n, double darkSum)
    {
        return hasArea ? areaValue * n + darkSum : darkSum;
    }
    template<typename I0Sum>
    double divisor(const BlockScale &bs, qsizetype i, double a0, I0Sum i0Sum) const
    {
        if (bs.byTotal)
            return i < totalI0->points.size() ? totalI0->points.at(i).y() : 0;
        if (bs.byI0)
            return i0Sum() - a0;
        if (useI0)
            return 1 - a0;  // no I0 stack: its interpolated sum counts as 1
        return bs.n;
    }
    // absorptionValue with this absorption's kind.
    double valueOf(double t, double d) const;
    // Box sums of the I0 images of the last call (of its blocks, image by
    // image); reused so that a call allocates nothing once the stack size
    // is stable.
    mutable std::vector<double> i0Sums;
    // The I0 bin sum interpolated to energy e from i0Sums, bracketed exactly
    // like stackBoxSumAt so that both give the same bits.
    double i0SumAt(double e) const;
    // valuesAt's shared steps: whether a block has values; the box sums of
    // one image; the values from the block's I1 box sums (in out, replaced)
    // and its I0 box sums sums0[k * stride0].
    bool blockInside(int x, int y) const;
    double i1BoxSum(qsizetype i, int x, int y, int hw, int hh) const;
    double i0BoxSum(qsizetype k, int x, int y, int hw, int hh) const;
    // The box sum of image i of stack, read with shifts[i] when shifts are
    // given, else with the image's own shift.
    static double shiftedBoxSum(const QList<TiffData *> &stack, const QPoint *shifts, qsizetype i, int x, int y,
                                int hw, int hh);
    // The shift image i of stack is read with: shifts[i] when shifts are
    // given, else the image's own.
    static QPoint shiftOf(const QList<TiffData *> &stack, const QPoint *shifts, qsizetype i);
    void finishBlock(int x, int y, int hw, int hh, const double *sums0, size_t stride0, double *out) const;
    // valuesOfBlocks with the I0 sums in sums0.
    void readBlocks(const int *xs, const int *ys, int count, int hw, int hh, double *out, char *ok,
                    std::vector<double> &sums0) const;
    // What finishBlock reads of each I1 image, taken by prepareBlocks so
    // that a block's loop reads one array instead of the lists and images:
    // the image's energy, its dark-area values (when the lists have one),
    // and where its energy lies in the I0 stack.
    struct ImagePlan
    {
        double energy = 0;
        double dark1 = 0;
        double dark0 = 0;
        StackPlace i0;
        bool hasDark1 = false;
        bool hasDark0 = false;
    };
    std::vector<ImagePlan> plans;
    bool plansHaveDark = false;  // some image has a dark-area value
    bool tablesFit1 = false;  // i1Tables / i0Tables hold the stacks' images
    bool tablesFit0 = false;
    bool i0Misfits = false;  // misfitI0 when prepareBlocks ran
    qint64 refusedTableBytes = 0;
};

// A StackAbsorption that reads what it was given when it was made, whatever
// becomes of the lists it pointed to: `absorption` points at copies of them
// (the stacks' image pointers, the dark-area values, the total I0) and at
// the images' shifts as they were then (those it was given, else the
// images'), so that a shift set or cleared later changes nothing it reads.
// The images themselves (pixels, energies) are not copied: their lifetime is
// the holder's, who must keep every image of the copied lists (and the dark
// image) alive as long as this lives.
class AbsorptionCopy
{
public:
    explicit AbsorptionCopy(const StackAbsorption &from);
    AbsorptionCopy(const AbsorptionCopy &) = delete;
    AbsorptionCopy &operator=(const AbsorptionCopy &) = delete;

    StackAbsorption absorption;  // points at the copies below

private:
    QList<TiffData *> i1;
    QList<TiffData *> i0;
    QList<double> i1DarkValues;
    QList<double> i0DarkValues;
    Spectrum totalI0;
    std::vector<QPoint> i1Shifts;
    std::vector<QPoint> i0Shifts;
};

// The blocks of a scan read in other threads than the GUI thread: an
// AbsorptionCopy of a prepared StackAbsorption, read through the tables it
// was prepared with, if any. The images' pixels never change once loaded,
// nor do the tables once made; `keep` must keep every image of the copied
// lists (and the dark image) and the tables alive as long as this lives.
// Made in the GUI thread; then read-only, from any threads at once.
class StackBlocks
{
public:
    // a after prepareBlocks, its lists as they stand now; its tables, if
    // any, every one made (StackBoxSums::makeTables or a ScanTables build).
    StackBlocks(const StackAbsorption &a, std::shared_ptr<const void> keep);
    StackBlocks(const StackBlocks &) = delete;
    StackBlocks &operator=(const StackBlocks &) = delete;

    // a.valuesOfBlocks(xs, ys, count, hw, hh, out, ...) as it was when the
    // copy was taken; blocks without values are left alone.
    void values(const int *xs, const int *ys, int count, int hw, int hh, double *out) const;

private:
    AbsorptionCopy copy;
    std::shared_ptr<const void> keep;
};
