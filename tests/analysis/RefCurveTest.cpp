#include "analysis/RefCurve.h"

#include "common/TestUtil.h"
#include "spectra/XafsSpectrum.h"

#include <QtTest>

namespace {

// A reference of 41 points, 9000 .. 9020 eV every 0.5 eV, with the offset in
// force as the reference panel keeps it; its values do not matter here.
XafsSpectrum referenceOf(double offset)
{
    XafsSpectrum ref;
    for (int k = 0; k <= 40; ++k)
        ref.points.append(QPointF(9000 + 0.5 * k, 1));
    ref.useOffset = offset != 0;
    ref.offset = offset;
    return ref;
}

// The series' line, 0.25 (e - 9000) - 1.5: exact on the points, so a reading
// between them is the line to a few ulps.
double line(double e)
{
    return 0.25 * (e - 9000) - 1.5;
}

// The energies read: rising, then falling back, then rising again, inside
// the curve where both twins read between points.
QList<double> readings(double dE)
{
    QList<double> e;
    for (double v : {9002.3, 9002.8, 9007.05, 9011.6, 9011.6, 9004.2, 9003.9, 9015.25, 9016.7})
        e.append(v - dE);
    return e;
}

} // namespace

class RefCurveTest : public QObject
{
    Q_OBJECT

private slots:
    void readsTheSeriesMovedByDE_data();
    void readsTheSeriesMovedByDE();
};

// A reference's series read at a shift-corrected energy e is the series'
// line at e + dE over the reference's own stored energies, whatever
// energies the series holds itself; a series that is not one value per
// point reads 0. Both readings, the plain one and the walk, give it.
void RefCurveTest::readsTheSeriesMovedByDE_data()
{
    QTest::addColumn<double>("dE");
    QTest::addColumn<double>("seriesOffset");  // the series' energies less this, its offset in force
    QTest::addColumn<int>("extraPoints");      // series points beyond the reference's
    QTest::newRow("dE up") << 1.25 << 0.0 << 0;
    QTest::newRow("dE down") << -2.5 << 0.0 << 0;
    // The series as an analysis with an offset stores it: its energies
    // less that offset.
    QTest::newRow("series stored less an offset") << 1.25 << 0.75 << 0;
    QTest::newRow("series stored less a negative offset, dE down") << -2.5 << -0.6 << 0;
    QTest::newRow("one point short: no curve") << 1.25 << 0.0 << -1;
    QTest::newRow("one point more: no curve") << 1.25 << 0.0 << 1;
    QTest::newRow("empty: no curve") << 1.25 << 0.0 << -41;
}

void RefCurveTest::readsTheSeriesMovedByDE()
{
    QFETCH(double, dE);
    QFETCH(double, seriesOffset);
    QFETCH(int, extraPoints);
    const XafsSpectrum ref = referenceOf(dE);
    Spectrum series;
    for (const QPointF &p : ref.points)
        series.append(QPointF(p.x() - seriesOffset, line(p.x())));
    if (extraPoints > 0)
        series.append(QPointF(9020.5, line(9020.5)));
    else
        series.points.resize(series.points.size() + extraPoints);
    series.useOffset = seriesOffset != 0;
    series.offset = seriesOffset;

    const RefCurve plain(ref, series, dE);
    RefCurve walk(ref, series, dE);
    for (const double e : readings(dE)) {
        const double want = extraPoints == 0 ? line(e + dE) : 0.0;
        const double p = plain.at(e);
        const double w = walk.atNear(e);
        QVERIFY2(TestUtil::near(p, want, 1e-12),
                 qPrintable(QStringLiteral("at(%1) = %2, not %3").arg(e, 0, 'g', 17).arg(p, 0, 'g', 17).arg(want, 0, 'g', 17)));
        QVERIFY2(TestUtil::sameBits(w, p),
                 qPrintable(QStringLiteral("atNear(%1) = %2, at %3").arg(e, 0, 'g', 17).arg(w, 0, 'g', 17).arg(p, 0, 'g', 17)));
    }
}

QTEST_GUILESS_MAIN(RefCurveTest)
#include "RefCurveTest.moc"
