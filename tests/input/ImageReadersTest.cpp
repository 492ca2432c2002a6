/*
 * Tests the TiffData image readers (TIFF through libtiff, IMG and ZBRQ text images) by writing
 * files into a temporary directory, opening them with openImageFile and checking the record's
 * size, pixels, range, exposure, log lines and refusal reason. Helpers in the anonymous namespace
 * build TIFFs of chosen layouts through libtiff, patch strip arrays in the written bytes, and
 * check that rows sit in one block. After every refused read the record must match verifyEmpty,
 * including when it held an image before. Tests that change the memory budget or cgroup root
 * restore them through scope guards, so a failing check cannot leak the setting into later tests.
 */
#include "common/TestUtil.h"
#include "frame/MemoryBudget.h"
#include "input/ErrPoints.h"
#include "input/ImageFixtures.h"
#include "input/TiffData.h"
#include "input/TiffWriter.h"

#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <tiffio.h>

#include <cstring>
#include <memory>
#include <vector>
#include <sys/stat.h>

using ImageFixtures::imgBytes;
using ImageFixtures::zbrqBytes;
using TestUtil::MessageCapture;

namespace {

// A TIFF layout for writeTiffLayout; photometric -1 picks RGB for three
// samples and min-is-black otherwise.
struct Layout
{
    // Bits per sample; 16 with one sample is the layout the readers accept, and the other values
    // exist to be refused.
    int bits = 16;
    int samples = 1;
    bool tiled = false;
    // Passed to libtiff as written, so signed or IEEE float formats can be paired with any bit
    // count.
    int sampleFormat = SAMPLEFORMAT_UINT;
    int photometric = -1;
    int compression = COMPRESSION_NONE;
    int rowsPerStrip = 0; // 0: one strip
    bool zero = false;    // all samples 0 instead of a pattern
    // Picks libtiff's "b" open mode instead of "l", so the file's byte order differs from a
    // little-endian host and the reader must swap.
    bool bigEndian = false;
    // Bit order within bytes as recorded in the file; the tests expect the same samples either
    // way.
    int fillOrder = FILLORDER_MSB2LSB;
    int predictor = 0;    // 0: no tag
};

// Writes a w x h TIFF through libtiff with the given layout.
bool writeTiffLayout(const QString &path, int w, int h, const Layout &l)
{
    // The mode's second letter sets the byte order of the written file: "b" big-endian, "l"
    // little-endian.
    TIFF *t = TIFFOpen(QFile::encodeName(path).constData(), l.bigEndian ? "wb" : "wl");
    if (!t)
        return false;
    // Tags are set before any data is written, because libtiff derives the scanline and tile sizes
    // from them.
    TIFFSetField(t, TIFFTAG_FILLORDER, l.fillOrder);
    // With predictor 0 the tag is never written, so the file carries libtiff's default rather than
    // an explicit "none".
    if (l.predictor)
        TIFFSetField(t, TIFFTAG_PREDICTOR, l.predictor);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(h));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, l.sampleFormat);
    // Default photometric: RGB for three samples, min-is-black otherwise; the min-is-white case
    // passes its own value.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
                 l.photometric >= 0 ? l.photometric : (l.samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, l.compression);
    bool ok = true;
    // One 16 x 16 tile at (0, 0) filled with byte 7; the tests write 16 x 16 images here, so that
    // tile covers the whole image.
    if (l.tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        // TIFFTileSize is only valid once the tile width and length above are set.
        std::vector<uint8_t> tile(size_t(TIFFTileSize(t)), 7);
        ok = TIFFWriteTile(t, tile.data(), 0, 0, 0, 0) >= 0;
    } else {
        // rowsPerStrip 0 means one strip of all h rows; with 3 and h = 11 the strips hold 3, 3, 3
        // and 2 rows.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(l.rowsPerStrip > 0 ? l.rowsPerStrip : h));
        // For 16-bit single-sample rows of width 7 this is 14 bytes; the buffer is reused for
        // every row.
        std::vector<uint8_t> line(size_t(TIFFScanlineSize(t)));
        for (int r = 0; r < h && ok; ++r) {
            for (size_t i = 0; i < line.size(); ++i)
                line[i] = l.zero ? 0 : uint8_t(r + i);
            // The loop stops at the first failed write, and ok carries that failure out.
            ok = TIFFWriteScanline(t, line.data(), uint32_t(r), 0) >= 0;
        }
    }
    TIFFClose(t);
    return ok;
}

// The sample (x, y) of a writeTiffLayout image that is not all zeros.
quint16 layoutSample(int x, int y)
{
    // Sample x of row y is made of bytes 2x and 2x + 1 of that row, which hold y + 2x and y + 2x +
    // 1 as written by writeTiffLayout.
    const uint8_t b[2] = {uint8_t(y + 2 * x), uint8_t(y + 2 * x + 1)};
    quint16 v = 0;
    // The bytes are read in host order, the order libtiff takes scanlines in; on a little-endian
    // host x = 1, y = 2 gives 4 + 5 * 256 = 1284.
    memcpy(&v, b, 2);
    return v;
}

// Sets every element of the array of a tag of the first directory of a
// little-endian classic TIFF through f(index, old value); false when the tag
// is missing or not a SHORT or LONG array.
template <typename F>
bool patchTiffArray(QByteArray &b, quint16 tag, F f)
{
    // Only little-endian classic TIFF is handled; bytes 4 to 7 hold the offset of the first
    // directory.
    if (!b.startsWith("II"))
        return false;
    const quint32 ifd = qFromLittleEndian<quint32>(b.constData() + 4);
    const int entries = qFromLittleEndian<quint16>(b.constData() + ifd);
    for (int i = 0; i < entries; ++i) {
        // Each directory entry is 12 bytes after the 2-byte count: tag, type, count, then value or
        // offset.
        char *entry = b.data() + ifd + 2 + 12 * i;
        if (qFromLittleEndian<quint16>(entry) != tag)
            continue;
        const int type = qFromLittleEndian<quint16>(entry + 2);
        const auto count = qint64(qFromLittleEndian<quint32>(entry + 4));
        // Type 3 is SHORT (2 bytes) and type 4 is LONG (4 bytes); any other type is refused.
        const int size = type == 3 ? 2 : type == 4 ? 4 : 0;
        if (size == 0)
            return false;
        // Values that fit in 4 bytes sit in the entry itself; larger arrays, such as 8 LONG strip
        // offsets (32 bytes), sit at the offset stored there.
        char *values = count * size <= 4 ? entry + 8 : b.data() + qFromLittleEndian<quint32>(entry + 8);
        // f is called with k from 0 upward, which the strip-offset patch relies on to record strip
        // 0's offset before later strips use it.
        for (qint64 k = 0; k < count; ++k) {
            char *v = values + k * size;
            if (size == 2)
                qToLittleEndian<quint16>(quint16(f(k, qFromLittleEndian<quint16>(v))), v);
            else
                qToLittleEndian<quint32>(quint32(f(k, qFromLittleEndian<quint32>(v))), v);
        }
        // Only the first entry with this tag is patched.
        return true;
    }
    return false;
}

// Whether the readers' rows lie one after the other in one block, rowBytes
// apart.
bool rowsShareOneBlock(const TiffData &d, qint64 rowBytes)
{
    // Needs at least one row; row r must start exactly r * rowBytes after row 0, e.g. with
    // rowBytes 6 row 2 starts 12 bytes in.
    const char *first = static_cast<const char *>(d.rows.at(0));
    for (int r = 1; r < d.rows.size(); ++r) {
        if (static_cast<const char *>(d.rows.at(r)) - first != r * rowBytes)
            return false;
    }
    return true;
}

// Writes raw bytes through the text-file helper, which the tests also use for binary image files.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    return TestUtil::writeTextFile(path, bytes);
}

// The state every refused read must leave: no rows, zero size, no pixel kind and no file name.
void verifyEmpty(const TiffData &d)
{
    QCOMPARE(d.rows.size(), 0);
    QCOMPARE(d.width, 0);
    QCOMPARE(d.height, 0);
    QCOMPARE(d.pixelKind, int(TiffData::NoPixels));
    QVERIFY(d.fileName.isEmpty());
}

} // namespace

class ImageReadersTest : public QObject
{
    Q_OBJECT
private:
    // Shared by all test functions; each writes its own file names, and data rows of one test
    // overwrite the same file.
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }

private slots:
    // A 16-bit TIFF written by TiffWriter reads back exactly: pixels 1000 + 37i with pixel 7 set
    // to 65535, so min is 1000 (pixel 0) and max 65535.
    void tiffRoundTrip()
    {
        const int w = 5, h = 3;
        std::vector<quint16> px(w * h);
        for (int i = 0; i < w * h; ++i)
            px[i] = quint16(1000 + 37 * i);
        px[7] = 65535;
        QVERIFY(TiffWriter().writeTiff16(path("a.tif"), w, h, px.data()));
        TiffData d;
        QVERIFY(d.openImageFile(path("a.tif"), nullptr, false));
        QCOMPARE(d.pixelKind, int(TiffData::TiffU16));
        QCOMPARE(d.width, w);
        QCOMPARE(d.height, h);
        QCOMPARE(d.rows.size(), h);
        QCOMPARE(d.fileName, path("a.tif"));
        // 100 ms is the exposure the reader reports when the file has no EXIF directory.
        QCOMPARE(d.exposureMs, 100.0);  // no EXIF directory
        // Two bytes per 16-bit sample: 5 * 2 = 10.
        QCOMPARE(d.scanlineSize, w * 2);
        QCOMPARE(d.min, 1000.0);
        QCOMPARE(d.max, 65535.0);
        for (int i = 0; i < w * h; ++i)
            QCOMPARE(d.pixelValue(i % w, i / w), double(px[i]));
    }

    // tag 33434 is read as a rational in seconds and turned into ms; another tag leaves the 100 ms
    // default.
    void tiffExifExposure_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("numerator");
        QTest::addColumn<int>("denominator");
        QTest::addColumn<double>("ms");
        // 1/4 s = 0.25 s = 250 ms.
        QTest::newRow("1/4 s") << 33434 << 1 << 4 << 250.0;
        QTest::newRow("2 s") << 33434 << 2 << 1 << 2000.0;
        // 28/10 is ignored because the tag is not 33434, so the default 100 ms is expected.
        QTest::newRow("EXIF without ExposureTime") << 33437 << 28 << 10 << 100.0;
    }
    void tiffExifExposure()
    {
        QFETCH(int, tag);
        QFETCH(int, numerator);
        QFETCH(int, denominator);
        QFETCH(double, ms);
        // A 3 x 2 image whose last pixel, (2, 1), is 600, so the pixels are checked to follow the
        // EXIF data correctly.
        QVERIFY(writeBytes(path("exif.tif"), ImageFixtures::tiffWithExifBytes(3, 2, {1, 2, 3, 4, 5, 600}, quint16(tag),
                                                                            quint32(numerator), quint32(denominator))));
        TiffData d;
        QVERIFY(d.openImageFile(path("exif.tif"), nullptr, false));
        QVERIFY(TestUtil::near(d.exposureMs, ms, 1e-6));
        QCOMPARE(d.rows.size(), 2);
        QCOMPARE(d.pixelValue(2, 1), 600.0);
        QCOMPARE(d.max, 600.0);
    }

    // A centre pixel of 500 among 10s is listed as an error point; the TIFF reader's last argument
    // decides whether it is replaced.
    void tiffRepairFollowsSwitch()
    {
        const quint16 px[9] = {10, 10, 10, 10, 500, 10, 10, 10, 10};
        QVERIFY(TiffWriter().writeTiff16(path("bad.tif"), 3, 3, px));
        ErrPoints list;
        list.addPoint({1, 1});
        TiffData repaired;
        QVERIFY(repaired.openImageFile(path("bad.tif"), &list, true));
        // The record keeps the list pointer it was given.
        QCOMPARE(repaired.errPoints, &list);
        // With repair on, the listed pixel reads 10 like its neighbours; with it off the raw 500
        // is kept.
        QCOMPARE(repaired.pixelValue(1, 1), 10.0);
        TiffData kept;
        QVERIFY(kept.openImageFile(path("bad.tif"), &list, false));
        QCOMPARE(kept.pixelValue(1, 1), 500.0);
    }

    // Every layout the reader does not read is refused with a debug line
    // that names what was refused, never read as something else.
    void tiffWrongLayoutRefused_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("samples");
        QTest::addColumn<bool>("tiled");
        QTest::addColumn<int>("sampleFormat");
        QTest::addColumn<int>("photometric");
        QTest::addColumn<QString>("reason");
        const int uint = SAMPLEFORMAT_UINT;
        // Each row changes one Layout field from the accepted 16-bit, one-sample, stripped,
        // unsigned, min-is-black form; reason is the text the refusal must name.
        QTest::newRow("8-bit") << 8 << 1 << false << uint << -1 << "8-bit samples";
        QTest::newRow("32-bit counter") << 32 << 1 << false << uint << -1 << "32-bit samples";
        QTest::newRow("16-bit RGB") << 16 << 3 << false << uint << -1 << "3 samples per pixel";
        QTest::newRow("16-bit tiled") << 16 << 1 << true << uint << -1 << "tiled";
        QTest::newRow("signed 16-bit") << 16 << 1 << false << int(SAMPLEFORMAT_INT) << -1 << "signed samples";
        QTest::newRow("flat-fielded float")
            << 32 << 1 << false << int(SAMPLEFORMAT_IEEEFP) << -1 << "floating-point samples";
        QTest::newRow("min-is-white") << 16 << 1 << false << uint << int(PHOTOMETRIC_MINISWHITE) << "min-is-white";
    }
    void tiffWrongLayoutRefused()
    {
        QFETCH(int, bits);
        QFETCH(int, samples);
        QFETCH(bool, tiled);
        QFETCH(int, sampleFormat);
        QFETCH(int, photometric);
        QFETCH(QString, reason);
        Layout l;
        l.bits = bits;
        l.samples = samples;
        l.tiled = tiled;
        l.sampleFormat = sampleFormat;
        l.photometric = photometric;
        // 16 x 16 so that the tiled row is covered by the single 16 x 16 tile writeTiffLayout
        // writes.
        QVERIFY(writeTiffLayout(path("layout.tif"), 16, 16, l));
        TiffData d;
        MessageCapture log;
        QVERIFY(!d.openImageFile(path("layout.tif"), nullptr, false));
        // Exactly one refusal line, which the next check matches in full including the file path
        // and reason.
        QCOMPARE(log.count("Unsupported TIFF layout"), 1);
        QVERIFY2(log.messages().contains("Unsupported TIFF layout " + path("layout.tif") + ": " + reason),
                 qPrintable(log.messages().join('\n')));
        verifyEmpty(d);
        // The user-facing reason wraps the same text as the log line.
        QCOMPARE(d.refusalReason, "unsupported TIFF layout (" + reason + ")");
    }

    // A well-formed detector frame that compresses extremely well (2048 x
    // 2048 zeros in a few hundred bytes) is an image, not a size fault.
    void tiffCompressedFlatFrameReads()
    {
        // Skipped when the linked libtiff was built without ZSTD.
        if (!TIFFIsCODECConfigured(COMPRESSION_ZSTD))
            QSKIP("libtiff without ZSTD");
        Layout l;
        l.compression = COMPRESSION_ZSTD;
        l.zero = true;
        QVERIFY(writeTiffLayout(path("zeros.tif"), 2048, 2048, l));
        // 2048 * 2048 * 2 = 8 MiB of samples in under 4 KiB, a ratio above 2000 that must still
        // read as an image.
        QVERIFY(QFileInfo(path("zeros.tif")).size() < 4096);
        TiffData d;
        QVERIFY(d.openImageFile(path("zeros.tif"), nullptr, false));
        QCOMPARE(d.width, 2048);
        QCOMPARE(d.height, 2048);
        QCOMPARE(d.min, 0.0);
        QCOMPARE(d.max, 0.0);
        // Rows of the decoded image are contiguous, each scanlineSize bytes after the previous.
        QVERIFY(rowsShareOneBlock(d, d.scanlineSize));
    }

    // The strip layouts a detector may write give the samples libtiff
    // writes, whatever the byte order, bit order, strip count or codec.
    void tiffStripLayouts_data()
    {
        QTest::addColumn<int>("rowsPerStrip");
        QTest::addColumn<bool>("bigEndian");
        QTest::addColumn<int>("fillOrder");
        QTest::addColumn<int>("compression");
        QTest::addColumn<int>("predictor");
        // One strip of all 11 rows.
        QTest::newRow("one strip") << 0 << false << int(FILLORDER_MSB2LSB) << int(COMPRESSION_NONE) << 0;
        QTest::newRow("strips of 3 rows, last short")
            << 3 << false << int(FILLORDER_MSB2LSB) << int(COMPRESSION_NONE) << 0;
        // Strips of 4, 4 and 3 rows in big-endian byte order.
        QTest::newRow("big-endian") << 4 << true << int(FILLORDER_MSB2LSB) << int(COMPRESSION_NONE) << 0;
        QTest::newRow("bits in reverse order") << 0 << false << int(FILLORDER_LSB2MSB) << int(COMPRESSION_NONE) << 0;
        // Strips of 5, 5 and 1 rows, deflate with horizontal differencing, big-endian.
        QTest::newRow("deflate with predictor, big-endian")
            << 5 << true << int(FILLORDER_MSB2LSB) << int(COMPRESSION_ADOBE_DEFLATE) << int(PREDICTOR_HORIZONTAL);
        // Six LZW strips of 2 rows, the last holding 1.
        QTest::newRow("LZW") << 2 << false << int(FILLORDER_MSB2LSB) << int(COMPRESSION_LZW) << 0;
        QTest::newRow("PackBits") << 0 << false << int(FILLORDER_MSB2LSB) << int(COMPRESSION_PACKBITS) << 0;
    }
    void tiffStripLayouts()
    {
        QFETCH(int, rowsPerStrip);
        QFETCH(bool, bigEndian);
        QFETCH(int, fillOrder);
        QFETCH(int, compression);
        QFETCH(int, predictor);
        const int w = 7, h = 11;
        Layout l;
        l.rowsPerStrip = rowsPerStrip;
        l.bigEndian = bigEndian;
        l.fillOrder = fillOrder;
        l.compression = compression;
        l.predictor = predictor;
        QVERIFY(writeTiffLayout(path("strips.tif"), w, h, l));
        TiffData d;
        QVERIFY(d.openImageFile(path("strips.tif"), nullptr, false));
        QCOMPARE(d.width, w);
        QCOMPARE(d.height, h);
        // The expected min and max are gathered from the same samples the reader is checked
        // against.
        double lo = 65535, hi = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const double v = layoutSample(x, y);
                QCOMPARE(d.pixelValue(x, y), v);
                lo = qMin(lo, v);
                hi = qMax(hi, v);
            }
        }
        QCOMPARE(d.min, lo);
        QCOMPARE(d.max, hi);
        QVERIFY(rowsShareOneBlock(d, d.scanlineSize));
    }

    // Strips that share bytes of the file are no detector's: a few bytes of
    // compressed zeros named by every strip would otherwise decode to an
    // image of any size.
    void tiffOverlappingStripsRefused_data()
    {
        QTest::addColumn<int>("compression");
        // firstStrip 0 moves every strip offset onto strip 0's; -1 moves only strip 1, one byte
        // into strip 0.
        QTest::addColumn<int>("firstStrip");  // the strip every other one is moved onto
        QTest::newRow("deflate, all on the first") << int(COMPRESSION_ADOBE_DEFLATE) << 0;
        QTest::newRow("uncompressed, all on the first") << int(COMPRESSION_NONE) << 0;
        QTest::newRow("uncompressed, one moved into its neighbour") << int(COMPRESSION_NONE) << -1;
    }
    void tiffOverlappingStripsRefused()
    {
        QFETCH(int, compression);
        QFETCH(int, firstStrip);
        Layout l;
        l.compression = compression;
        // 64 rows in strips of 8 gives eight strips to patch.
        l.rowsPerStrip = 8;
        l.zero = true;
        QVERIFY(writeTiffLayout(path("overlap.tif"), 64, 64, l));
        QFile f(path("overlap.tif"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray b = f.readAll();
        f.close();
        quint32 first = 0;
        // first is filled at k == 0 before any later strip uses it, since patchTiffArray walks the
        // array from index 0.
        QVERIFY(patchTiffArray(b, TIFFTAG_STRIPOFFSETS, [&](qint64 k, quint32 old) -> quint32 {
            if (k == 0)
                first = old;
            if (firstStrip < 0)
                return k == 1 ? first + 1 : old;  // one byte into strip 0
            return first;
        }));
        QVERIFY(writeBytes(path("overlap.tif"), b));
        TiffData d;
        MessageCapture log;
        QVERIFY(!d.openImageFile(path("overlap.tif"), nullptr, false));
        // The log line must name overlapping strips as the reason.
        QVERIFY2(log.messages().contains("Unsupported TIFF layout " + path("overlap.tif") + ": overlapping strips"),
                 qPrintable(log.messages().join('\n')));
        verifyEmpty(d);
    }

    // A compressed image larger than its codec can make of the strips'
    // bytes is refused before its pixels are allocated or decoded.
    void tiffBeyondCodecRatioRefused_data()
    {
        QTest::addColumn<int>("compression");
        QTest::addColumn<int>("ratio");
        // The ratio per codec is what the test expects the reader to allow as the largest growth
        // from stored bytes to pixels; one byte less than that need must be refused.
        QTest::newRow("deflate") << int(COMPRESSION_ADOBE_DEFLATE) << 1032;
        QTest::newRow("old-style deflate") << int(COMPRESSION_DEFLATE) << 1032;
        QTest::newRow("LZW") << int(COMPRESSION_LZW) << 2731;
        QTest::newRow("PackBits") << int(COMPRESSION_PACKBITS) << 64;
        QTest::newRow("LZMA") << int(COMPRESSION_LZMA) << 8192;
        QTest::newRow("ZSTD") << int(COMPRESSION_ZSTD) << 32768;
    }
    void tiffBeyondCodecRatioRefused()
    {
        QFETCH(int, compression);
        QFETCH(int, ratio);
        if (!TIFFIsCODECConfigured(uint16_t(compression)))
            QSKIP("codec not in this libtiff");
        // 1024 * 512 * 2 bytes = 1 MiB of 16-bit samples.
        const int w = 1024, h = 512;  // 1 MiB of pixels
        Layout l;
        l.compression = compression;
        // 512 rows in strips of 64 gives eight strips, which the byte-count patch below spreads
        // the need over.
        l.rowsPerStrip = 64;
        l.zero = true;
        QVERIFY(writeTiffLayout(path("ratio.tif"), w, h, l));
        QFile f(path("ratio.tif"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray b = f.readAll();
        f.close();
        // The eight strips hold one byte less in all than the codec needs.
        const qint64 need = (qint64(w) * h * 2 + ratio - 1) / ratio;
        QVERIFY(patchTiffArray(b, TIFFTAG_STRIPBYTECOUNTS, [&](qint64 k, quint32) -> quint32 {
            // Splits need over the eight strips, remainder first, then takes one byte from strip
            // 0; for need 1017 that is 127 + 1 - 1 = 127 in strip 0 and 127 in each other, 1016 in
            // all.
            return quint32(need / 8 + (k < need % 8 ? 1 : 0) - (k == 0 ? 1 : 0));
        }));
        QVERIFY(writeBytes(path("ratio.tif"), b));
        TiffData d;
        MessageCapture log;
        QVERIFY(!d.openImageFile(path("ratio.tif"), nullptr, false));
        // The size message names height then width.
        QCOMPARE(log.count("invalid file size. expected (h,w) = 512 1024"), 1);
        QCOMPARE(d.refusalReason, QStringLiteral("image larger than its file can hold"));
        // No read-error line: the refusal comes before any strip is decoded.
        QCOMPARE(log.count("Error on reading (1)"), 0);
        verifyEmpty(d);
    }

    // Zeros compress about as well as each codec can: frames of them still
    // read.
    void tiffCompressedZerosRead_data()
    {
        // Single-strip 2048 x 2048 frames of zeros in each codec still read, so the ratio limits
        // above do not refuse them.
        QTest::addColumn<int>("compression");
        QTest::newRow("deflate") << int(COMPRESSION_ADOBE_DEFLATE);
        QTest::newRow("LZW") << int(COMPRESSION_LZW);
        QTest::newRow("PackBits") << int(COMPRESSION_PACKBITS);
        QTest::newRow("LZMA") << int(COMPRESSION_LZMA);
        QTest::newRow("ZSTD") << int(COMPRESSION_ZSTD);
    }
    void tiffCompressedZerosRead()
    {
        QFETCH(int, compression);
        if (!TIFFIsCODECConfigured(uint16_t(compression)))
            QSKIP("codec not in this libtiff");
        Layout l;
        l.compression = compression;
        l.zero = true;
        QVERIFY(writeTiffLayout(path("zeros2.tif"), 2048, 2048, l));
        TiffData d;
        QVERIFY(d.openImageFile(path("zeros2.tif"), nullptr, false));
        QCOMPARE(d.height, 2048);
        QCOMPARE(d.max, 0.0);
    }

    // An image is read only when its pixels and its picture fit in what the
    // machine's memory still allows (here a budget set for the test): a
    // small compressed file cannot take more, whatever its codec's ratio.
    void imageBeyondTheMemoryLeftRefused_data()
    {
        // needs is the budget in bytes that just fits: pixels plus one picture byte per pixel, or
        // padded float rows for ZBRQ.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("needs");
        QTest::addColumn<QString>("said");  // the reason when one byte is missing
        QTest::newRow("ZSTD TIFF of 2048 x 2048 zeros")
            << "zstd" << qint64(2048) * 2048 * 3 << "not enough memory (the image needs 12 MB, 11 MB left)";
        // 4096 bytes of 16-bit pixels plus 2048 of picture; 6144 bytes shows as 1 MB needed and
        // 6143 as 0 MB left.
        QTest::newRow("IMG, 16-bit") << "img2" << qint64(64 * 32 * 2 + 64 * 32)
                                     << "not enough memory (the image needs 1 MB, 0 MB left)";
        QTest::newRow("IMG, 32-bit") << "img4" << qint64(64 * 32 * 4 + 64 * 32)
                                     << "not enough memory (the image needs 1 MB, 0 MB left)";
        // Float pixels, picture rows padded to 4 bytes.
        QTest::newRow("ZBRQ") << "zbrq" << qint64(3 * 2 * 4 + 4 * 2)
                              << "not enough memory (the image needs 1 MB, 0 MB left)";
    }
    // Each kind is read once with one byte too few in the budget and once with exactly enough.
    void imageBeyondTheMemoryLeftRefused()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, needs);
        QFETCH(QString, said);
        const QString name = path("budget." + kind);
        if (kind == "zstd") {
            if (!TIFFIsCODECConfigured(COMPRESSION_ZSTD))
                QSKIP("libtiff without ZSTD");
            Layout l;
            l.compression = COMPRESSION_ZSTD;
            l.zero = true;
            QVERIFY(writeTiffLayout(name, 2048, 2048, l));
            QVERIFY(QFileInfo(name).size() < 4096);
        } else if (kind == "zbrq") {
            // A 3 x 2 ZBRQ image: 24 bytes of floats plus picture rows of 3 bytes padded to 4, 8
            // bytes, 32 in all.
            QVERIFY(writeBytes(name, zbrqBytes(0, 3, 0, 2, {"1", "2", "3", "4", "5", "6"})));
        } else {
            const int bpp = kind == "img4" ? 4 : 2;
            QVERIFY(writeBytes(name, ImageFixtures::imgBytes(64, 32, 0, 0, "BytesPerPixel=" + QByteArray::number(bpp),
                                                             bpp, QList<quint32>(64 * 32, 9))));
        }
        // Set before the budget is changed, so the test budget is removed on any early return from
        // a failed check.
        const auto unbound = qScopeGuard([] { MemoryBudget::setTestBudget(-1); });
        MessageCapture log;
        MemoryBudget::setTestBudget(needs - 1);
        TiffData d;
        QVERIFY(!d.openImageFile(name, nullptr, false));
        QVERIFY(d.outOfMemory);
        QCOMPARE(d.refusalReason, said);
        verifyEmpty(d);
        // The budget is unchanged after the refusal, so a refused read leaves all of it for later
        // claims.
        QCOMPARE(MemoryBudget::available(), needs - 1);  // a refused claim takes nothing

        // With exactly enough, the read succeeds, clears outOfMemory and the reason, and uses the
        // whole budget.
        MemoryBudget::setTestBudget(needs);
        QVERIFY(d.openImageFile(name, nullptr, false));
        QVERIFY(!d.outOfMemory);
        QVERIFY(d.refusalReason.isEmpty());
        QCOMPARE(MemoryBudget::available(), qint64(0));
        QVERIFY(d.image);
    }

    // An image refused in a memory cgroup where file data not yet written
    // to disk (a stack just copied) holds the memory it wants: the reason
    // says so, since a retry once that data is written finds it free. A
    // 1 GiB cgroup, less its 256 MiB reserve and 767 MiB held: 1 MiB left
    // for 2 MiB of pixels and 1 MiB of picture.
    void refusalBesideUnwrittenFileData_data()
    {
        // The memory.stat text of the fake cgroup; its dirty and writeback counts, 70 MiB and 30
        // MiB, add up to the 100 MiB the first row's reason reports.
        QTest::addColumn<QString>("stat");
        QTest::addColumn<QString>("said");
        QTest::newRow("a copy not yet written")
            << "total_inactive_file 104857600\ntotal_dirty 73400320\ntotal_writeback 31457280\n"
            << "not enough memory (the image needs 3 MB, 1 MB left; 100 MB more are held by file data not yet "
               "written to disk, free once it is written: a retry in a moment may succeed)";
        // With no unwritten data listed, the reason omits the clause about retrying.
        QTest::newRow("nothing unwritten") << "total_inactive_file 0\n"
                                           << "not enough memory (the image needs 3 MB, 1 MB left)";
    }
    void refusalBesideUnwrittenFileData()
    {
        QFETCH(QString, stat);
        QFETCH(QString, said);
        const QString name = path("unwritten.img");
        // 1024 x 1024 16-bit pixels: 2 MiB of pixels plus 1 MiB of picture, the 3 MB the reasons
        // name.
        QVERIFY(writeBytes(name, ImageFixtures::imgBytes(1024, 1024, 0, 0, "BytesPerPixel=2", 2,
                                                         QList<quint32>(1024 * 1024, 9))));
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // Each entry is a path under the fake root, then "=", then that file's contents: a memory
        // cgroup "/a" with a 1 GiB limit and 767 MiB in use.
        const QStringList files{
            "proc/self/cgroup=4:memory:/a\n",
            "proc/self/mountinfo=36 32 0:33 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n",
            "sys/fs/cgroup/memory/a/memory.limit_in_bytes=1073741824\n",
            "sys/fs/cgroup/memory/a/memory.usage_in_bytes=804257792\n", "sys/fs/cgroup/memory/a/memory.stat=" + stat};
        for (const QString &f : files) {
            // Only the first "=" splits path from contents.
            const qsizetype eq = f.indexOf('=');
            QVERIFY(QDir().mkpath(QFileInfo(root.filePath(f.left(eq))).path()));
            QVERIFY(writeBytes(root.filePath(f.left(eq)), f.mid(eq + 1).toUtf8()));
        }
        // Restores the real root after the test, whatever check fails.
        const auto machine = qScopeGuard([] { MemoryBudget::setCgroupRoot(QStringLiteral("/")); });
        MemoryBudget::setCgroupRoot(root.path());
        // The fake cgroup leaves 1 MiB only if the machine itself leaves more; if not, the
        // expected reasons would not hold and the test is skipped.
        if (MemoryBudget::available() != qint64(1) << 20)
            QSKIP("the machine itself has less memory left than the cgroup of the test");
        MessageCapture log;
        TiffData d;
        QVERIFY(!d.openImageFile(name, nullptr, false));
        QVERIFY(d.outOfMemory);
        QCOMPARE(d.refusalReason, said);
        verifyEmpty(d);
    }

    // More rows than any detector has: the rows' bookkeeping would outweigh
    // the pixels of so thin an image, so it is refused before anything is
    // allocated, however small its file.
    void tooManyRowsRefused_data()
    {
        // 0 writes a deflate TIFF, 1 a ZBRQ text image, both 70000 rows of one pixel.
        QTest::addColumn<int>("kind"); // 0 TIFF (Deflate), 1 ZBRQ
        QTest::newRow("TIFF") << 0;
        QTest::newRow("ZBRQ of empty lines") << 1;
    }
    void tooManyRowsRefused()
    {
        QFETCH(int, kind);
        const QString file = path(kind == 0 ? "thin.tif" : "thin.txt");
        if (kind == 0) {
            Layout l;
            l.compression = COMPRESSION_ADOBE_DEFLATE;
            l.rowsPerStrip = 4096;
            // 1 x 70000 rows in strips of 4096: a small file whose row count is over the 65536 the
            // message names.
            QVERIFY(writeTiffLayout(file, 1, 70000, l));
        } else {
            // The header claims 70000 rows; 80000 blank lines make the file longer than the rows
            // it claims, so only the row count is left to refuse it.
            QVERIFY(writeBytes(file, ImageFixtures::zbrqBytes(0, 1, 0, 70000, {}) + QByteArray(80000, '\n')));
        }
        TiffData d;
        MessageCapture log;
        QVERIFY(!d.openImageFile(file, nullptr, false));
        // The log line names the file, the claimed rows and the 65536 limit.
        QVERIFY2(log.messages().join('\n').contains(file + ": 70000 rows, more than 65536"),
                 qPrintable(log.messages().join('\n')));
        verifyEmpty(d);
    }

    // The rows of every reader share one allocation.
    void rowsShareOneAllocation_data()
    {
        // One file of each reader kind, all 3 x 5.
        QTest::addColumn<int>("kind"); // 0 TIFF, 1 IMG 16-bit, 2 IMG 32-bit, 3 ZBRQ
        QTest::newRow("TIFF") << 0;
        QTest::newRow("IMG 16-bit") << 1;
        QTest::newRow("IMG 32-bit") << 2;
        QTest::newRow("ZBRQ") << 3;
    }
    void rowsShareOneAllocation()
    {
        QFETCH(int, kind);
        const int w = 3, h = 5;
        const QString file = path(QStringLiteral("block%1.img").arg(kind));
        qint64 rowBytes = 0;
        if (kind == 0) {
            QVERIFY(writeTiffLayout(file, w, h, Layout()));
            // 16-bit TIFF rows: 2 * 3 = 6 bytes.
            rowBytes = 2 * w;
        } else if (kind == 3) {
            QList<QByteArray> values;
            for (int i = 0; i < w * h; ++i)
                values.append(QByteArray::number(i));
            QVERIFY(writeBytes(file, ImageFixtures::zbrqBytes(0, w, 0, h, values)));
            // ZBRQ rows hold 4-byte floats: 4 * 3 = 12 bytes.
            rowBytes = 4 * w;
        } else {
            QList<quint32> px;
            for (int i = 0; i < w * h; ++i)
                px.append(quint32(i));
            const int bpp = kind == 2 ? 4 : 2;
            QVERIFY(writeBytes(file, imgBytes(w, h, 0, 0, "BytesPerPixel=" + QByteArray::number(bpp), bpp, px)));
            // IMG rows hold bpp bytes per pixel: 6 or 12 bytes.
            rowBytes = qint64(bpp) * w;
        }
        TiffData d;
        QVERIFY(d.openImageFile(file, nullptr, false));
        QCOMPARE(d.rows.size(), h);
        QVERIFY(rowsShareOneBlock(d, rowBytes));
        if (kind != 0) {
            // Pixel (2, 4) is index 4 * 3 + 2 = 14; IMG gives 14, ZBRQ 500 * 14 = 7000, the scale
            // zbrqPixels also expects.
            QCOMPARE(d.pixelValue(2, 4), (kind == 3 ? 500.0 : 1.0) * 14);
        }
        // A second read replaces the block; the record frees it once.
        QVERIFY(d.openImageFile(file, nullptr, false));
        // Freeing leaves no rows behind.
        d.releaseData();
        QCOMPARE(d.rows.size(), 0);
    }

    // TiffWriter output cut to half its size.
    void tiffTruncatedRefused()
    {
        std::vector<quint16> px(64 * 64, 3);
        QVERIFY(TiffWriter().writeTiff16(path("t.tif"), 64, 64, px.data()));
        QFile f(path("t.tif"));
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The writer puts the directory last; keep the header and the first
        // strips, losing the directory: libtiff cannot open it.
        QVERIFY(f.resize(f.size() / 2));
        f.close();
        TiffData d;
        QVERIFY(!d.openImageFile(path("t.tif"), nullptr, false));
        verifyEmpty(d);
    }

    void tiffMissingStripsRefused()
    {
        // One strip whose offset points past the end of the file: reading a
        // row fails, and nothing is kept.
        std::vector<quint16> px(8 * 8, 3);
        QVERIFY(TiffWriter().writeTiff16(path("s.tif"), 8, 8, px.data()));
        QFile f(path("s.tif"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray b = f.readAll();
        f.close();
        // The strip-offset patch below assumes a little-endian classic TIFF, which the check
        // confirms.
        QVERIFY(b.startsWith("II"));
        const quint32 ifd = qFromLittleEndian<quint32>(b.constData() + 4);
        const int entries = qFromLittleEndian<quint16>(b.constData() + ifd);
        bool patched = false;
        for (int i = 0; i < entries; ++i) {
            char *entry = b.data() + ifd + 2 + 12 * i;
            if (qFromLittleEndian<quint16>(entry) == TIFFTAG_STRIPOFFSETS) {
                // Puts the strip 4096 bytes past the end of the file.
                qToLittleEndian<quint32>(quint32(b.size() + 4096), entry + 8);
                patched = true;
            }
        }
        QVERIFY(patched);
        QVERIFY(writeBytes(path("s.tif"), b));
        TiffData d;
        MessageCapture log;
        QVERIFY(!d.openImageFile(path("s.tif"), nullptr, false));
        // The failure is logged once as a read error, and the record is emptied.
        QCOMPARE(log.count("Error on reading (1)"), 1);
        verifyEmpty(d);
    }

    void tiffSizeBeyondFileRefused()
    {
        // 60000 x 60000 16-bit pixels claimed by a file of a few hundred bytes.
        QVERIFY(writeBytes(path("big.tif"), ImageFixtures::tiffWithExifBytes(60000, 60000, {1, 2, 3}, 33434, 1, 4)));
        TiffData d;
        MessageCapture log;
        QVERIFY(!d.openImageFile(path("big.tif"), nullptr, false));
        // The size message names height then width, 60000 both.
        QCOMPARE(log.count("invalid file size. expected (h,w) = 60000 60000"), 1);
        verifyEmpty(d);
    }

    // How the IMG comment's ExposureTime is turned into ms; rows with no key keep 100 ms, and
    // unreadable values give 0.
    void imgExposure_data()
    {
        QTest::addColumn<QByteArray>("comment");
        QTest::addColumn<double>("ms");
        // No unit means seconds: 0.1 s = 100 ms.
        QTest::newRow("seconds without unit") << QByteArray("ExposureTime=0.1") << 100.0;
        // The key is found among comma-separated pairs; 250 us = 0.25 ms.
        QTest::newRow("us") << QByteArray("A=1,ExposureTime=250 us,B=2") << 0.25;
        QTest::newRow("ms") << QByteArray("ExposureTime=20 ms") << 20.0;
        QTest::newRow("s") << QByteArray("ExposureTime=2 s") << 2000.0;
        QTest::newRow("unit compared with case") << QByteArray("ExposureTime=5 MS") << 5.0;
        // Runs of blanks around number and unit are skipped: 3 us = 0.003 ms.
        QTest::newRow("blank runs") << QByteArray("ExposureTime=  3    us  ") << 0.003;
        QTest::newRow("no key") << QByteArray("Other=1") << 100.0;
        QTest::newRow("not a number") << QByteArray("ExposureTime=abc") << 0.0;
        // An empty value before the comma gives 0, like text that is not a number.
        QTest::newRow("empty value") << QByteArray("ExposureTime=,x") << 0.0;
    }
    void imgExposure()
    {
        QFETCH(QByteArray, comment);
        QFETCH(double, ms);
        QVERIFY(writeBytes(path("e.img"), imgBytes(2, 1, 0, 0, comment, 2, {1, 2})));
        TiffData d;
        // Called with the last argument left at its default.
        QVERIFY(d.openImageFile(path("e.img"), nullptr));
        QVERIFY(TestUtil::near(d.exposureMs, ms, 1e-12));
    }

    void imgPixels_data()
    {
        QTest::addColumn<QByteArray>("comment");
        QTest::addColumn<int>("pixelBytes");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("bytesPerPixel");
        // comment, stored pixel width, expected pixel kind and expected bytesPerPixel field.
        QTest::newRow("default 16-bit") << QByteArray("") << 2 << int(TiffData::ImgU16) << 2;
        QTest::newRow("BytesPerPixel=4") << QByteArray("BytesPerPixel=4,x=y") << 4 << int(TiffData::ImgU32) << 4;
        // A value other than 4 reads 16-bit pixels, but the field keeps the 3 that was written.
        QTest::newRow("BytesPerPixel=3 reads 16-bit") << QByteArray("BytesPerPixel=3") << 2 << int(TiffData::ImgU16) << 3;
        // An unreadable value also reads 16-bit, with the field set to 0.
        QTest::newRow("BytesPerPixel=junk") << QByteArray("BytesPerPixel=x") << 2 << int(TiffData::ImgU16) << 0;
    }
    void imgPixels()
    {
        QFETCH(QByteArray, comment);
        QFETCH(int, pixelBytes);
        QFETCH(int, kind);
        QFETCH(int, bytesPerPixel);
        // 70000 and 100000 need more than 16 bits, so the 32-bit case proves all four bytes are
        // read; 60000 fits in 16.
        const QList<quint32> px = pixelBytes == 4 ? QList<quint32>{70000, 1, 2, 3, 4, 100000}
                                                  : QList<quint32>{60000, 1, 2, 3, 4, 5};
        // Offsets 100 and 200 are stored in the header and must come back as xOffset and yOffset.
        QVERIFY(writeBytes(path("p.img"), imgBytes(3, 2, 100, 200, comment, pixelBytes, px)));
        TiffData d;
        QVERIFY(d.openImageFile(path("p.img"), nullptr));
        QCOMPARE(d.pixelKind, kind);
        QCOMPARE(d.bytesPerPixel, qint16(bytesPerPixel));
        QCOMPARE(d.width, 3);
        QCOMPARE(d.height, 2);
        QCOMPARE(d.xOffset, 100);
        QCOMPARE(d.yOffset, 200);
        QCOMPARE(d.fileName, path("p.img"));
        for (int i = 0; i < 6; ++i)
            QCOMPARE(d.pixelValue(i % 3, i / 3), double(px[i]));
        // Pixel values are 60000 or 70000 first, then 1 to 5, so min is 1 in both cases.
        QCOMPARE(d.min, 1.0);
        QCOMPARE(d.max, double(pixelBytes == 4 ? 100000 : 60000));
    }

    void imgRepairUsesOwnListFlag()
    {
        // A 3 x 1 IMG at x offset 10; pixel 1 is 100 between 4 and 8.
        QVERIFY(writeBytes(path("r.img"), imgBytes(3, 1, 10, 0, "", 2, {4, 100, 8})));
        ErrPoints list;
        // Error points are in detector columns; with x offset 10, detector column 11 is image
        // column 1.
        list.addPoint({11, 0});  // detector column 11 = image column 1
        TiffData off;
        // The repair argument is true but the list's use flag is false, so the pixel stays 100.
        QVERIFY(off.openImageFile(path("r.img"), &list, true));
        QCOMPARE(off.pixelValue(1, 0), 100.0);
        // With the list's flag on, the argument false is overridden and the pixel becomes 6, the
        // mean of its neighbours 4 and 8.
        list.use = true;
        TiffData on;
        QVERIFY(on.openImageFile(path("r.img"), &list, false));
        QCOMPARE(on.pixelValue(1, 0), 6.0);
    }

    void imgShortFilesRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // A full 3 x 2 file is 64 header bytes, 15 comment bytes and 12 pixel bytes, 91 in all.
        const QByteArray full = imgBytes(3, 2, 0, 0, "BytesPerPixel=2", 2, {1, 2, 3, 4, 5, 6});
        const QByteArray wide = imgBytes(3, 2, 0, 0, "BytesPerPixel=4", 4, {1, 2, 3, 4, 5, 6});
        QTest::newRow("one byte short, 16-bit") << full.left(full.size() - 1) << "Error on reading (3)";
        // With 4-byte pixels the same one-byte loss logs code 2 instead of 3.
        QTest::newRow("one byte short, 32-bit") << wide.left(wide.size() - 1) << "Error on reading (2)";
        // Fifteen bytes begin like an IMG header but cannot hold all 64 header bytes.
        QTest::newRow("15 bytes beginning IM") << QByteArray("IM").append(13, '\0') << "Error on reading (3)";
        // 70 bytes keep the header and 6 of the 15 comment bytes.
        QTest::newRow("comment cut short") << full.left(70) << "Error on reading (4)";
        // A 65535 x 65535 4-byte claim with no pixel bytes at all.
        QTest::newRow("huge size, no pixels")
            << imgBytes(65535, 65535, 0, 0, "BytesPerPixel=4", 4, {}) << "Error on reading (2)";
    }
    void imgShortFilesRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QVERIFY(writeBytes(path("s.img"), bytes));
        TiffData d;
        MessageCapture log;
        QVERIFY(!d.openImageFile(path("s.img"), nullptr));
        QCOMPARE(log.count(message), 1);
        verifyEmpty(d);
    }

    void imgShortMessage()
    {
        const QByteArray full = imgBytes(3, 2, 0, 0, "", 2, {1, 2, 3, 4, 5, 6});
        QVERIFY(writeBytes(path("m.img"), full.left(full.size() - 1)));
        TiffData d;
        MessageCapture log;
        QVERIFY(!d.openImageFile(path("m.img"), nullptr));
        // The short-file message names height 2 and width 3.
        QCOMPARE(log.count("invalid file size. expected (h,w) = 2 3"), 1);
    }

    void zbrqPixels()
    {
        // X range 10 to 13 gives width 3, Y range 5 to 7 height 2; each line is "0 0 value".
        QVERIFY(writeBytes(path("z.dat"), zbrqBytes(10, 13, 5, 7, {"1", "-0.3", "0.004", "x", "0 0", "2.5"})));
        TiffData d;
        QVERIFY(d.openImageFile(path("z.dat"), nullptr));
        QCOMPARE(d.pixelKind, int(TiffData::TextF32));
        QCOMPARE(d.width, 3);
        QCOMPARE(d.height, 2);
        // Values are 500 times the text: "1" is 500, "0.004" 2, "2.5" 1250; "-0.3" gives 0, and
        // "x" and the extra "0 0" give 0.
        const QList<double> expected{500, 0, 2, 0, 0, 1250};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(d.pixelValue(i % 3, i / 3), expected[i]);
        QCOMPARE(d.min, 0.0);
        QCOMPARE(d.max, 1250.0);
    }

    void zbrqMissingLinesAreZero()
    {
        // A 2 x 2 image with one value line: (0, 0) is 3 * 500 = 1500, the rest stay 0, so the box
        // sum is 1500.
        QVERIFY(writeBytes(path("short.dat"), zbrqBytes(0, 2, 0, 2, {"3"})));
        TiffData d;
        QVERIFY(d.openImageFile(path("short.dat"), nullptr));
        QCOMPARE(d.pixelValue(0, 0), 1500.0);
        QCOMPARE(d.boxSum(0, 0, 2, 2), 1500.0);
        QCOMPARE(d.rows.size(), 2);
    }

    void zbrqHeader_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("headerLines");
        QTest::addColumn<int>("width");
        // Five header lines (magic and four ranges), width 20 - 10 = 10.
        QTest::newRow("ranges") << zbrqBytes(10, 20, 0, 1, QList<QByteArray>(10, "1")) << 5 << 10;
        // An empty or reversed X range refuses the header with -1 and width 0.
        QTest::newRow("x1 equal to x0") << zbrqBytes(10, 10, 0, 1, {"1"}) << -1 << 0;
        QTest::newRow("x1 below x0") << zbrqBytes(10, 5, 0, 1, {"1"}) << -1 << 0;
        QTest::newRow("no ranges") << QByteArray("#ZBRQ-CTImg\n0 0 1\n") << -1 << 0;
        // The second RANGE_X1 replaces the first; 2.9 with X0 at 0 gives width 2, and five header
        // lines are counted, the unknown comment among them.
        QTest::newRow("later line replaces") << QByteArray("#ZBRQ-CTImg\n# RANGE_X1 = 9\n# RANGE_X1 = 2.9\n"
                                                         "# RANGE_Y1 = 1\n# other line\n0 0 1\n0 0 1\n")
                                             << 5 << 2;
        // A range of 2000000000 in both directions in a file of a few lines is refused.
        QTest::newRow("huge range in a tiny file")
            << QByteArray("#ZBRQ-CTImg\n# RANGE_X1 = 2000000000\n# RANGE_Y1 = 2000000000\n0 0 1\n") << -1 << 0;
        // Ranges outside int are refused rather than converted.
        QTest::newRow("range beyond int") << QByteArray("#ZBRQ-CTImg\n# RANGE_X0 = -1e300\n# RANGE_X1 = 1e300\n"
                                                      "# RANGE_Y1 = 1\n0 0 1\n")
                                          << -1 << 0;
    }
    void zbrqHeader()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, headerLines);
        QFETCH(int, width);
        QVERIFY(writeBytes(path("h.dat"), bytes));
        TiffData d;
        // Returns the header line count, or -1 when the header is refused.
        QCOMPARE(d.readTextImageHeader(path("h.dat")), headerLines);
        QCOMPARE(d.width, width);
        TiffData e;
        // The full read succeeds exactly when the header does, and a refused one leaves the record
        // empty.
        QCOMPARE(e.openImageFile(path("h.dat"), nullptr), headerLines >= 0);
        if (headerLines < 0)
            verifyEmpty(e);
    }

    // A header read on a record that holds rows drops them: no row of the
    // old width or kind may be read, or freed, under the new header's.
    void headerReadDropsOldRows()
    {
        const std::vector<quint16> px = {1, 2};
        QVERIFY(TiffWriter().writeTiff16(path("old.tif"), 2, 1, px.data()));
        QVERIFY(writeBytes(path("wide.img"), imgBytes(4, 1, 0, 0, "", 2, {5, 6, 7, 8})));
        QVERIFY(writeBytes(path("wide.dat"), zbrqBytes(0, 4, 0, 1, {"1", "2", "3", "4"})));

        TiffData d;
        QVERIFY(d.openImageFile(path("old.tif"), nullptr, false));
        // For IMG the header size, 64, is returned.
        QCOMPARE(d.readImgHeader(path("wide.img")), 64);
        QCOMPARE(d.width, 4);
        QCOMPARE(d.rows.size(), 0);
        // Reading column 3 of the new width gives 0, since the old 2-pixel row is no longer held.
        QCOMPARE(d.pixelValue(3, 0), 0.0);

        TiffData e;
        QVERIFY(e.openImageFile(path("old.tif"), nullptr, false));
        // Five header lines: magic and four ranges.
        QCOMPARE(e.readTextImageHeader(path("wide.dat")), 5);
        QCOMPARE(e.width, 4);
        QCOMPARE(e.rows.size(), 0);
        QCOMPARE(e.pixelValue(3, 0), 0.0);
    }

    void recognition_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // Fourteen bytes are too short to recognise; the other rows are refused without a checked
        // message.
        QTest::newRow("14 bytes") << QByteArray(14, 'x') << "Error on reading file (1)";
        QTest::newRow("unknown format") << QByteArray(40, 'x') << "";
        // The ZBRQ magic is matched with its case, so this lowercase form is unknown.
        QTest::newRow("ZBRQ case differs") << QByteArray("#zbrq-CTImg\n# RANGE_X1 = 1\n") << "";
        // The TIFF magic followed by bytes that are no directory.
        QTest::newRow("TIFF magic, garbage") << QByteArray("II*\0garbage-garbage", 19) << "";
    }
    void recognition()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QVERIFY(writeBytes(path("x.bin"), bytes));
        TiffData d;
        MessageCapture log;
        QVERIFY(!d.openImageFile(path("x.bin"), nullptr));
        if (!message.isEmpty())
            QCOMPARE(log.count(message), 1);
        verifyEmpty(d);
    }

    // A failed read on a record that held an image leaves it empty too.
    void failedReadEmptiesLoadedRecord_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // The empty value stands for no file at all: bad.bin is removed and not written.
        QTest::newRow("missing file") << QByteArray();
        QTest::newRow("14 bytes") << QByteArray(14, 'x');
        QTest::newRow("unknown format") << QByteArray(40, 'x');
        QTest::newRow("TIFF magic, garbage") << QByteArray("II*\0garbage-garbage", 19);
    }
    void failedReadEmptiesLoadedRecord()
    {
        QFETCH(QByteArray, bytes);
        const std::vector<quint16> px = {1, 2};
        QVERIFY(TiffWriter().writeTiff16(path("old.tif"), 2, 1, px.data()));
        const QString bad = path("bad.bin");
        // Removes any bad.bin left by an earlier data row so the missing-file row finds none.
        QFile::remove(bad);
        if (!bytes.isEmpty())
            QVERIFY(writeBytes(bad, bytes));
        TiffData d;
        QVERIFY(d.openImageFile(path("old.tif"), nullptr, false));
        MessageCapture log;
        QVERIFY(!d.openImageFile(bad, nullptr));
        verifyEmpty(d);
        // The picture of the first image is dropped too.
        QVERIFY(!d.image);
    }

    // Why a file was refused, for the user: one reason for every way the
    // readers refuse, none after a read that succeeds.
    void refusalReasons_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing" << "no such file";
        QTest::newRow("folder") << "folder" << "not a regular file";
        QTest::newRow("FIFO") << "fifo" << "not a regular file";
        QTest::newRow("14 bytes") << "short" << "too short for an image";
        QTest::newRow("unknown format") << "unknown" << "not a TIFF, IMG or ZBRQ image";
        QTest::newRow("TIFF magic, garbage") << "tiff garbage" << "unreadable TIFF image";
        QTest::newRow("IMG cut short") << "img short" << "unreadable IMG image";
        QTest::newRow("ZBRQ without a size") << "zbrq" << "unreadable ZBRQ image";
        QTest::newRow("8-bit TIFF") << "8-bit" << "unsupported TIFF layout (8-bit samples)";
    }
    void refusalReasons()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // Spaces in the kind become dashes in the file name.
        const QString file = path("why-" + QString(kind).replace(' ', '-'));
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(file));
        } else if (kind == "fifo") {
            // A FIFO must be refused like a folder, as not a regular file.
            QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
        } else if (kind == "short") {
            QVERIFY(writeBytes(file, QByteArray(14, 'x')));
        } else if (kind == "unknown") {
            QVERIFY(writeBytes(file, QByteArray(40, 'x')));
        } else if (kind == "tiff garbage") {
            QVERIFY(writeBytes(file, QByteArray("II*\0garbage-garbage", 19)));
        } else if (kind == "img short") {
            // An IMG whose comment is cut at 70 bytes.
            QVERIFY(writeBytes(file, imgBytes(4, 4, 0, 0, "BytesPerPixel=2", 2, QList<quint32>(16, 1)).left(70)));
        } else if (kind == "zbrq") {
            // A ZBRQ header with no ranges, so no size.
            QVERIFY(writeBytes(file, "#ZBRQ-CTImg\n# no size\n"));
        } else if (kind == "8-bit") {
            Layout l;
            l.bits = 8;
            QVERIFY(writeTiffLayout(file, 4, 4, l));
        }
        const std::vector<quint16> px = {1, 2};
        QVERIFY(TiffWriter().writeTiff16(path("good.tif"), 2, 1, px.data()));
        TiffData d;
        MessageCapture log;
        QVERIFY(!d.openImageFile(file, nullptr, false));
        QCOMPARE(d.refusalReason, reason);
        // A good read after a refusal clears the reason.
        QVERIFY(d.openImageFile(path("good.tif"), nullptr, false));
        QVERIFY(d.refusalReason.isEmpty());
    }

    void missingFile()
    {
        TiffData d;
        MessageCapture log;
        QVERIFY(!d.openImageFile(path("none.tif"), nullptr));
        // A missing file logs the open failure once.
        QCOMPARE(log.count("Can not open (1)"), 1);
    }

    // Each record i holds a 1 x 1 image of value 10 (i + 1) at energies[i]; e is the energy asked
    // for and sum the box sum expected.
    void stackBoxSum_data()
    {
        QTest::addColumn<QList<double>>("energies");
        QTest::addColumn<double>("e");
        QTest::addColumn<double>("sum");
        // Record i holds a 1 x 1 image of value values[i] = 10 (i + 1).
        QTest::newRow("empty stack") << QList<double>{} << 5.0 << 1.0;
        // One record gives its own value 10 at any energy; an empty stack gives 1.
        QTest::newRow("one record, any energy") << QList<double>{100} << 5.0 << 10.0;
        // Below the first record the first two are used: 10 at 100 and 20 at 110 is 1 per unit of
        // energy, so 90 gives 0.
        QTest::newRow("below the first: first two") << QList<double>{100, 110, 120} << 90.0 << 0.0;
        // At and above the last the last two are used: 30 at 120, and 130 gives 40.
        QTest::newRow("at the last: last two") << QList<double>{100, 110, 120} << 120.0 << 30.0;
        QTest::newRow("above the last") << QList<double>{100, 110, 120} << 130.0 << 40.0;
        // 125 lies between 120 (30) and 130 (40), halfway: 35.
        QTest::newRow("between") << QList<double>{100, 110, 120, 130} << 125.0 << 35.0;
        QTest::newRow("at an inner record") << QList<double>{100, 110, 120, 130} << 110.0 << 20.0;
        QTest::newRow("two records, inside") << QList<double>{100, 110} << 105.0 << 15.0;
        // Two records at the same energy give the mean of 10 and 20, 15, whatever e is.
        QTest::newRow("equal energies: mean") << QList<double>{100, 100} << 300.0 << 15.0;
    }
    void stackBoxSum()
    {
        QFETCH(QList<double>, energies);
        QFETCH(double, e);
        QFETCH(double, sum);
        QList<TiffData *> stack;
        for (int i = 0; i < energies.size(); ++i) {
            // Records are built in memory as 16-bit 1 x 1 images, with no file behind them.
            stack.append(ImageFixtures::makeRecord(TiffData::ImgU16, 1, 1, {10.0 * (i + 1)}));
            stack.last()->energy = energies[i];
        }
        // The 1 x 1 box at (0, 0) covers the single pixel of each record.
        QCOMPARE(stackBoxSumAt(stack, e, 0, 0, 1, 1), sum);
        // Frees the records built above.
        clearImageStack(stack);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(ImageReadersTest)
#include "ImageReadersTest.moc"
