#include "spectra/XafsSpectrum.h"

#include "SpectrumBits.h"
#include "SpectrumFixtures.h"

#include <QtTest>
#include <QRandomGenerator>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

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

// The analysis of mu (named "a", no energy shift) by the fast paths or,
// with plain set, by the kernels' plain twins (FastPaths off).
XafsSpectrum analysis(const Spectrum &mu, int bgType, const SuggestElm &s, bool plain = false)
{
    if (!plain)
        return XafsSpectrum(mu, QStringLiteral("a"), bgType, 0, s);
    SpectrumBits::PlainKernels plainKernels;
    return XafsSpectrum(mu, QStringLiteral("a"), bgType, 0, s);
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

    // The first guess of the edge is the first of the steepest rises of the
    // smoothed values in the search window. A spike of 5 at point p of a
    // flat 0 makes the five-point averages 1 at p - 2 .. p + 2, a rise of
    // exactly 1 from p - 3: spikes tie. The ties fall in either lane of the
    // two-lane walk (counted from the window's first point), in one pair or
    // in two, and past the last pair; the guess is the walk's, and the whole
    // analysis that of the strict walk over the whole window.
    void firstGuessOfEdge_data()
    {
        QTest::addColumn<QList<int>>("spikes");
        QTest::addColumn<double>("e0");   // the suggestion's E0; 0: none (every point)
        QTest::addColumn<double>("high"); // the window's upper end from E0 (eV)
        QTest::addColumn<int>("guess");   // the point of the first guess
        // No suggestion: the steps from point 0, lane 0 on even points.
        QTest::newRow("one pair, lane 0 first") << QList<int>{33, 34} << 0.0 << 10.0 << 30;
        QTest::newRow("two pairs, lane 1 first") << QList<int>{34, 35} << 0.0 << 10.0 << 31;
        QTest::newRow("three in a row") << QList<int>{33, 34, 35} << 0.0 << 10.0 << 30;
        QTest::newRow("lane 0, later lane 0") << QList<int>{33, 43} << 0.0 << 10.0 << 30;
        QTest::newRow("lane 1, later lane 1") << QList<int>{34, 44} << 0.0 << 10.0 << 31;
        QTest::newRow("lane 0, later lane 1") << QList<int>{33, 44} << 0.0 << 10.0 << 30;
        QTest::newRow("lane 1, later lane 0") << QList<int>{34, 43} << 0.0 << 10.0 << 31;
        QTest::newRow("in the second pair") << QList<int>{5, 6} << 0.0 << 10.0 << 2;
        // E0 8921: the window's steps from point 31 (lane 0 on odd points) to
        // 50, or to 51 (past the last pair) with an upper end of 11 eV.
        QTest::newRow("window: one pair, lane 0 first") << QList<int>{36, 37} << 8921.0 << 10.0 << 33;
        QTest::newRow("window: two pairs, lane 1 first") << QList<int>{35, 36} << 8921.0 << 10.0 << 32;
        QTest::newRow("window: lane 1, later lane 0") << QList<int>{35, 44} << 8921.0 << 10.0 << 32;
        QTest::newRow("window: the first point's step") << QList<int>{34, 44} << 8921.0 << 10.0 << 31;
        QTest::newRow("window: spikes before it") << QList<int>{10, 33, 45} << 8921.0 << 10.0 << 42;
        QTest::newRow("window: past the last pair") << QList<int>{54} << 8921.0 << 11.0 << 51;
        QTest::newRow("window: in a pair and past the last") << QList<int>{40, 54} << 8921.0 << 11.0 << 37;
        QTest::newRow("window: last pair and past it") << QList<int>{52, 54} << 8921.0 << 11.0 << 49;
        // A window without a rise: the first point of the spectrum.
        QTest::newRow("no rise in window") << QList<int>{10} << 8950.0 << 10.0 << 0;
    }
    void firstGuessOfEdge()
    {
        QFETCH(QList<int>, spikes);
        QFETCH(double, e0);
        QFETCH(double, high);
        QFETCH(int, guess);
        Spectrum mu;
        for (int k = 0; k < 100; k++)
            mu.append(QPointF(8880 + k, spikes.contains(k) ? 5 : 0));
        SuggestElm s = e0 > 0 ? suggestion(e0) : SuggestElm();
        s.low = -10;
        s.high = high;
        const XafsSpectrum x = analysis(mu, 1, s);
        // The pre-edge fit ends preEnd after the first guess of the edge.
        QCOMPARE(x.pre.fitEnd, 8880 + guess + x.preEnd);
        QCOMPARE(x.post.fitStart, 8880 + guess + x.postStart);
        QCOMPARE(SpectrumBits::diff(x, analysis(mu, 1, s, true)), QString());
    }

    // The search window's ends found by bisection over rising energies are
    // the walk's, where an end lies on a midpoint between two points, just
    // below or just above it: on a convex series the steepest rise is the
    // window's last step, on a concave one its first, so that either end
    // moves the guess.
    void edgeWindowIsTheWalk_data()
    {
        QTest::addColumn<bool>("convex");
        QTest::addColumn<bool>("uneven");
        QTest::addColumn<int>("nudge"); // the window's ends moved by this many ulps
        for (bool convex : {true, false})
            for (bool uneven : {false, true})
                for (int nudge : {-1, 0, 1})
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2 spacing, ends %3 a midpoint")
                                                 .arg(convex ? "convex" : "concave", uneven ? "uneven" : "even",
                                                      nudge < 0 ? "below" : (nudge > 0 ? "above" : "on"))))
                        << convex << uneven << nudge;
    }
    void edgeWindowIsTheWalk()
    {
        QFETCH(bool, convex);
        QFETCH(bool, uneven);
        QFETCH(int, nudge);
        Spectrum mu;
        std::vector<double> e;
        for (int k = 0; k < 90; k++) {
            e.push_back(8950 + k + (uneven ? 0.25 * (k % 3) : 0.0));
            const double t = k / 90.0;
            mu.append(QPointF(e.back(), convex ? t * t : 1 - (1 - t) * (1 - t)));
        }
        auto nudged = [nudge](double v) {
            return nudge < 0 ? std::nextafter(v, -1e300) : (nudge > 0 ? std::nextafter(v, 1e300) : v);
        };
        // Ends on the midpoints of points 20 and 21 and of points 60 and 61.
        const double lowE = nudged((e[20] + e[21]) / 2);
        const double highE = nudged((e[60] + e[61]) / 2);
        SuggestElm s = suggestion(8985);
        s.low = lowE - s.E0;
        s.high = highE - s.E0;
        QVERIFY(s.E0 + s.low == lowE && s.E0 + s.high == highE);
        const XafsSpectrum x = analysis(mu, 1, s);
        // The walk's window is [21, 61) on a midpoint or above it, else [20, 60).
        const int first = nudge < 0 ? 20 : 21;
        const double guess = e[size_t(convex ? first + 39 : first)];
        QCOMPARE(x.pre.fitEnd, guess + x.preEnd);
        QCOMPARE(SpectrumBits::diff(x, analysis(mu, 1, s, true)), QString());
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
        // Noisy edges on uneven grids, with and without an energy offset,
        // from round 40 on at the first points (the walk's first readings):
        // the result has the bits of the literal reading.
        QRandomGenerator rng(6);
        for (int round = 0; round < 64; round++) {
            SpectrumFixtures::Shape shape;
            shape.width = 0.5 + rng.generateDouble() * 4;
            if (round >= 40) {
                shape.width = 0.3 + 0.2 * rng.generateDouble();
                shape.edge = 8900.6 + 0.5 * (round % 6);
            }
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
        // The direct readings' order check at every position, under steep
        // edges in the middle and at either end: point k's energy repeats
        // the one before it, or falls back below it (k = 0: rises above the
        // second), or is NaN.
        for (double edgeAt : {8930.3, 8901.4, 8957.6}) {
            SpectrumFixtures::Shape steep;
            steep.width = 0.8;
            steep.edge = edgeAt;
            Spectrum edge;
            for (int k = 0; k < 60; k++) {
                const double e = 8900 + k + 0.1 * (k % 3);
                edge.append(QPointF(e, SpectrumFixtures::mu(steep, e, 8900) + 0.01 * std::sin(7.0 * k)));
            }
            for (int k = 0; k < 60; k++) {
                for (int how = 0; how < 3; how++) {
                    Spectrum mu = edge;
                    QList<QPointF> &p = mu.points;
                    if (how == 2)
                        p[k].rx() = std::numeric_limits<double>::quiet_NaN();
                    else if (k == 0)
                        p[0].rx() = how == 0 ? p[1].x() : p[1].x() + 0.2;
                    else
                        p[k].rx() = how == 0 ? p[k - 1].x() : p[k - 1].x() - 0.2;
                    XafsSpectrum x(mu, "r", 1, 0, SuggestElm());
                    for (double f : {0.5, 0.3, 0.8}) {
                        const double fast = x.edgeAtFraction(f);
                        const double literal = literalEdgeAtFraction(x, f);
                        QVERIFY2(std::memcmp(&fast, &literal, sizeof(double)) == 0,
                                 qPrintable(QString("edge %1, point %2 (%3) f %4: %5 vs %6").arg(edgeAt).arg(k)
                                                .arg(how).arg(f).arg(fast, 0, 'g', 17).arg(literal, 0, 'g', 17)));
                    }
                }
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
    // repeat exactly, signed zeros, NaN and energies that do not rise; and a
    // NaN at every point of a block of the two-lane walk in turn (either
    // lane, the block's last pair, past the last block) just after the
    // series' new lowest and highest values in its lane. Their points are
    // those of the plain twin (FastPaths off).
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
        QTest::newRow("NaN at each point in turn, 50 points") << 50 << 6;
    }

    void normalisedBoundsAsAppended()
    {
        QFETCH(int, count);
        QFETCH(int, kind);
        auto boundsAsAppended = [](const XafsSpectrum &x) {
            const Spectrum *series[] = {&x.jumpNormPostBase, &x.doubleNormPostBase, &x.jumpNormalized,
                                        &x.doubleNormalized};
            for (const Spectrum *sp : series) {
                Spectrum walked;
                walked.points = sp->points;
                walked.extendBounds(0);
                for (double Spectrum::*f : {&Spectrum::xMin, &Spectrum::xMax, &Spectrum::yMin, &Spectrum::yMax})
                    if (!TestUtil::sameBits(sp->*f, walked.*f))
                        return false;
                if (sp->iYMin != walked.iYMin || sp->iYMax != walked.iYMax)
                    return false;
            }
            return true;
        };
        if (kind == 6) {
            // NaN at p from the second block on; a spike at p - 4 and a dip at
            // p - 2 (the same lane) hold every series' extremes, and lead the
            // edge search there, so that the lines are fitted away from them
            // and stay finite.
            for (int p = 16; p < count; p++) {
                Spectrum mu;
                for (int k = 0; k < count; k++) {
                    double y = 0.2 + 0.001 * k;
                    if (k == p - 4)
                        y = 5;
                    if (k == p - 2)
                        y = -5;
                    if (k == p)
                        y = std::nan("");
                    mu.append(QPointF(8950 + 1.25 * k, y));
                }
                const XafsSpectrum x = analysis(mu, 1, SuggestElm());
                // The premise: the NaN stays at its point.
                for (qsizetype k = 0; k < count; k++)
                    QCOMPARE(std::isnan(x.doubleNormalized.points[k].y()), k == p);
                QVERIFY2(boundsAsAppended(x), qPrintable(QStringLiteral("NaN at %1").arg(p)));
                QCOMPARE(SpectrumBits::diff(x, analysis(mu, 1, SuggestElm(), true)), QString());
            }
            return;
        }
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
        const XafsSpectrum x = analysis(mu, kind == 5 ? 0 : 1, SuggestElm());
        QVERIFY(boundsAsAppended(x));
        QCOMPARE(SpectrumBits::diff(x, analysis(mu, kind == 5 ? 0 : 1, SuggestElm(), true)), QString());
    }

    // Every two-lane kernel of the edge analysis against its scalar steps
    // over the whole input (FastPaths off), and the bisections and direct
    // readings against the walks: the same bits in every field, in the edge
    // read at other fractions and in the shift search, over generated
    // spectra of 1 to 100 points with equal steps, spikes, plateaus, NaN and
    // infinite values, energies that repeat or fall back, offsets,
    // suggestions and all three line forms.
    void lanesGiveTheScalarBits()
    {
        QRandomGenerator rng(4517);
        SpectrumFixtures::Shape refShape;
        const XafsSpectrum ref(SpectrumFixtures::edgeSeries(refShape, 8900, 0.75, 160), "ref", 1, 0, SuggestElm());
        // The energies' order check at every position of an odd and an even
        // length (either lane, the last pair, the scalar tail): point k's
        // energy repeats the one before it or falls back below it (k = 0:
        // rises above the second).
        for (int n : {21, 22}) {
            SpectrumFixtures::Shape shape;
            shape.edge = 8960;
            const Spectrum base = SpectrumFixtures::edgeSeries(shape, 8950, 1.0, n);
            for (int k = 0; k < n; k++) {
                for (bool repeat : {true, false}) {
                    Spectrum mu = base;
                    QList<QPointF> &p = mu.points;
                    if (k == 0)
                        p[0].rx() = repeat ? p[1].x() : p[1].x() + 0.5;
                    else
                        p[k].rx() = repeat ? p[k - 1].x() : p[k - 1].x() - 0.5;
                    const XafsSpectrum fast = analysis(mu, 1, suggestion(8960));
                    const XafsSpectrum plain = analysis(mu, 1, suggestion(8960), true);
                    QVERIFY2(SpectrumBits::diff(fast, plain).isEmpty(),
                             qPrintable(QStringLiteral("%1 points, point %2 %3: ").arg(n).arg(k)
                                            .arg(repeat ? "repeats" : "falls back")
                                        + SpectrumBits::diff(fast, plain)));
                }
            }
        }
        for (int round = 0; round < 400; round++) {
            const int n = 1 + int(rng.bounded(100));
            const int oddity = int(rng.bounded(10));
            SpectrumFixtures::Shape shape;
            shape.width = 0.5 + 3 * rng.generateDouble();
            double e = 8950 + 20 * rng.generateDouble();
            shape.edge = e + n * 0.8 * rng.generateDouble();
            Spectrum mu;
            const int odd = int(rng.bounded(quint32(n)));
            for (int k = 0; k < n; k++) {
                double y = SpectrumFixtures::mu(shape, e, 8950) + 0.01 * (rng.generateDouble() - 0.5);
                if (oddity == 0)
                    y = (k % 7 == 3 || k % 11 == 5) ? 5 : 0; // spikes: rises that tie
                if (oddity == 1)
                    y = std::round(y * 4) / 4;
                if (oddity == 2 && k == odd)
                    y = std::nan("");
                if (oddity == 3 && k == odd)
                    y = (k % 2) ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
                if (oddity == 4 && k % 4 == 1)
                    y = k % 8 == 1 ? 0.0 : -0.0;
                mu.append(QPointF(e, y));
                const int gap = int(rng.bounded(20));
                e += oddity == 5 && gap == 0 ? -1.5 : (oddity == 6 && gap < 3 ? 0.0 : 0.4 + 1.2 * rng.generateDouble());
            }
            if (rng.bounded(4) == 0) {
                mu.useOffset = true;
                mu.offset = 5 * rng.generateDouble() - 2;
            }
            SuggestElm se;
            se.use = rng.bounded(2) == 0;
            se.E0 = shape.edge + 20 * rng.generateDouble() - 10;
            se.low = -5 - 20 * rng.generateDouble();
            se.high = 5 + 20 * rng.generateDouble();
            const int bgType = int(rng.bounded(3));
            const XafsSpectrum fast = analysis(mu, bgType, se);
            const XafsSpectrum plain = analysis(mu, bgType, se, true);
            const QString what = QStringLiteral("round %1 (%2 points, oddity %3): ").arg(round).arg(n).arg(oddity);
            QVERIFY2(SpectrumBits::diff(fast, plain).isEmpty(), qPrintable(what + SpectrumBits::diff(fast, plain)));
            for (double f : {0.3, 0.8}) {
                const double fastEdge = fast.edgeAtFraction(f);
                QVERIFY2(TestUtil::sameBits(fastEdge, fast.edgeAtFraction(f, true)), qPrintable(what + "edge"));
                SpectrumBits::PlainKernels plainKernels;
                QVERIFY2(TestUtil::sameBits(fastEdge, fast.edgeAtFraction(f)), qPrintable(what + "edge"));
            }
            const double shift = fast.findEnergyShift(ref, 4, 1, 0.1);
            QVERIFY2(TestUtil::sameBits(shift, fast.findEnergyShift(ref, 4, 1, 0.1, true)), qPrintable(what + "shift"));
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
