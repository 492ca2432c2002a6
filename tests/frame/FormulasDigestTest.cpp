// The shared small formulas keep their bits: what frame/Formulas.h and the
// scalar steps of frame/TwoLanes.h give for generated inputs (doubles of
// mixed magnitudes and signs, levels laid exactly on midpoints, steps and
// rises at the landing bounds, series that fall back, walks over +0 and -0
// side by side and over NaN) is hashed and held against a constant. Each of
// these formulas is the one home that a plain path and its faster twin both
// call, so a regrouping there moves both together and no comparison of the
// twins can see it; the constant does. Some of them move the results only
// now and then (a midpoint a last bit off, a tie taken the other way, the
// sign of a zero extreme), so they are held here, value by value, beside
// the digests of what is made of them. The inputs are made with +, -, *, /
// only.
//
// Where the digest differs, the test names what moved (the formula), the
// batch of inputs where it first moved and the first value that moved with
// its old and new bits, from a table of the values' hashes batch by batch,
// data/FormulasDigestTable.txt; run it with DIGEST_TABLE_OUT=<file> to write
// that table for the present build (see Digests::Ledger).

#include <QtTest>

#include "common/Digest.h"
#include "frame/Formulas.h"
#include "frame/TwoLanes.h"

#include <limits>
#include <vector>

using Digests::Lcg;

namespace {

constexpr int batches = 6;
constexpr int perBatch = Digests::Ledger::keptValues;

// A double of a magnitude from 1e-3 to 1e6, either sign.
double mixed(Lcg &r)
{
    const int k = r.below(4);
    const double scale = k == 0 ? 0.001 : (k == 1 ? 1.0 : (k == 2 ? 1000.0 : 1000000.0));
    return scale * (2 * r.uniform() - 1);
}

// Energies rising unevenly from 8950 eV, as a spectrum's.
std::vector<double> rising(Lcg &r, int n)
{
    std::vector<double> e;
    double x = 8950 + r.uniform();
    for (int i = 0; i < n; i++) {
        e.push_back(x);
        x += 0.35 + 0.3 * r.uniform();
    }
    return e;
}

// Walks v by the strict steps, as Spectrum::extendBounds does.
void extremes(const std::vector<double> &v, Digests::Ledger &d)
{
    double lo = v.front();
    double hi = v.front();
    for (double x : v) {
        lo = lowerOf(x, lo);
        hi = higherOf(x, hi);
    }
    d.num(lo);
    d.num(hi);
}

} // namespace

class FormulasDigestTest : public QObject
{
    Q_OBJECT

private slots:
    void formulasKeepTheirBits();
};

void FormulasDigestTest::formulasKeepTheirBits()
{
    Lcg r(20260315);
    Digests::Ledger d(Digests::Ledger::everyInput);
    const auto batch = [&d](const char *formula, int b) {
        d.input(QStringLiteral("%1, batch %2").arg(QLatin1String(formula)).arg(b));
        d.field(QLatin1String(formula));
    };
    for (int b = 0; b < batches; b++) {
        batch("midpointOf", b);
        for (int k = 0; k < perBatch; k++)
            d.num(midpointOf(mixed(r), mixed(r)));
    }
    for (int b = 0; b < batches; b++) {
        batch("segmentSlope", b);
        for (int k = 0; k < perBatch; k++)
            d.num(segmentSlope(mixed(r), mixed(r), mixed(r), mixed(r)));
    }
    for (int b = 0; b < batches; b++) {
        batch("alongSegment", b);
        for (int k = 0; k < perBatch; k++) {
            const double xa = mixed(r);
            const double xb = k % 5 == 4 ? xa : mixed(r);  // one point twice: the mean
            const double ya = mixed(r);
            const double yb = mixed(r);
            const double x = mixed(r);
            d.num(alongSegment(x, xa, ya, xb, [yb] { return yb; },
                               [&] { return segmentSlope(xa, ya, xb, yb); }));
        }
    }
    for (int b = 0; b < batches; b++) {
        batch("LinearPlace", b);
        for (int k = 0; k < perBatch; k++) {
            const double x0 = mixed(r);
            const double x1 = k % 5 == 4 ? x0 : mixed(r);
            const double x = mixed(r);
            const double y0 = mixed(r);
            const double y1 = mixed(r);
            // Read once through a place, once in one call: the same line.
            d.num(k % 2 ? LinearPlace(x, x0, x1).at(y0, y1) : interpolateLinear(x, x0, y0, x1, y1));
        }
    }
    // Levels on the midpoints themselves (a tie, which the strict "above"
    // leaves to the next midpoint), between them and past both ends.
    for (int b = 0; b < batches; b++) {
        batch("firstMidpointAbove", b);
        const std::vector<double> e = rising(r, 12);
        const auto x = [&e](int i) { return e[size_t(i)]; };
        for (int k = 0; k < perBatch / 2; k++) {
            const int i = r.below(13) - 1;
            double level = i < 0 ? e.front() - 1
                                 : (i >= 11 ? e.back() + 1 : midpointOf(e[size_t(i)], e[size_t(i + 1)]));
            if (k % 3 == 2 && i >= 0 && i < 11)
                level += 0.1 * (e[size_t(i + 1)] - e[size_t(i)]);
            d.num(qint64(firstMidpointAboveByWalk(x, 12, level)));
            d.num(qint64(firstMidpointAboveByBisection(x, 12, level)));
        }
    }
    // The bisections: over series that fall back somewhere (where the
    // halving's own path decides) and over ones that rise.
    for (int b = 0; b < batches; b++) {
        batch("bisections", b);
        for (int k = 0; k < perBatch / 2; k++) {
            std::vector<bool> holds(size_t(20 + r.below(40)));
            const int from = r.below(int(holds.size()));
            for (size_t j = 0; j < holds.size(); j++)
                holds[j] = b % 2 ? r.below(3) == 0 : int(j) >= from;
            const int n = int(holds.size());
            d.num(qint64(lastFailing(0, n, [&holds](int j) { return bool(holds[size_t(j)]); })));
            d.num(qint64(firstHolding(n, [&holds](int j) { return bool(holds[size_t(j)]); })));
        }
    }
    // A reading lands on its point only within the bounds: steps and rises
    // at them, a last bit inside and outside.
    {
        batch("landsOnPoint", 0);
        const double inf = std::numeric_limits<double>::infinity();
        for (const double step : {std::nextafter(landingStep, 0.0), landingStep, 1.0})
            for (const double rise : {-std::nextafter(landingRise, inf), -landingRise, 0.0, landingRise,
                                      std::nextafter(landingRise, inf)})
                d.num(qint64(landsOnPoint(step, rise)));
    }
    // The strict walks of the extremes: of +0 and -0 the one met first
    // stays, and NaN never enters; the first point equal to an extreme.
    for (int b = 0; b < batches; b++) {
        batch("extremes", b);
        for (int k = 0; k < perBatch / 4; k++) {
            std::vector<double> v;
            for (int j = 0; j < 6; j++) {
                const int kind = r.below(5);
                v.push_back(kind == 0 ? 0.0 : (kind == 1 ? -0.0 : (kind == 2 && j > 0 ? std::nan("") : mixed(r))));
            }
            extremes(v, d);
            const double m = v[size_t(r.below(6))];
            d.num(qint64(firstEqual([&v](long long i) { return v[size_t(i)]; }, 0, 6, m)));
            d.num(keptWhere(nonZero(v[1]), v[2]));
        }
    }

    constexpr quint64 held = Q_UINT64_C(3087455274570357077);
    d.writeTable(QStringLiteral("formulas"));
    QVERIFY2(d.h() == held,
             qPrintable(QStringLiteral("digest %1: %2")
                            .arg(d.h())
                            .arg(d.whatMoved(QStringLiteral(LUMETRA_TEST_DATA_DIR "/FormulasDigestTable.txt"),
                                             QStringLiteral("formulas"), held))));
}

QTEST_GUILESS_MAIN(FormulasDigestTest)
#include "FormulasDigestTest.moc"
