#pragma once

#include "frame/Utils.h"

#include <QList>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QtGlobal>

#include <type_traits>

class QImage;
class ColorBar;
class ErrPoints;
class MemoryClaim;

// One detector image of a stack: its pixel rows as read from the file, value
// range, energy, exposure time, the image shift of the processing panel and
// an 8-bit display image made through the shared colour bar.
//
// Filled once by openImageFile() in the thread that reads it (a loader
// thread or the GUI thread); after hand-over to the main window only the GUI
// thread touches it. The record owns its rows and display image; whoever
// holds the pointer after hand-over owns the record.
//
// Pixel coordinates (x, y) of every accessor are image coordinates with the
// shift applied: (x, y) addresses column x - shiftX of row y - shiftY.
class TiffData
{
public:
    // Element type of the rows.
    enum PixelKind {
        TiffU16 = 0,  // unsigned 16-bit; rows allocated one by one come from libtiff's allocator
        ImgU16 = 1,   // unsigned 16-bit
        ImgU32 = 2,   // unsigned 32-bit
        TextF32 = 3,  // 32-bit float
        NoPixels = 4  // nothing read yet
    };

    TiffData();
    ~TiffData();
    TiffData(const TiffData &) = delete;
    TiffData &operator=(const TiffData &) = delete;

    // Releases every row and the display image; the sizes are left as they are.
    void releaseData();
    // Bytes the record holds: its pixel rows and its display picture.
    qint64 memoryBytes() const;

    // Reads a TIFF, IMG or ZBRQ text image, recognised by its first bytes,
    // into one block of pixels, folds the value range as the pixels arrive
    // and makes the display image, all in the calling thread.
    // errPs, when not null, becomes the record's bad-pixel list; it must stay
    // valid while the read runs. TIFF images are repaired when
    // globalErrPoints' use flag is on; the three-argument form takes that
    // switch from the caller instead, so a loader thread can pass the value it
    // took with its request. False (with a debug line) for a file that cannot
    // be read; the record then holds no rows and a size of 0 x 0, and
    // refusalReason says why.
    bool openImageFile(const QString &fileName, ErrPoints *errPs);
    bool openImageFile(const QString &fileName, ErrPoints *errPs, bool repairTiff);

    bool readTiff(const QString &fileName);
    bool readTiff(const QString &fileName, bool repair);
    bool readImg(const QString &fileName);
    int readImgHeader(const QString &fileName);  // offset of the pixels, 0 on failure
    bool readTextImage(const QString &fileName);
    int readTextImageHeader(const QString &fileName);  // header lines, -1 when no image

    // The value at (x, y); 0 outside the image or without pixels.
    double pixelValue(int x, int y) const;
    // Stores v at (x, y), truncated toward zero and clamped to the pixel
    // type's range for integer kinds; ignored outside the image.
    void setPixel(int x, int y, double v);

    // Sum over the (2|hw| + 1) x (2|hh| + 1) box centred on (x, y); positions
    // outside the image count 0. Not normalised.
    double boxSum(int x, int y, int hw, int hh) const;
    // The same with `shift` in place of the image's shift (shiftX, shiftY).
    double boxSum(int x, int y, int hw, int hh, QPoint shift) const;
    // Mean over columns int(r.x) .. int(r.x) + int(r.width) and rows
    // int(r.y) .. int(r.y) + int(r.height), both ends included; positions
    // outside the image count 0 and still count in the divisor. 0 for a
    // rectangle whose integer width or height is negative.
    double rectMean(const QRectF &r) const;

    // Rebuilds the 8-bit display image: every pixel's value normalised to
    // [min, max] and coloured through a snapshot of globalColorBar's limits
    // (the default mapping while there is none), 16-bit rows through a
    // 65536-entry table. Null, with no image kept, for an empty record.
    // The old image is deleted; a picture of the same size is drawn over the
    // old one's pixels. Any thread; the record keeps the image.
    QImage *makeDisplayImage();
    // Gives colorBar (when set) the record's value range and repaints it.
    // GUI thread.
    void setColorBarRange();

    // Replaces each bad pixel of errPoints that lies in the image by the mean
    // of its good neighbours, in list order.
    void repairErrPoints();
    // Mean of the up to eight neighbours of (x, y) that lie in the image and,
    // while the list is in use, are not on it; 0 when none counts.
    double neighbourMean(int x, int y) const;

    int imageFormat;        // QImage format of the display image: 8-bit greyscale
    QString fileName;       // file read; empty until a reader succeeds
    qint16 bytesPerPixel;   // 2, or the IMG header's "BytesPerPixel=" value
    int width;              // pixels
    int height;
    int xOffset;            // detector column of the first image column (IMG)
    int yOffset;            // detector row of the first image row (IMG)
    ErrPoints *errPoints;   // not owned; &globalErrPoints unless a reader got another
    int scanlineSize;       // bytes per TIFF row
    double min;             // value range of the stored pixels
    double max;
    QList<void *> rows;     // height rows of width elements of pixelKind
    double energy;          // eV
    // False when the energy assignment gave none (energy is then
    // EOFSetup::NoEnergy, -1, as listed); a calculated -1 eV is an energy.
    bool energyAssigned;
    ColorBar *colorBar;     // bar that shows this image's range; not owned
    uchar *displayBuffer;   // display image pixels (owned; from allocLargeBuffer)
    QImage *image;          // display image over displayBuffer (owned)
    double exposureMs;      // ms
    int shiftX;             // image shift in pixels
    int shiftY;
    int pixelKind;          // PixelKind
    // Why the last openImageFile() refused its file, for the user and in
    // the user's language (e.g. "unsupported TIFF layout (8-bit samples)");
    // empty after a successful one.
    QString refusalReason;
    // The last openImageFile() refused its file because the memory of the
    // image could not be had: more than the machine's memory still allows
    // (MemoryBudget), or the allocation failed.
    bool outOfMemory = false;


private:
    int imgBytesPerPixel = 2;  // IMG pixel size chosen by the header: 2 or 4
    // The readers' rows share this one block of pixelKind elements (owned,
    // from allocLargeBuffer), so an image costs its pixels and one pointer
    // per row; null when the rows were allocated one by one.
    void *pixelBlock = nullptr;
    size_t pixelBlockBytes = 0;
    size_t displayBytes = 0;  // of displayBuffer (from allocLargeBuffer)

    // A new uninitialised pixel block of `bytes`, kept as pixelBlock; null
    // (and nothing kept) when the memory cannot be had.
    void *newPixelBlock(size_t bytes);

    // The memory of an image of w x h pixels: its pixels and its display
    // picture.
    qint64 imageBytes(qint64 pixelBytes, qint64 w, qint64 h) const;
    // Every reader's way to its pixels: the pixel block (newPixelBlock) of
    // an image of w x h pixels in pixelBytes when claim (its imageBytes)
    // was granted and the block could be had; else null, the file refused
    // for memory, saying how much a claim that did not fit wanted (format
    // names the reader in the debug line: "TIFF", "IMG", "text").
    void *claimedPixelBlock(const QString &name, const char *format, const MemoryClaim &claim, qint64 pixelBytes,
                            qint64 w, qint64 h);

    void resetRange();
    void beginPixels(const QString &name);
    void failRead();
    double regionSum(qint64 c0, qint64 c1, qint64 r0, qint64 r1) const;
};

// Box sum at (x, y) interpolated (or extrapolated) linearly to energy e (eV)
// over a stack in ascending energy; 1 for an empty stack, the only record's
// box sum for a stack of one.
double stackBoxSumAt(const QList<TiffData *> &stack, double e, int x, int y, int hw, int hh);

// The two records of an ascending-energy stack of at least two records whose
// energies bracket e (eV): the first or the last two when e lies outside.
void stackBracket(const QList<TiffData *> &stack, double e, qsizetype &lo, qsizetype &hi);

// One pixel of element type T as a box sum of that pixel alone: a float sum
// starts from +0, which turns a -0 pixel into +0.
template <typename T>
double pixelSum(T v)
{
    if constexpr (std::is_integral_v<T>)
        return double(v);
    else
        return 0.0 + double(v);
}

// The sum of the pixels (element type T) in columns c0 .. c1 of rows
// r0 .. r1, all inside the image: integers exactly in 64 bits, floats in
// double from +0, row by row. Every box sum of an image's pixels is this
// sum (pixelSum for one pixel), clipped by clippedPixelRegionSum where the
// box may stick out: TiffData::boxSum and rectMean, and the blocks of a
// scan. Integer sums are exact in any order, so a reader may add them
// otherwise. A change here moves every box sum and its fast twins together:
// BoxSumsDigestTest::sumsKeepTheirBits holds their bits (float, 16- and
// 32-bit pixels), and says which sums moved.
template <typename T>
double pixelRegionSum(void *const *rows, qint64 c0, qint64 c1, qint64 r0, qint64 r1)
{
    if constexpr (std::is_integral_v<T>) {
        // The double of the exact sum is exact too below 2^53.
        quint64 acc = 0;
        for (qint64 r = r0; r <= r1; ++r) {
            const T *row = static_cast<const T *>(rows[r]);
            for (qint64 c = c0; c <= c1; ++c)
                acc += row[c];
        }
        return double(acc);
    } else {
        double sum = 0;
        for (qint64 r = r0; r <= r1; ++r) {
            const T *row = static_cast<const T *>(rows[r]);
            for (qint64 c = c0; c <= c1; ++c)
                sum += double(row[c]);
        }
        return sum;
    }
}

// pixelRegionSum over the part of the region inside an image of width
// columns and height rows (positions outside count 0); 0 when no part is
// inside.
template <typename T>
double clippedPixelRegionSum(void *const *rows, qint64 width, qint64 height, qint64 c0, qint64 c1,
                             qint64 r0, qint64 r1)
{
    c0 = qMax<qint64>(c0, 0);
    r0 = qMax<qint64>(r0, 0);
    c1 = qMin<qint64>(c1, width - 1);
    r1 = qMin<qint64>(r1, height - 1);
    if (c0 > c1 || r0 > r1)
        return 0;
    return pixelRegionSum<T>(rows, c0, c1, r0, r1);
}

// Where energy e (eV) lies in an ascending-energy stack, for interpolating
// (or extrapolating) per-record values linearly to it: value(valueOf) is the
// values' line at e, valueOf(i) giving record i's value; 1 for an empty
// stack, the only record's value for a stack of one. Taken once, it serves
// every pixel. Every stack interpolation goes through here (directly or by
// interpolateOverStack), so that all of them give the same bits.
struct StackPlace
{
    qsizetype count = 0;  // records in the stack
    qsizetype lo = 0;     // stackBracket of e, when count >= 2
    qsizetype hi = 0;
    LinearPlace between;  // e between the two records' energies

    StackPlace() = default;
    StackPlace(const QList<TiffData *> &stack, double e);

    template <typename ValueOf>
    double value(ValueOf valueOf) const
    {
        if (count == 0)
            return 1;
        if (count == 1)
            return valueOf(qsizetype(0));
        const double a = valueOf(lo);
        const double b = valueOf(hi);
        return between.at(a, b);
    }
};

// A per-record value interpolated (or extrapolated) linearly to energy e over
// an ascending-energy stack: StackPlace(stack, e).value(valueOf).
template <typename ValueOf>
double interpolateOverStack(const QList<TiffData *> &stack, double e, ValueOf valueOf)
{
    return StackPlace(stack, e).value(valueOf);
}

// Deletes every record of the stack and empties it.
void clearImageStack(QList<TiffData *> &stack);
