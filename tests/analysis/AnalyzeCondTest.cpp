/*
 * Checks how AnalyzeCond walks an area block by block: init sets the area, the half widths xw and
 * yw and the steps dx and dy, restart goes back to the first block, and each step moves to the
 * next centre until it returns false. newLine is set on the first block of each row. The tests
 * compare whole walks with the expected centres and block counts, check that huge or non-finite
 * input still ends, that fillBlock stays inside the buffer, and that copies and QVariant round
 * trips keep the walk.
 */
#include "analysis/AnalyzeCond.h"

#include <QtTest>
#include <climits>
#include <cmath>
#include <vector>

namespace {

// Centres of a whole walk as "x,y x,y ...", rows separated by "|".
QString walk(AnalyzeCond &ac, int limit = 10000)
{
    QString s;
    ac.restart();
    // A do-while loop, so the starting block is recorded even when step has nothing further; a
    // default AnalyzeCond gives the single centre "0,0".
    do {
        if (!s.isEmpty())
            s += ac.newLine ? QStringLiteral("|") : QStringLiteral(" ");
        s += QStringLiteral("%1,%2").arg(ac.ix).arg(ac.iy);
        // Stops after limit centres, so a walk that never ends fails the comparison instead of
        // hanging the test.
        if (--limit == 0)
            return QStringLiteral("endless");
    } while (ac.step());
    return s;
}

} // namespace

class AnalyzeCondTest : public QObject
{
    Q_OBJECT
private slots:
    void defaults()
    {
        AnalyzeCond ac;
        QCOMPARE(ac.width, 0);
        QCOMPARE(ac.dx, 1);
        QCOMPARE(ac.dy, 1);
        QVERIFY(ac.newLine);
        QCOMPARE(walk(ac), QStringLiteral("0,0"));
        ac.init(5, 5, 1, 1, QRectF(0, 0, 5, 5), 2, 2);
        // reset undoes the earlier init: x1, xw and dx are back at their defaults 0, 0 and 1.
        ac.reset();
        QCOMPARE(ac.x1, 0);
        QCOMPARE(ac.dx, 1);
        QCOMPARE(ac.xw, 0);
    }

    void walks_data()
    {
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<int>("xw");
        QTest::addColumn<int>("yw");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::addColumn<QString>("centres");
        QTest::addColumn<int>("nx");
        QTest::addColumn<int>("ny");

        // A step of -1 means one block width, 2 * half width + 1. With xw = 1 in a 10-wide area
        // that is 3, so the centres are 1, 4 and 7; a centre at 10 would fall outside.
        QTest::newRow("side by side") << QRectF(0, 0, 10, 3) << 1 << 1 << -1 << -1
                                      << "1,1 4,1 7,1" << 3 << 1;
        QTest::newRow("two rows") << QRectF(0, 0, 4, 5) << 0 << 1 << -1 << -1
                                  << "0,1 1,1 2,1 3,1|0,4 1,4 2,4 3,4" << 4 << 2;
        QTest::newRow("reversed") << QRectF(10, 3, -10, -3) << 1 << 1 << -1 << -1
                                  << "1,1 4,1 7,1" << 3 << 1;
        QTest::newRow("zero width") << QRectF(5, 0, 0, 2) << 0 << 0 << -1 << -1
                                    << "5,0|5,1" << 1 << 2;
        QTest::newRow("narrower than half width") << QRectF(0, 0, 2, 1) << 3 << 3 << -1 << -1
                                                  << "3,3" << 1 << 1;
        QTest::newRow("step 0 becomes 1") << QRectF(0, 0, 3, 1) << 2 << 0 << 0 << 0
                                          << "2,0" << 1 << 1;
        QTest::newRow("step 0 walks every column") << QRectF(0, 0, 3, 1) << 0 << 0 << 0 << 0
                                                   << "0,0 1,0 2,0" << 3 << 1;
        // A negative half size walks like its magnitude: xw = -1 gives a step of 3 and centres 1
        // and 4.
        QTest::newRow("negative half size") << QRectF(0, 0, 6, 1) << -1 << 0 << -1 << -1
                                            << "1,0 4,0" << 2 << 1;
        QTest::newRow("explicit step") << QRectF(0, 0, 6, 1) << 0 << 0 << 2 << 1
                                       << "0,0 2,0 4,0" << 3 << 1;
        // Fractional edges are truncated towards zero: 0.7 .. 4.6 walks columns 0 to 3.
        QTest::newRow("truncated ends") << QRectF(0.7, 0.2, 3.9, 1.5) << 0 << 0 << -1 << -1
                                        << "0,0 1,0 2,0 3,0" << 4 << 1;
        QTest::newRow("negative origin") << QRectF(-4, -2, 4, 2) << 1 << 0 << -1 << -1
                                         << "-3,-2|-3,-1" << 1 << 2;
    }

    void walks()
    {
        QFETCH(QRectF, area);
        QFETCH(int, xw);
        QFETCH(int, yw);
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(QString, centres);
        QFETCH(int, nx);
        QFETCH(int, ny);
        AnalyzeCond ac;
        ac.init(20, 20, xw, yw, area, dx, dy);
        // After any init, whatever the input, the ranges are ordered, both steps are at least 1
        // and both half widths are non-negative.
        QVERIFY(ac.x0 <= ac.x1);
        QVERIFY(ac.y0 <= ac.y1);
        QVERIFY(ac.dx >= 1 && ac.dy >= 1);
        QVERIFY(ac.xw >= 0 && ac.yw >= 0);
        QVERIFY(ac.newLine);
        QCOMPARE(walk(ac), centres);
        QCOMPARE(ac.blocksPerRow(), nx);
        QCOMPARE(ac.blockRows(), ny);
        // The same walk again after restart.
        QCOMPARE(walk(ac), centres);
        // Each block knows how many came before it; past the end, all did.
        ac.restart();
        qint64 k = 0;
        do
            QCOMPARE(ac.blocksBefore(), k++);
        while (ac.step() && k < 1000);
        QCOMPARE(k, qint64(nx) * ny);
        QCOMPARE(ac.blocksInAll(), k);
        QCOMPARE(ac.blocksBefore(), k);
    }

    void hugeAndNonFiniteValuesEnd()
    {
        AnalyzeCond ac;
        // INT_MAX and INT_MIN half widths and a 1e12-wide area must not overflow the arithmetic or
        // leave a walk that never ends.
        ac.init(10, 10, INT_MAX, INT_MIN, QRectF(0, 0, 1e12, 10), -1, -1);
        QVERIFY(ac.dx >= 1 && ac.dy >= 1);
        QVERIFY(walk(ac) != QStringLiteral("endless"));
        std::vector<double> buf(100, 0.0);
        ac.restart();
        ac.fillBlock(buf.data(), 1.0); // must not overflow or write outside

        // A NaN left edge puts x0 at 0.
        ac.init(10, 10, 1, 1, QRectF(qQNaN(), 0, qInf(), 10), -1, -1);
        QCOMPARE(ac.x0, 0);
        QVERIFY(walk(ac) != QStringLiteral("endless"));
    }

    void fillBlockClipsToBuffer()
    {
        // 101 pixels wide, last centre of a row at column 100: only columns
        // 99 and 100 are written.
        AnalyzeCond ac;
        ac.init(101, 4, 1, 1, QRectF(0, 0, 101, 4), -1, -1);
        std::vector<double> buf(101 * 4, 0.0);
        ac.restart();
        while (ac.ix != 100)
            QVERIFY(ac.step());
        ac.fillBlock(buf.data(), 7.0);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 101; ++c) {
                // With yw = 1 and the centre in row 1, rows 0 to 2 are written as well.
                const bool in = r <= 2 && c >= 99;
                QCOMPARE(buf[r * 101 + c], in ? 7.0 : 0.0);
            }
        }
        // A block wholly outside writes nothing.
        ac.init(4, 4, 1, 1, QRectF(-10, -10, 2, 2), -1, -1);
        std::vector<double> small(16, 0.0);
        ac.fillBlock(small.data(), 1.0);
        for (double v : small)
            QCOMPARE(v, 0.0);
    }

    void copiesWalkIndependently()
    {
        AnalyzeCond a;
        a.init(10, 1, 0, 0, QRectF(0, 0, 5, 1), -1, -1);
        QVERIFY(a.step());
        AnalyzeCond b = a;
        // Stepping the copy leaves the original where it was: a stays on column 1 and b moves to
        // 2.
        QVERIFY(b.step());
        QCOMPARE(a.ix, 1);
        QCOMPARE(b.ix, 2);
        QVERIFY(!a.newLine);
    }

    void travelsAsMetaType()
    {
        AnalyzeCond a;
        a.init(8, 6, 1, 2, QRectF(0, 0, 8, 6), -1, -1);
        const QVariant v = QVariant::fromValue(a);
        const AnalyzeCond b = v.value<AnalyzeCond>();
        QCOMPARE(b.yw, 2);
        // The step dy = -1 was turned into 2 * 2 + 1 = 5 by init and comes back unchanged through
        // QVariant.
        QCOMPARE(b.dy, 5);
    }
};

QTEST_GUILESS_MAIN(AnalyzeCondTest)
#include "AnalyzeCondTest.moc"
