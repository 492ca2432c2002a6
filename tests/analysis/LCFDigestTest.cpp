// The linear-combination fits keep their bits: for generated targets and
// references (non-whole energy steps, reference shifts, target offsets and
// energy shifts, noise, an unused reference), the LCF, the old LCF and the
// MLCF each give fractions, amounts, goodness and fit curve whose bits are
// hashed and held against a constant, in the plain reading and the fast
// one alike. Both readings share the fits' arithmetic (LCFSums, the
// substitutions of MatrixHelper), so a change there moves both together;
// only the constant sees it. The fixtures use only +, -, *, /, so the hash
// does not hang on the maths library.
//
// Where the digest differs, the test names what moved (the fractions, the
// amounts, the goodness z or the fit curve, the case and fit where each
// first moved, and the first value that moved with its old and new bits)
// from a table of the values' hashes case by case and fit by fit, with the
// first values of every fit, data/LCFDigestTable.txt; run it with
// DIGEST_TABLE_OUT=<file> to write that table for the present build (see
// Digests::Ledger).

#include <QtTest>

#include "AnalysisFixtures.h"
#include "analysis/AnalyzeProc.h"
#include "common/Digest.h"
#include "common/TestUtil.h"

#include <cmath>
#include <limits>

using Digests::Lcg;
using Digests::smoothStep01;

namespace {

// The edge of reference k of a case: where it lies and how wide it is.
struct Edge
{
    double e0;
    double width;
};

double shape(const Edge &edge, double e)
{
    return smoothStep01((e - edge.e0) / edge.width + 0.5);
}

// Energies from `from`, steps of 0.35 .. 0.65 eV up to `to`.
QList<double> energies(Lcg &r, double from, double to)
{
    QList<double> e;
    for (double x = from; x <= to; x += 0.35 + 0.3 * r.uniform())
        e.append(x);
    return e;
}

struct Case
{
    XafsSpectrum target;
    QList<LCFRefData> refs;
    double sE0 = 0;
    double eE0 = 0;
};

// Case i of the generated set: 2 to 4 references, the last one unused in
// every third case; a target mixed from them with noise.
Case generated(Lcg &r, int i)
{
    Case c;
    const int count = 2 + r.below(3);
    QList<Edge> edges;
    for (int k = 0; k < count; k++)
        edges.append({8995 + 4 * k + 3 * r.uniform(), 3 + 4 * r.uniform()});
    for (int k = 0; k < count; k++) {
        Spectrum mu;
        const double base = 0.1 + 0.3 * r.uniform();
        const double slope = 2e-4 * (r.uniform() - 0.5);
        const double from = 8880 + 10 * r.uniform();
        const double to = 9120 + 10 * r.uniform();
        for (double e : energies(r, from, to))
            mu.append(QPointF(e, base + slope * (e - 8880) + shape(edges[k], e) + 0.002 * (r.uniform() - 0.5)));
        XafsSpectrum s(mu, QStringLiteral("ref"), 1, 0, SuggestElm());
        // As the reference panel keeps a shift dE: the offset and eShift.
        const double dE = r.below(3) == 0 ? 0.0 : 3 * r.uniform() - 1.5;
        s.useOffset = dE != 0;
        s.offset = dE;
        s.eShift = dE;
        c.refs.append(LCFRefData(!(i % 3 == 2 && k == count - 1), s));
    }
    // The target: 0.4 + jump * (sum of fractions times the shapes).
    QList<double> fractions;
    for (int k = 0; k < count; k++)
        fractions.append(0.1 + r.uniform());
    const double jump = 0.5 + 1.5 * r.uniform();
    const double noise = r.below(4) == 0 ? 0.0 : 0.01 * r.uniform();
    Spectrum mu;
    const double from = 8900 + 5 * r.uniform();
    const double to = 9100 - 5 * r.uniform();
    for (double e : energies(r, from, to)) {
        double y = 0;
        for (int k = 0; k < count; k++)
            y += fractions[k] * shape(edges[k], e);
        mu.append(QPointF(e, 0.4 + jump * y + noise * (r.uniform() - 0.5)));
    }
    if (r.below(2) == 0) {
        mu.useOffset = true;
        mu.offset = 2 * r.uniform() - 1;
    }
    const double eShift = r.below(2) == 0 ? 0.0 : 2 * r.uniform() - 1;
    c.target = XafsSpectrum(mu, QStringLiteral("target"), 1, eShift, SuggestElm());
    c.sE0 = 8985 + 10 * r.uniform();
    c.eE0 = 9040 + 30 * r.uniform();
    return c;
}

// The three fits of every generated case, hashed in order. The fit of
// input `moved` (the count of fits before it), if any, gives its value
// `field`[0] a last bit higher, as a fault that reaches that fit alone would;
// `was` gets the value as it is.
void fitsDigest(bool plainReading, int cases, Digests::Ledger &d, int moved = -1, const QString &field = {},
                double *was = nullptr)
{
    Lcg r(20260311);
    AnalyzeProc w;
    w.plainReading = plainReading;
    const char *const kinds[] = {"LCF", "old LCF", "MLCF"};
    for (int i = 0; i < cases; i++) {
        const Case c = generated(r, i);
        for (int kind = 0; kind < 3; kind++) {
            AnalysisFixtures::fitBy(w, kind, c.target, c.refs, c.sE0, c.eE0);
            if (3 * i + kind == moved) {
                double &v = field == QLatin1String("z") ? w.z : w.lcfFractions[0];
                *was = v;
                v = std::nextafter(v, std::numeric_limits<double>::infinity());
            }
            d.input(QStringLiteral("case %1, %2").arg(i).arg(QLatin1String(kinds[kind])));
            d.field(QStringLiteral("fractions"));
            d.nums(w.lcfFractions);
            d.field(QStringLiteral("amounts"));
            d.nums(w.lcfAmounts);
            d.field(QStringLiteral("z"));
            d.num(w.z);
            d.field(QStringLiteral("fitCurve"));
            d.points(w.fitCurve.points);
        }
    }
}

} // namespace

class LCFDigestTest : public QObject
{
    Q_OBJECT

private slots:
    void fitsKeepTheirBits_data();
    void fitsKeepTheirBits();
    void aFailedDigestGivesTheOldValue_data();
    void aFailedDigestGivesTheOldValue();
};

void LCFDigestTest::fitsKeepTheirBits_data()
{
    QTest::addColumn<bool>("plainReading");
    QTest::newRow("fast reading") << false;
    QTest::newRow("plain reading") << true;
}

void LCFDigestTest::fitsKeepTheirBits()
{
    QFETCH(bool, plainReading);
    constexpr quint64 held = Q_UINT64_C(12124080481292299793);
    Digests::Ledger d(Digests::Ledger::everyInput);
    fitsDigest(plainReading, 24, d);
    d.writeTable(QStringLiteral("fits"));
    QVERIFY2(d.h() == held,
             qPrintable(QStringLiteral("digest %1: %2")
                            .arg(d.h())
                            .arg(d.whatMoved(QStringLiteral(LUMETRA_TEST_DATA_DIR "/LCFDigestTable.txt"),
                                             QStringLiteral("fits"), held))));
}

// A fit that moves alone, in the first case or far past it: what a failed
// digest says names it and gives its value as it was and as it is.
void LCFDigestTest::aFailedDigestGivesTheOldValue_data()
{
    QTest::addColumn<int>("moved");  // fits before it
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("fit");
    QTest::newRow("first fit") << 0 << QStringLiteral("fractions") << QStringLiteral("case 0, LCF");
    QTest::newRow("past the sixth fit") << 7 << QStringLiteral("z") << QStringLiteral("case 2, old LCF");
    QTest::newRow("last fit") << 71 << QStringLiteral("fractions") << QStringLiteral("case 23, MLCF");
}

void LCFDigestTest::aFailedDigestGivesTheOldValue()
{
    QFETCH(int, moved);
    QFETCH(QString, field);
    QFETCH(QString, fit);
    constexpr quint64 held = Q_UINT64_C(12124080481292299793);
    Digests::Ledger d(Digests::Ledger::everyInput);
    double was = 0;
    fitsDigest(false, 24, d, moved, field, &was);
    QVERIFY(d.h() != held);
    const double is = std::nextafter(was, std::numeric_limits<double>::infinity());
    const QString said =
        d.whatMoved(QStringLiteral(LUMETRA_TEST_DATA_DIR "/LCFDigestTable.txt"), QStringLiteral("fits"), held);
    QVERIFY2(said.contains(QStringLiteral("%1 moved in 1 of 72 inputs, first in %2").arg(field, fit)),
             qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("%1, %2[0] was %3 (bits %4), is %5")
                               .arg(fit, field, QString::number(was, 'g', 17))
                               .arg(TestUtil::bitsOf(was), 16, 16, QLatin1Char('0'))
                               .arg(QString::number(is, 'g', 17))),
             qPrintable(said));
}

QTEST_GUILESS_MAIN(LCFDigestTest)
#include "LCFDigestTest.moc"
