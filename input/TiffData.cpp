#include "input/TiffData.h"

#include "input/ErrPoints.h"

#include "display/ColorBar.h"
#include "display/ColorTable16.h"
#include "display/ColorTables.h"
#include "display/ImageBuffer.h"
#include "earlier/Edition.h"
#include "frame/LargeBuffer.h"
#include "frame/MemoryBudget.h"
#include "frame/Utils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTextStream>
#include <QtEndian>
#include <tiffio.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr double rangeStart = std::numeric_limits<double>::max();  // 1.7976931348623157e308

// Calls f with a null pointer of the element type of the pixel kind; false
// for a record without pixels.
template <typename F>
bool withElementType(int kind, F &&f)
{
    switch (kind) {
    case TiffData::TiffU16:
    case TiffData::ImgU16:
        f(static_cast<const quint16 *>(nullptr));
        return true;
    case TiffData::ImgU32:
        f(static_cast<const quint32 *>(nullptr));
        return true;
    case TiffData::TextF32:
        f(static_cast<const float *>(nullptr));
        return true;
    default:
        return false;
    }
}

// Integer part of v (toward zero) clamped to [lo, hi]; NaN gives 0.
double truncClamped(double v, double lo, double hi)
{
    if (std::isnan(v))
        return 0;
    return qBound(lo, std::trunc(v), hi);
}

// int(v) for a value from outside (a rectangle, a command): NaN gives 0 and
// values beyond the int range stop at its ends.
qint64 toIndex(double v)
{
    return qint64(truncClamped(v, double(std::numeric_limits<int>::min()),
                               double(std::numeric_limits<int>::max())));
}

struct TiffCloser {
    void operator()(TIFF *t) const { TIFFClose(t); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Smallest and largest of n elements, folded into lo and hi.
template <typename T>
void foldRange(const T *p, qsizetype n, double &lo, double &hi)
{
    if (n <= 0)
        return;
    T a = p[0];
    T b = p[0];
    for (qsizetype i = 1; i < n; ++i) {
        a = p[i] < a ? p[i] : a;
        b = p[i] > b ? p[i] : b;
    }
    lo = qMin(lo, double(a));
    hi = qMax(hi, double(b));
}

// Unsigned 16-bit rows are folded as signed values with the top bit flipped
// (the order is the same), which plain SSE2 has min and max instructions for.
template <>
void foldRange<quint16>(const quint16 *p, qsizetype n, double &lo, double &hi)
{
    if (n <= 0)
        return;
    qint16 a = std::numeric_limits<qint16>::max();
    qint16 b = std::numeric_limits<qint16>::min();
    for (qsizetype i = 0; i < n; ++i) {
        const auto s = qint16(p[i] ^ 0x8000u);
        a = s < a ? s : a;
        b = s > b ? s : b;
    }
    lo = qMin(lo, double(quint16(a) ^ 0x8000u));
    hi = qMax(hi, double(quint16(b) ^ 0x8000u));
}

// Exposure time in ms from an IMG comment's "ExposureTime=" value: a number
// and an optional unit ("us", "s"; "ms" and any other word leave it as is);
// without a unit the number is in seconds.
double exposureMsOf(const QString &value)
{
    const QStringList items = value.simplified().split(QLatin1Char(' '));
    const double t = items.at(0).toDouble();
    if (items.size() < 2)
        return t * 1000;
    const QString &unit = items.at(1);
    if (unit == QLatin1String("us"))
        return t * 0.001;
    if (unit == QLatin1String("s"))
        return t * 1000;
    return t;
}

// The pixel value of a ZBRQ pixel line: its third blank-separated item times
// 500, negative values and items that are not finite numbers as 0, kept in
// the float range.
float textPixelOf(QStringView line)
{
    qsizetype i = 0;
    const qsizetype n = line.size();
    for (int item = 0; item < 3; ++item) {
        while (i < n && line[i].isSpace())
            ++i;
        if (i == n)
            return 0;
        qsizetype end = i;
        while (end < n && !line[end].isSpace())
            ++end;
        if (item == 2) {
            bool ok = false;
            const double v = line.mid(i, end - i).toDouble(&ok) * 500;
            if (!ok || !std::isfinite(v) || v < 0)
                return 0;
            return float(qMin(v, double(FLT_MAX)));
        }
        i = end;
    }
    return 0;
}

// ExposureTime of the current EXIF directory in seconds, 0.1 without it.
// Depending on the libtiff build the rational comes back as a float or as a
// double; ask for the size it stores.
double exifExposureSeconds(TIFF *tif)
{
    const TIFFField *field = TIFFFieldWithTag(tif, EXIFTAG_EXPOSURETIME);
    if (!field)
        return 0.1;
    if (TIFFFieldSetGetSize(field) == sizeof(double)) {
        double v = 0;
        return TIFFGetField(tif, EXIFTAG_EXPOSURETIME, &v) ? v : 0.1;
    }
    if (TIFFFieldSetGetSize(field) == sizeof(float)) {
        float v = 0;
        return TIFFGetField(tif, EXIFTAG_EXPOSURETIME, &v) ? double(v) : 0.1;
    }
    return 0.1;
}

// More rows than any detector has: the rows' own bookkeeping would outweigh
// thin images' pixels, so such shapes are refused.
constexpr qint64 maxRows = 65536;
// The largest detector frame taken whatever its file's size (16384 x 16384).
constexpr qint64 maxDetectorPixels = qint64(16384) * 16384;

QString photometricName(uint16_t p)
{
    switch (p) {
    case PHOTOMETRIC_MINISWHITE:
        return QStringLiteral("min-is-white");
    case PHOTOMETRIC_RGB:
        return QStringLiteral("RGB");
    case PHOTOMETRIC_PALETTE:
        return QStringLiteral("palette colour");
    case PHOTOMETRIC_MASK:
        return QStringLiteral("transparency mask");
    case PHOTOMETRIC_SEPARATED:
        return QStringLiteral("separated colour");
    case PHOTOMETRIC_YCBCR:
        return QStringLiteral("YCbCr");
    case PHOTOMETRIC_CIELAB:
        return QStringLiteral("CIE L*a*b*");
    default:
        return QStringLiteral("photometric %1").arg(p);
    }
}

// Why the TIFF reader cannot read this directory, or an empty text when it
// can: it reads strips of single unsigned 16-bit samples, black at 0.
QString tiffLayoutRefusal(TIFF *tif, uint32_t w, uint32_t h, tmsize_t lineBytes)
{
    if (TIFFIsTiled(tif))
        return QStringLiteral("tiled");
    uint16_t format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    if (format == SAMPLEFORMAT_INT)
        return QStringLiteral("signed samples");
    if (format == SAMPLEFORMAT_IEEEFP)
        return QStringLiteral("floating-point samples");
    if (format != SAMPLEFORMAT_UINT)
        return QStringLiteral("sample format %1").arg(format);
    uint16_t bits = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    if (bits != 16)
        return QStringLiteral("%1-bit samples").arg(bits);
    uint16_t samples = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (samples != 1)
        return QStringLiteral("%1 samples per pixel").arg(samples);
    uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) && photometric != PHOTOMETRIC_MINISBLACK)
        return photometricName(photometric);
    if (w == 0 || h == 0)
        return QStringLiteral("no pixels (%1 x %2)").arg(w).arg(h);
    if (qint64(h) > maxRows)
        return QStringLiteral("%1 rows, more than %2").arg(h).arg(maxRows);
    if (w > uint32_t(std::numeric_limits<int>::max()) || lineBytes != tmsize_t(w) * 2
        || lineBytes > std::numeric_limits<int>::max())
        return QStringLiteral("rows of %1 pixels").arg(w);
    return QString();
}

// Whether the strips of the current directory lie apart in the file (no two
// share a byte); stripBytes becomes the bytes they hold within the file.
// Empty strips and the parts of strips beyond the file's end hold none.
bool stripsApart(TIFF *tif, qint64 fileBytes, qint64 &stripBytes)
{
    const uint32_t strips = TIFFNumberOfStrips(tif);
    std::vector<std::pair<quint64, quint64>> spans;  // [start, end) in the file
    spans.reserve(strips);
    for (uint32_t s = 0; s < strips; ++s) {
        const quint64 start = TIFFGetStrileOffset(tif, s);
        const quint64 count = TIFFGetStrileByteCount(tif, s);
        const auto size = quint64(qMax<qint64>(fileBytes, 0));
        if (count == 0 || start >= size)
            continue;
        spans.emplace_back(start, start + qMin(count, size - start));
    }
    std::sort(spans.begin(), spans.end());
    stripBytes = 0;
    for (size_t k = 0; k < spans.size(); ++k) {
        if (k > 0 && spans[k].first < spans[k - 1].second)
            return false;
        stripBytes += qint64(spans[k].second - spans[k].first);
    }
    return true;
}

// The most bytes one compressed byte of a codec can decode to.
qint64 largestExpansion(int compression)
{
    switch (compression) {
    case COMPRESSION_PACKBITS:
        return 64;  // two bytes repeat one byte 128 times
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PIXARLOG:  // deflated 16-bit values
        return 1032;  // a match of 258 bytes in two bits
    case COMPRESSION_LZW:
        return 2731;  // a code of 12 bits stands for at most 4096 bytes
    case COMPRESSION_LZMA:
        // The longest match (273 bytes) takes 14 decisions of the range
        // coder, each at least 0.022 bits: about 7000 bytes a byte.
        return 8192;
    default:
        // ZSTD: a block of at most 128 KiB repeats one byte in 4 bytes. It
        // bounds every codec the reader does not know as well.
        return 32768;
    }
}

// Reads `bytes` of the raw bytes of strip s into dst in pieces small enough
// to stay in the core's cache, handing each piece to `piece` as it arrives;
// false when the strip holds fewer bytes or they cannot be read.
template <typename Piece>
bool readRawStrip(TIFF *tif, uint32_t s, char *dst, qint64 bytes, Piece &&piece)
{
    constexpr qint64 pieceBytes = 256 * 1024;
    const uint64_t offset = TIFFGetStrileOffset(tif, s);
    if (TIFFGetStrileByteCount(tif, s) < uint64_t(bytes) || offset > uint64_t(std::numeric_limits<qint64>::max()))
        return false;
    const thandle_t file = TIFFClientdata(tif);
    if (TIFFGetSeekProc(tif)(file, toff_t(offset), SEEK_SET) != toff_t(offset))
        return false;
    const TIFFReadWriteProc read = TIFFGetReadProc(tif);
    for (qint64 done = 0; done < bytes;) {
        const qint64 n = qMin(pieceBytes, bytes - done);
        if (read(file, dst + done, tmsize_t(n)) != tmsize_t(n))
            return false;
        piece(dst + done, n);
        done += n;
    }
    return true;
}

// Reads the strips of the current directory into rows (height rows of
// lineBytes, one block) and folds their values into lo and hi while they
// are fresh; false when any strip is missing or cannot be read. Every row is
// written: the block is not cleared beforehand.
bool readStrips(TIFF *tif, int compression, const QList<void *> &rows, qint64 lineBytes,
                double &lo, double &hi)
{
    const qint64 height = rows.size();
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    const qint64 perStrip = qBound<qint64>(1, rowsPerStrip, height);
    if (qint64(TIFFNumberOfStrips(tif)) < (height + perStrip - 1) / perStrip)
        return false;
    // Rows hold no padding (the layout check asks lineBytes == 2 width), so
    // a strip's samples are folded as one run.
    auto foldBytes = [&](const char *p, qint64 n) {
        foldRange(reinterpret_cast<const quint16 *>(p), n / 2, lo, hi);
    };
    // Uncompressed samples in the file's bit order are the pixels already:
    // their bytes go straight into the block, then into the machine's byte
    // order. This equals TIFFReadEncodedStrip below bit for bit;
    // ImageReadersTest::tiffStripLayouts holds the two equal.
    const bool raw = compression == COMPRESSION_NONE && fillOrder == FILLORDER_MSB2LSB;
    const bool swapped = TIFFIsByteSwapped(tif);
    uint32_t strip = 0;
    for (qint64 first = 0; first < height; first += perStrip, ++strip) {
        const qint64 n = qMin(perStrip, height - first);
        const qint64 bytes = n * lineBytes;
        auto *dst = static_cast<char *>(rows.at(first));
        if (raw) {
            const bool read = readRawStrip(tif, strip, dst, bytes, [&](char *p, qint64 k) {
                if (swapped)
                    TIFFSwabArrayOfShort(reinterpret_cast<uint16_t *>(p), tmsize_t(k / 2));
                foldBytes(p, k);
            });
            if (!read)
                return false;
            continue;
        }
        if (TIFFReadEncodedStrip(tif, strip, dst, tmsize_t(bytes)) != tmsize_t(bytes))
            return false;
        foldBytes(dst, bytes);
    }
    return true;
}

// A refusal reason in the user's language; the loaders call it in their
// own threads, which translation allows.
QString reasonText(const char *source)
{
    return QCoreApplication::translate("TiffData", source);
}

// Whole MiB for a line about memory: what is wanted rounded up, what is
// left rounded down, so that the one never looks as if it fitted the other.
QString mebibytesUp(qint64 bytes)
{
    return QString::number((bytes + (qint64(1) << 20) - 1) >> 20);
}

QString mebibytesDown(qint64 bytes)
{
    return QString::number(bytes >> 20);
}

void logCannotOpen(const QString &name, const QFile &f)
{
    qDebug().noquote() << "Can not open" << name << QStringLiteral("[%1]").arg(int(f.error()));
}

} // namespace

TiffData::TiffData()
    : imageFormat(QImage::Format_Grayscale8),
      bytesPerPixel(2),
      width(0),
      height(0),
      xOffset(0),
      yOffset(0),
      errPoints(&globalErrPoints),
      scanlineSize(0),
      min(rangeStart),
      max(-rangeStart),
      energy(0),
      colorBar(nullptr),
      displayBuffer(nullptr),
      image(nullptr),
      exposureMs(100),
      shiftX(0),
      shiftY(0),
      pixelKind(NoPixels)
{
}

TiffData::~TiffData()
{
    releaseData();
}

void TiffData::releaseData()
{
    if (pixelBlock) {
        // The readers' rows all lie in one block.
        freeLargeBuffer(pixelBlock, pixelBlockBytes);
        pixelBlock = nullptr;
        pixelBlockBytes = 0;
        rows.clear();
    }
    for (void *row : std::as_const(rows)) {
        if (!row)
            continue;
        switch (pixelKind) {
        case TiffU16:
            _TIFFfree(row);
            break;
        case ImgU16:
            delete[] static_cast<quint16 *>(row);
            break;
        case ImgU32:
            delete[] static_cast<quint32 *>(row);
            break;
        case TextF32:
            delete[] static_cast<float *>(row);
            break;
        default:
            break;
        }
    }
    rows.clear();
    delete image;
    image = nullptr;
    freeLargeBuffer(displayBuffer, displayBytes);
    displayBuffer = nullptr;
    displayBytes = 0;
}

void *TiffData::newPixelBlock(size_t bytes)
{
    pixelBlock = allocLargeBuffer(bytes);
    pixelBlockBytes = pixelBlock ? bytes : 0;
    return pixelBlock;
}

qint64 TiffData::imageBytes(qint64 pixelBytes, qint64 w, qint64 h) const
{
    // The display picture's rows as imageStride pads them, in 64 bits.
    const qint64 stride = (qMax<qint64>(w, 0) * ::bytesPerPixel(imageFormat) + 3) / 4 * 4;
    return pixelBytes + stride * qMax<qint64>(h, 0);
}

bool TiffData::refuseForMemory(const QString &name, const MemoryClaim &claim)
{
    qDebug().noquote() << QStringLiteral("Not enough memory for the image %1: %2 bytes wanted, %3 left")
                              .arg(name)
                              .arg(claim.bytes())
                              .arg(claim.availableWhenRefused());
    refusalReason = reasonText("not enough memory (the image needs %1 MB, %2 MB left)")
                        .arg(mebibytesUp(claim.bytes()), mebibytesDown(claim.availableWhenRefused()));
    outOfMemory = true;
    failRead();
    return false;
}

void TiffData::resetRange()
{
    min = rangeStart;
    max = -rangeStart;
}

void TiffData::failRead()
{
    releaseData();
    fileName.clear();
    width = 0;
    height = 0;
    pixelKind = NoPixels;
}

void TiffData::beginPixels(const QString &name)
{
    fileName = name;
    resetRange();
}

bool TiffData::openImageFile(const QString &name, ErrPoints *errPs)
{
    return openImageFile(name, errPs, globalErrPoints.use);
}

bool TiffData::openImageFile(const QString &name, ErrPoints *errPs, bool repairTiff)
{
    if (errPs)
        errPoints = errPs;
    refusalReason.clear();
    outOfMemory = false;
    QByteArray head;
    {
        QFile f(name);
        const QFileInfo info(name);
        // A FIFO or device named as an image would block the open or the
        // read for good: only regular files are images.
        if (!info.isFile() || !f.open(QIODevice::ReadOnly)) {
            qDebug().noquote() << "Can not open (1)" << name;
            refusalReason = !info.exists()   ? reasonText("no such file")
                            : !info.isFile() ? reasonText("not a regular file")
                                             : reasonText("cannot be opened");
            failRead();
            return false;
        }
        head = f.read(15);
    }
    if (head.size() < 15) {
        qDebug().noquote() << "Error on reading file (1)" << name;
        refusalReason = reasonText("too short for an image");
        failRead();
        return false;
    }
    // A reader that refused without a reason of its own gets the kind's.
    const auto refused = [this](const char *unreadable) {
        if (refusalReason.isEmpty())
            refusalReason = reasonText(unreadable);
        return false;
    };
    if (head.startsWith("II") || head.startsWith("MM"))
        return readTiff(name, repairTiff) || refused("unreadable TIFF image");
    if (head.startsWith("IM"))
        return readImg(name) || refused("unreadable IMG image");
    if (QString::fromUtf8(head).left(11) == QLatin1String("#ZBRQ-CTImg"))
        return readTextImage(name) || refused("unreadable ZBRQ image");
    // Not an image of a known kind: the record must not keep showing the
    // image it held before.
    failRead();
    return refused("not a TIFF, IMG or ZBRQ image");
}

bool TiffData::readTiff(const QString &name)
{
    return readTiff(name, globalErrPoints.use);
}

bool TiffData::readTiff(const QString &name, bool repair)
{
    releaseData();
    // "m": plain reads into the pixel block instead of a mapping of the file
    // (whose page faults cost more than the copy); "c": the strips as the
    // file has them, a large single strip not chopped into small ones.
    TiffHandle tif(TIFFOpen(QFile::encodeName(name).constData(), "rmc"));
    if (!tif) {
        failRead();
        return false;
    }
    uint32_t w = 0;
    uint32_t h = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    const tmsize_t lineBytes = TIFFScanlineSize(tif.get());
    QString refusal = tiffLayoutRefusal(tif.get(), w, h, lineBytes);
    const qint64 fileBytes = QFileInfo(name).size();
    qint64 stripBytes = 0;
    if (refusal.isEmpty() && !stripsApart(tif.get(), fileBytes, stripBytes))
        refusal = QStringLiteral("overlapping strips");
    if (!refusal.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Unsupported TIFF layout %1: %2").arg(name, refusal);
        refusalReason = reasonText("unsupported TIFF layout (%1)").arg(refusal);
        failRead();
        return false;
    }

    // A size beyond what the file can hold is no image. Uncompressed pixels
    // must be in the file; compressed ones cannot expand beyond their
    // codec's largest ratio over the strips' bytes, nor, beyond detector
    // size, beyond a generous expansion of the file.
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    const qint64 pixelBytes = qint64(lineBytes) * qint64(h);
    const bool detectorSize = qint64(w) * qint64(h) <= maxDetectorPixels;
    const bool beyondFile = compression == COMPRESSION_NONE
        ? pixelBytes > fileBytes
        : (pixelBytes > largestExpansion(compression) * stripBytes
           || (!detectorSize && pixelBytes > fileBytes * 4096));
    if (beyondFile) {
        qDebug().noquote() << QStringLiteral("invalid file size. expected (h,w) = %1 %2").arg(h).arg(w);
        refusalReason = reasonText("image larger than its file can hold");
        failRead();
        return false;
    }

    // Nor beyond what the machine's memory still allows, with the picture.
    MemoryClaim claim(imageBytes(pixelBytes, w, h));
    if (!claim.granted())
        return refuseForMemory(name, claim);
    // All rows in one block: the rows' own cost stays one pointer each,
    // whatever the shape. Every byte of it is read below.
    void *block = newPixelBlock(size_t(pixelBytes));
    if (!block) {
        qDebug().noquote() << QStringLiteral("Not enough memory for the TIFF image %1 (%2 x %3)").arg(name).arg(w).arg(h);
        refusalReason = reasonText("not enough memory");
        outOfMemory = true;
        failRead();
        return false;
    }
    pixelKind = TiffU16;
    width = int(w);
    height = int(h);
    beginPixels(name);
    scanlineSize = int(lineBytes);
    rows.reserve(height);
    for (int r = 0; r < height; ++r)
        rows.append(static_cast<char *>(block) + qint64(r) * lineBytes);
    if (!readStrips(tif.get(), compression, rows, lineBytes, min, max)) {
        qDebug().noquote() << "Error on reading (1)" << name;
        failRead();
        return false;
    }

    exposureMs = 100;
    toff_t exifOffset = 0;
    if (TIFFGetField(tif.get(), TIFFTAG_EXIFIFD, &exifOffset) && TIFFReadEXIFDirectory(tif.get(), exifOffset)) {
        exposureMs = exifExposureSeconds(tif.get()) * 1000;
    }
    tif.reset();

    if (repair)
        repairErrPoints();
    makeDisplayImage();
    claim.keep();
    return true;
}

int TiffData::readImgHeader(const QString &name)
{
    // The sizes change below: rows of the old size (and kind) must not
    // outlive them.
    releaseData();
    width = 0;
    height = 0;
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) {
        logCannotOpen(name, f);
        return 0;
    }
    const QByteArray head = f.read(40);
    // The fields read end at byte 12.
    if (head.size() < 12) {
        qDebug().noquote() << "Error on reading (4)" << name;
        return 0;
    }
    const auto *b = reinterpret_cast<const uchar *>(head.constData());
    const int commentLength = qFromLittleEndian<quint16>(b + 2);
    const int w = qFromLittleEndian<quint16>(b + 4);
    const int h = qFromLittleEndian<quint16>(b + 6);
    const int xo = qFromLittleEndian<quint16>(b + 8);
    const int yo = qFromLittleEndian<quint16>(b + 10);
    QByteArray comment;
    if (commentLength > 0) {
        if (!f.seek(64) || (comment = f.read(commentLength)).size() < commentLength) {
            qDebug().noquote() << "Error on reading (4)" << name;
            return 0;
        }
    }
    width = w;
    height = h;
    xOffset = xo;
    yOffset = yo;
    const QString bpp = headerValue(comment, QStringLiteral("BytesPerPixel="), ',', QStringLiteral("2"));
    const int bppValue = bpp.toInt();
    bytesPerPixel = qint16(bppValue);
    imgBytesPerPixel = bppValue == 4 ? 4 : 2;
    exposureMs = exposureMsOf(headerValue(comment, QStringLiteral("ExposureTime="), ',', QStringLiteral("0.1")));
    return 64 + commentLength;
}

bool TiffData::readImg(const QString &name)
{
    const int dataOffset = readImgHeader(name);
    if (dataOffset == 0) {
        failRead();
        return false;
    }
    beginPixels(name);
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "Can not open (2)" << name;
        failRead();
        return false;
    }
    const bool wide = imgBytesPerPixel == 4;
    const qint64 rowBytes = qint64(width) * imgBytesPerPixel;
    auto shortRead = [&] {
        qDebug().noquote() << QStringLiteral("invalid file size. expected (h,w) = %1 %2").arg(height).arg(width);
        qDebug().noquote() << (wide ? "Error on reading (2)" : "Error on reading (3)") << name;
        failRead();
        return false;
    };
    // A file too short for its rows is refused before any row is allocated.
    if (f.size() < dataOffset + rowBytes * height || !f.seek(dataOffset))
        return shortRead();
    pixelKind = wide ? ImgU32 : ImgU16;
    const qint64 pixelBytes = rowBytes * height;
    MemoryClaim claim(imageBytes(pixelBytes, width, height));
    if (!claim.granted())
        return refuseForMemory(name, claim);
    void *block = newPixelBlock(size_t(pixelBytes));
    if (!block) {
        qDebug().noquote() << QStringLiteral("Not enough memory for the IMG image %1 (%2 x %3)")
                                  .arg(name).arg(width).arg(height);
        refusalReason = reasonText("not enough memory");
        outOfMemory = true;
        failRead();
        return false;
    }
    rows.reserve(height);
    for (int r = 0; r < height; ++r)
        rows.append(static_cast<char *>(block) + qint64(r) * rowBytes);
    if (f.read(static_cast<char *>(block), pixelBytes) != pixelBytes)
        return shortRead();
    for (void *row : std::as_const(rows)) {
        if (wide) {
            auto *p = static_cast<quint32 *>(row);
            qFromLittleEndian<quint32>(p, width, p);
            foldRange(p, width, min, max);
        } else {
            auto *p = static_cast<quint16 *>(row);
            qFromLittleEndian<quint16>(p, width, p);
            foldRange(p, width, min, max);
        }
    }
    f.close();
    if (errPoints && errPoints->use)
        repairErrPoints();
    makeDisplayImage();
    claim.keep();
    return true;
}

int TiffData::readTextImageHeader(const QString &name)
{
    // The sizes and kind change below: rows of the old ones must not outlive
    // them.
    releaseData();
    width = 0;
    height = 0;
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        logCannotOpen(name, f);
        return -1;
    }
    qint64 range[4] = {0, 0, 0, 0};  // RANGE_X0, RANGE_X1, RANGE_Y0, RANGE_Y1
    static const QLatin1String keys[4] = {QLatin1String("RANGE_X0"), QLatin1String("RANGE_X1"),
                                          QLatin1String("RANGE_Y0"), QLatin1String("RANGE_Y1")};
    int headerLines = 0;
    QTextStream in(&f);
    QString line;
    while (in.readLineInto(&line)) {
        QString item;
        QString rest = takeItem(line, item);
        if (!item.startsWith(QLatin1Char('#')))
            break;
        ++headerLines;
        QString key;
        QString value;
        rest = takeItem(rest, key);
        rest = takeItem(rest, item);
        takeItem(rest, value);
        if (Edition::isEarlier())
            qDebug() << "ksv" << key << item << value;
        key = key.toUpper();
        for (int k = 0; k < 4; ++k) {
            if (key == keys[k])
                range[k] = toIndex(value.toDouble());
        }
    }
    const qint64 fileBytes = f.size();
    f.close();
    const qint64 w = range[1] - range[0];
    const qint64 h = range[3] - range[2];
    if (Edition::isEarlier())
        qDebug() << "rrr" << range[0] << range[1] << range[2] << range[3] << w << h;
    if (w <= 0 || h <= 0)
        return -1;
    // One line a pixel: a file cannot hold more pixels than it has bytes.
    if (w > fileBytes || h > fileBytes / w) {
        qDebug().noquote() << QStringLiteral("invalid file size. expected (h,w) = %1 %2").arg(h).arg(w);
        return -1;
    }
    if (h > maxRows) {
        qDebug().noquote() << QStringLiteral("Unsupported text image %1: %2 rows, more than %3")
                                  .arg(name).arg(h).arg(maxRows);
        return -1;
    }
    width = int(w);
    height = int(h);
    pixelKind = TextF32;
    return headerLines;
}

bool TiffData::readTextImage(const QString &name)
{
    const int headerLines = readTextImageHeader(name);
    if (headerLines < 0) {
        failRead();
        return false;
    }
    beginPixels(name);
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug().noquote() << "Can not open (2)" << name;
        failRead();
        return false;
    }
    QTextStream in(&f);
    QString line;
    for (int i = 0; i < headerLines; ++i)
        in.readLineInto(&line);
    pixelKind = TextF32;
    const qint64 pixelBytes = qint64(width) * height * qint64(sizeof(float));
    MemoryClaim claim(imageBytes(pixelBytes, width, height));
    if (!claim.granted())
        return refuseForMemory(name, claim);
    auto *block = static_cast<float *>(newPixelBlock(size_t(pixelBytes)));
    if (!block) {
        qDebug().noquote() << QStringLiteral("Not enough memory for the text image %1 (%2 x %3)")
                                  .arg(name).arg(width).arg(height);
        refusalReason = reasonText("not enough memory");
        outOfMemory = true;
        failRead();
        return false;
    }
    rows.reserve(height);
    for (int r = 0; r < height; ++r) {
        float *row = block + qint64(r) * width;
        rows.append(row);
        for (int c = 0; c < width; ++c)
            row[c] = in.readLineInto(&line) ? textPixelOf(line) : 0.0f;
        foldRange(row, width, min, max);
    }
    makeDisplayImage();
    claim.keep();
    return true;
}

QImage *TiffData::makeDisplayImage()
{
    // Views that hold the old picture take the new one from the record.
    delete image;
    image = nullptr;

    // The record's picture is in its own format; the shared bar supplies the
    // limits, taken once so that a drag in the GUI thread cannot change the
    // mapping half-way through the image.
    ColorBarSnapshot snap = ColorBar::snapshotOf(globalColorBar);
    snap.format = imageFormat;
    const int bpp = snap.bytesPerPixel();
    const int stride = imageStride(imageFormat, width);
    const qint64 bytes = qint64(stride) * height;
    if (bpp == 0 || height <= 0 || stride <= 0 || bytes > std::numeric_limits<int>::max()) {
        freeLargeBuffer(displayBuffer, displayBytes);
        displayBuffer = nullptr;
        displayBytes = 0;
        return nullptr;
    }
    // A picture of the same size is drawn again over the old one; every
    // byte of the buffer is written below, so it is never cleared first.
    if (!displayBuffer || displayBytes != size_t(bytes)) {
        freeLargeBuffer(displayBuffer, displayBytes);
        displayBuffer = static_cast<uchar *>(allocLargeBuffer(size_t(bytes)));
        displayBytes = displayBuffer ? size_t(bytes) : 0;
        if (!displayBuffer)
            return nullptr;
    }
    // The padding of each row to whole 32-bit words.
    const qint64 used = qint64(width) * bpp;
    if (used < stride) {
        for (int i = 0; i < height; ++i)
            memset(displayBuffer + qint64(i) * stride + used, 0, size_t(stride - used));
    }

    // Display pixel (j, i) shows stored column j - shiftX of row i - shiftY;
    // positions outside the stored image show the value 0.
    const qint64 j0 = qBound(qint64(0), qint64(shiftX), qint64(width));
    const qint64 j1 = qBound(qint64(0), qint64(width) + shiftX, qint64(width));
    const int inside = int(qMax<qint64>(0, j1 - j0));
    const qint64 firstCol = j0 - shiftX;
    const qsizetype nRows = rows.size();

    if (pixelKind == TiffU16 || pixelKind == ImgU16) {
        const ColorTable16 table(snap, min, max);
        const uchar *zero = table.entry(0);
        auto fill = [&](uchar *out, qint64 n) {
            for (qint64 k = 0; k < n; ++k, out += bpp)
                memcpy(out, zero, size_t(bpp));
        };
        for (int i = 0; i < height; ++i) {
            uchar *out = displayBuffer + qint64(i) * stride;
            const qint64 r = qint64(i) - shiftY;
            if (r < 0 || r >= nRows || inside == 0) {
                fill(out, width);
                continue;
            }
            fill(out, j0);
            table.colorRow(static_cast<const quint16 *>(rows.at(r)) + firstCol, inside, out + j0 * bpp);
            fill(out + j1 * bpp, width - j1);
        }
    } else {
        // One quotient per pixel; equal limits give a non-finite fraction,
        // which the bar maps to its first colour.
        const ColorRange range(min, max);
        withElementType(pixelKind, [&](auto type) {
            using T = std::remove_const_t<std::remove_pointer_t<decltype(type)>>;
            for (int i = 0; i < height; ++i) {
                uchar *out = displayBuffer + qint64(i) * stride;
                const qint64 r = qint64(i) - shiftY;
                const T *row = (r >= 0 && r < nRows) ? static_cast<const T *>(rows.at(r)) : nullptr;
                for (int j = 0; j < width; ++j) {
                    const qint64 c = qint64(j) - shiftX;
                    const double v = (row && c >= 0 && c < width) ? double(row[c]) : 0.0;
                    out = snap.colorBytesOf(range.fraction(v), out);
                }
            }
        });
    }
    image = imageOverBuffer(imageFormat, displayBuffer, width, height);
    return image;
}

void TiffData::setColorBarRange()
{
    if (!colorBar)
        return;
    colorBar->min = min;
    colorBar->max = max;
    colorBar->paintCBar();
}

double TiffData::pixelValue(int x, int y) const
{
    const qint64 c = qint64(x) - shiftX;
    const qint64 r = qint64(y) - shiftY;
    if (c < 0 || c >= width || r < 0 || r >= rows.size())
        return 0;
    double v = 0;
    withElementType(pixelKind, [&](auto type) {
        using T = std::remove_const_t<std::remove_pointer_t<decltype(type)>>;
        v = double(static_cast<const T *>(rows.at(r))[c]);
    });
    return v;
}

void TiffData::setPixel(int x, int y, double v)
{
    const qint64 c = qint64(x) - shiftX;
    const qint64 r = qint64(y) - shiftY;
    if (c < 0 || c >= width || r < 0 || r >= rows.size())
        return;
    void *row = rows.at(r);
    switch (pixelKind) {
    case TiffU16:
    case ImgU16:
        static_cast<quint16 *>(row)[c] = quint16(truncClamped(v, 0, 65535));
        break;
    case ImgU32:
        static_cast<quint32 *>(row)[c] = quint32(truncClamped(v, 0, 4294967295.0));
        break;
    case TextF32:
        static_cast<float *>(row)[c] = std::isfinite(v) ? float(qBound(-double(FLT_MAX), v, double(FLT_MAX)))
                                                        : float(v);
        break;
    default:
        break;
    }
}

// Sum of the pixel values over columns c0..c1 and rows r0..r1 of the stored
// rows (shift already removed), clipped to the image.
double TiffData::regionSum(qint64 c0, qint64 c1, qint64 r0, qint64 r1) const
{
    double sum = 0;
    withElementType(pixelKind, [&](auto type) {
        using T = std::remove_const_t<std::remove_pointer_t<decltype(type)>>;
        sum = clippedPixelRegionSum<T>(rows.constData(), width, rows.size(), c0, c1, r0, r1);
    });
    return sum;
}

double TiffData::boxSum(int x, int y, int hw, int hh) const
{
    const qint64 aw = std::abs(qint64(hw));
    const qint64 ah = std::abs(qint64(hh));
    const qint64 cx = qint64(x) - shiftX;
    const qint64 cy = qint64(y) - shiftY;
    return regionSum(cx - aw, cx + aw, cy - ah, cy + ah);
}

double TiffData::rectMean(const QRectF &r) const
{
    const qint64 x0 = toIndex(r.x());
    const qint64 y0 = toIndex(r.y());
    const qint64 w = toIndex(r.width());
    const qint64 h = toIndex(r.height());
    if (w < 0 || h < 0)
        return 0;
    const double sum = regionSum(x0 - shiftX, x0 + w - shiftX, y0 - shiftY, y0 + h - shiftY);
    return sum / (double(w + 1) * double(h + 1));
}

void TiffData::repairErrPoints()
{
    if (!errPoints)
        return;
    for (const QPoint &p : errPoints->points()) {
        const qint64 x = qint64(p.x()) - xOffset;
        const qint64 y = qint64(p.y()) - yOffset;
        if (y - shiftY < 0 || y - shiftY >= height || x - shiftX < 0 || x - shiftX >= width)
            continue;
        setPixel(int(x), int(y), neighbourMean(int(x), int(y)));
    }
}

double TiffData::neighbourMean(int x, int y) const
{
    static const int offsets[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},
                                      {0, 1},   {1, -1}, {1, 0},  {1, 1}};
    const bool skipListed = errPoints && errPoints->use;
    double sum = 0;
    int count = 0;
    for (const auto &o : offsets) {
        const qint64 nx = qint64(x) + o[0];
        const qint64 ny = qint64(y) + o[1];
        if (nx - shiftX < 0 || nx - shiftX >= width || ny - shiftY < 0 || ny - shiftY >= height)
            continue;
        // The list holds detector coordinates.
        if (skipListed && errPoints->contains(int(nx + xOffset), int(ny + yOffset)))
            continue;
        sum += pixelValue(int(nx), int(ny));
        ++count;
    }
    return count ? sum / count : 0;
}

double stackBoxSumAt(const QList<TiffData *> &stack, double e, int x, int y, int hw, int hh)
{
    return interpolateOverStack(stack, e, [&](qsizetype i) { return stack.at(i)->boxSum(x, y, hw, hh); });
}

StackPlace::StackPlace(const QList<TiffData *> &stack, double e) : count(stack.size())
{
    if (count < 2)
        return;
    stackBracket(stack, e, lo, hi);
    between = LinearPlace(e, stack.at(lo)->energy, stack.at(hi)->energy);
}

void stackBracket(const QList<TiffData *> &stack, double e, qsizetype &lo, qsizetype &hi)
{
    const qsizetype n = stack.size();
    lo = 0;
    hi = 1;
    if (e < stack.first()->energy) {
        lo = 0;
        hi = 1;
    } else if (e >= stack.last()->energy) {
        lo = n - 2;
        hi = n - 1;
    } else if (n > 2) {
        hi = n - 1;
        while (lo + 1 < hi) {
            const qsizetype mid = (lo + hi) / 2;
            if (e >= stack.at(mid)->energy)
                lo = mid;
            else
                hi = mid;
        }
    }
}

void clearImageStack(QList<TiffData *> &stack)
{
    qDeleteAll(stack);
    stack.clear();
}
