/*
 * Checks the two text parsers of XafsFileFormat against small in-memory files. Each test builds a
 * file from a string through textOf, calls parse9809 or parseTwoColumns, and compares the returned
 * points. For the 9809 format, the cases cover where the header's D= spacing is read, which lines
 * after the Offset line become points, how mu comes from I0 and I1, and the counts of lines left
 * out. Expected energies come from the local energy helper, with 3.13553 as the spacing when the
 * header gives none.
 */
#include "spectra/XafsFileFormat.h"

#include "common/TestUtil.h"

#include <QtTest>
#include <cmath>

using namespace XafsFileFormat;

namespace {

// Expected energy for an angle in degrees and spacing d, which falls as 2·d·sin(angle) grows.
// QCOMPARE on doubles is fuzzy, so this need only match the parser to rounding.
double energy(double angleDeg, double d)
{
    return 12398.424360387684 / (2 * d * std::sin(angleDeg * 3.1415926535 / 180));
}

// Wraps the text's UTF-8 bytes in a TextFile and opens it, so every parser test starts from an
// opened file.
TextFile textOf(const QString &text)
{
    TextFile f = TextFile::ofBytes(text.toUtf8(), AngleFile::kBounds);
    f.open();
    return f;
}

Points9809 parse9809Text(const QString &text)
{
    TextFile f = textOf(text);
    return parse9809(f);
}

QList<QPointF> parseTwoColumnText(const QString &text)
{
    TextFile f = textOf(text);
    return parseTwoColumns(f);
}

} // namespace

class XafsFileFormatTest : public QObject
{
    Q_OBJECT
private slots:
    void dataLineWithDefaultSpacing()
    {
        // The fourth and fifth items (1000 and 500) are I0 and I1, so mu is ln(1000/500) = ln 2.
        // All three series share the energy of 12.5 degrees at the default spacing.
        const Points9809 p = parse9809Text("9809 test\nheader\nOffset 0 0 0\n1 12.5 0 1000 500\n");
        QCOMPARE(p.mu.size(), 1);
        const double e = energy(12.5, 3.13553);
        QCOMPARE(p.mu[0].x(), e);
        QVERIFY(TestUtil::near(p.mu[0].y(), std::log(2.0)));
        QCOMPARE(p.i0[0], QPointF(e, 1000));
        QCOMPARE(p.i1[0], QPointF(e, 500));
    }

    void spacingFromHeader_data()
    {
        // Each row pairs a header, which ends with the Offset line, with the spacing its data line
        // must use. D= is read only as its own item followed by a nonzero number; otherwise
        // 3.13553 stays.
        QTest::addColumn<QString>("header");
        QTest::addColumn<double>("d");
        QTest::newRow("separate item") << "9809\nMono D= 3.1356 A\nOffset\n" << 3.1356;
        QTest::newRow("joined text sets nothing") << "9809\nMono D=3.1356\nOffset\n" << 3.13553;
        QTest::newRow("on the first line") << "9809 D= 3.2\nOffset\n" << 3.2;
        QTest::newRow("on the Offset line") << "9809\nOffset D= 3.3\n" << 3.3;
        QTest::newRow("last item has no value") << "9809\nOffset D=\n" << 3.13553;
        QTest::newRow("not a number is ignored") << "9809\nD= abc\nOffset\n" << 3.13553;
        QTest::newRow("zero is ignored") << "9809\nD= 0\nOffset\n" << 3.13553;
    }
    void spacingFromHeader()
    {
        QFETCH(QString, header);
        QFETCH(double, d);
        const Points9809 p = parse9809Text(header + "1 10 0 2 1\n");
        QCOMPARE(p.mu.size(), 1);
        QCOMPARE(p.mu[0].x(), energy(10, d));
    }

    void spacingAfterOffsetIsNotRead()
    {
        // The D= line after Offset is taken as data. Its angle 3.3 parses but its I0 "x" does not,
        // so the line is dropped and the spacing stays 3.13553.
        const Points9809 p = parse9809Text("9809\nOffset\nD= 3.3 x y z\n1 10 0 2 1\n");
        QCOMPARE(p.mu.size(), 1);
        QCOMPARE(p.mu[0].x(), energy(10, 3.13553));
    }

    void dataLines_data()
    {
        // mu is ln(I0/I1) where the ratio is positive, so two negatives give ln 2. It is 1.0 where
        // either value is zero or the signs differ. Only the second, fourth and fifth items are
        // read, and the angle must be finite and above zero.
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<double>("mu");
        QTest::newRow("four items") << "1 12.5 0 1000" << false << 0.0;
        QTest::newRow("I0 zero") << "1 12.5 0 0 500" << true << 1.0;
        QTest::newRow("I1 zero") << "1 12.5 0 1000 0" << true << 1.0;
        QTest::newRow("opposite signs") << "1 12.5 0 -1000 500" << true << 1.0;
        QTest::newRow("both negative") << "1 12.5 0 -1000 -500" << true << std::log(2.0);
        QTest::newRow("unread items need not be numbers") << "a 12.5 b 1000 500" << true
                                                           << std::log(2.0);
        QTest::newRow("angle not a number") << "1 x 0 1000 500" << false << 0.0;
        QTest::newRow("I0 not a number") << "1 12.5 0 x 500" << false << 0.0;
        QTest::newRow("I1 not a number") << "1 12.5 0 1000 x" << false << 0.0;
        QTest::newRow("angle zero") << "1 0 0 1000 500" << false << 0.0;
        QTest::newRow("angle negative") << "1 -3 0 1000 500" << false << 0.0;
        QTest::newRow("angle infinite") << "1 inf 0 1000 500" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
    }
    void dataLines()
    {
        QFETCH(QString, line);
        QFETCH(bool, kept);
        QFETCH(double, mu);
        const Points9809 p = parse9809Text("9809\nOffset\n" + line + "\n");
        QCOMPARE(p.mu.size(), kept ? 1 : 0);
        QCOMPARE(p.i0.size(), p.mu.size());
        QCOMPARE(p.i1.size(), p.mu.size());
        if (kept)
            QVERIFY(TestUtil::near(p.mu[0].y(), mu));
    }

    // Every data line left out is counted: one of fewer than five items, one
    // for its angle (not a number, not above 0 degrees, 180 or above, an
    // energy that overflows to NaN or a division by a sine that underflows)
    // or, where its angle gives an energy, for its I0 or I1; every reader
    // sorts and bisects by energy. Blank lines and comments are no data.
    void parse9809LeavesOutAndCounts_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<int>("dataLines");
        QTest::addColumn<int>("shortLines");
        QTest::addColumn<int>("withoutEnergy");
        QTest::addColumn<int>("withoutIntensity");
        QTest::newRow("all read") << "1 12.5 0 2 1\n" << 1 << 0 << 0 << 0;
        QTest::newRow("angles of no finite energy") << "1 1e308 0 2 1\n1 1e-320 0 2 1\n" << 2 << 0 << 2 << 0;
        QTest::newRow("angles 0, negative, 200, not a number, infinite")
            << "1 0 0 2 1\n1 -3 0 2 1\n1 200 0 2 1\n1 abc 0 2 1\n1 inf 0 2 1\n1 nan 0 2 1\n" << 6 << 0 << 6 << 0;
        QTest::newRow("I0 or I1 not a number") << "1 12.5 0 x 1\n1 12.5 0 2 inf\n" << 2 << 0 << 0 << 2;
        // Angle and I0 are both bad here, yet only the angle is counted.
        QTest::newRow("a line of neither counts for its angle") << "1 0 0 x 1\n" << 1 << 0 << 1 << 0;
        // The first line has just four items despite its double space.
        QTest::newRow("short lines") << "6  1 45000 1000\n7\nword\n1 12.5\n" << 4 << 4 << 0 << 0;
        QTest::newRow("blank lines and comments are no data")
            << "\n   \t\n# a comment of many words here\n#\n" << 0 << 0 << 0 << 0;
        QTest::newRow("ten left out")
            << "1 1e308 0 2 1\n1 1e-320 0 2 1\n1 1e308 0 2 1\n1 0 0 2 1\n1 -1 0 2 1\n1 -90 0 2 1\n"
               "1 x 0 2 1\n1 0 0 2 1\n1 12.5 0 y 1\n1 12.5 0 2 z\n"
            << 10 << 0 << 8 << 2;
    }
    void parse9809LeavesOutAndCounts()
    {
        QFETCH(QString, lines);
        QFETCH(int, dataLines);
        QFETCH(int, shortLines);
        QFETCH(int, withoutEnergy);
        QFETCH(int, withoutIntensity);
        // Each case sits between valid lines at 12.4 and 12.3 degrees, so two points always
        // survive, and the first and last energies show those lines kept their places.
        const Points9809 p = parse9809Text("9809\nOffset\n1 12.4 0 2 1\n" + lines + "4 12.3 0 2 1\n");
        QCOMPARE(p.shortLines, shortLines);
        QCOMPARE(p.withoutEnergy, withoutEnergy);
        QCOMPARE(p.withoutIntensity, withoutIntensity);
        // For the "ten left out" row: 2 + 10 - 0 - 8 - 2 = 2 points.
        const qsizetype kept = 2 + dataLines - shortLines - withoutEnergy - withoutIntensity;
        QCOMPARE(p.mu.size(), kept);
        QCOMPARE(p.i0.size(), kept);
        QCOMPARE(p.i1.size(), kept);
        QCOMPARE(p.mu.first().x(), energy(12.4, 3.13553));
        QCOMPARE(p.mu.last().x(), energy(12.3, 3.13553));
        for (const QPointF &pt : p.mu)
            QVERIFY(std::isfinite(pt.x()));
    }

    void withoutOffsetLineNothingIsData()
    {
        // Lines before an Offset line are header, so no points come out even though these lines
        // look like data.
        const Points9809 p = parse9809Text("9809\n1 12.5 0 1000 500\n2 12.6 0 1000 500\n");
        QVERIFY(p.mu.isEmpty());
    }

    void pointsKeepFileOrder()
    {
        // Energies 13, 12 and 12.5 come out in that order, unsorted. The blank line is skipped and
        // the CRLF ending still parses.
        const Points9809 p =
            parse9809Text("9809\nOffset\n1 13 0 2 1\n2 12 0 2 1\n\n3 12.5 0 2 1\r\n");
        QCOMPARE(p.mu.size(), 3);
        QCOMPARE(p.mu[0].x(), energy(13, 3.13553));
        QCOMPARE(p.mu[1].x(), energy(12, 3.13553));
        QCOMPARE(p.mu[2].x(), energy(12.5, 3.13553));
    }

    void twoColumns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QPointF>>("points");
        // A line starting with "#" is a comment even when it holds two numbers. Other lines give x
        // and y from their first two items and are skipped unless both are numbers.
        QTest::newRow("comments") << "# head\n#1 2\n# 3 4\n8900 1.2\n"
                                  << QList<QPointF>{QPointF(8900, 1.2)};
        QTest::newRow("third word ignored") << "8900 1.2 word\n" << QList<QPointF>{QPointF(8900, 1.2)};
        QTest::newRow("single item skipped") << "8900\n8910 2\n" << QList<QPointF>{QPointF(8910, 2)};
        QTest::newRow("tabs and blanks") << "  8900\t\t1.5  \n" << QList<QPointF>{QPointF(8900, 1.5)};
        QTest::newRow("not numbers skipped") << "E mu\n8900 x\n8910 3\n"
                                             << QList<QPointF>{QPointF(8910, 3)};
        QTest::newRow("file order kept") << "9000 1\n8900 2\n"
                                         << QList<QPointF>{QPointF(9000, 1), QPointF(8900, 2)};
        QTest::newRow("nothing") << "\n\n# only\n" << QList<QPointF>{};
    }
    void twoColumns()
    {
        QFETCH(QString, text);
        QFETCH(QList<QPointF>, points);
        QCOMPARE(parseTwoColumnText(text), points);
    }
};

QTEST_GUILESS_MAIN(XafsFileFormatTest)
#include "XafsFileFormatTest.moc"
