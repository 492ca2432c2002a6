/*
 * Writes unsigned 16-bit greyscale TIFFs through libtiff onto a QIODevice, using client procedures
 * that map libtiff's read, write, seek and size onto the device. The file-name overload hands
 * WholeFile::write a callback that runs the device overload. writeFilled builds a buffer of one
 * repeated sample for the ones and zeros images. The device overload sets every tag first, then
 * writes the strips from data in order, then flushes the directory.
 */
#include "input/TiffWriter.h"

#include "frame/WholeFile.h"

#include <QIODevice>
#include <tiffio.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct TiffCloser {
    void operator()(TIFF *t) const { TIFFClose(t); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// libtiff's file procedures over a QIODevice; the device belongs to the
// caller, so closing the TIFF leaves it open.
QIODevice *deviceOf(thandle_t h)
{
    return static_cast<QIODevice *>(h);
}

tmsize_t readProc(thandle_t h, void *buf, tmsize_t size)
{
    return tmsize_t(deviceOf(h)->read(static_cast<char *>(buf), qint64(size)));
}

tmsize_t writeProc(thandle_t h, void *buf, tmsize_t size)
{
    return tmsize_t(deviceOf(h)->write(static_cast<const char *>(buf), qint64(size)));
}

// SEEK_SET counts from 0, SEEK_CUR from the device's position and SEEK_END from its size. A
// negative target or a failed seek gives toff_t(-1).
toff_t seekProc(thandle_t h, toff_t off, int whence)
{
    QIODevice *dev = deviceOf(h);
    qint64 base = 0;
    if (whence == SEEK_CUR)
        base = dev->pos();
    else if (whence == SEEK_END)
        base = dev->size();
    const qint64 to = base + qint64(off);
    if (to < 0 || !dev->seek(to))
        return toff_t(-1);
    return toff_t(to);
}

// Does nothing, so TIFFClose leaves the caller's device open.
int closeProc(thandle_t)
{
    return 0;
}

toff_t sizeProc(thandle_t h)
{
    return toff_t(deviceOf(h)->size());
}

// Returning 0 offers no mapping of the device.
int mapProc(thandle_t, void **, toff_t *)
{
    return 0;
}

void unmapProc(thandle_t, void *, toff_t)
{
}

} // namespace

bool TiffWriter::writeTiff16(const QString &fileName, int width, int height, const quint16 *data, QString *why)
{
    // A negative width is refused before WholeFile::write is called.
    if (width < 0)
        return false;
    return WholeFile::write(
        fileName, [&](QIODevice &dev) { return writeTiff16(dev, width, height, data); }, false, why);
}

bool TiffWriter::writeTiff16(QIODevice &dev, int width, int height, const quint16 *data)
{
    if (width < 0)
        return false;
    TiffHandle tif(TIFFClientOpen("TiffWriter", "w", &dev, readProc, writeProc, seekProc, closeProc, sizeProc,
                                  mapProc, unmapProc));
    if (!tif)
        return false;

    // The && chain stops at the first tag libtiff rejects. A negative height is written as 0 rows,
    // and RowsPerStrip is set to the width.
    const bool tagsSet =
        TIFFSetField(tif.get(), TIFFTAG_IMAGEWIDTH, uint32_t(width))
        && TIFFSetField(tif.get(), TIFFTAG_IMAGELENGTH, uint32_t(qMax(height, 0)))
        && TIFFSetField(tif.get(), TIFFTAG_COMPRESSION, COMPRESSION_NONE)
        && TIFFSetField(tif.get(), TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK)
        && TIFFSetField(tif.get(), TIFFTAG_ROWSPERSTRIP, uint32_t(width))
        && TIFFSetField(tif.get(), TIFFTAG_SAMPLESPERPIXEL, 1)
        && TIFFSetField(tif.get(), TIFFTAG_BITSPERSAMPLE, 16)
        && TIFFSetField(tif.get(), TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG)
        && TIFFSetField(tif.get(), TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    if (!tagsSet)
        return false;

    // This reads back the RowsPerStrip value libtiff holds, which sets the strip boundaries below.
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (height > 0) {
        // Rows to write with no data, or a zero RowsPerStrip, fail here.
        if (!data || rowsPerStrip == 0)
            return false;
        const auto *pos = reinterpret_cast<const uint8_t *>(data);
        // For example, width 3 gives 3 rows a strip, and height 7 gives strips of 3, 3 and 1 rows.
        // n is the byte size of that many rows and pos advances by it, so data must hold width x
        // height samples in row order.
        for (uint32_t strip = 0; qint64(strip) * rowsPerStrip < height; ++strip) {
            const uint32_t rows = qMin<qint64>(rowsPerStrip, height - qint64(strip) * rowsPerStrip);
            const tmsize_t n = TIFFVStripSize(tif.get(), rows);
            // libtiff only reads the buffer, whatever its prototype says.
            if (n <= 0 || TIFFWriteEncodedStrip(tif.get(), strip, const_cast<uint8_t *>(pos), n) < 0)
                return false;
            pos += n;
        }
    }
    // The directory goes out here; closing would write it without a word
    // about a failure.
    return TIFFFlush(tif.get()) == 1;
}

bool TiffWriter::writeFilled(const QString &fileName, int width, int height, quint16 value, QString *why)
{
    if (width < 0 || height < 0)
        return false;
    // The buffer holds width x height copies of value. size_t keeps the product from overflowing
    // int.
    const std::vector<quint16> samples(size_t(width) * size_t(height), value);
    return writeTiff16(fileName, width, height, samples.data(), why);
}

bool TiffWriter::writeOnesTiff16(const QString &fileName, int width, int height, QString *why)
{
    return writeFilled(fileName, width, height, 1, why);
}

bool TiffWriter::writeZerosTiff16(const QString &fileName, int width, int height, QString *why)
{
    return writeFilled(fileName, width, height, 0, why);
}
