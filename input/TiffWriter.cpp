#include "input/TiffWriter.h"

#include <QFile>
#include <tiffio.h>

#include <memory>
#include <vector>

namespace {

struct TiffCloser {
    void operator()(TIFF *t) const { TIFFClose(t); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

} // namespace

bool TiffWriter::writeTiff16(const QString &fileName, int width, int height, const quint16 *data)
{
    if (width < 0)
        return false;
    TiffHandle tif(TIFFOpen(QFile::encodeName(fileName).constData(), "w"));
    if (!tif)
        return false;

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

    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (height <= 0)
        return true;
    if (!data || rowsPerStrip == 0)
        return false;

    const auto *pos = reinterpret_cast<const uint8_t *>(data);
    for (uint32_t strip = 0; qint64(strip) * rowsPerStrip < height; ++strip) {
        const uint32_t rows = qMin<qint64>(rowsPerStrip, height - qint64(strip) * rowsPerStrip);
        const tmsize_t n = TIFFVStripSize(tif.get(), rows);
        // libtiff only reads the buffer, whatever its prototype says.
        if (n <= 0 || TIFFWriteEncodedStrip(tif.get(), strip, const_cast<uint8_t *>(pos), n) < 0)
            return false;
        pos += n;
    }
    return true;
}

bool TiffWriter::writeFilled(const QString &fileName, int width, int height, quint16 value)
{
    if (width < 0 || height < 0)
        return false;
    const std::vector<quint16> samples(size_t(width) * size_t(height), value);
    return writeTiff16(fileName, width, height, samples.data());
}

void TiffWriter::writeOnesTiff16(const QString &fileName, int width, int height)
{
    writeFilled(fileName, width, height, 1);
}

void TiffWriter::writeZerosTiff16(const QString &fileName, int width, int height)
{
    writeFilled(fileName, width, height, 0);
}
