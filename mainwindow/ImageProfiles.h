#pragma once

#include "spectra/Spectrum.h"

#include <QList>

#include <vector>

class TiffData;

// The row and column profiles of the image under the pointer, shown in the
// two cross-section views: one box sum per column (or row) of the image,
// turned into absorption against the I0 stack when the I1 stack is shown.
// Window-free; the main window passes the shown image and, with I1 shown,
// the I0 stack. The sums are read straight from the images (a running sum
// along the line for integer pixels), so a profile keeps nothing once it is
// made: browsing costs no memory. GUI thread.
class ImageProfiles
{
public:
    // Along row y (0 <= y < height, else empty): for each column i the point
    // (i, v) with v the box sum (2|alongHalf| + 1) wide and (2|acrossHalf| +
    // 1) high, TiffData::boxSum's value. With i0 set, v becomes
    // StackAbsorption::absorptionValue(v, d): v / d (fluorescence, 1 where
    // not finite) or ln(d / v) (1 where v d is not positive), d the I0 box
    // sum interpolated to the image's energy (stackBoxSumAt's value). Empty
    // without an image.
    static Spectrum rowProfile(const TiffData *image, int width, int height, int y, int alongHalf,
                               int acrossHalf, const QList<TiffData *> *i0, bool fluorescence);
    // Along column x (0 <= x < width, else empty): for each row i the point
    // (height - i, v), the box (2|acrossHalf| + 1) wide and (2|alongHalf| +
    // 1) high, so that the upright view shows row 0 at the top.
    static Spectrum columnProfile(const TiffData *image, int width, int height, int x, int alongHalf,
                                  int acrossHalf, const QList<TiffData *> *i0, bool fluorescence);

    // TiffData::boxSum(k, at, hw, hh) (alongRow) or boxSum(at, k, hw, hh) for
    // k = 0 .. count - 1 into out, the same bits, in one pass over the rows
    // the line touches.
    static void lineBoxSums(const TiffData *image, bool alongRow, int at, int hw, int hh, int count,
                            std::vector<double> &out);
};
