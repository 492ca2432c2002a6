/*
 * Checks the text files AreaSpectraWriter writes: seven header lines, then one line per block of
 * the grid ScanArea::scanCond builds, holding the block centre, an optional shift and then
 * energy-value pairs. Each test passes a callback giving the spectrum for a block centre, and some
 * pass a second callback giving that block's shift. The suite also covers the banner per kind, the
 * name forced to .dat and failure on a missing folder.
 */
#include "common/TestUtil.h"
#include "mainwindow/AreaSpectraWriter.h"
#include "mainwindow/ScanArea.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Splitting keeps an empty last item after the final line end, which the line counts below
    // include.
    return QString::fromUtf8(f.readAll()).split('\n');
}

// Two points whose values name the block: (8900, ix / 2) and (8910.25, iy).
Spectrum blockSpectrum(int ix, int iy)
{
    Spectrum s;
    s.append(QPointF(8900, ix * 0.5));
    s.append(QPointF(8910.25, iy));
    return s;
}

// An edge at 9000 eV: a rising line with a step of 1.
Spectrum edgeSpectrum(int, int)
{
    Spectrum s;
    // 81 points from 8900 to 9100 eV in steps of 2.5; the step of 1 begins at k = 40.
    for (int k = 0; k < 81; ++k) {
        const double e = 8900 + 2.5 * k;
        s.append(QPointF(e, 0.1 + 0.0001 * (e - 8900) + (e >= 9000 ? 1.0 : 0.0)));
    }
    return s;
}

} // namespace

class AreaSpectraWriterTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir tmp;
    // Every test writes into the one temporary directory, so file names must differ between tests.
    QString at(const QString &name) const { return QDir(tmp.path()).filePath(name); }
    // Image 100 x 50, half widths 10, the whole image: 5 x 2 blocks.
    AnalyzeCond cond() const { return ScanArea::scanCond(100, 50, 10, 10, QRectF(0, 0, 100, 50)); }

private slots:
    void headerAndRawLines()
    {
        TestUtil::MessageCapture log;
        // The chosen name ends in .txt, but the file is read back as raw.dat.
        QVERIFY(AreaSpectraWriter::write(at("raw.txt"), AreaSpectraWriter::Raw, cond(), blockSpectrum, nullptr));
        QCOMPARE(log.count("Save Xafs Spectra : Progress"), 2);
        QVERIFY(log.messages().first().endsWith(" 20"));
        const QStringList lines = readLines(at("raw.dat"));
        // Half widths of 10 give steps of 21, so centres fall at 10, 31, 52, 73, 94 across and 10,
        // 31 down: 5 x 2 blocks.
        QCOMPARE(lines.mid(0, 7),
                 QStringList({"# Lumetra Save Raw Spectra 1.0",
                              "# X-Range (x0, x1), steps : 0 100 5",
                              "# Y-Range (y0, y1), steps : 0 50 2",
                              "# Full Width, Height      : 100 50",
                              "# Bin Half Width, Height  : 10 10",
                              "# Step dX, dY             : 21 21",
                              "# End of Header"}));
        QCOMPARE(lines.size(), 7 + 10 + 1);  // ten blocks and the final line end
        // First block, centre (10, 10): its values are 10 / 2 = 5 and 10.
        QCOMPARE(lines.at(7), QStringLiteral("10 10 8900 5 8910.25 10"));
        // The fifth block ends the first row: 94 / 2 = 47.
        QCOMPARE(lines.at(11), QStringLiteral("94 10 8900 47 8910.25 10"));
        // The second row starts at y = 10 + 21.
        QCOMPARE(lines.at(12), QStringLiteral("10 31 8900 5 8910.25 31"));
        QCOMPARE(lines.last(), QString());
    }

    void banners_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("banner");
        QTest::newRow("normalised") << int(AreaSpectraWriter::NormalizedXafs)
                                    << "# Lumetra Save Normalized Xafs Spectra 1.0";
        QTest::newRow("raw xafs") << int(AreaSpectraWriter::RawXafs) << "# Lumetra Save Raw Xafs Spectra 1.0";
        QTest::newRow("raw") << int(AreaSpectraWriter::Raw) << "# Lumetra Save Raw Spectra 1.0";
    }
    void banners()
    {
        QFETCH(int, kind);
        QFETCH(QString, banner);
        QCOMPARE(AreaSpectraWriter::banner(AreaSpectraWriter::Kind(kind)), banner);
    }

    // The shift is written after the centre; the energies stay the images'.
    void rawXafsWritesTheShift()
    {
        auto shift = [](int ix, int iy) { return ix == 31 && iy == 10 ? 2.5 : 0.0; };
        // Half widths 3 and 1 give steps of 7 and 3: centres x = 3, 10, 17, 24, 31, … and y = 1,
        // 4, 7, 10, …, so (31, 10) is a block.
        const AnalyzeCond c = ScanArea::scanCond(100, 50, 3, 1, QRectF(0, 0, 100, 50));
        QVERIFY(AreaSpectraWriter::write(at("x"), AreaSpectraWriter::RawXafs, c, blockSpectrum, shift));
        const QStringList lines = readLines(at("x.dat"));
        QCOMPARE(lines.at(0), QStringLiteral("# Lumetra Save Raw Xafs Spectra 1.0"));
        QCOMPARE(lines.at(4), QStringLiteral("# Bin Half Width, Height  : 3 1"));
        // The shift, 0 here, sits between the centre and the first energy; 3 / 2 gives the value
        // 1.5.
        QCOMPARE(lines.at(7), QStringLiteral("3 1 0 8900 1.5 8910.25 1"));
        QVERIFY(lines.contains(QStringLiteral("31 10 2.5 8900 15.5 8910.25 10")));
    }

    void energiesLessTheOffset()
    {
        auto withOffset = [](int ix, int iy) {
            Spectrum s = blockSpectrum(ix, iy);
            s.offset = 0.25;
            s.useOffset = true;
            return s;
        };
        const AnalyzeCond c = ScanArea::scanCond(1, 1, 0, 0, QRectF(0, 0, 1, 1));
        QVERIFY(AreaSpectraWriter::write(at("o.dat"), AreaSpectraWriter::Raw, c, withOffset, nullptr));
        // Both energies lose the offset of 0.25: 8900 becomes 8899.75 and 8910.25 becomes 8910;
        // the values do not change.
        QCOMPARE(readLines(at("o.dat")).at(7), QStringLiteral("0 0 8899.75 0 8910 0"));
    }

    void normalisedLines()
    {
        const AnalyzeCond c = ScanArea::scanCond(4, 3, 1, 0, QRectF(0, 0, 4, 3));
        QVERIFY(AreaSpectraWriter::write(at("n.dat"), AreaSpectraWriter::NormalizedXafs, c, edgeSpectrum,
                                         [](int, int) { return -1.5; }, 1));
        const QStringList lines = readLines(at("n.dat"));
        QCOMPARE(lines.at(0), QStringLiteral("# Lumetra Save Normalized Xafs Spectra 1.0"));
        QCOMPARE(lines.size(), 7 + 3 + 1);  // one block per row, three rows
        const QStringList items = lines.at(7).split(' ');
        // Centre (1, 0), then the shift from the callback.
        QCOMPARE(items.mid(0, 3), QStringList({"1", "0", "-1.5"}));
        // Three leading items and 81 energy-value pairs.
        QCOMPARE(items.size(), 3 + 2 * 81);
        // Well below the edge the normalised value is about -1, well above 0.
        QVERIFY(std::fabs(items.at(4).toDouble() + 1) < 0.05);
        QVERIFY(std::fabs(items.last().toDouble()) < 0.05);
    }

    // The grid is the area's as it is: a block centre outside the image
    // still gets its line (the caller's spectrum there has no point).
    void blocksOutsideTheImageKeepTheirLines()
    {
        // A half width of 10 gives a step of 21, so the only column's centre, x = 10, lies past
        // the 4-pixel width; a height step of 1 gives rows 0, 1, 2.
        const AnalyzeCond c = ScanArea::scanCond(4, 3, 10, 0, QRectF(0, 0, 4, 3));
        QList<QPoint> asked;
        auto outside = [&asked](int ix, int iy) {
            asked << QPoint(ix, iy);
            return Spectrum();
        };
        QVERIFY(AreaSpectraWriter::write(at("none.dat"), AreaSpectraWriter::Raw, c, outside, nullptr));
        QCOMPARE(asked, (QList<QPoint>{{10, 0}, {10, 1}, {10, 2}}));
        const QStringList lines = readLines(at("none.dat"));
        QCOMPARE(lines.at(1), QStringLiteral("# X-Range (x0, x1), steps : 0 4 1"));
        QCOMPARE(lines.at(2), QStringLiteral("# Y-Range (y0, y1), steps : 0 3 3"));
        // An empty spectrum leaves only the centre on its line.
        QCOMPARE(lines.mid(7), (QStringList{"10 0", "10 1", "10 2", ""}));
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::newRow("other suffix") << "a.txt";
        QTest::newRow("no suffix") << "a";
        QTest::newRow("dat") << "a.dat";
    }
    void fileNames()
    {
        QFETCH(QString, chosen);
        // Whatever suffix is chosen, or none, the name ends in .dat.
        QCOMPARE(AreaSpectraWriter::fileName(at(chosen)), at("a.dat"));
    }

    void unwritableFile()
    {
        TestUtil::MessageCapture log;
        QVERIFY(!AreaSpectraWriter::write(at("no/such/dir/a.dat"), AreaSpectraWriter::Raw, cond(), blockSpectrum,
                                          nullptr));
        // The failure is logged exactly once.
        QCOMPARE(log.count("Can't open"), 1);
    }
};

QTEST_GUILESS_MAIN(AreaSpectraWriterTest)
#include "AreaSpectraWriterTest.moc"
