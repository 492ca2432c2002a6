// TiffData: the TIFF reader.

#include "input/TiffData.h"

#include "frame/Logging.h"
#include "input/ErrPoints.h"
#include "input/TiffDataShared.h"

#include "frame/MemoryBudget.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

using namespace TiffDataShared;

namespace {

struct TiffCloser {
    void operator()(TIFF *t) const { TIFFClose(t); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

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

} // namespace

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
        qCDebug(lcInput).noquote() << QStringLiteral("Unsupported TIFF layout %1: %2").arg(name, refusal);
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
        qCDebug(lcInput).noquote() << QStringLiteral("invalid file size. expected (h,w) = %1 %2").arg(h).arg(w);
        refusalReason = reasonText("image larger than its file can hold");
        failRead();
        return false;
    }

    // Nor beyond what the machine's memory still allows, with the picture.
    MemoryClaim claim(imageBytes(pixelBytes, w, h));
    // All rows in one block: the rows' own cost stays one pointer each,
    // whatever the shape. Every byte of it is read below.
    void *block = claimedPixelBlock(name, "TIFF", claim, pixelBytes, w, h);
    if (!block)
        return false;
    pixelKind = TiffU16;
    width = int(w);
    height = int(h);
    beginPixels(name);
    scanlineSize = int(lineBytes);
    rows.reserve(height);
    for (int r = 0; r < height; ++r)
        rows.append(static_cast<char *>(block) + qint64(r) * lineBytes);
    if (!readStrips(tif.get(), compression, rows, lineBytes, min, max)) {
        qCDebug(lcInput).noquote() << "Error on reading (1)" << name;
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
