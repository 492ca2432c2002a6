/*
 * Checks ChCoord, a map between real (data) coordinates and screen coordinates, and its static
 * helpers that choose axis ticks, count them and truncate doubles to int. Each map test builds a
 * fresh ChCoord, sets the screen rectangle and the real window, then reads points and deltas back
 * in both directions. The data-driven tests give edge cases (empty, reversed, infinite, NaN and
 * overflowing input) their expected results.
 */
#include "display/ChCoord.h"

#include <QtTest>

#include <cmath>
#include <limits>

class ChCoordTest : public QObject
{
    Q_OBJECT
private slots:
    void freshMapIsIdentity()
    {
        ChCoord c;
        QCOMPARE(c.realToScreenX(0), 0.0);
        QCOMPARE(c.realToScreenX(1), 1.0);
        QCOMPARE(c.realToScreenY(0), 0.0);
        QCOMPARE(c.realToScreenY(1), 1.0);
    }

    void widgetWindowMapsBothWays()
    {
        ChCoord c;
        // Screen y runs from 400 at real 0 down to 0 at real 50, so a real unit is 5 pixels in x
        // and -8 in y: real y 50 gives 400 - 8 x 50 = 0, and screen y 200 gives (400 - 200) / 8 =
        // 25.
        c.setScreen(0, 400, 500, 0);
        c.setReal(0, 0, 100, 50);
        QCOMPARE(c.realToScreenX(0), 0.0);
        QCOMPARE(c.realToScreenY(0), 400.0);
        QCOMPARE(c.realToScreenX(100), 500.0);
        QCOMPARE(c.realToScreenY(50), 0.0);
        QCOMPARE(c.screenToRealY(200), 25.0);
        QCOMPARE(c.screenToRealX(250), 50.0);
        // Outside the window nothing clamps.
        QCOMPARE(c.realToScreenX(200), 1000.0);
        QCOMPARE(c.screenToRealX(-500), -100.0);
        // Deltas carry the axis direction.
        QCOMPARE(c.realDeltaToScreenX(10), 50.0);
        QCOMPARE(c.realDeltaToScreenY(10), -80.0);
    }

    void setRealAxesSeparately()
    {
        ChCoord c;
        c.setScreen(0, 0, 10, 10);
        // With real y falling from 20 to 0 across screen 0..10, real 5 lies three quarters of the
        // way across, at 7.5.
        c.setRealX(5, 15);
        c.setRealY(20, 0);
        QCOMPARE(c.realToScreenX(10), 5.0);
        QCOMPARE(c.realToScreenY(5), 7.5);
    }

    void margins_data()
    {
        QTest::addColumn<double>("x0");
        QTest::addColumn<double>("y0");
        QTest::addColumn<double>("x1");
        QTest::addColumn<double>("y1");
        QTest::addColumn<double>("ix0");
        QTest::addColumn<double>("iy0");
        QTest::addColumn<double>("ix1");
        QTest::addColumn<double>("iy1");
        // Margins are whole pixels and move each edge inward: 10% of the extent at the first
        // corner and 5% at the second. On 500 wide the left edge gains 50 and the right loses 25,
        // and with y running 400 to 0 the first y edge drops by 40.
        QTest::newRow("widget 500x400, y upwards") << 0.0 << 400.0 << 500.0 << 0.0 //
                                                   << 50.0 << 360.0 << 475.0 << 20.0;
        // 9.9 and 4.95 truncate to 9 and 4, giving 9 and 99 - 4 = 95; in y the 0.5 margin
        // truncates to nothing.
        QTest::newRow("width 99 truncates") << 0.0 << 0.0 << 99.0 << 10.0 //
                                            << 9.0 << 1.0 << 95.0 << 10.0;
        QTest::newRow("offset rectangle") << 100.0 << 0.0 << 200.0 << 100.0 //
                                          << 110.0 << 10.0 << 195.0 << 95.0;
    }
    void margins()
    {
        QFETCH(double, x0);
        QFETCH(double, y0);
        QFETCH(double, x1);
        QFETCH(double, y1);
        ChCoord c;
        c.setScreen(x0, y0, x1, y1);
        // setScreen alone makes the inner rectangle equal the screen one; applyMargins shrinks
        // only the inner one and leaves the outer corners where setScreen put them.
        QCOMPARE(c.innerX0, x0);
        QCOMPARE(c.innerY0, y0);
        c.applyMargins();
        QTEST(c.innerX0, "ix0");
        QTEST(c.innerY0, "iy0");
        QTEST(c.innerX1, "ix1");
        QTEST(c.innerY1, "iy1");
        QCOMPARE(c.outerX0, x0);
        QCOMPARE(c.outerY1, y1);
    }

    void niceTicks_data()
    {
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("last");
        QTest::newRow("0..1") << 0.0 << 1.0 << 0.2 << 0.0 << 1.0;
        // Where the span is usable the step is 1, 2 or 5 times a power of ten; first is the lowest
        // multiple of it at or above lo and last the highest at or below hi, so -3..47 by 10 gives
        // 0..40.
        QTest::newRow("-3..47") << -3.0 << 47.0 << 10.0 << 0.0 << 40.0;
        QTest::newRow("8950..9100") << 8950.0 << 9100.0 << 20.0 << 8960.0 << 9100.0;
        QTest::newRow("leading 3: 0..3") << 0.0 << 3.0 << 0.5 << 0.0 << 3.0;
        QTest::newRow("leading 8: 0..8") << 0.0 << 8.0 << 2.0 << 0.0 << 8.0;
        QTest::newRow("leading 5: 100..600") << 100.0 << 600.0 << 100.0 << 100.0 << 600.0;
        // Empty, reversed, too small, infinite, NaN and overflowing spans (1e308 - -1e308 is
        // infinite) give step 1 with both ticks at lo, or at 0 where lo itself is not finite.
        QTest::newRow("zero span") << 5.0 << 5.0 << 1.0 << 5.0 << 5.0;
        QTest::newRow("reversed") << 7.0 << 2.0 << 1.0 << 7.0 << 7.0;
        QTest::newRow("denormal span") << 0.0 << 4.9e-324 << 1.0 << 0.0 << 0.0;
        QTest::newRow("infinite hi") << 1.0 << inf << 1.0 << 1.0 << 1.0;
        QTest::newRow("infinite lo") << -inf << 1.0 << 1.0 << 0.0 << 0.0;
        QTest::newRow("NaN") << nan << 1.0 << 1.0 << 0.0 << 0.0;
        QTest::newRow("full range") << -1e308 << 1e308 << 1.0 << -1e308 << -1e308;
    }
    void niceTicks()
    {
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(double, step);
        QFETCH(double, first);
        QFETCH(double, last);
        // The outputs start at -1 so that a call leaving any of them unwritten fails the row; the
        // compares allow a relative error of 1e-12.
        double s = -1, f = -1, l = -1;
        ChCoord::niceTicks(lo, hi, s, f, l);
        QVERIFY(std::fabs(s - step) <= 1e-12 * std::fabs(step));
        QVERIFY(std::fabs(f - first) <= 1e-12 * std::max(1.0, std::fabs(first)));
        QVERIFY(std::fabs(l - last) <= 1e-12 * std::max(1.0, std::fabs(last)));
    }

    void tickCount_data()
    {
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("last");
        QTest::addColumn<int>("count");
        QTest::newRow("0..1 by 0.2") << 0.2 << 0.0 << 1.0 << 6;
        QTest::newRow("one tick") << 1.0 << 5.0 << 5.0 << 1;
        // first beyond last gives no ticks; a step of 1e-300 over 0..1 would give 1e300 ticks, and
        // the count stops at 1000.
        QTest::newRow("none inside") << 1.0 << 6.0 << 5.0 << 0;
        QTest::newRow("zero step") << 0.0 << 0.0 << 1.0 << 0;
        QTest::newRow("NaN step") << std::nan("") << 0.0 << 1.0 << 0;
        QTest::newRow("capped") << 1e-300 << 0.0 << 1.0 << 1000;
    }
    void tickCount()
    {
        QFETCH(double, step);
        QFETCH(double, first);
        QFETCH(double, last);
        QTEST(ChCoord::tickCount(step, first, last), "count");
    }

    void truncToInt_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<int>("expected");
        QTest::newRow("positive") << 9.9 << 9;
        QTest::newRow("negative towards zero") << -4.95 << -4;
        QTest::newRow("NaN") << std::nan("") << 0;
        // Truncation goes toward zero; NaN and +inf give 0, while finite values beyond int
        // saturate at its limits.
        QTest::newRow("+inf") << std::numeric_limits<double>::infinity() << 0;
        QTest::newRow("huge") << 1e300 << std::numeric_limits<int>::max();
        QTest::newRow("-huge") << -1e300 << std::numeric_limits<int>::min();
    }
    void truncToInt()
    {
        QFETCH(double, v);
        QTEST(ChCoord::truncToInt(v), "expected");
    }
};

QTEST_GUILESS_MAIN(ChCoordTest)
#include "ChCoordTest.moc"
