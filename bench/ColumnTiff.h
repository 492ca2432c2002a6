#pragma once

#include <QFile>
#include <QString>

#include <tiffio.h>

#include <cstdint>
#include <vector>

// A square 16-bit grey TIFF, one strip, uncompressed, as wide as base:
// row r holds base + r % 7, column by column. The image benchmarks' stacks
// (each image an edge's step in every column), one file an image.
inline bool writeColumnTiff(const QString &path, const std::vector<uint16_t> &base)
{
    TIFF *t = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!t)
        return false;
    const uint32_t n = uint32_t(base.size());
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, n);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, n);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, n);
    std::vector<uint16_t> line(n);
    bool ok = true;
    for (uint32_t r = 0; r < n && ok; ++r) {
        for (uint32_t x = 0; x < n; ++x)
            line[x] = uint16_t(base[x] + r % 7);
        ok = TIFFWriteScanline(t, line.data(), r, 0) >= 0;
    }
    TIFFClose(t);
    return ok;
}
