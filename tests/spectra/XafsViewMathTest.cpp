/*
 * Checks the pure helpers behind the XAFS view against tables of cases. The helpers zoom and pan
 * an energy window, pick the nearest point index, detect scan gaps, repair unusable ranges, choose
 * the FFT plot window, place axis ticks, clamp pixel coordinates and build the status line and
 * position tag. Each *_data slot declares columns and rows, and Qt Test runs the matching slot
 * once per row, handing it that row's values through QFETCH. Adding a case therefore only needs a
 * new row. The window helpers take their bounds by reference and rewrite them in place, and the
 * tests read the results back from the same variables.
 */
#include "spectra/XafsViewMath.h"

#include "common/TestUtil.h"

#include <QtTest>
#include <cfloat>
#include <cmath>
#include <limits>

using namespace XafsViewMath;

class XafsViewMathTest : public QObject
{
    Q_OBJECT
private slots:
    // zoomAbout scales each bound's distance from the anchor by factor, so the anchor keeps its
    // value. For 8900..9100 about 9000 by 1.1, the bounds become 9000∓110, which is 8890..9110. An
    // anchor of 20 outside 0..10 with factor 0.5 gives 20+(0-20)*0.5 = 10 and 20+(10-20)*0.5 = 15.
    void zoomKeepsAnchor_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("anchor");
        QTest::addColumn<double>("factor");
        QTest::addColumn<double>("newFrom");
        QTest::addColumn<double>("newTo");
        QTest::newRow("away from user zooms in")
            << 8900.0 << 9100.0 << 9000.0 << 1 / 1.1 << 9000 - 100 / 1.1 << 9000 + 100 / 1.1;
        QTest::newRow("towards user zooms out") << 8900.0 << 9100.0 << 9000.0 << 1.1 << 8890.0 << 9110.0;
        QTest::newRow("anchor at left end") << 8900.0 << 9100.0 << 8900.0 << 1.1 << 8900.0 << 9120.0;
        QTest::newRow("anchor outside") << 0.0 << 10.0 << 20.0 << 0.5 << 10.0 << 15.0;
    }
    void zoomKeepsAnchor()
    {
        QFETCH(double, from);
        QFETCH(double, to);
        QFETCH(double, anchor);
        QFETCH(double, factor);
        QFETCH(double, newFrom);
        QFETCH(double, newTo);
        zoomAbout(from, to, anchor, factor);
        // The 1e-12 tolerance absorbs rounding in 1/1.1 and in the expected sums.
        QVERIFY(TestUtil::near(from, newFrom, 1e-12));
        QVERIFY(TestUtil::near(to, newTo, 1e-12));
    }

    // A zoom followed by the reciprocal zoom about the same anchor must return the window to its
    // start, within rounding.
    void zoomInThenOutRestores()
    {
        double from = 8900, to = 9100;
        zoomAbout(from, to, 8950, 1 / 1.1);
        zoomAbout(from, to, 8950, 1.1);
        QVERIFY(TestUtil::near(from, 8900, 1e-12));
        QVERIFY(TestUtil::near(to, 9100, 1e-12));
    }

    void pan()
    {
        double from = 8900, to = 9100;
        // Both bounds shift by the same amount, and 12.5 is exact in binary, so exact QCOMPARE is
        // fine here.
        panBy(from, to, -12.5);
        QCOMPARE(from, 8887.5);
        QCOMPARE(to, 9087.5);
    }

    // pointIndexAt returns the first index k whose midpoint with point k+1 is strictly greater
    // than e, or the last index when no midpoint is. That is why e = 15, equal to the first
    // midpoint, lands on index 1.
    void pointIndex_data()
    {
        QTest::addColumn<double>("e");
        QTest::addColumn<int>("index");
        // Points at 10, 20, 40: midpoints 15 and 30.
        QTest::newRow("below all") << 0.0 << 0;
        QTest::newRow("on first midpoint") << 15.0 << 1; // the midpoint must exceed e
        QTest::newRow("just below first midpoint") << 14.99 << 0;
        QTest::newRow("between") << 29.0 << 1;
        QTest::newRow("on second midpoint") << 30.0 << 2;
        QTest::newRow("above all") << 100.0 << 2;
    }
    void pointIndex()
    {
        QFETCH(double, e);
        QFETCH(int, index);
        const QList<QPointF> pts{{10, 0}, {20, 0}, {40, 0}};
        QCOMPARE(pointIndexAt(pts, e), index);
    }

    void pointIndexOfShortLists()
    {
        // With no midpoints to test, an empty list gives -1 and a one-point list gives 0, the same
        // as size - 1.
        QCOMPARE(pointIndexAt({}, 5), -1);
        QCOMPARE(pointIndexAt({QPointF(10, 1)}, 5), 0);
    }

    // The index is the walk over the midpoints as written here, on lists
    // that rise, repeat an energy, fall back or hold a NaN.
    void pointIndexIsTheWalk_data()
    {
        QTest::addColumn<QList<double>>("xs");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("rising, uneven") << QList<double>{8990, 8990.3, 8991.1, 8995, 8995.25, 9001};
        QTest::newRow("repeated") << QList<double>{1, 2, 2, 2, 3, 3, 4};
        QTest::newRow("falls back") << QList<double>{1, 2, 5, 3, 4, 0.5, 6};
        QTest::newRow("NaN energy") << QList<double>{1, 2, nan, 4, 5};
    }
    void pointIndexIsTheWalk()
    {
        QFETCH(QList<double>, xs);
        QList<QPointF> pts;
        for (double x : xs)
            pts << QPointF(x, 0);
        // The reference is a plain linear scan that assumes no order. A falling energy just gives
        // an out-of-order midpoint, and a NaN energy makes its two midpoints NaN, so their
        // comparisons fail and the scan moves on. A NaN e fails every comparison and lands on the
        // last index.
        auto walk = [&](double e) {
            for (int k = 0; k + 1 < int(pts.size()); ++k) {
                if ((pts[k].x() + pts[k + 1].x()) / 2 > e)
                    return k;
            }
            return int(pts.size()) - 1;
        };
        // The probe energies are NaN, both far ends, each midpoint with its two neighbouring
        // doubles from nextafter, and a point 0.1 above each sample. The nextafter neighbours
        // separate a strict comparison from a non-strict one.
        QList<double> at{std::numeric_limits<double>::quiet_NaN(), -1e300, 1e300};
        for (int k = 0; k + 1 < int(xs.size()); ++k) {
            const double m = (xs[k] + xs[k + 1]) / 2;
            at << m << std::nextafter(m, -1e300) << std::nextafter(m, 1e300) << xs[k] + 0.1;
        }
        for (double e : at)
            QCOMPARE(pointIndexAt(pts, e), walk(e));
    }

    void scanGap_data()
    {
        // isScanGap is true only when a and b differ by more than 50, in either direction. A
        // difference of exactly 50 counts as bridged.
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<bool>("gap");
        QTest::newRow("jump of 51") << 9050.0 << 9101.0 << true;
        QTest::newRow("exactly 50 is bridged") << 9050.0 << 9100.0 << false;
        QTest::newRow("backwards 51") << 9101.0 << 9050.0 << true;
        QTest::newRow("small step") << 9000.0 << 9000.5 << false;
    }
    void scanGap()
    {
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(bool, gap);
        QCOMPARE(isScanGap(a, b), gap);
    }

    void usable_data()
    {
        // usableWindow leaves a finite increasing pair alone and otherwise rewrites it. Reversed,
        // NaN or infinite bounds become 0..1, and a zero-width window at 0 becomes -1..1. A
        // zero-width window at v widens by 5% of |v| each way, so 100 gives 95..105 and -100 gives
        // -105..-95.
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<double>("outLo");
        QTest::addColumn<double>("outHi");
        QTest::newRow("normal untouched") << 1.0 << 2.0 << 1.0 << 2.0;
        QTest::newRow("empty spectrum bounds") << 1e300 << -1e300 << 0.0 << 1.0;
        QTest::newRow("largest double reversed") << DBL_MAX << -DBL_MAX << 0.0 << 1.0;
        QTest::newRow("nan") << qQNaN() << 1.0 << 0.0 << 1.0;
        QTest::newRow("infinite") << 0.0 << qInf() << 0.0 << 1.0;
        QTest::newRow("single zero") << 0.0 << 0.0 << -1.0 << 1.0;
        QTest::newRow("single value") << 100.0 << 100.0 << 95.0 << 105.0;
        QTest::newRow("single negative") << -100.0 << -100.0 << -105.0 << -95.0;
        // The span of -DBL_MAX..DBL_MAX overflows to infinity, so both ends come back halved,
        // which keeps hi - lo finite.
        QTest::newRow("span overflows") << -DBL_MAX << DBL_MAX << -DBL_MAX / 2 << DBL_MAX / 2;
    }
    void usable()
    {
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(double, outLo);
        QFETCH(double, outHi);
        usableWindow(lo, hi);
        QCOMPARE(lo, outLo);
        QCOMPARE(hi, outHi);
        // Every row must end with a window width that is finite and positive.
        QVERIFY(std::isfinite(hi - lo) && hi - lo > 0);
    }

    void fft_data()
    {
        // In every row the returned count equals n/10 rounded down. l and h are set to the least
        // and greatest values scanned, and because v falls with k, the 92..99 for n = 100 means
        // v[1]..v[8] were scanned. For n = 9 nothing is scanned, and the bounds stay at the empty
        // pair DBL_MAX, -DBL_MAX.
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("m");
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        // v[k] = 100 - k, v[0] = 1000: the constant term never sets the window.
        QTest::newRow("9 points draw nothing") << 9 << 0 << DBL_MAX << -DBL_MAX;
        QTest::newRow("10 points: v[1] only") << 10 << 1 << 99.0 << 99.0;
        QTest::newRow("25 points: v[1] only") << 25 << 2 << 99.0 << 99.0;
        QTest::newRow("30 points: v[1] only") << 30 << 3 << 99.0 << 99.0;
        QTest::newRow("40 points: v[1..2]") << 40 << 4 << 98.0 << 99.0;
        QTest::newRow("100 points: v[1..8]") << 100 << 10 << 92.0 << 99.0;
    }
    void fft()
    {
        QFETCH(int, n);
        QFETCH(int, m);
        QFETCH(double, lo);
        QFETCH(double, hi);
        QList<double> v(n);
        for (int k = 0; k < n; ++k)
            v[k] = 100 - k;
        if (n > 0)
            v[0] = 1000;
        // l and h start at 0, so every row shows that fftWindow overwrites them even when it scans
        // nothing.
        double l = 0, h = 0;
        QCOMPARE(fftWindow(v.constData(), n, l, h), m);
        QCOMPARE(l, lo);
        QCOMPARE(h, hi);
    }

    void ticks_data()
    {
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("last");
        QTest::addColumn<double>("step");
        QTest::addColumn<QList<double>>("ticks");
        // tickValues starts at first and steps by step up to and including last. The first tick is
        // not rounded to a multiple of step, as the 0.1..2.1 row shows.
        QTest::newRow("energy axis") << 8960.0 << 9100.0 << 20.0
                                     << QList<double>{8960, 8980, 9000, 9020, 9040, 9060, 9080, 9100};
        QTest::newRow("fractions") << 0.0 << 1.0 << 0.2 << QList<double>{0, 0.2, 0.4, 0.6000000000000001, 0.8, 1};
        // first is 0.2*-3, not exactly -0.6, yet the fourth tick must still be a true 0.0.
        QTest::newRow("zero is exact") << 0.2 * -3 << 0.2 << 0.2 << QList<double>{-0.6, -0.4, -0.2, 0, 0.2};
        QTest::newRow("first not a multiple") << 0.1 << 2.1 << 1.0 << QList<double>{0.1, 1.1, 2.1};
        QTest::newRow("single") << 5.0 << 5.0 << 1.0 << QList<double>{5};
        // A reversed range, a zero step or a NaN step each give an empty list instead of looping.
        QTest::newRow("reversed") << 5.0 << 4.0 << 1.0 << QList<double>{};
        QTest::newRow("zero step") << 0.0 << 1.0 << 0.0 << QList<double>{};
        QTest::newRow("nan step") << 0.0 << 1.0 << qQNaN() << QList<double>{};
    }
    void ticks()
    {
        QFETCH(double, first);
        QFETCH(double, last);
        QFETCH(double, step);
        QFETCH(QList<double>, ticks);
        const QList<double> got = tickValues(first, last, step);
        QCOMPARE(got.size(), ticks.size());
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(TestUtil::near(got[i], ticks[i], 1e-12), qPrintable(QString::number(got[i])));
        // The 1e-12 tolerance would accept a tiny residue at zero, so this exact check requires a
        // real 0.0 wherever one is expected.
        if (ticks.contains(0.0))
            QVERIFY(got.contains(0.0));
    }

    void ticksAreCapped()
    {
        // A step lost in rounding at a deep zoom must not produce an endless list.
        QCOMPARE(tickValues(9000, 9000 + 1e-3, 1e-12).size(), 200);
        QCOMPARE(tickValues(-1e300, 1e300, 1e-300, 50).size(), 50);
    }

    void pixels_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<int>("px");
        // toPixel truncates toward zero, maps NaN to 0 and clamps to ±10000000, so huge and
        // infinite coordinates still yield an int.
        QTest::newRow("truncates") << 12.9 << 12;
        QTest::newRow("towards zero") << -12.9 << -12;
        QTest::newRow("nan") << qQNaN() << 0;
        QTest::newRow("huge") << 1e300 << 10000000;
        QTest::newRow("minus infinity") << -qInf() << -10000000;
    }
    void pixels()
    {
        QFETCH(double, v);
        QFETCH(int, px);
        QCOMPARE(toPixel(v), px);
    }

    void status_data()
    {
        // statusText writes dMut in exponent form with a sign slot (a space for positives), then
        // the edge text as given. After the colon comes 'Out of Range midx ' or a single space,
        // then 'Noizy to decide midx' or nothing. The plain row therefore ends in two spaces.
        QTest::addColumn<double>("dMut");
        QTest::addColumn<bool>("outOfRange");
        QTest::addColumn<bool>("noisy");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << 0.0123 << false << false << "dMut =  1.230e-02, Edge 8,984.36 [eV] :  ";
        QTest::newRow("noisy")
            << 0.0123 << false << true << "dMut =  1.230e-02, Edge 8,984.36 [eV] :  Noizy to decide midx";
        QTest::newRow("out of range") << 0.0 << true << false
                                      << "dMut =  0.000e+00, Edge 8,984.36 [eV] : Out of Range midx ";
        QTest::newRow("negative jump") << -1.5 << true << true
                                       << "dMut = -1.500e+00, Edge 8,984.36 [eV] : Out of Range midx "
                                          "Noizy to decide midx";
    }
    void status()
    {
        QFETCH(double, dMut);
        QFETCH(bool, outOfRange);
        QFETCH(bool, noisy);
        QFETCH(QString, text);
        QCOMPARE(statusText(dMut, "8,984.36", outOfRange, noisy), text);
    }

    void tag()
    {
        // positionTag joins the four numbers as a-b-cxd, and zeros are written out, not dropped.
        QCOMPARE(positionTag(10, 20, 2, 3), QString("10-20-2x3"));
        QCOMPARE(positionTag(0, 0, 0, 0), QString("0-0-0x0"));
    }
};

QTEST_GUILESS_MAIN(XafsViewMathTest)
#include "XafsViewMathTest.moc"
