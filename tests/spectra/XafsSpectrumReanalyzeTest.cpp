// XafsSpectrum::reanalyze on a spectrum that held another analysis makes, bit
// for bit, what the constructor makes of the same points; the analysis reads
// its lines once per point and gives the bits of reading them where they are
// used.

#include <QtTest>

#include <cmath>

#include "common/TestUtil.h"
#include "spectra/SpectrumBits.h"
#include "spectra/SpectrumFixtures.h"
#include "spectra/XafsSpectrum.h"

// Each case checks a reanalysed or constructed spectrum bit for bit, against the constructor's
// result or against formulas over its own lines.
class XafsSpectrumReanalyzeTest : public QObject
{
    Q_OBJECT

private slots:
    void sameAsConstructor_data();
    void sameAsConstructor();
    void linesReadOnceGiveTheSameBits_data();
    void linesReadOnceGiveTheSameBits();
};

void XafsSpectrumReanalyzeTest::sameAsConstructor_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("bgType");
    QTest::addColumn<bool>("suggest");
    QTest::addColumn<double>("eShift");
    QTest::newRow("straight lines") << 300 << 1 << false << 0.0;
    QTest::newRow("Victoreen lines") << 300 << 0 << false << 0.0;
    QTest::newRow("suggested element") << 200 << 1 << true << 1.25;
    QTest::newRow("Victoreen, suggested") << 120 << 0 << true << -0.5;
    QTest::newRow("three points: the Victoreen fits fail") << 3 << 0 << false << 0.0;
    QTest::newRow("two points: the straight fits fail") << 2 << 1 << true << 0.0;
    QTest::newRow("no point: nothing analysed") << 0 << 1 << true << 0.0;
}

void XafsSpectrumReanalyzeTest::sameAsConstructor()
{
    QFETCH(int, count);
    QFETCH(int, bgType);
    QFETCH(bool, suggest);
    QFETCH(double, eShift);
    // A suggested element at E0 8980 with a window of -15 to +25, used only in rows whose suggest
    // is true.
    SuggestElm se;
    se.use = suggest;
    se.E0 = 8980;
    se.low = -15;
    se.high = 25;
    SpectrumFixtures::Shape shape;
    // The expected spectrum comes from the constructor on count points starting at 8980 - count /
    // 2; the rows of 3, 2 and 0 points cover failing fits and no analysis.
    const Spectrum mu = SpectrumFixtures::edgeSeries(shape, 8980 - count / 2.0, 1, count);
    const XafsSpectrum expected(mu, QStringLiteral("anal-LCF"), bgType, eShift, se);

    // A spectrum that went through everything else first: another analysis
    // with the other line form, an offset, I0 and I1, its own eShift.
    shape.jump = 3;
    // x first holds a different analysis, with the other line form, eShift 2, an offset, I0, I1,
    // valid false and fileKind 0, so any field that reanalyze leaves stale shows in the diff.
    XafsSpectrum x(SpectrumFixtures::edgeSeries(shape, 8800, 0.5, 500), QStringLiteral("old"), 1 - bgType, 2, SuggestElm());
    x.useOffset = true;
    x.offset = 3;
    x.i0 = mu;
    x.i1 = mu;
    x.valid = false;
    x.fileKind = 0;
    // The copy taken before the clear must keep its 500 points, showing that clearing x does not
    // reach it.
    const XafsSpectrum owner = x; // a copy the owner still holds
    x.points.clear();
    // Bounds are reset before the new points are appended, so xMin and xMax come from mu alone.
    x.resetBounds();
    for (const QPointF &p : mu.points)
        x.append(p);
    x.reanalyze(QStringLiteral("anal-LCF"), bgType, eShift, se);
    // diff lists every field whose bits differ; an empty result means the two spectra are
    // identical.
    const QString d = SpectrumBits::diff(x, expected);
    QVERIFY2(d.isEmpty(), qPrintable(d));
    QCOMPARE(owner.points.size(), 500);
}

void XafsSpectrumReanalyzeTest::linesReadOnceGiveTheSameBits_data()
{
    QTest::addColumn<int>("bgType");
    QTest::addColumn<double>("offset");
    QTest::newRow("straight lines") << 1 << 0.0;
    QTest::newRow("Victoreen lines") << 0 << 0.0;
    QTest::newRow("straight lines, offset") << 1 << 2.5;
    QTest::newRow("Victoreen lines, offset") << 0 << -1.25;
}

void XafsSpectrumReanalyzeTest::linesReadOnceGiveTheSameBits()
{
    QFETCH(int, bgType);
    QFETCH(double, offset);
    SpectrumFixtures::Shape shape;
    shape.preSlope = -3e-4; // converging lines: both joins bend
    Spectrum mu = SpectrumFixtures::edgeSeries(shape, 8830, 0.7, 400);
    mu.useOffset = offset != 0;
    mu.offset = offset;
    const XafsSpectrum x(mu, QStringLiteral("x"), bgType, 0, SuggestElm());
    // The fixture must fall inside the range and not be marked noisy before the formulas are
    // checked.
    QVERIFY(!x.outOfRange && !x.noisy);
    QVERIFY(TestUtil::sameBits(x.midx, x.edgeAtFraction(0.5)));
    QVERIFY(TestUtil::sameBits(x.dMut, x.post.value(x.midx) - x.pre.value(x.midx)));
    // Each derived series is rebuilt from y and the lines read at energyAt(k), not at the stored
    // x, and must match bit for bit: doubleNormalized is (y - pre)/(post - pre), and
    // jumpNormalized is (y - post)/dMut + 1.
    for (int k = 0; k < x.points.size(); k++) {
        const double e = x.energyAt(k);
        const double y = x.points[k].y();
        const double p = x.pre.value(e);
        const double q = x.post.value(e);
        QVERIFY(TestUtil::sameBits(x.doubleNormalized.points[k].y(), (y - p) / (q - p)));
        QVERIFY(TestUtil::sameBits(x.doubleNormPostBase.points[k].y(), (y - q) / (q - p)));
        QVERIFY(TestUtil::sameBits(x.jumpNormPostBase.points[k].y(), (y - q) / x.dMut));
        QVERIFY(TestUtil::sameBits(x.jumpNormalized.points[k].y(), (y - q) / x.dMut + 1));
    }
}

QTEST_GUILESS_MAIN(XafsSpectrumReanalyzeTest)
#include "XafsSpectrumReanalyzeTest.moc"
