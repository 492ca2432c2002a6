#pragma once

#include <QFile>
#include <QString>

#include <tiffio.h>

#include <cstdint>
#include <functional>
#include <vector>

// The benchmarks' image files. A w x h 16-bit grey TIFF, one strip:
// ZSTD-compressed zeros, or plain rows, row r holding pixel(x) + r % 7 in
// column x (a ramp without pixel).
inline bool writeTiff(const QString &path, uint32_t w, uint32_t h, bool zstd,
                      const std::function<uint16_t(uint32_t)> &pixel = {})
{
    TIFF *t = TIFFOpen(QFile::encodeName(path).constData(), "wl");
    if (!t)
        return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, zstd ? COMPRESSION_ZSTD : COMPRESSION_NONE);
    if (zstd)
        TIFFSetField(t, TIFFTAG_ZSTD_LEVEL, 19);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
    std::vector<uint16_t> line(w);
    bool ok = true;
    for (uint32_t r = 0; r < h && ok; ++r) {
        for (uint32_t i = 0; i < w; ++i)
            line[i] = zstd ? 0 : pixel ? uint16_t(pixel(i) + r % 7) : uint16_t(1000 + ((r * 7 + i * 13) & 1023));
        ok = TIFFWriteScanline(t, line.data(), r, 0) >= 0;
    }
    TIFFClose(t);
    return ok;
}

// A square plain one as wide as base, row r holding base + r % 7: the
// scan benchmarks' stacks, each image an edge's step in every column.
inline bool writeColumnTiff(const QString &path, const std::vector<uint16_t> &base)
{
    const uint32_t n = uint32_t(base.size());
    return writeTiff(path, n, n, false, [&base](uint32_t x) { return base[x]; });
}
