// The edge analysis keeps its bits: every field XafsSpectrum's analysis sets
// (lines, edge, jump, flags, smoothed values, the four normalised series and
// their bounds, and edges read at other fractions) is hashed for fixed cases
// and for a few hundred generated spectra, and the hashes are held against
// those the analysis gave when its arithmetic was fixed. A faster analysis
// must give the same hashes. The fixtures use only +, -, *, / (no library
// function), so the hashes do not hang on the maths library.

#include <QtTest>

#include <cstring>

#include "spectra/XafsSpectrum.h"

namespace {

class Digest
{
public:
    void bytes(const void *p, size_t n)
    {
        const auto *c = static_cast<const unsigned char *>(p);
        for (size_t i = 0; i < n; i++) {
            h ^= c[i];
            h *= 1099511628211ULL;
        }
    }
    void num(double v) { bytes(&v, sizeof v); }
    void num(qint64 v) { bytes(&v, sizeof v); }

    void spectrum(const Spectrum &s)
    {
        num(qint64(s.valid) + 2 * qint64(s.smoothedValid) + 4 * qint64(s.useOffset));
        for (double v : {s.offset, s.xMin, s.xMax, s.yMin, s.yMax})
            num(v);
        num(qint64(s.iYMin));
        num(qint64(s.iYMax));
        num(qint64(s.points.size()));
        bytes(s.points.constData(), size_t(s.points.size()) * sizeof(QPointF));
        num(qint64(s.smoothed.size()));
        bytes(s.smoothed.constData(), size_t(s.smoothed.size()) * sizeof(double));
    }
    void line(const VictLine &l)
    {
        num(qint64(l.fitOk) + 2 * qint64(l.joined) + 4 * qint64(l.joinAbove));
        num(qint64(l.lineType));
        num(qint64(l.nPoints));
        for (double v : {l.C, l.A, l.B, l.slope, l.rms, l.fitStart, l.fitEnd, l.j0, l.j1, l.h0, l.h1})
            num(v);
    }
    void xafs(const XafsSpectrum &x)
    {
        spectrum(x);
        line(x.pre);
        line(x.post);
        for (const Spectrum *s : {&x.jumpNormPostBase, &x.doubleNormPostBase, &x.jumpNormalized, &x.doubleNormalized})
            spectrum(*s);
        for (double v : {x.preEnd, x.postStart, x.midx, x.dMut, x.midFraction})
            num(v);
        num(qint64(x.outOfRange) + 2 * qint64(x.noisy));
        for (double f : {0.25, 0.5, 0.8})
            num(x.edgeAtFraction(f));
    }

    quint64 h = 1469598103934665603ULL;
};

// A reproducible stream of numbers (no library generator, whose
// distributions may differ between libraries).
class Lcg
{
public:
    explicit Lcg(quint64 seed) : s(seed) {}
    quint64 next()
    {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return s >> 11;
    }
    // In [0, 1).
    double uniform() { return double(next()) / 9007199254740992.0; }
    int below(int n) { return int(next() % quint64(n)); }

private:
    quint64 s;
};

double step01(double t)
{
    if (t <= 0)
        return 0;
    if (t >= 1)
        return 1;
    return t * t * (3 - 2 * t);
}

struct Case
{
    int count = 300;
    double first = 8830;
    double spacing = 1;
    double edge = 8980;
    double width = 8;
    double jump = 1;
    double slope = 1e-4;
    double ripple = 0.003;
    int bgType = 1;
    bool suggest = false;
    double noiseFactor = 1;
    double offset = 0; // useOffset when not 0
    quint64 seed = 1;
};

Spectrum makeSpectrum(const Case &c)
{
    Lcg r(c.seed);
    Spectrum s;
    for (int k = 0; k < c.count; k++) {
        const double e = c.first + c.spacing * k;
        const double y = 0.2 + c.slope * (e - c.first) + c.jump * step01((e - c.edge) / c.width + 0.5)
                         + c.ripple * (r.uniform() - 0.5);
        s.append(QPointF(e, y));
    }
    if (c.offset != 0) {
        s.useOffset = true;
        s.offset = c.offset;
    }
    return s;
}

SuggestElm suggestion(const Case &c)
{
    SuggestElm se;
    se.use = c.suggest;
    se.E0 = c.edge - c.offset + 3;
    se.low = -15;
    se.high = 25;
    se.noiseFactor = c.noiseFactor;
    return se;
}

quint64 digestOf(const Spectrum &mu, int bgType, const SuggestElm &se)
{
    Digest d;
    d.xafs(XafsSpectrum(mu, QStringLiteral("d"), bgType, 0.5, se));
    return d.h;
}

// Spectra of every kind the analysis meets, and some it should not: 1 to
// 80 points, spacings that repeat or fall back, edges up or down, NaN and
// infinite values, all three line forms, with and without a suggestion.
quint64 generatedDigest(int count)
{
    Lcg r(20261214);
    Digest all;
    for (int i = 0; i < count; i++) {
        const int n = 1 + r.below(80);
        Spectrum s;
        double e = 8900 + 100 * r.uniform();
        const double edge = e + n * (0.2 + 1.6 * r.uniform());
        const double jump = r.below(6) == 0 ? -0.5 : (r.below(8) == 0 ? 0.0 : 2 * r.uniform());
        const int oddity = r.below(12);
        for (int k = 0; k < n; k++) {
            double y = 0.1 + 1e-4 * k + jump * step01((e - edge) / 6 + 0.5) + 0.01 * (r.uniform() - 0.5);
            if (oddity == 0 && k == n / 2)
                y = std::numeric_limits<double>::quiet_NaN();
            if (oddity == 1 && k == n / 3)
                y = std::numeric_limits<double>::infinity();
            s.append(QPointF(e, y));
            const int gap = r.below(20);
            e += oddity == 2 && gap == 0 ? -1.5 : (oddity == 3 && gap < 3 ? 0.0 : 0.5 + 3 * r.uniform());
        }
        if (r.below(4) == 0) {
            s.useOffset = true;
            s.offset = 5 * r.uniform() - 2;
        }
        SuggestElm se;
        se.use = r.below(2) == 0;
        se.E0 = edge + 20 * r.uniform() - 10;
        se.low = -5 - 20 * r.uniform();
        se.high = 5 + 20 * r.uniform();
        se.noiseFactor = 3 * r.uniform();
        const quint64 h = digestOf(s, r.below(3), se);
        all.num(qint64(h));
    }
    return all.h;
}

} // namespace

class XafsSpectrumDigestTest : public QObject
{
    Q_OBJECT

private slots:
    void sameBits_data();
    void sameBits();
    void generatedSpectra();
};

void XafsSpectrumDigestTest::sameBits_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<quint64>("expected");
    QTest::newRow("straight lines") << 0 << Q_UINT64_C(17671176508619979999);
    QTest::newRow("Victoreen lines") << 1 << Q_UINT64_C(802550841791650027);
    QTest::newRow("straight lines, no join (form 2)") << 2 << Q_UINT64_C(10766610876618933779);
    QTest::newRow("suggested element") << 3 << Q_UINT64_C(15302763605916260236);
    QTest::newRow("suggested, lost in the noise") << 4 << Q_UINT64_C(2620938412292787533);
    QTest::newRow("offset") << 5 << Q_UINT64_C(1742170862458864135);
    QTest::newRow("falling edge: lines cross") << 6 << Q_UINT64_C(8791260567454017639);
    QTest::newRow("flat: no jump") << 7 << Q_UINT64_C(4248150042726233698);
    QTest::newRow("uneven spacing, Victoreen") << 8 << Q_UINT64_C(4421008155987332827);
    QTest::newRow("five points") << 9 << Q_UINT64_C(17212227538569880242);
}

void XafsSpectrumDigestTest::sameBits()
{
    QFETCH(int, row);
    QFETCH(quint64, expected);
    Case c;
    switch (row) {
    case 1: c.bgType = 0; break;
    case 2: c.bgType = 2; break;
    case 3: c.suggest = true; break;
    case 4: c.suggest = true; c.noiseFactor = 1e6; break;
    case 5: c.offset = 3.25; c.seed = 5; break;
    case 6: c.jump = -0.8; c.seed = 6; break;
    case 7: c.jump = 0; c.ripple = 0; c.slope = 0; break;
    case 8: c.bgType = 0; c.spacing = 1.37; c.count = 211; c.first = 8840; c.seed = 8; break;
    case 9: c.count = 5; c.first = 8978; break;
    default: break;
    }
    const quint64 h = digestOf(makeSpectrum(c), c.bgType, suggestion(c));
    QVERIFY2(h == expected, qPrintable(QStringLiteral("digest %1").arg(h)));
}

void XafsSpectrumDigestTest::generatedSpectra()
{
    const quint64 h = generatedDigest(600);
    QVERIFY2(h == Q_UINT64_C(18053442003938713050), qPrintable(QStringLiteral("digest %1").arg(h)));
}

QTEST_GUILESS_MAIN(XafsSpectrumDigestTest)
#include "XafsSpectrumDigestTest.moc"
