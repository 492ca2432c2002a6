/*
 * Tests TiffWriter by writing 16-bit images into a temporary directory and reading them back
 * through libtiff. readBack records the tags and joins the decoded strips into one sample vector,
 * so each test can compare layout and pixels in a single check. The cases cover strip splitting, a
 * zero-height image, the constant-image helpers, a path in a missing folder and a non-ASCII
 * folder.
 */
#include "input/TiffWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <tiffio.h>

#include <vector>

namespace {

// Tags as libtiff reports them; ok is true only when the file opened and no strip failed to
// decode, and samplesRead always holds width * height samples.
struct ReadBack {
    bool ok = false;
    uint32_t width = 0, height = 0, rowsPerStrip = 0, strips = 0;
    uint16_t bits = 0, samples = 0, compression = 0, photometric = 0;
    std::vector<quint16> samplesRead;
};

// Reads a written file back through libtiff, strip by strip.
ReadBack readBack(const QString &path)
{
    ReadBack r;
    // Without chopping, the strip count and rows per strip are those stored in the file rather
    // than a split libtiff makes on reading.
    TIFF *t = TIFFOpen(QFile::encodeName(path).constData(), "rc"); // no strip chopping
    if (!t)
        return r;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &r.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &r.height);
    // The defaulted getters yield libtiff's default when a tag is absent; photometric has no
    // default, so it stays 0 if missing.
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &r.rowsPerStrip);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &r.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &r.samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &r.compression);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &r.photometric);
    r.strips = TIFFNumberOfStrips(t);
    r.samplesRead.resize(size_t(r.width) * r.height);
    r.ok = true;
    // Each decoded strip is appended where the previous one ended, so the buffer fills in file
    // order.
    auto *pos = reinterpret_cast<uint8_t *>(r.samplesRead.data());
    // A zero height skips reading entirely.
    for (uint32_t s = 0; s < r.strips && r.height > 0; ++s) {
        const tmsize_t n = TIFFReadEncodedStrip(t, s, pos, -1);
        if (n < 0) {
            r.ok = false;
            break;
        }
        pos += n;
    }
    TIFFClose(t);
    return r;
}

} // namespace

class TiffWriterTest : public QObject
{
    Q_OBJECT
private slots:
    // Rows per strip is expected to equal the width: 100 x 300 gives 100 rows per strip, so 3
    // strips; 300 x 100 fits 300 rows in one strip; 250 rows split 100, 100, 50.
    void roundTripInStrips_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("strips");
        QTest::newRow("100 x 300: three strips") << 100 << 300 << 3;
        QTest::newRow("300 x 100: one strip") << 300 << 100 << 1;
        QTest::newRow("100 x 250: strips of 100, 100, 50") << 100 << 250 << 3;
        QTest::newRow("1 x 1") << 1 << 1 << 1;
    }
    void roundTripInStrips()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, strips);
        std::vector<quint16> data(size_t(width) * height);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = quint16(i * 7919u);
        QTemporaryDir dir;
        const QString path = dir.filePath("img.tif");
        QVERIFY(TiffWriter().writeTiff16(path, width, height, data.data()));

        const ReadBack r = readBack(path);
        QVERIFY(r.ok);
        QCOMPARE(r.width, uint32_t(width));
        QCOMPARE(r.height, uint32_t(height));
        QCOMPARE(r.rowsPerStrip, uint32_t(width));
        QCOMPARE(r.strips, uint32_t(strips));
        QCOMPARE(r.bits, uint16_t(16));
        QCOMPARE(r.samples, uint16_t(1));
        QCOMPARE(r.compression, uint16_t(COMPRESSION_NONE));
        QCOMPARE(r.photometric, uint16_t(PHOTOMETRIC_MINISBLACK));
        QVERIFY(r.samplesRead == data);
    }

    void heightZeroWritesTagsOnly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("empty.tif");
        // With zero rows no pixel is read, so a null buffer is accepted.
        QVERIFY(TiffWriter().writeTiff16(path, 8, 0, nullptr));
        QVERIFY(QFile::exists(path));
    }

    void onesAndZeros()
    {
        QTemporaryDir dir;
        TiffWriter w;
        w.writeOnesTiff16(dir.filePath("flat.tif"), 4, 3);
        w.writeZerosTiff16(dir.filePath("dark.tif"), 4, 3);
        const ReadBack ones = readBack(dir.filePath("flat.tif"));
        const ReadBack zeros = readBack(dir.filePath("dark.tif"));
        QVERIFY(ones.ok && zeros.ok);
        QVERIFY(ones.samplesRead == std::vector<quint16>(12, 1));
        QVERIFY(zeros.samplesRead == std::vector<quint16>(12, 0));
    }

    void uncreatablePathFails()
    {
        QTemporaryDir dir;
        const quint16 px[1] = {5};
        // The writer must report failure rather than create the folders.
        QVERIFY(!TiffWriter().writeTiff16(dir.filePath("no/such/folder/x.tif"), 1, 1, px));
    }

    void nonAsciiFolder()
    {
        QTemporaryDir dir;
        // readBack opens the path with QFile::encodeName, so it must find the file the writer made
        // here.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("データ")));
        const QString path = dir.filePath(QStringLiteral("データ/像.tif"));
        const quint16 px[2] = {1, 2};
        QVERIFY(TiffWriter().writeTiff16(path, 2, 1, px));
        QVERIFY(QFile::exists(path));
        QVERIFY(readBack(path).samplesRead == std::vector<quint16>({1, 2}));
    }
};

QTEST_GUILESS_MAIN(TiffWriterTest)
#include "TiffWriterTest.moc"
