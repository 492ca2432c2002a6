/*
 * Checks that SpectrumCursor reads a Spectrum with the same bits as Spectrum::valueAt and
 * smoothedValueAt, whatever order the arguments come in. The data rows cover empty, tiny,
 * repeated, falling, shuffled and NaN-bearing abscissas, plus one row per position where the order
 * breaks. argumentsFor probes each point, its neighbouring doubles, off-grid values and the
 * infinities. Cursors are read in rising, falling and random walks, through at and bisect, and
 * after precomputeSlopes fills a caller-owned vector. That vector is reused across spectra to show
 * its slopes follow each new series.
 */
#include <QtTest>

#include <cmath>
#include <limits>
#include <random>

#include "common/TestUtil.h"
#include "spectra/Spectrum.h"
#include "spectra/SpectrumCursor.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// ys must be at least as long as xs; any extra ys are ignored.
Spectrum seriesOf(const QList<double> &xs, const QList<double> &ys)
{
    Spectrum s;
    for (qsizetype k = 0; k < xs.size(); k++)
        s.append(QPointF(xs.at(k), ys.at(k)));
    return s;
}

// Arguments that walk the series: below, on and between every abscissa,
// above, and the special values.
QList<double> argumentsFor(const Spectrum &s)
{
    QList<double> xs{-Inf, -1e300, Inf, 1e300};
    // The offset is taken off only when useOffset is set, so each probe lands on a stored abscissa
    // as the reading sees it.
    const double d = s.useOffset ? s.offset : 0.0;
    for (const QPointF &p : s.points) {
        const double x = p.x() - d;
        // For each point this adds the abscissa, the nearest doubles below and above it, and two
        // off-grid values 0.37 above and 1.91 below. With 40 points that is 204 arguments.
        xs << x << std::nextafter(x, -Inf) << std::nextafter(x, Inf) << x + 0.37 << x - 1.91;
    }
    return xs;
}

} // namespace

class SpectrumCursorTest : public QObject
{
    Q_OBJECT

private slots:
    void sameBitsAsValueAt_data();
    void sameBitsAsValueAt();
    void smoothedValues();
    void slopeTableFollowsItsSeries();
    void nanArgument();
};

void SpectrumCursorTest::sameBitsAsValueAt_data()
{
    QTest::addColumn<QList<double>>("xs");
    QTest::addColumn<double>("offset");

    QList<double> rising, uneven, falling, shuffled, withNaN;
    for (int k = 0; k < 40; k++)
        rising << 8900 + 0.7 * k;
    for (int k = 0; k < 40; k++)
        uneven << 8900 + k * k * 0.13 + std::sin(k) * 0.01;
    for (int k = 0; k < 40; k++)
        falling << 9000 - 1.3 * k;
    shuffled = rising;
    // A fixed seed keeps the shuffled row the same on every run.
    std::mt19937 gen(7);
    std::shuffle(shuffled.begin(), shuffled.end(), gen);
    withNaN = rising;
    // One NaN in the middle of an otherwise rising series.
    withNaN[17] = NaN;

    QTest::newRow("empty") << QList<double>{} << 0.0;
    QTest::newRow("one point") << QList<double>{8000} << 0.0;
    QTest::newRow("two points") << QList<double>{8000, 8010} << 0.0;
    QTest::newRow("rising") << rising << 0.0;
    QTest::newRow("rising, offset") << rising << 3.3;
    QTest::newRow("uneven steps") << uneven << -1.7;
    QTest::newRow("repeated energies") << QList<double>{1, 2, 2, 2, 3, 4, 4, 5, 5} << 0.0;
    QTest::newRow("repeated at the ends") << QList<double>{1, 1, 2, 3, 3} << 0.0;
    QTest::newRow("all equal") << QList<double>{4, 4, 4, 4} << 0.0;
    QTest::newRow("falling") << falling << 0.0;
    QTest::newRow("shuffled") << shuffled << 0.0;
    QTest::newRow("with NaN") << withNaN << 0.0;
    QTest::newRow("infinite end") << QList<double>{1, 2, 3, Inf} << 0.0;
    // The order check at every position: one abscissa falls back below the
    // one before it (the first: above the second), or is NaN.
    QList<double> twelve;
    for (int k = 0; k < 12; k++)
        twelve << 100 + 2.5 * k;
    for (int k = 0; k < 12; k++) {
        QList<double> xs = twelve;
        // Position 0 is pushed above its successor (102.5 + 1 = 103.5); position k > 0 drops 1
        // below its predecessor, for example k = 3 gives 105 - 1 = 104.
        xs[k] = k == 0 ? xs[1] + 1 : xs[k - 1] - 1;
        QTest::addRow("falls back at %d", k) << xs << 0.0;
        // The "falls back" row has already been added, so overwriting with NaN affects only this
        // second row.
        xs[k] = NaN;
        QTest::addRow("NaN at %d", k) << xs << 0.0;
    }
}

void SpectrumCursorTest::sameBitsAsValueAt()
{
    QFETCH(QList<double>, xs);
    QFETCH(double, offset);
    QList<double> ys;
    for (qsizetype k = 0; k < xs.size(); k++)
        ys << std::cos(0.3 * k) * 2.5 + 0.1 * k;
    Spectrum s = seriesOf(xs, ys);
    // Rows with a zero offset leave useOffset off, so "rising" reads the plain series and "rising,
    // offset" the shifted one.
    s.useOffset = offset != 0;
    s.offset = offset;

    const QList<double> args = argumentsFor(s);
    QList<double> sorted = args;
    std::sort(sorted.begin(), sorted.end());
    QList<double> descending = sorted;
    std::reverse(descending.begin(), descending.end());
    QList<double> random = args;
    std::mt19937 gen(11);
    std::shuffle(random.begin(), random.end(), gen);

    // One cursor over all orders: rising, falling and random walks; another
    // one reading precomputed slopes.
    SpectrumCursor c(s);
    // c is read without precomputed slopes and sloped only with them, so both reading paths are
    // held against valueAt.
    SpectrumCursor sloped(s);
    std::vector<double> room;
    sloped.precomputeSlopes(room);
    // sorted comes twice, so the last rising walk starts wherever the random walk left the cursor.
    for (const QList<double> &order : {sorted, descending, random, sorted}) {
        for (double x : order) {
            const double expected = s.valueAt(x);
            QVERIFY2(TestUtil::sameBits(c.at(x), expected), qPrintable(QStringLiteral("at %1").arg(x, 0, 'g', 17)));
            // bisect is held against the same expected value but without a message.
            QVERIFY(TestUtil::sameBits(c.bisect(x), expected));
            QVERIFY2(TestUtil::sameBits(sloped.at(x), expected), qPrintable(QStringLiteral("sloped at %1").arg(x, 0, 'g', 17)));
        }
    }
}

void SpectrumCursorTest::smoothedValues()
{
    QList<double> xs, ys;
    for (int k = 0; k < 30; k++) {
        xs << 100 + 0.5 * k;
        ys << std::tanh((k - 15) / 3.0) + 0.01 * k;
    }
    Spectrum s = seriesOf(xs, ys);
    // Without a smoothing the smoothed reading is the plain one.
    SpectrumCursor raw(s, true);
    for (double x : argumentsFor(s))
        QVERIFY(TestUtil::sameBits(raw.at(x), s.smoothedValueAt(x)));

    // The series is smoothed with half width 2 and then given an offset of 0.25, so the smoothed
    // cursors are checked with the shift in place.
    s.smooth(2);
    s.useOffset = true;
    s.offset = 0.25;
    SpectrumCursor sm(s, true);
    SpectrumCursor sloped(s, true);
    std::vector<double> room;
    sloped.precomputeSlopes(room);
    QList<double> args = argumentsFor(s);
    // Only a rising walk here, for both the plain and the sloped smoothed cursor.
    std::sort(args.begin(), args.end());
    for (double x : args) {
        QVERIFY(TestUtil::sameBits(sm.at(x), s.smoothedValueAt(x)));
        QVERIFY(TestUtil::sameBits(sloped.at(x), s.smoothedValueAt(x)));
    }
}

// One room serves series after series, as the shift search's table does:
// each cursor reads its own series' slopes, also where the series before it
// had as many points (a table kept for its size would be stale).
void SpectrumCursorTest::slopeTableFollowsItsSeries()
{
    std::vector<double> room;
    for (int round = 0; round < 4; round++) {
        // Rounds 0 to 2 share 25 points, so a table kept because its length matched would hold the
        // last series' slopes; round 3 grows to 31.
        const int n = round < 3 ? 25 : 31;
        QList<double> xs, ys;
        for (int k = 0; k < n; k++) {
            // The 0.125 * round shift and the changing tanh width give each round different
            // abscissas and slopes.
            xs << 8990 + 0.75 * k + 0.125 * round;
            ys << std::tanh((k - 12.0) / (2.0 + round)) + 0.01 * k * round;
        }
        Spectrum s = seriesOf(xs, ys);
        // Only round 1 uses the offset, so it is switched on and then off again between series.
        s.useOffset = round == 1;
        s.offset = 0.3;
        s.smooth(2);
        for (bool smoothed : {false, true}) {
            SpectrumCursor c(s, smoothed);
            // The same room is refilled for each cursor, first raw and then smoothed.
            c.precomputeSlopes(room);
            QList<double> args = argumentsFor(s);
            std::sort(args.begin(), args.end());
            for (double x : args) {
                const double want = smoothed ? s.smoothedValueAt(x) : s.valueAt(x);
                QVERIFY2(TestUtil::sameBits(c.at(x), want),
                         qPrintable(QStringLiteral("round %1 at %2").arg(round).arg(x, 0, 'g', 17)));
            }
        }
    }
}

void SpectrumCursorTest::nanArgument()
{
    Spectrum s = seriesOf({1, 2, 3, 4}, {1, 4, 9, 16});
    SpectrumCursor c(s);
    // The abscissas 1 to 4 rise strictly, so the cursor reports an ordered series before the NaN
    // read.
    QVERIFY(c.ordered());
    // The NaN result must match valueAt's bit for bit, whatever valueAt returns for it.
    QVERIFY(TestUtil::sameBits(c.at(NaN), s.valueAt(NaN)));
    // The walk goes on undisturbed after it.
    QVERIFY(TestUtil::sameBits(c.at(2.5), s.valueAt(2.5)));
}

QTEST_GUILESS_MAIN(SpectrumCursorTest)
#include "SpectrumCursorTest.moc"
