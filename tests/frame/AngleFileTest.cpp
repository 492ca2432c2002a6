/*
 * Tests the angle-file helpers: the check for a line beginning with 9809, turning an angle into an
 * energy or NaN, and walking data lines after an Offset line or the lines of plain column text.
 * textOf wraps bytes in an opened TextFile for the walkers. formula recomputes each expected
 * energy so it can be compared with the helper's result bit for bit.
 */
#include "frame/AngleFile.h"

#include "common/TestUtil.h"

#include <QtTest>

#include <cmath>

using namespace AngleFile;

namespace {

TextFile textOf(const QByteArray &text)
{
    // Every test hands the walkers a file already opened here.
    TextFile f = TextFile::ofBytes(text, kBounds);
    f.open();
    return f;
}

double formula(double deg, double d)
{
    // The result is compared with sameBits, so changing the order of operations or the pi constant
    // can change the last bit and fail the test.
    return 12398.424360387684 / (2 * std::sin(deg * 3.1415926535 / 180) * d);
}

} // namespace

class AngleFileTest : public QObject
{
    Q_OBJECT
private slots:
    void begins9809_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("is9809");
        QTest::newRow("plain") << QByteArray("9809  KEK-PF  BL-9A") << true;
        QTest::newRow("leading blanks") << QByteArray("   9809 \t more words") << true;
        // The rows expect 9809 to begin the first item after leading blanks or tabs, as a prefix
        // only: more digits after it still count, a split or a character before it does not.
        QTest::newRow("longer number") << QByteArray("98090") << true;
        QTest::newRow("short") << QByteArray("980") << false;
        QTest::newRow("split") << QByteArray("98 09") << false;
        QTest::newRow("not at start") << QByteArray("x9809") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void begins9809()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, is9809);
        QCOMPARE(AngleFile::begins9809(line), is9809);
    }

    // Which angle gives an energy: the one rule of every reader of angles.
    void energyOrNone_data()
    {
        QTest::addColumn<double>("deg");
        QTest::addColumn<bool>("gives");
        QTest::newRow("12.5") << 12.5 << true;
        QTest::newRow("90") << 90.0 << true;
        QTest::newRow("tiny") << 1e-300 << true;
        QTest::newRow("0") << 0.0 << false;
        QTest::newRow("-0") << -0.0 << false;
        QTest::newRow("negative") << -3.0 << false;
        // At 200 degrees the sine is negative, so the energy would be negative and none is given.
        QTest::newRow("200: a negative energy") << 200.0 << false;
        // The angle is so small that the quotient overflows to infinity, which also counts as no
        // energy.
        QTest::newRow("1e-320: an infinite one") << 1e-320 << false;
        // 1e308 times the pi constant passes the largest double, so the sine is taken of infinity
        // and is NaN.
        QTest::newRow("1e308: none at all") << 1e308 << false;
        QTest::newRow("NaN") << std::nan("") << false;
        QTest::newRow("infinite") << HUGE_VAL << false;
    }
    void energyOrNone()
    {
        QFETCH(double, deg);
        QFETCH(bool, gives);
        const double e = AngleFile::energyOrNone(deg, kDefaultD);
        // energyOrNone signals no energy with NaN, not with a sentinel value.
        QCOMPARE(!std::isnan(e), gives);
        if (gives)
            QVERIFY(TestUtil::sameBits(e, formula(deg, kDefaultD)));
    }

    // Every line after "Offset" that is not blank or a comment is a data
    // line, whatever it holds, with its number: a reader that pairs data
    // lines with images by their place never gives an image another line's
    // values. What a line lacks or cannot give is NaN.
    void dataLinesKeepTheirPlace()
    {
        TextFile f = textOf("9809 D= 3.2\nheader 1 2 3 4 5\nOffset 0 0 0\n"
                            "1 12.5 0 2 1\n"
                            "\n"
                            "# a note in the data\n"
                            "6  1 45000 1000\n"
                            "2 x 0 3 4\n"
                            "7\n"
                            "3 1e308 0 inf 4 extra\n"
                            "   # indented note\n"
                            "4 12.4 0 5 6\n");
        QList<Line9809> lines;
        forEach9809DataLine(f, [&lines](const Line9809 &l) { lines.append(l); });
        QCOMPARE(lines.size(), 6);
        const QList<qint64> numbers{4, 7, 8, 9, 10, 12};
        const QList<qsizetype> items{5, 4, 5, 1, 6, 5};
        for (int k = 0; k < lines.size(); ++k) {
            QCOMPARE(lines[k].line, numbers[k]);
            QCOMPARE(lines[k].items, items[k]);
        }
        // Energies are expected with d = 3.2, the value after D= on the first line, not kDefaultD.
        QVERIFY(TestUtil::sameBits(lines[0].energy, formula(12.5, 3.2)));
        QCOMPARE(lines[0].i0, 2.0);
        QCOMPARE(lines[0].i1, 1.0);
        QVERIFY(!lines[1].whole());
        QCOMPARE(lines[1].angle, 1.0);
        QCOMPARE(lines[1].i0, 1000.0);
        QVERIFY(std::isnan(lines[1].i1));
        QVERIFY(std::isnan(lines[2].angle));
        QVERIFY(!lines[2].hasEnergy());
        QCOMPARE(lines[2].i0, 3.0);
        QVERIFY(std::isnan(lines[3].angle) && std::isnan(lines[3].i0) && std::isnan(lines[3].i1));
        QVERIFY(!lines[4].hasEnergy());
        QVERIFY(std::isnan(lines[4].i0));
        QCOMPARE(lines[4].i1, 4.0);
        QVERIFY(TestUtil::sameBits(lines[5].energy, formula(12.4, 3.2)));
    }

    void withoutOffsetNothingIsData()
    {
        // Without an Offset line, no line counts as data, even lines shaped like data.
        TextFile f = textOf("9809\n1 12.5 0 1000 500\n2 12.6 0 1000 500\n");
        int n = 0;
        forEach9809DataLine(f, [&n](const Line9809 &) { ++n; });
        QCOMPARE(n, 0);
    }

    // Column text: the first line read or passed over as its reader says,
    // blank lines and comments no data, every other line one.
    void columnLines()
    {
        for (const bool header : {false, true}) {
            TextFile f = textOf("12.5 a\n\n#c\n  # c\nx\n12.4\n");
            QList<qint64> numbers;
            QList<QByteArray> first;
            forEachColumnLine(f, header, [&](const TextItems &items, qint64 no) {
                numbers.append(no);
                first.append(items.at(0).toByteArray());
            });
            const QList<qint64> numbersThen = header ? QList<qint64>{5, 6} : QList<qint64>{1, 5, 6};
            const QList<QByteArray> firstThen =
                header ? QList<QByteArray>{"x", "12.4"} : QList<QByteArray>{"12.5", "x", "12.4"};
            QCOMPARE(numbers, numbersThen);
            QCOMPARE(first, firstThen);
        }
    }
};

QTEST_GUILESS_MAIN(AngleFileTest)
#include "AngleFileTest.moc"
