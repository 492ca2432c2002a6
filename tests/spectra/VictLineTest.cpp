#include "spectra/Spectrum.h"
#include "spectra/VictLine.h"

#include "SpectrumFixtures.h"

#include <QtTest>
#include <cmath>

namespace {

bool close(double a, double b, double tol = 1e-9)
{
    return std::fabs(a - b) <= tol * std::max(1.0, std::fabs(b));
}

double victoreen(double C, double A, double B, double E)
{
    const double l = VictLine::HcEvAngstrom / E;
    return C + A * l * l * l + B * l * l * l * l;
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
        line.C = 7;
        line.A = 8;
        line.slope = 9;
        line.rms = 0.25;
        line.nPoints = 5;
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

        pre.correctInPost(post);
        QVERIFY(pre.joined);
        QVERIFY(pre.joinAbove);
        QVERIFY(close(pre.h0, 800));
        QVERIFY(close(pre.h1, -810));
        QCOMPARE(pre.j0, 0.001);
        QCOMPARE(pre.j1, 1.0);
        QVERIFY(close(pre.h1 / (100 + pre.h0) + pre.j0 * 100 + pre.j1, 0.2)); // continuous at fitEnd
        QCOMPARE(pre.value(100), 0.2);                                         // own line at fitEnd
        QVERIFY(close(pre.value(1100), -810.0 / 1900 + 2.1));

        // The post line's slope is not above the pre line's: no bend, the
        // join is the line itself.
        post.correctInPre(pre);
        QVERIFY(post.joined);
        QVERIFY(!post.joinAbove);
        QCOMPARE(post.h1, 0.0);
        QCOMPARE(post.value(50), 1 + 0.001 * 50);

        // Converging below the edge: the post line bends towards pre.
        VictLine steep;
        steep.C = -1;
        steep.slope = 0.02;
        steep.fitStart = 150;
        VictLine flat;
        flat.C = 0;
        flat.slope = 0.001;
        steep.correctInPre(flat);
        const double d = 0.02 - 0.001, e = -1.0;
        QVERIFY(close(steep.h0, -(2 * 150 * d + e) / d));
        QVERIFY(close(steep.h1, -(150 * d + e) * (150 * d + e) / d));
        QVERIFY(close(steep.value(150), -1 + 0.02 * 150));
        QVERIFY(close(steep.value(149.999), -1 + 0.02 * 149.999, 1e-6));
        QVERIFY(std::fabs(steep.value(-1e6) - flat.value(-1e6)) < 1e-2);

        VictLine vict;
        vict.lineType = 0;
        vict.correctInPost(post);
        QVERIFY(!vict.joined);
        vict.correctInPre(pre);
        QVERIFY(!vict.joined);
    }

    void parametersOrder()
    {
        VictLine l;
        l.C = 1;
        l.slope = 2;
        l.A = 3;
        l.B = 4;
        QCOMPARE(l.parameters(), (QList<double>{1, 2, 3, 4}));
    }
};

QTEST_GUILESS_MAIN(VictLineTest)
#include "VictLineTest.moc"
