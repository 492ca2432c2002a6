/*
 * Tests VictLine in its two forms: type 1, straight, C + slope * E, and type 0, Victoreen, C + A
 * l³ + B l⁴ with l = HcEvAngstrom / E. fit is checked for its coefficients, point count and
 * residual, for leaving the line untouched on a spectrum that is too short, and for reading
 * energies through the spectrum's offset. correctInPost and correctInPre join one line to another
 * by a bend above fitEnd or below fitStart. valuesAt and the rising-order fit are held bit for bit
 * against value and against the walk that tests every point.
 */
#include "spectra/Spectrum.h"
#include "spectra/VictLine.h"

#include "SpectrumBits.h"
#include "SpectrumFixtures.h"
#include "common/TestUtil.h"

#include <QtTest>
#include <cmath>
#include <vector>

namespace {

// The tolerance is relative to b, and absolute once |b| is below 1.
bool close(double a, double b, double tol = 1e-9)
{
    return std::fabs(a - b) <= tol * std::max(1.0, std::fabs(b));
}

double victoreen(double C, double A, double B, double E)
{
    // The curve is cubic and quartic in l, the ratio of HcEvAngstrom to the energy.
    const double l = VictLine::HcEvAngstrom / E;
    return C + A * l * l * l + B * l * l * l * l;
}


// A line of the given form with values that round in every step, fitted
// from 8990 to 9010 eV; join 1 bends it above fitEnd towards a flatter
// line, join 2 below fitStart towards a steeper one.
VictLine lineOf(int type, int join)
{
    VictLine l;
    l.lineType = type;
    l.C = 0.3141592653589793;
    l.slope = 1.2345678901234e-4;
    l.A = 2.718281828e-3;
    l.B = -1.4142135e-4;
    l.fitStart = 8990;
    l.fitEnd = 9010;
    VictLine other;
    other.C = 0.7071067811865476;
    // join 1 gives the other line a smaller slope than this one's (3.3e-5 against about 1.23e-4),
    // and join 2 gives it a larger one (7.7e-4).
    other.slope = join == 1 ? 3.3e-5 : 7.7e-4;
    if (join == 1)
        l.correctInPost(other);
    else if (join == 2)
        l.correctInPre(other);
    return l;
}

// n energies from 8970 eV in steps of 2.5 eV (8990 and 9010 among them when
// n > 16), plus a rounding part; rising, or in a shuffled order.
std::vector<double> energiesOf(int n, bool rising)
{
    std::vector<double> e(static_cast<size_t>(n));
    for (int k = 0; k < n; k++)
        e[size_t(k)] = 8970 + 2.5 * k + (k % 4 == 1 ? 0.1 : 0.0);
    if (!rising) {
        // Each group of three has its outer two swapped, so 8970, 8972.6, 8975 becomes 8975,
        // 8972.6, 8970.
        for (int k = 0; k + 2 < n; k += 3)
            std::swap(e[size_t(k)], e[size_t(k + 2)]);
    }
    return e;
}

} // namespace

class VictLineTest : public QObject
{
    Q_OBJECT
private slots:
    void straightFit_data()
    {
        QTest::addColumn<double>("to");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("slope");
        QTest::addColumn<double>("C");
        QTest::addColumn<int>("nPoints");
        QTest::addColumn<double>("rms");
        // The upper end is excluded from both the sums and the residual.
        QTest::newRow("to on last point") << 8920.0 << true << 0.01 << -88.0 << 2 << 0.0;
        QTest::newRow("to past last point") << 8921.0 << true << 0.01 << -88.0 << 3 << 0.0;
        // A fit over one point fails yet reports C 1 (that point's y), rms 0 and nPoints 1; a fit
        // over none reports C 0 and rms 1.
        QTest::newRow("one point in range") << 8910.0 << false << 0.0 << 1.0 << 1 << 0.0;
        QTest::newRow("no point in range") << 8900.0 << false << 0.0 << 0.0 << 0 << 1.0;
    }
    void straightFit()
    {
        QFETCH(double, to);
        QFETCH(bool, ok);
        QFETCH(double, slope);
        QFETCH(double, C);
        QFETCH(int, nPoints);
        QFETCH(double, rms);
        Spectrum s = SpectrumFixtures::seriesOf({{8900, 1.0}, {8910, 1.1}, {8920, 1.2}});
        VictLine line;
        // fitStart and fitEnd record the requested range in every row, including the failing ones.
        QCOMPARE(line.fit(s, 8900, to, 1), ok);
        QCOMPARE(line.fitOk, ok);
        QCOMPARE(line.lineType, 1);
        QCOMPARE(line.fitStart, 8900.0);
        QCOMPARE(line.fitEnd, to);
        QVERIFY2(close(line.slope, slope, 1e-6), qPrintable(QString::number(line.slope, 'g', 17)));
        QVERIFY2(close(line.C, C, 1e-6), qPrintable(QString::number(line.C, 'g', 17)));
        QCOMPARE(line.nPoints, nPoints);
        QVERIFY(std::fabs(line.rms - rms) < 1e-6);
    }

    void tooShortLeavesLine_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("points");
        QTest::newRow("Victoreen needs 4") << 0 << 3;
        QTest::newRow("straight needs 3") << 1 << 2;
    }
    void tooShortLeavesLine()
    {
        QFETCH(int, type);
        QFETCH(int, points);
        Spectrum s;
        for (int i = 0; i < points; i++)
            s.append(QPointF(8000 + 10 * i, 1 + i));
        VictLine line;
        // Every field is preset to a known value, so any write by the failing fit shows.
        line.C = 7;
        line.A = 8;
        line.slope = 9;
        line.rms = 0.25;
        line.nPoints = 5;
        // The range 0 to 1e6 takes every point, so only the spectrum's length decides the failure.
        QVERIFY(!line.fit(s, 0, 1e6, type));
        QCOMPARE(line.C, 7.0);
        QCOMPARE(line.A, 8.0);
        QCOMPARE(line.slope, 9.0);
        QCOMPARE(line.rms, 0.25);
        QCOMPARE(line.nPoints, 5);
    }

    void victoreenFit()
    {
        // Points exactly on a Victoreen curve come back; the residual takes
        // the upper end, the sums do not.
        const double C = 0.5, A = 2e-3, B = -1e-4;
        Spectrum s;
        for (int i = 0; i < 12; i++) {
            // Twelve points from 8000 to 8550 in steps of 50; the range 8000 to 8500 includes
            // 8500, so nPoints is 11.
            const double e = 8000 + 50 * i;
            s.append(QPointF(e, victoreen(C, A, B, e)));
        }
        VictLine line;
        QVERIFY(line.fit(s, 8000, 8500, 0));
        QCOMPARE(line.lineType, 0);
        QVERIFY(close(line.C, C, 1e-6));
        QVERIFY(close(line.A, A, 1e-5));
        QVERIFY(close(line.B, B, 1e-5));
        QCOMPARE(line.nPoints, 11);
        QVERIFY(line.rms < 1e-9);
        // 8725 lies outside the fitted range and between points, so the coefficients themselves
        // must be right, not only the fitted values.
        QVERIFY(close(line.value(8725), victoreen(C, A, B, 8725), 1e-9));

        VictLine empty;
        QVERIFY(!empty.fit(s, 20000, 30000, 0)); // nothing in range: singular
        QCOMPARE(empty.nPoints, 0);
        QCOMPARE(empty.rms, 1.0);
    }

    void offsetShiftsEnergies()
    {
        Spectrum s = SpectrumFixtures::seriesOf({{8902, 1.0}, {8912, 1.1}, {8922, 1.2}});
        s.useOffset = true;
        s.offset = 2;
        VictLine line;
        // With offset 2, the stored points 8902 to 8922 read as 8900 to 8920. The range then takes
        // two of them and gives the same C of -88 as the unshifted series.
        QVERIFY(line.fit(s, 8900, 8920, 1));
        QCOMPARE(line.nPoints, 2);
        QVERIFY(close(line.C, -88.0, 1e-6));
    }

    void joins()
    {
        VictLine pre;
        pre.C = 0;
        pre.slope = 0.002;
        pre.fitEnd = 100;
        VictLine post;
        post.C = 1;
        post.slope = 0.001;
        post.fitStart = 150;

        // pre's slope 0.002 is above post's 0.001, so pre bends above its fitEnd 100 towards post.
        // j0 and j1 take post's slope and intercept; h0 and h1 shape the bend.
        pre.correctInPost(post);
        QVERIFY(pre.joined);
        QVERIFY(pre.joinAbove);
        QVERIFY(close(pre.h0, 800));
        QVERIFY(close(pre.h1, -810));
        QCOMPARE(pre.j0, 0.001);
        QCOMPARE(pre.j1, 1.0);
        // At 100 the bend gives -810 / 900 + 0.1 + 1 = 0.2, which is pre's own 0.002 * 100.
        QVERIFY(close(pre.h1 / (100 + pre.h0) + pre.j0 * 100 + pre.j1, 0.2)); // continuous at fitEnd
        QCOMPARE(pre.value(100), 0.2);                                         // own line at fitEnd
        // At 1100 the bend form reads -810 / (1100 + 800) + 0.001 * 1100 + 1.
        QVERIFY(close(pre.value(1100), -810.0 / 1900 + 2.1));

        // The post line's slope is not above the pre line's: no bend, the
        // join is the line itself.
        post.correctInPre(pre);
        QVERIFY(post.joined);
        QVERIFY(!post.joinAbove);
        QCOMPARE(post.h1, 0.0);
        // With h1 at 0, post keeps its own line below fitStart: 1 + 0.05 at 50.
        QCOMPARE(post.value(50), 1 + 0.001 * 50);

        // Converging below the edge: the post line bends towards pre.
        VictLine steep;
        steep.C = -1;
        steep.slope = 0.02;
        steep.fitStart = 150;
        VictLine flat;
        flat.C = 0;
        flat.slope = 0.001;
        // steep's slope exceeds flat's by d = 0.019, and the intercepts differ by e = -1. At
        // fitStart 150, 150 * d + e = 1.85 feeds both h0 and h1.
        steep.correctInPre(flat);
        const double d = 0.02 - 0.001, e = -1.0;
        QVERIFY(close(steep.h0, -(2 * 150 * d + e) / d));
        QVERIFY(close(steep.h1, -(150 * d + e) * (150 * d + e) / d));
        QVERIFY(close(steep.value(150), -1 + 0.02 * 150));
        // Just below fitStart the bend still matches steep's own line to 1e-6, so the join is
        // continuous from below.
        QVERIFY(close(steep.value(149.999), -1 + 0.02 * 149.999, 1e-6));
        // Far below, at -1e6, the bend has come within 1e-2 of flat's line.
        QVERIFY(std::fabs(steep.value(-1e6) - flat.value(-1e6)) < 1e-2);

        VictLine vict;
        // A Victoreen line takes no join from either side.
        vict.lineType = 0;
        vict.correctInPost(post);
        QVERIFY(!vict.joined);
        vict.correctInPre(pre);
        QVERIFY(!vict.joined);
    }

    // valuesAt's fast paths (two lanes, the join's side by bisection) and
    // the fits' residual give value()'s bits at every point.
    void valuesAtIsValue_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("join");
        QTest::addColumn<bool>("rising");
        QTest::addColumn<int>("n");
        QTest::newRow("straight, rising, even") << 1 << 0 << true << 30;
        QTest::newRow("straight, rising, odd") << 1 << 0 << true << 31;
        QTest::newRow("straight, shuffled") << 1 << 0 << false << 31;
        QTest::newRow("joined above fitEnd, rising") << 1 << 1 << true << 31;
        QTest::newRow("joined above fitEnd, rising, even") << 1 << 1 << true << 34;
        QTest::newRow("joined above fitEnd, shuffled") << 1 << 1 << false << 31;
        QTest::newRow("joined below fitStart, rising") << 1 << 2 << true << 31;
        QTest::newRow("joined below fitStart, rising, even") << 1 << 2 << true << 30;
        QTest::newRow("joined below fitStart, shuffled") << 1 << 2 << false << 30;
        QTest::newRow("Victoreen, rising") << 0 << 0 << true << 31;
        QTest::newRow("one point") << 1 << 1 << true << 1;
        QTest::newRow("no point") << 1 << 0 << true << 0;
    }
    void valuesAtIsValue()
    {
        QFETCH(int, type);
        QFETCH(int, join);
        QFETCH(bool, rising);
        QFETCH(int, n);
        const VictLine line = lineOf(type, join);
        QCOMPARE(line.joined, join != 0);
        const std::vector<double> e = energiesOf(n, rising);
        // One extra slot set to -7 catches any write past n.
        std::vector<double> out(size_t(n) + 1, -7.0);
        // The last argument tells valuesAt whether the energies rise; the shuffled rows pass
        // false.
        line.valuesAt(e.data(), n, out.data(), rising);
        for (int k = 0; k < n; k++)
            QVERIFY2(TestUtil::sameBits(out[size_t(k)], line.value(e[size_t(k)])),
                     qPrintable(QStringLiteral("point %1 at %2 eV: %3 != %4")
                                    .arg(k)
                                    .arg(e[size_t(k)], 0, 'g', 17)
                                    .arg(out[size_t(k)], 0, 'g', 17)
                                    .arg(line.value(e[size_t(k)]), 0, 'g', 17)));
        QCOMPARE(out[size_t(n)], -7.0);
    }

    void residualIsValue_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("rising");
        QTest::addColumn<bool>("withOffset");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        // The straight form's residual leaves out the upper end, the
        // Victoreen form's takes it; 9010 is a point.
        QTest::newRow("straight, rising, even count") << 1 << true << false << 8985.0 << 9010.0;
        QTest::newRow("straight, rising, odd count") << 1 << true << false << 8985.0 << 9012.6;
        QTest::newRow("straight, shuffled") << 1 << false << false << 8985.0 << 9010.0;
        QTest::newRow("straight, rising, offset") << 1 << true << true << 8980.0 << 9010.0;
        QTest::newRow("straight, every point") << 1 << true << false << 8000.0 << 10000.0;
        QTest::newRow("Victoreen, rising") << 0 << true << false << 8985.0 << 9010.0;
        QTest::newRow("Victoreen, shuffled, offset") << 0 << false << true << 8975.0 << 9030.0;
    }
    void residualIsValue()
    {
        QFETCH(int, type);
        QFETCH(bool, rising);
        QFETCH(bool, withOffset);
        QFETCH(double, from);
        QFETCH(double, to);
        const int n = 31;
        const std::vector<double> e = energiesOf(n, rising);
        Spectrum s;
        for (int k = 0; k < n; k++)
            s.append(QPointF(e[size_t(k)], 0.25 + 1e-4 * k + 0.01 * std::sin(1.7 * k)));
        if (withOffset) {
            s.useOffset = true;
            s.offset = 3.25;
        }
        VictLine line;
        // The fifth argument says whether the points rise; the shuffled rows fit by the walk.
        line.fit(s, from, to, type, rising);
        // The residual as written: the squares of the deviations from value
        // over the points in range, added in point order.
        double sum = 0;
        int count = 0;
        for (int k = 0; k < n; k++) {
            // energyAt is compared here with from and to, so in the offset rows the count matches
            // nPoints only if it gives the energy as fit reads it.
            const double E = s.energyAt(k);
            // Victoreen's range includes to; the straight form's stops just below it.
            if (E >= from && (type == 0 ? E <= to : E < to)) {
                const double r = s.points[k].y() - line.value(E);
                sum += r * r;
                count++;
            }
        }
        // Every row must leave at least four points in range, so the comparison is not vacuous.
        QVERIFY(count >= 4);
        QCOMPARE(line.nPoints, count);
        const double rms = std::sqrt(sum / count);
        QVERIFY2(TestUtil::sameBits(line.rms, rms),
                 qPrintable(QStringLiteral("%1 != %2").arg(line.rms, 0, 'g', 17).arg(rms, 0, 'g', 17)));
    }

    // Over rising energies a fit sums the stretch of points in range, found
    // by bisection, without testing each point: the same bits in every
    // field as the walk that tests every point, with ends on a point, just
    // beside one, between points, outside them all, reversed and NaN.
    void risingStretchesAreTheWalk_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("withOffset");
        for (int type : {0, 1}) {
            for (bool withOffset : {false, true}) {
                const QString form = type == 0 ? QStringLiteral("Victoreen") : QStringLiteral("straight");
                QTest::newRow(qPrintable(form + (withOffset ? QStringLiteral(", offset") : QString())))
                    << type << withOffset;
            }
        }
    }
    void risingStretchesAreTheWalk()
    {
        QFETCH(int, type);
        QFETCH(bool, withOffset);
        const int n = 31;
        const std::vector<double> e = energiesOf(n, true);
        Spectrum s;
        for (int k = 0; k < n; k++)
            s.append(QPointF(e[size_t(k)], 0.25 + 1e-4 * k + 0.01 * std::sin(1.7 * k)));
        // The ends are shifted down by the offset so they hit stored points as fit reads them.
        const double d = withOffset ? 3.25 : 0.0;
        if (withOffset) {
            s.useOffset = true;
            s.offset = d;
        }
        // Ends at every point (less the offset), just beside, between two.
        QList<double> ends{-qInf(), qInf(), std::nan(""), 7000, 12000};
        // k runs 0, 3, …, 30 (11 points), adding 33 ends and 10 midpoints to the first 5: 48 ends
        // and 2304 ordered pairs, reversed ones included.
        for (int k = 0; k < n; k += 3) {
            const double at = e[size_t(k)] - d;
            ends << at << std::nextafter(at, -qInf()) << std::nextafter(at, qInf());
            if (k + 1 < n)
                ends << (at + (e[size_t(k) + 1] - d)) / 2;
        }
        for (double from : ends) {
            for (double to : ends) {
                // Fresh lines for each pair, so nothing left over from an earlier fit can hide a
                // difference.
                VictLine walked;
                VictLine stretch;
                // With false, the fit tests every point; with true, it sums the bisected stretch.
                // The success flag and every field must agree.
                const bool walkedOk = walked.fit(s, from, to, type, false);
                QCOMPARE(stretch.fit(s, from, to, type, true), walkedOk);
                QVERIFY2(SpectrumBits::diff(stretch, walked, QStringLiteral("line")).isEmpty(),
                         qPrintable(QStringLiteral("from %1 to %2").arg(from, 0, 'g', 17).arg(to, 0, 'g', 17)));
            }
        }
    }

    void parametersOrder()
    {
        VictLine l;
        l.C = 1;
        l.slope = 2;
        l.A = 3;
        l.B = 4;
        // parameters returns C, slope, A, B in that order.
        QCOMPARE(l.parameters(), (QList<double>{1, 2, 3, 4}));
    }
};

QTEST_GUILESS_MAIN(VictLineTest)
#include "VictLineTest.moc"
