/*
 * Unit tests for Spectrum's bounds, linear reading and moving-average smoothing, using exact
 * values or bit comparison wherever the order of rounding matters. Bounds built by assignPoints on
 * a spectrum that already held points must match those built by appending, down to ties, signed
 * zeros and NaN. The valueAt rows fix the interpolation's order of operations. smooth is checked
 * against a hand-run running sum and against its plain twin under PlainKernels. A copy is checked
 * not to share its points with the original.
 */
#include "spectra/Spectrum.h"

#include "SpectrumBits.h"
#include "SpectrumFixtures.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

class SpectrumTest : public QObject
{
    Q_OBJECT
private slots:
    void freshSpectrum()
    {
        Spectrum s;
        QVERIFY(s.valid);
        // A fresh spectrum starts with inverted bounds, 1e300 low and -1e300 high, so the first
        // appended point replaces both.
        QCOMPARE(s.xMin, 1e300);
        QCOMPARE(s.yMin, 1e300);
        QCOMPARE(s.xMax, -1e300);
        QCOMPARE(s.yMax, -1e300);
        QCOMPARE(s.iYMin, -1879048193);
        QCOMPARE(s.iYMax, 1879048193);
        // With no points, both the raw and the smoothed reading return 0.
        QCOMPARE(s.valueAt(42), 0.0);
        QCOMPARE(s.smoothedValueAt(42), 0.0);
    }

    // Points set at once have the bounds appending them gives: ties keep the
    // first, NaN is never taken, +0 and -0 keep the sign met first, and a
    // value at a start bound (1e300) is not taken.
    void assignedPointsBoundLikeAppended_data()
    {
        QTest::addColumn<QList<double>>("values");
        const double nan = std::nan("");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("empty") << QList<double>{};
        QTest::newRow("one") << QList<double>{3};
        QTest::newRow("ties") << QList<double>{2, 5, 1, 5, 1, 2, 1};
        QTest::newRow("+0 then -0") << QList<double>{1, 0.0, 3, -0.0, 2};
        QTest::newRow("-0 then +0") << QList<double>{1, -0.0, 3, 0.0, 2};
        QTest::newRow("zeros in the other lane") << QList<double>{5, -0.0, 0.0, 7, 0.0, -0.0};
        QTest::newRow("zeros across lanes") << QList<double>{9, -0.0, 0.0, 7};
        QTest::newRow("NaN first and last") << QList<double>{nan, 4, -2, nan, 9, nan};
        QTest::newRow("all NaN") << QList<double>{nan, nan, nan};
        QTest::newRow("start bounds") << QList<double>{1e300, -1e300, 1e300};
        QTest::newRow("at the lowest start bound") << QList<double>{1e300, 1e300, 1e300};
        QTest::newRow("infinities") << QList<double>{-inf, 2, inf, -inf, inf};
        QList<double> many;
        // 41 values, an odd count, so any split of the values into two lanes leaves one over.
        for (int k = 0; k < 41; ++k)
            many.append(std::sin(k * 1.7) * 10);
        QTest::newRow("41 values") << many;
    }
    void assignedPointsBoundLikeAppended()
    {
        QFETCH(QList<double>, values);
        // x as the values' mirror, so that both axes meet every case.
        QList<double> xs;
        // xs is values reversed: for {1, 0.0, 3, -0.0, 2}, x runs 2, -0.0, 3, 0.0, 1, so the x
        // bounds meet the zeros in the opposite order.
        for (qsizetype k = values.size(); k-- > 0;)
            xs.append(values.at(k));
        Spectrum appended;
        for (qsizetype k = 0; k < values.size(); ++k)
            appended.append(QPointF(xs.at(k), values.at(k)));
        // It starts with points at 9 and 8, so assignPoints must discard their bounds and storage
        // rather than merge with them: appended never saw them.
        Spectrum assigned = SpectrumFixtures::seriesOf({{9, 9}, {8, 8}});  // bounds and room of earlier points
        assigned.assignPoints(xs.constData(), values.constData(), values.size());
        QCOMPARE(SpectrumBits::diff(assigned, appended, QStringLiteral("assigned")), QString());
    }

    void boundsKeepFirstOfEqual()
    {
        // y runs 5, 3, 3. The minimum 3 is met at index 1 and again at 2, and iYMin stays 1.
        Spectrum s = SpectrumFixtures::seriesOf({{1, 5}, {2, 3}, {3, 3}});
        QCOMPARE(s.yMin, 3.0);
        QCOMPARE(s.iYMin, 1);
        QCOMPARE(s.yMax, 5.0);
        QCOMPARE(s.iYMax, 0);
        QCOMPARE(s.xMin, 1.0);
        QCOMPARE(s.xMax, 3.0);
        // resetBounds keeps the three points but restores the start bounds. The next append alone
        // then sets them: iYMin becomes its index 3, and xMin and xMax both become 0.5.
        s.resetBounds();
        QCOMPARE(s.points.size(), 3);
        QCOMPARE(s.xMax, -1e300);
        s.append(QPointF(0.5, 4));
        QCOMPARE(s.iYMin, 3);
        QCOMPARE(s.xMin, 0.5);
        QCOMPARE(s.xMax, 0.5);
    }

    void valueAt_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<bool>("useOffset");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("expected");
        const QList<QPointF> two = {{10, 1}, {20, 3}};
        const QList<QPointF> five = {{1, 1}, {2, 4}, {3, 9}, {4, 16}, {5, 25}};
        QTest::newRow("between") << two << false << 15.0 << 2.0;
        QTest::newRow("below first") << two << false << 5.0 << 0.0;
        // Above the last point the last segment is extended: slope 0.2 from (10, 1) gives 5 at 30.
        // Below the first point the reading is 0, not an extrapolation.
        QTest::newRow("above last") << two << false << 30.0 << 5.0;
        QTest::newRow("at last") << two << false << 20.0 << 3.0;
        // The series reads as if shifted down by the offset: x 13 reads the stored points at 15,
        // halfway from 1 to 3, which gives 2.
        QTest::newRow("offset 2 reads 8..18") << two << true << 13.0 << 2.0;
        QTest::newRow("same abscissa gives mean") << QList<QPointF>{{10, 1}, {10, 3}} << false << 10.0 << 2.0;
        QTest::newRow("single point") << QList<QPointF>{{7, 4}} << false << 100.0 << 4.0;
        QTest::newRow("bisection interior") << five << false << 3.5 << 12.5;
        QTest::newRow("at stored abscissa") << five << false << 4.0 << 16.0;
        QTest::newRow("first segment") << five << false << 1.25 << 1.75;
        // (x - xa) * ((yb - ya) / (xb - xa)) + ya: ya + (x - xa) * (yb - ya) / (xb - xa)
        // would give 0.5604999999998351 here.
        QTest::newRow("quotient of the differences first")
            << QList<QPointF>{{8980, 0.62}, {8980.75, 0.45}} << false << 8980.2625 << 0.560499999999835;
    }
    void valueAt()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(bool, useOffset);
        QFETCH(double, x);
        QFETCH(double, expected);
        Spectrum s = SpectrumFixtures::seriesOf(points);
        s.useOffset = useOffset;
        // offset is 2 in every row but counts only where useOffset is true.
        s.offset = 2;
        const double got = s.valueAt(x);
        // The order of operations shows only in the bits.
        QVERIFY2(TestUtil::sameBits(got, expected), qPrintable(QString::number(got, 'g', 17)));
    }

    void smooth_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<QList<double>>("expected");
        // w is the half width. For y 1 to 6 and w 2, window 0 holds 1, 2, 3 (mean 2), window 1
        // holds 1 to 4 (2.5) and window 3 holds 2 to 6 (4).
        QTest::newRow("w=2") << 2 << QList<double>{2, 2.5, 3, 4, 4.5, 5};
        QTest::newRow("w=0") << 0 << QList<double>{1, 2, 3, 4, 5, 6};
        // A half width of 10 covers all six points at every j, so each mean is 21 / 6 = 3.5.
        QTest::newRow("wider than series") << 10 << QList<double>{3.5, 3.5, 3.5, 3.5, 3.5, 3.5};
    }
    void smooth()
    {
        QFETCH(int, w);
        QFETCH(QList<double>, expected);
        Spectrum s = SpectrumFixtures::seriesOf({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}});
        QVERIFY(!s.smoothedValid);
        s.smooth(w);
        QVERIFY(s.smoothedValid);
        QCOMPARE(s.smoothed, expected);
    }

    // The moving average is the running sum walked point by point: the point
    // leaving the window taken off before the one entering it is added,
    // divided by the count; the same bits for every length and half width.
    void smoothAsRunningSum_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("w");
        // w -1 checks a negative half width, which the expected sum below clamps to 0; w 50 is
        // wider than every series.
        for (int count : {1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 40}) {
            for (int w : {-1, 0, 1, 2, 3, 5, 50})
                QTest::newRow(qPrintable(QStringLiteral("%1 points, w %2").arg(count).arg(w))) << count << w;
        }
    }
    void smoothAsRunningSum()
    {
        QFETCH(int, count);
        QFETCH(int, w);
        Spectrum s;
        for (int k = 0; k < count; k++)
            s.append(QPointF(k, (k % 3 == 0 ? 1e8 : 1.0) / (k + 3) - 0.1 * k));
        // The plain twin: one step at a time, the count an integer.
        Spectrum plain = s;
        {
            SpectrumBits::PlainKernels plainKernels;
            plain.smooth(w);
        }
        s.smooth(w);
        const QString d = SpectrumBits::diff(s, plain, QStringLiteral("smoothed"));
        QVERIFY2(d.isEmpty(), qPrintable(d));
        const int n = count;
        // h is the half width clamped to 0..n, and the first window holds indices 0 to h.
        const int h = std::min(std::max(w, 0), n);
        double sum = 0;
        int inWindow = 0;
        for (int k = 0; k <= h && k < n; k++) {
            sum += s.points[k].y();
            inWindow++;
        }
        QCOMPARE(s.smoothed.size(), qsizetype(n));
        for (int j = 0; j < n; j++) {
            const double want = sum / inWindow;
            QVERIFY2(TestUtil::sameBits(want, s.smoothed[j]), qPrintable(QString::number(j)));
            // For example, with n 6 and h 2: after j 2, index 0 leaves and index 5 enters, giving
            // window 1 to 5 for j 3.
            if (j - h >= 0) {
                sum -= s.points[j - h].y();
                inWindow--;
            }
            if (j + h + 1 < n) {
                sum += s.points[j + h + 1].y();
                inWindow++;
            }
        }
    }

    void smoothedValueAt()
    {
        Spectrum s = SpectrumFixtures::seriesOf({{1, 1}, {2, 2}, {3, 3}, {4, 10}});
        // Without a smoothing the raw series answers.
        QCOMPARE(s.smoothedValueAt(3.5), 6.5);
        s.smooth(1);
        // With half width 1 on y 1, 2, 3, 10, smoothed[1] is (1 + 2 + 3) / 3 = 2, which is what is
        // read at x 2.
        QCOMPARE(s.smoothedValueAt(2), 2.0);
        QCOMPARE(s.smoothedValueAt(3.5), (s.smoothed[2] + s.smoothed[3]) / 2);
        // A point added after smoothing makes the smoothing stale.
        s.append(QPointF(5, 0));
        // The raw points answer: halfway between y 10 and the new 0 gives 5.
        QCOMPARE(s.smoothedValueAt(4.5), 5.0);
        Spectrum empty;
        empty.smooth(2);
        // Smoothing an empty spectrum leaves smoothed empty.
        QVERIFY(empty.smoothed.isEmpty());
    }

    void copiesAreIndependent()
    {
        Spectrum a = SpectrumFixtures::seriesOf({{1, 1}, {2, 2}});
        // b is a copy; appending to it must leave a's points and xMax unchanged.
        Spectrum b = a;
        b.append(QPointF(3, 3));
        QCOMPARE(a.points.size(), 2);
        QCOMPARE(a.xMax, 2.0);
        QCOMPARE(b.xMax, 3.0);
    }
};

QTEST_GUILESS_MAIN(SpectrumTest)
#include "SpectrumTest.moc"
