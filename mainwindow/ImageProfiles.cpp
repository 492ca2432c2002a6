/*
 * Builds the row and column profiles of an image. lineBoxSums gives one box sum per position along
 * a line. For 16- and 32-bit integer pixels it uses a prefix sum; for other kinds it calls
 * TiffData::boxSum. profile turns these sums into Spectrum points. With an I0 stack given, I0Line
 * supplies the I0 sums of the same line interpolated to the image's energy, so each point becomes
 * an absorption value.
 */
#include "mainwindow/ImageProfiles.h"

#include "input/TiffData.h"
#include "mainwindow/StackAbsorption.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Integer pixels add exactly in 64 bits, so a difference of running sums is
// the box's own sum: the value regionSum gives.
template<typename T>
void integerLineSums(const TiffData *img, bool alongRow, int at, qint64 aw, qint64 ah, int count,
                     std::vector<double> &out)
{
    const qint64 cols = img->width;
    const qint64 nRows = img->rows.size();
    void *const *rows = img->rows.constData();
    // Across the line the box covers a fixed band of stored rows (or
    // columns); along it, a running sum of the band's totals.
    const qint64 across = alongRow ? qint64(at) - img->shiftY : qint64(at) - img->shiftX;
    const qint64 acrossHalf = alongRow ? ah : aw;
    const qint64 alongHalf = alongRow ? aw : ah;
    const qint64 lineLength = alongRow ? cols : nRows;
    // The band is cut to the stored rows (or columns); a line wholly outside them returns and
    // leaves out at the zeros lineBoxSums set.
    const qint64 b0 = qMax<qint64>(across - acrossHalf, 0);
    const qint64 b1 = qMin<qint64>(across + acrossHalf, (alongRow ? nRows : cols) - 1);
    if (b0 > b1 || lineLength <= 0)
        return;
    // run[k + 1] first holds the band's total at position k. After the prefix pass it holds the
    // sum over positions 0..k, with run[0] = 0; e.g. totals 3, 5, 2 become 0, 3, 8, 10.
    std::vector<quint64> run(size_t(lineLength) + 1, 0);
    if (alongRow) {
        // Along a row, each stored row of the band adds its pixels column by column, so run[c + 1]
        // becomes column c's total over the band.
        for (qint64 r = b0; r <= b1; ++r) {
            const T *row = static_cast<const T *>(rows[r]);
            for (qint64 c = 0; c < cols; ++c)
                run[size_t(c) + 1] += row[c];
        }
    } else {
        // Along a column, each stored row gives one total over the band of columns, stored at that
        // row's position.
        for (qint64 r = 0; r < nRows; ++r) {
            const T *row = static_cast<const T *>(rows[r]);
            quint64 s = 0;
            for (qint64 c = b0; c <= b1; ++c)
                s += row[c];
            run[size_t(r) + 1] = s;
        }
    }
    for (qint64 k = 0; k < lineLength; ++k)
        run[size_t(k) + 1] += run[size_t(k)];
    const qint64 shift = alongRow ? img->shiftX : img->shiftY;
    for (int k = 0; k < count; ++k) {
        // Position k is shifted into storage as well. The window is cut to the stored line, so a
        // box partly outside counts only its stored part; e.g. centre 1, half 2, length 10 give l0
        // 0, l1 3 and run[4] - run[0].
        const qint64 centre = qint64(k) - shift;
        const qint64 l0 = qMax<qint64>(centre - alongHalf, 0);
        const qint64 l1 = qMin<qint64>(centre + alongHalf, lineLength - 1);
        if (l0 <= l1)
            out[size_t(k)] = double(run[size_t(l1) + 1] - run[size_t(l0)]);
    }
}

// The I0 box sums of a line interpolated to energy e, as stackBoxSumAt
// gives them: only the (at most two) images the interpolation reads are
// summed.
class I0Line
{
public:
    I0Line(const QList<TiffData *> &stack, double e, bool alongRow, int line, int hw, int hh, int count)
        : stack(stack)
        , e(e)
    {
        if (stack.isEmpty())
            return;
        // With two or more images, stackBracket sets lo and hi; with one image both stay 0 and
        // only that image is summed.
        if (stack.size() >= 2)
            stackBracket(stack, e, lo, hi);
        ImageProfiles::lineBoxSums(stack.at(lo), alongRow, line, hw, hh, count, a);
        // b is filled only when the bracket spans two different images.
        if (hi != lo)
            ImageProfiles::lineBoxSums(stack.at(hi), alongRow, line, hw, hh, count, b);
    }
    double valueAt(int k) const
    {
        // interpolateOverStack asks for image i's value, and the answer comes from the precomputed
        // sums of lo or hi instead of summing the image again.
        return interpolateOverStack(stack, e, [&](qsizetype i) { return i == lo ? a[size_t(k)] : b[size_t(k)]; });
    }

private:
    // Held by reference, so the stack list must outlive the I0Line; profile keeps it only while
    // the caller's list exists.
    const QList<TiffData *> &stack;
    double e;
    qsizetype lo = 0;
    qsizetype hi = 0;
    std::vector<double> a;
    std::vector<double> b;
};

Spectrum profile(const TiffData *image, bool alongRow, int at, int hw, int hh, int count, int height,
                 const QList<TiffData *> *i0, bool fluorescence)
{
    Spectrum s;
    std::vector<double> v;
    ImageProfiles::lineBoxSums(image, alongRow, at, hw, hh, count, v);
    std::unique_ptr<I0Line> d;
    // Without i0 each point is the raw box sum; with it, each sum is paired with the I0 sum at the
    // same k.
    if (i0)
        d = std::make_unique<I0Line>(*i0, image->energy, alongRow, at, hw, hh, count);
    s.points.reserve(count);
    for (int k = 0; k < count; ++k) {
        const double value = d ? StackAbsorption::absorptionValue(v[size_t(k)], d->valueAt(k), fluorescence) : v[size_t(k)];
        // Along a row, x is the column k. Along a column, x is height - k; e.g. height 100 puts
        // row 0 at 100 and row 99 at 1.
        s.append(QPointF(alongRow ? k : height - k, value));
    }
    return s;
}

} // namespace

void ImageProfiles::lineBoxSums(const TiffData *image, bool alongRow, int at, int hw, int hh, int count,
                                std::vector<double> &out)
{
    // out is sized and zeroed first, so each early return and each position outside the image
    // leaves 0; a negative count gives an empty out.
    out.assign(size_t(qMax(count, 0)), 0.0);
    if (!image || count <= 0)
        return;
    // The abs is taken in 64 bits, so hw = INT_MIN gives 2147483648 without overflow.
    const qint64 aw = std::abs(qint64(hw));
    const qint64 ah = std::abs(qint64(hh));
    switch (image->pixelKind) {
    case TiffData::TiffU16:
    case TiffData::ImgU16:
        integerLineSums<quint16>(image, alongRow, at, aw, ah, count, out);
        break;
    case TiffData::ImgU32:
        integerLineSums<quint32>(image, alongRow, at, aw, ah, count, out);
        break;
    default:
        // Float pixels: their double sums depend on the order of addition.
        for (int k = 0; k < count; ++k)
            out[size_t(k)] = alongRow ? image->boxSum(k, at, hw, hh) : image->boxSum(at, k, hw, hh);
        break;
    }
}

Spectrum ImageProfiles::rowProfile(const TiffData *image, int width, int height, int y, int alongHalf,
                                   int acrossHalf, const QList<TiffData *> *i0, bool fluorescence)
{
    if (!image || y < 0 || y >= height)
        return Spectrum();
    return profile(image, true, y, alongHalf, acrossHalf, qMax(width, 0), height, i0, fluorescence);
}

Spectrum ImageProfiles::columnProfile(const TiffData *image, int width, int height, int x, int alongHalf,
                                      int acrossHalf, const QList<TiffData *> *i0, bool fluorescence)
{
    if (!image || x < 0 || x >= width)
        return Spectrum();
    // hw stays the horizontal half size in both cases: along a row it is alongHalf, along a column
    // it is acrossHalf.
    return profile(image, false, x, acrossHalf, alongHalf, qMax(height, 0), height, i0, fluorescence);
}
