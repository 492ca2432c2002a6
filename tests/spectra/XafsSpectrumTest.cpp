#include "spectra/XafsSpectrum.h"

#include "SpectrumFixtures.h"

#include <QtTest>
#include <QRandomGenerator>
#include <cmath>
#include <cstring>

namespace {

bool allFinite(const Spectrum &s)
{
    for (const QPointF &p : s.points)
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return false;
    return true;
}

// edgeAtFraction read literally: every smoothed value through the
// interpolation at the point's energy, no shortcut.
double literalEdgeAtFraction(const XafsSpectrum &x, double f)
{
    const int n = static_cast<int>(x.points.size());
    auto L = [&](double e) { return f * x.post.value(e) + (1 - f) * x.pre.value(e); };
    auto e = [&](int k) { return (k < 0 || k >= n) ? 0.0 : x.energyAt(k); };
    auto s = [&](int k) { return x.smoothedValueAt(e(k)); };
    double best = 0;
    int a = 0;
    for (int i = 1; i <= n - 2; i++) {
        if (L(e(i)) > s(i - 1) && s(i + 1) > L(e(i))) {
            const double r = s(i + 1) - s(i - 1);
            if (r > best) {
                best = r;
                a = i;
            }
        }
    }
    if (a == 0)
        return x.midx;
    const double d0 = L(e(a - 1)) - s(a - 1), d1 = L(e(a)) - s(a), d2 = L(e(a + 1)) - s(a + 1);
    const double r1 = e(a - 1) + (e(a) - e(a - 1)) * d0 / (d0 - d1);
    const double r2 = e(a) + (e(a + 1) - e(a)) * d1 / (d1 - d2);
    const double r3 = e(a - 1) + (e(a + 1) - e(a - 1)) * d0 / (d0 - d2);
    return (r1 + r2 + r3) / 3;
}

// findEnergyShift read literally (for valid steps): every reference value
// through its valueAt.
double literalFindEnergyShift(const XafsSpectrum &x, const XafsSpectrum &ref, double range, double step,
                              double minStep)
{
    const double base = x.midx - ref.midx;
    double bestScore = -1e300, bestShift = 0;
    while (step >= minStep) {
        for (double h = -range; h <= range; h += step) {
            const double shift = base + h;
            double suo = 0, suu = 0, soo = 0;
            for (int k = 0; k < x.points.size(); k++) {
                const double X = x.points[k].x() - shift;
                if (ref.xMin <= X && X <= ref.xMax) {
                    const double u = ref.doubleNormalized.valueAt(X);
                    const double o = x.doubleNormalized.points[k].y();
                    suo += u * o;
                    suu += u * u;
                    soo += o * o;
                }
            }
            const double score = (soo > 0 && suu > 0) ? suo / std::sqrt(suu * soo) : 0;
            if (score > bestScore) {
                bestScore = score;
                bestShift = shift;
            }
        }
        step *= 0.1;
        range *= 0.1;
    }
    return bestShift;
}

SuggestElm suggestion(double e0)
{
    SuggestElm s;
    s.use = true;
    s.E0 = e0;
    return s;
}

} // namespace

class XafsSpectrumTest : public QObject
{
    Q_OBJECT
private slots:
    void defaults()
    {
        XafsSpectrum x;
        QCOMPARE(x.name, QString("No Name"));
        QCOMPARE(x.fileKind, 1);
        QCOMPARE(x.bgType, 1);
        QCOMPARE(x.preEnd, -10.0);
        QCOMPARE(x.postStart, 10.0);
        QCOMPARE(x.midx, 0.0);
        QVERIFY(!x.sElm.use);
        QCOMPARE(x.sElm.Z, 29);
        QCOMPARE(x.sElm.E0, 8984.36029);
        QCOMPARE(x.sElm.low, -20.0);
        QCOMPARE(x.sElm.high, 20.0);
        QCOMPARE(x.sElm.noiseFactor, 1.0);
        x.analyzeSpectrum(1); // empty: nothing happens
        QVERIFY(x.smoothed.isEmpty());
        QVERIFY(x.doubleNormalized.points.isEmpty());
    }

    void syntheticEdge_data()
    {
        QTest::addColumn<int>("bgType");
        QTest::addColumn<bool>("use");
        QTest::addColumn<bool>("offset");
        QTest::newRow("straight") << 1 << false << false;
        QTest::newRow("straight, suggested") << 1 << true << false;
        QTest::newRow("Victoreen") << 0 << false << false;
        QTest::newRow("straight, offset energies") << 1 << false << true;
    }
    void syntheticEdge()
    {
        QFETCH(int, bgType);
        QFETCH(bool, use);
        QFETCH(bool, offset);
        SpectrumFixtures::Shape shape;
        // Offset spectra store energies 5 eV high and read them back less 5.
        Spectrum mu = SpectrumFixtures::edgeSeries(shape, 8880, 1, 300);
        if (offset) {
            Spectrum moved;
            for (const QPointF &p : mu.points)
                moved.append(QPointF(p.x() + 5, p.y()));
            moved.useOffset = true;
            moved.offset = 5;
            mu = moved;
        }
        SuggestElm s = use ? suggestion(8985) : SuggestElm();
        XafsSpectrum x(mu, "edge", bgType, 0.25, s);
        QCOMPARE(x.name, QString("edge"));
        QCOMPARE(x.eShift, 0.25);
        QCOMPARE(x.midFraction, 0.5);
        QVERIFY2(std::fabs(x.midx - shape.edge) < 0.2, qPrintable(QString::number(x.midx, 'g', 10)));
        QVERIFY2(std::fabs(x.dMut - shape.jump) < 0.02, qPrintable(QString::number(x.dMut, 'g', 10)));
        QVERIFY(!x.outOfRange);
        QVERIFY(!x.noisy);
        QCOMPARE(x.preEnd, use ? -20.0 : -10.0);
        QCOMPARE(x.postStart, use ? 20.0 : 10.0);
        QCOMPARE(x.doubleNormalized.points.size(), 300);
        // Normalised energies are the analysis energies (less the offset).
        QCOMPARE(x.doubleNormalized.points.first().x(), 8880.0);
        QVERIFY(std::fabs(x.doubleNormalized.points.first().y()) < 0.02);
        QVERIFY(std::fabs(x.doubleNormalized.points.last().y() - 1) < 0.02);
        QVERIFY(std::fabs(x.jumpNormalized.points.last().y() - 1) < 0.02);
        QVERIFY(std::fabs(x.jumpNormPostBase.points.first().y() + 1) < 0.02);
        QVERIFY(std::fabs(x.doubleNormPostBase.points.last().y()) < 0.02);
        if (bgType == 1) {
            QVERIFY(x.pre.joined);
            QVERIFY(x.post.joined);
        }
        // A second analysis of the same data gives the same result.
        const double midx = x.midx, dMut = x.dMut;
        x.analyzeSpectrum(bgType);
        QCOMPARE(x.midx, midx);
        QCOMPARE(x.dMut, dMut);
    }

    void edgeOutsideWindow()
    {
        SpectrumFixtures::Shape shape;
        shape.edge = 9010; // E0 + 25 with E0 = 8985 and high = 20
        XafsSpectrum x(SpectrumFixtures::edgeSeries(shape, 8880, 1, 300), "out", 1, 0, suggestion(8985));
        QVERIFY(x.outOfRange);
        QCOMPARE(x.midx, 8985.0);
        QCOMPARE(x.dMut, 0.0);
        // The normalised series keep the jump that was found.
        QVERIFY(std::fabs(x.jumpNormalized.points.last().y() - 1) < 0.05);
        QVERIFY(std::fabs(x.jumpNormalized.points.first().y()) < 0.05);
    }

    void noisyEdge_data()
    {
        QTest::addColumn<double>("jump");
        QTest::addColumn<double>("noise");
        QTest::addColumn<bool>("use");
        QTest::addColumn<bool>("noisy");
        QTest::newRow("clear edge") << 1.0 << 0.02 << true << false;
        QTest::newRow("jump lost in noise") << 0.05 << 0.3 << true << true;
        QTest::newRow("no suggestion: no noise test") << 0.05 << 0.3 << false << false;
    }
    void noisyEdge()
    {
        QFETCH(double, jump);
        QFETCH(double, noise);
        QFETCH(bool, use);
        QFETCH(bool, noisy);
        SpectrumFixtures::Shape shape;
        shape.jump = jump;
        Spectrum mu;
        for (int k = 0; k < 300; k++) {
            const double e = 8880 + k;
            mu.append(QPointF(e, SpectrumFixtures::mu(shape, e, 8880) + ((k % 2) ? noise : -noise)));
        }
        XafsSpectrum x(mu, "n", 1, 0, use ? suggestion(8980) : SuggestElm());
        QCOMPARE(x.noisy, noisy);
        if (noisy) {
            QCOMPARE(x.midx, 8980.0);
            QCOMPARE(x.dMut, 0.0);
        }
    }

    // The jump is too noisy only when it lies below the residuals of both
    // lines: jump 0.5 with residuals 0.6 (pre) and 0.4 (post) is an edge.
    void noiseNeedsJumpBelowBothResiduals_data()
    {
        QTest::addColumn<double>("preNoise");
        QTest::addColumn<double>("postNoise");
        QTest::addColumn<bool>("noisy");
        QTest::newRow("below pre residual only") << 0.6 << 0.4 << false;
        QTest::newRow("below post residual only") << 0.4 << 0.6 << false;
        QTest::newRow("below both") << 0.6 << 0.7 << true;
    }
    void noiseNeedsJumpBelowBothResiduals()
    {
        QFETCH(double, preNoise);
        QFETCH(double, postNoise);
        QFETCH(bool, noisy);
        SpectrumFixtures::Shape shape;
        shape.jump = 0.5;
        shape.width = 0.5;
        // Noise of period 5 and mean 0 in every five consecutive points, RMS
        // 1 before scaling: the five-point smoothing cancels it, so the edge
        // is found where it is, while each line keeps its residual.
        const double pattern[5] = {2, -1, -1, 1, -1};
        const double unit = std::sqrt(8.0 / 5.0);
        Spectrum mu;
        for (int k = 0; k < 400; k++) {
            const double e = 8780 + k;
            const double amp = e < shape.edge ? preNoise : postNoise;
            mu.append(QPointF(e, SpectrumFixtures::mu(shape, e, 8780) + amp * pattern[k % 5] / unit));
        }
        XafsSpectrum x(mu, "n", 1, 0, suggestion(8980));
        // The premise: each residual lies on the side of the jump intended.
        QVERIFY2((x.pre.rms > 0.5) == (preNoise > 0.5), qPrintable(QString::number(x.pre.rms)));
        QVERIFY2((x.post.rms > 0.5) == (postNoise > 0.5), qPrintable(QString::number(x.post.rms)));
        QVERIFY(!x.outOfRange);
        QCOMPARE(x.noisy, noisy);
        if (noisy) {
            QCOMPARE(x.dMut, 0.0);
            QCOMPARE(x.midx, 8980.0);
        } else {
            QVERIFY2(std::fabs(x.dMut - 0.5) < 0.05, qPrintable(QString::number(x.dMut)));
        }
    }

    void zeroJumpStaysFinite_data()
    {
        QTest::addColumn<int>("bgType");
        QTest::addColumn<bool>("use");
        QTest::newRow("straight") << 1 << false;
        QTest::newRow("Victoreen") << 0 << false;
        QTest::newRow("straight, suggested") << 1 << true;
    }
    void zeroJumpStaysFinite()
    {
        QFETCH(int, bgType);
        QFETCH(bool, use);
        // Three points within 10 eV: both fit ranges are empty, both lines 0.
        XafsSpectrum x(SpectrumFixtures::seriesOf({{8000, 1}, {8001, 2}, {8002, 3}}), "z", bgType, 0,
                       use ? suggestion(8001) : SuggestElm());
        QCOMPARE(x.dMut, 0.0);
        QVERIFY(x.noisy);
        QCOMPARE(x.midx, use ? 8001.0 : x.midx);
        QVERIFY(std::isfinite(x.midx));
        QVERIFY(allFinite(x.jumpNormPostBase));
        QVERIFY(allFinite(x.jumpNormalized));
        QVERIFY(allFinite(x.doubleNormPostBase));
        QVERIFY(allFinite(x.doubleNormalized));
        QCOMPARE(x.jumpNormalized.points.size(), 3);
    }

    void firstGuessOfEdge_data()
    {
        QTest::addColumn<bool>("use");
        QTest::addColumn<double>("e0");
        QTest::addColumn<double>("guess");
        // Rises of 1 per point from 8909..8914 and again from 8949..8954:
        // the first of the equal steps wins.
        QTest::newRow("equal steps: first wins") << false << 0.0 << 8907.0;
        // A window with no rise at all: the first point of the spectrum.
        QTest::newRow("no rise in window") << true << 8930.0 << 8880.0;
        QTest::newRow("window on the second rise") << true << 8950.0 << 8947.0;
    }
    void firstGuessOfEdge()
    {
        QFETCH(bool, use);
        QFETCH(double, e0);
        QFETCH(double, guess);
        // Steps of 5 keep the five-point averages exact.
        Spectrum mu;
        for (int k = 0; k < 100; k++) {
            const double e = 8880 + k;
            mu.append(QPointF(e, e < 8910 ? 0 : (e < 8950 ? 5 : 10)));
        }
        SuggestElm s = use ? suggestion(e0) : SuggestElm();
        s.low = -10;
        s.high = 10;
        XafsSpectrum x(mu, "g", 1, 0, s);
        // The pre-edge fit ends preEnd after the first guess of the edge.
        QCOMPARE(x.pre.fitEnd, guess + x.preEnd);
        QCOMPARE(x.post.fitStart, guess + x.postStart);
    }

    void postBelowPreShiftsConstants()
    {
        // Pre level 1, post level 0.8 at the edge: g = -0.2.
        Spectrum mu;
        for (int k = 0; k < 60; k++)
            mu.append(QPointF(1000 + k, k < 30 ? 1.0 : 0.8));
        XafsSpectrum x;
        static_cast<Spectrum &>(x) = mu;
        QVERIFY(x.fitPrePostLines(1030, 1));
        // Lifted past each other: post ends 0.1 |g| = 0.02 above pre.
        QVERIFY(std::fabs(x.pre.C - 0.89) < 1e-9);
        QVERIFY(std::fabs(x.post.C - 0.91) < 1e-9);
        QVERIFY(std::fabs(x.post.value(1030) - x.pre.value(1030) - 0.02) < 1e-9);
        QVERIFY(std::fabs(x.pre.slope) < 1e-12);
        QCOMPARE(x.pre.fitStart, 1000.0);
        QCOMPARE(x.pre.fitEnd, 1020.0);
        QCOMPARE(x.post.fitStart, 1040.0);
        QCOMPARE(x.post.fitEnd, 1059.0);
    }

    void edgeAtFractionOnLinearRise()
    {
        // Smoothed values of a linear series are the series itself away from
        // the ends; the level 0.5 (pre 0, post 2) is crossed at 109.5.
        XafsSpectrum x;
        for (int k = 0; k <= 20; k++)
            x.append(QPointF(100 + k, 0.1 * k + 0.05));
        x.smooth(2);
        x.pre.C = 0;
        x.post.C = 2;
        x.pre.slope = x.post.slope = 0;
        QVERIFY(std::fabs(x.edgeAtFraction(0.5) - 109.5) < 1e-9);
        // Level 0.25 x 2 = 0.5 is crossed at 104.5.
        QVERIFY(std::fabs(x.edgeAtFraction(0.25) - 104.5) < 1e-9);
        // A level never crossed: the current edge energy.
        x.midx = 1234;
        x.post.C = 100;
        QCOMPARE(x.edgeAtFraction(0.5), 1234.0);
    }

    void edgeAtFractionIsExact()
    {
        // Noisy edges on uneven grids, with and without an energy offset:
        // the result has the bits of the literal reading.
        QRandomGenerator rng(6);
        for (int round = 0; round < 40; round++) {
            SpectrumFixtures::Shape shape;
            shape.width = 0.5 + rng.generateDouble() * 4;
            Spectrum mu;
            double e = 8900;
            for (int k = 0; k < 120; k++) {
                e += 0.3 + rng.generateDouble() * 1.5;
                mu.append(QPointF(e, SpectrumFixtures::mu(shape, e, 8900) + 0.05 * (rng.generateDouble() - 0.5)));
            }
            mu.useOffset = (round % 2) == 1;
            mu.offset = 3.7;
            XafsSpectrum x(mu, "r", round % 3 == 0 ? 0 : 1, 0, SuggestElm());
            for (double f : {0.5, 0.3, 0.8}) {
                const double fast = x.edgeAtFraction(f);
                const double literal = literalEdgeAtFraction(x, f);
                QVERIFY2(std::memcmp(&fast, &literal, sizeof(double)) == 0,
                         qPrintable(QString("round %1 f %2: %3 vs %4").arg(round).arg(f)
                                        .arg(fast, 0, 'g', 17).arg(literal, 0, 'g', 17)));
            }
        }
    }

    // The edge the analysis finds is the literal reading at one half, on
    // every length the two-point steps and their tails meet.
    void analysedEdgeIsTheLiteralReading_data()
    {
        QTest::addColumn<int>("count");
        for (int count : {3, 4, 5, 6, 7, 16, 17, 18, 33, 120})
            QTest::newRow(qPrintable(QStringLiteral("%1 points").arg(count))) << count;
    }

    void analysedEdgeIsTheLiteralReading()
    {
        QFETCH(int, count);
        QRandomGenerator rng{quint32(count)};
        for (int round = 0; round < 12; round++) {
            SpectrumFixtures::Shape shape;
            shape.width = 0.5 + rng.generateDouble() * 4;
            Spectrum mu;
            double e = 8980 - count * 0.5;
            for (int k = 0; k < count; k++) {
                e += 0.3 + rng.generateDouble() * 1.5;
                mu.append(QPointF(e, SpectrumFixtures::mu(shape, e, 8900) + 0.05 * (rng.generateDouble() - 0.5)));
            }
            mu.useOffset = (round % 2) == 1;
            mu.offset = 3.7;
            XafsSpectrum x(mu, "r", round % 3 == 0 ? 0 : 1, 0, SuggestElm());
            if (x.dMut == 0)
                continue; // no edge: the analysis falls back on its guess
            const double literal = literalEdgeAtFraction(x, 0.5);
            QVERIFY2(std::memcmp(&x.midx, &literal, sizeof(double)) == 0,
                     qPrintable(QString("round %1: %2 vs %3").arg(round).arg(x.midx, 0, 'g', 17)
                                    .arg(literal, 0, 'g', 17)));
        }
    }

    // The four normalised series keep the bounds appending their points one
    // by one would give (strict tests, the first index on ties, NaN never
    // taken), on lengths around the steps of the walk and with values that
    // repeat exactly, signed zeros, NaN and energies that do not rise.
    void normalisedBoundsAsAppended_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("kind");
        const char *kinds[] = {"edge", "repeated values", "flat: zeros", "NaN value", "energies fall back",
                               "Victoreen, offset"};
        for (int kind = 0; kind < 6; kind++) {
            for (int count : {1, 2, 15, 16, 17, 31, 32, 33, 100}) {
                QTest::newRow(qPrintable(QStringLiteral("%1, %2 points").arg(kinds[kind]).arg(count)))
                    << count << kind;
            }
        }
    }

    void normalisedBoundsAsAppended()
    {
        QFETCH(int, count);
        QFETCH(int, kind);
        QRandomGenerator rng{quint32(count * 7 + kind)};
        Spectrum mu;
        for (int k = 0; k < count; k++) {
            double e = 8950 + 1.25 * k;
            if (kind == 4 && k % 5 == 3)
                e -= 3;
            double y = SpectrumFixtures::mu(SpectrumFixtures::Shape(), e, 8950) + 0.01 * rng.generateDouble();
            if (kind == 1)
                y = std::round(y * 4) / 4; // plateaus: the same values at many points
            if (kind == 2)
                y = 0.25;
            if (kind == 3 && k == count / 2)
                y = std::nan("");
            mu.append(QPointF(e, y));
        }
        if (kind == 5) {
            mu.useOffset = true;
            mu.offset = -1.5;
        }
        const XafsSpectrum x(mu, "b", kind == 5 ? 0 : 1, 0, SuggestElm());
        const Spectrum *series[] = {&x.jumpNormPostBase, &x.doubleNormPostBase, &x.jumpNormalized,
                                    &x.doubleNormalized};
        for (const Spectrum *sp : series) {
            Spectrum walked;
            walked.points = sp->points;
            walked.extendBounds(0);
            for (double Spectrum::*f : {&Spectrum::xMin, &Spectrum::xMax, &Spectrum::yMin, &Spectrum::yMax})
                QVERIFY(std::memcmp(&(sp->*f), &(walked.*f), sizeof(double)) == 0);
            QCOMPARE(sp->iYMin, walked.iYMin);
            QCOMPARE(sp->iYMax, walked.iYMax);
        }
    }

    void findEnergyShift_data()
    {
        QTest::addColumn<double>("shift");
        QTest::newRow("+1.3 eV") << 1.3;
        QTest::newRow("-2.7 eV") << -2.7;
    }
    void findEnergyShift()
    {
        QFETCH(double, shift);
        SpectrumFixtures::Shape shape;
        XafsSpectrum ref(SpectrumFixtures::edgeSeries(shape, 8880, 1, 300), "ref", 1, 0, SuggestElm());
        XafsSpectrum x(SpectrumFixtures::edgeSeries(shape, 8880, 1, 300, shift), "x", 1, 0, SuggestElm());
        const double found = x.findEnergyShift(ref, 10, 1, 0.01);
        QVERIFY2(std::fabs(found - shift) < 0.05, qPrintable(QString::number(found)));
    }

    void findEnergyShiftIsExact()
    {
        // Uneven grids, noise and reference offsets: the same bits as the
        // literal reading.
        QRandomGenerator rng(61);
        auto noisyEdge = [&](double shift) {
            SpectrumFixtures::Shape shape;
            Spectrum mu;
            double e = 8900;
            for (int k = 0; k < 150; k++) {
                e += 0.4 + rng.generateDouble();
                mu.append(QPointF(e, SpectrumFixtures::mu(shape, e - shift, 8900) + 0.02 * rng.generateDouble()));
            }
            return mu;
        };
        for (int round = 0; round < 12; round++) {
            Spectrum refMu = noisyEdge(0);
            refMu.useOffset = (round % 2) == 1;
            refMu.offset = 0.8;
            const XafsSpectrum ref(refMu, "ref", 1, 0, SuggestElm());
            const XafsSpectrum x(noisyEdge(-3 + round * 0.5), "x", round % 3 == 0 ? 0 : 1, 0, SuggestElm());
            const double fast = x.findEnergyShift(ref, 8, 1, 0.01);
            const double literal = literalFindEnergyShift(x, ref, 8, 1, 0.01);
            QVERIFY2(std::memcmp(&fast, &literal, sizeof(double)) == 0,
                     qPrintable(QString("round %1: %2 vs %3").arg(round).arg(fast, 0, 'g', 17).arg(literal, 0, 'g', 17)));
        }
    }

    void findEnergyShiftGuards()
    {
        SpectrumFixtures::Shape shape;
        XafsSpectrum ref(SpectrumFixtures::edgeSeries(shape, 8880, 1, 300), "ref", 1, 0, SuggestElm());
        XafsSpectrum x(SpectrumFixtures::edgeSeries(shape, 8880, 1, 300, 1.3), "x", 1, 0, SuggestElm());
        QCOMPARE(x.findEnergyShift(ref, 10, 0.01, 0.1), 0.0); // step < minStep
        QCOMPARE(x.findEnergyShift(ref, 10, 0, 0), 0.0);       // zero step
        QCOMPARE(x.findEnergyShift(ref, 10, 1, 0), 0.0);       // zero minimum step
        QCOMPARE(x.findEnergyShift(ref, 10, -1, -2), 0.0);     // negative step
        QCOMPARE(x.findEnergyShift(ref, qInf(), 1, 0.1), 0.0); // endless grid
        QCOMPARE(x.findEnergyShift(ref, -1, 1, 0.1), 0.0);     // no grid point at all

        // Far away in energy the grid is centred on the edges' difference:
        // exact alignment, base itself, wins.
        shape.edge = 20100;
        XafsSpectrum far(SpectrumFixtures::edgeSeries(shape, 20000, 1, 300), "far", 1, 0, SuggestElm());
        const double base = far.midx - ref.midx;
        QCOMPARE(far.findEnergyShift(ref, 1, 1, 0.1), base);

        // No overlap at all (a reference without points): every shift scores
        // 0 and the first grid point of the first pass stays the best.
        const XafsSpectrum none;
        const double noneBase = x.midx - none.midx;
        QCOMPARE(x.findEnergyShift(none, 10, 1, 0.1), noneBase - 10);
        QCOMPARE(x.findEnergyShift(none, 3, 0.5, 0.01), noneBase - 3);
        QCOMPARE(x.findEnergyShift(none, 0, 1, 0.1), noneBase);
    }

    void copiesShareSeries()
    {
        SpectrumFixtures::Shape shape;
        XafsSpectrum a(SpectrumFixtures::edgeSeries(shape, 8880, 1, 50), "a", 1, 0, SuggestElm());
        XafsSpectrum b = a;
        QCOMPARE(b.doubleNormalized.points.constData(), a.doubleNormalized.points.constData());
        b.analyzeSpectrum(0);
        QCOMPARE(a.pre.lineType, 1);
        QCOMPARE(b.pre.lineType, 0);

        XafsSpectrum::registerMetaTypes();
        QVariant v = QVariant::fromValue(a);
        QCOMPARE(v.value<XafsSpectrum>().midx, a.midx);
        QVERIFY(QMetaType::fromName("SuggestElm").isValid());
    }
};

QTEST_GUILESS_MAIN(XafsSpectrumTest)
#include "XafsSpectrumTest.moc"
