// The edge analysis keeps its bits: every field XafsSpectrum's analysis sets
// (lines, edge, jump, flags, smoothed values, the four normalised series and
// their bounds, and edges read at other fractions) is hashed for fixed cases
// and for a few hundred generated spectra, and the hashes are held against
// those of the plain arithmetic (each operation in the written order, no
// fused multiply-add). A faster analysis must give the same hashes. The fixtures use only +, -, *, / (no library
// function), so the hashes do not hang on the maths library.
//
// Where a hash differs, the test names the fields that differ (and, for the
// generated spectra, the first spectrum that does) from a table of hashes
// field by field, data/XafsSpectrumDigestFields.txt. Run the test with
// XAFS_DIGEST_FIELDS_OUT=<file> to write that table for the present build.

#include <QtTest>

#include <cstring>
#include <vector>

#include "common/Digest.h"
#include "spectra/XafsSpectrum.h"

namespace {

// FNV-1a over the bytes of every field, and beside it one hash per field
// (named in field order), which the overall hash does not depend on.
class Digest
{
public:
    void bytes(const void *p, size_t n)
    {
        Digests::fnv1a(h, p, n);
        if (!fields.empty())
            Digests::fnv1a(fields.back(), p, n);
    }
    void num(double v) { bytes(&v, sizeof v); }
    void num(qint64 v) { bytes(&v, sizeof v); }
    // What follows, up to the next field, is the field name.
    void field(const QString &name)
    {
        names.append(name);
        fields.push_back(Digests::fnvStart);
    }

    void spectrum(const Spectrum &s, const QString &of = QString())
    {
        field(of + QStringLiteral("flags"));
        num(qint64(s.valid) + 2 * qint64(s.smoothedValid) + 4 * qint64(s.useOffset));
        const char *const names[] = {"offset", "xMin", "xMax", "yMin", "yMax"};
        int k = 0;
        for (double v : {s.offset, s.xMin, s.xMax, s.yMin, s.yMax}) {
            field(of + QLatin1String(names[k++]));
            num(v);
        }
        field(of + QStringLiteral("iYMin"));
        num(qint64(s.iYMin));
        field(of + QStringLiteral("iYMax"));
        num(qint64(s.iYMax));
        field(of + QStringLiteral("points"));
        num(qint64(s.points.size()));
        bytes(s.points.constData(), size_t(s.points.size()) * sizeof(QPointF));
        field(of + QStringLiteral("smoothed"));
        num(qint64(s.smoothed.size()));
        bytes(s.smoothed.constData(), size_t(s.smoothed.size()) * sizeof(double));
    }
    void line(const VictLine &l, const QString &of)
    {
        field(of + QStringLiteral("fitOk, joined, joinAbove"));
        num(qint64(l.fitOk) + 2 * qint64(l.joined) + 4 * qint64(l.joinAbove));
        field(of + QStringLiteral("lineType"));
        num(qint64(l.lineType));
        field(of + QStringLiteral("nPoints"));
        num(qint64(l.nPoints));
        const char *const names[] = {"C", "A", "B", "slope", "rms", "fitStart", "fitEnd", "j0", "j1", "h0", "h1"};
        int k = 0;
        for (double v : {l.C, l.A, l.B, l.slope, l.rms, l.fitStart, l.fitEnd, l.j0, l.j1, l.h0, l.h1}) {
            field(of + QLatin1String(names[k++]));
            num(v);
        }
    }
    void xafs(const XafsSpectrum &x)
    {
        spectrum(x);
        line(x.pre, QStringLiteral("pre."));
        line(x.post, QStringLiteral("post."));
        spectrum(x.jumpNormPostBase, QStringLiteral("jumpNormPostBase."));
        spectrum(x.doubleNormPostBase, QStringLiteral("doubleNormPostBase."));
        spectrum(x.jumpNormalized, QStringLiteral("jumpNormalized."));
        spectrum(x.doubleNormalized, QStringLiteral("doubleNormalized."));
        const char *const names[] = {"preEnd", "postStart", "midx", "dMut", "midFraction"};
        int k = 0;
        for (double v : {x.preEnd, x.postStart, x.midx, x.dMut, x.midFraction}) {
            field(QLatin1String(names[k++]));
            num(v);
        }
        field(QStringLiteral("outOfRange, noisy"));
        num(qint64(x.outOfRange) + 2 * qint64(x.noisy));
        for (double f : {0.25, 0.5, 0.8}) {
            field(QStringLiteral("edgeAtFraction(%1)").arg(f));
            num(x.edgeAtFraction(f));
        }
    }

    quint64 h = Digests::fnvStart;
    QStringList names;
    std::vector<quint64> fields;
};

// The field hashes of a set of spectra (one fixed case, or all generated
// ones): each field's hashes folded over the set, in 32 bits.
class FieldTable
{
public:
    void add(const Digest &d)
    {
        names = d.names;
        folded.resize(d.fields.size(), Digests::fnvStart);
        for (size_t f = 0; f < d.fields.size(); f++) {
            folded[f] ^= d.fields[f];
            folded[f] *= 1099511628211ULL;
        }
        spectra.push_back(d.h);
    }
    static quint32 short32(quint64 v) { return quint32(v ^ (v >> 32)); }
    QString line(const QString &set) const
    {
        QString s = set;
        for (quint64 v : folded)
            s += QStringLiteral(" %1").arg(short32(v), 8, 16, QLatin1Char('0'));
        return s;
    }
    QString spectraLine(const QString &set) const
    {
        QString s = set;
        for (quint64 v : spectra)
            s += QStringLiteral(" %1").arg(short32(v), 8, 16, QLatin1Char('0'));
        return s;
    }

    QStringList names;
    std::vector<quint64> folded;
    std::vector<quint64> spectra;  // each spectrum's whole hash
};

// The table's lines by set name (the words after the name).
QHash<QString, QStringList> readTable()
{
    QHash<QString, QStringList> t;
    QFile f(QStringLiteral(LUMETRA_TEST_DATA_DIR "/XafsSpectrumDigestFields.txt"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return t;
    while (!f.atEnd()) {
        const QString line = QString::fromLatin1(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString set = words.takeFirst();
        t[set] += words;
    }
    return t;
}

// Appends the set's lines to the file named by XAFS_DIGEST_FIELDS_OUT, if any.
void writeTable(const FieldTable &t, const QString &set, bool perSpectrum)
{
    const QString out = qEnvironmentVariable("XAFS_DIGEST_FIELDS_OUT");
    if (out.isEmpty())
        return;
    QFile f(out);
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return;
    f.write(t.line(set).toLatin1() + '\n');
    if (perSpectrum)
        f.write(t.spectraLine(set + QStringLiteral("-spectra")).toLatin1() + '\n');
}

// Which fields of the set differ from the table, and (with perSpectrum) the
// first spectrum that does; what to say where a hash differs.
QString differences(const FieldTable &t, const QString &set, bool perSpectrum)
{
    const QHash<QString, QStringList> table = readTable();
    const QStringList want = table.value(set);
    if (want.size() != qsizetype(t.folded.size()))
        return QStringLiteral("no field table for %1").arg(set);
    QStringList differ;
    for (size_t f = 0; f < t.folded.size(); f++)
        if (want[qsizetype(f)] != QStringLiteral("%1").arg(FieldTable::short32(t.folded[f]), 8, 16, QLatin1Char('0')))
            differ.append(t.names[qsizetype(f)]);
    QString s = QStringLiteral("fields that differ: %1").arg(differ.isEmpty() ? QStringLiteral("none") : differ.join(QStringLiteral(", ")));
    if (perSpectrum) {
        const QStringList each = table.value(set + QStringLiteral("-spectra"));
        for (size_t k = 0; k < t.spectra.size() && qsizetype(k) < each.size(); k++)
            if (each[qsizetype(k)] != QStringLiteral("%1").arg(FieldTable::short32(t.spectra[k]), 8, 16, QLatin1Char('0'))) {
                s += QStringLiteral("; first spectrum that differs: %1").arg(k);
                break;
            }
    }
    return s;
}

using Digests::Lcg;
using Digests::smoothStep01;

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
        const double y = 0.2 + c.slope * (e - c.first) + c.jump * smoothStep01((e - c.edge) / c.width + 0.5)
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

quint64 digestOf(const Spectrum &mu, int bgType, const SuggestElm &se, FieldTable &fields)
{
    Digest d;
    d.xafs(XafsSpectrum(mu, QStringLiteral("d"), bgType, 0.5, se));
    fields.add(d);
    return d.h;
}

// Spectra of every kind the analysis meets, and some it should not: 1 to
// 80 points, spacings that repeat or fall back, edges up or down, NaN and
// infinite values, all three line forms, with and without a suggestion.
quint64 generatedDigest(int count, FieldTable &fields)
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
            double y = 0.1 + 1e-4 * k + jump * smoothStep01((e - edge) / 6 + 0.5) + 0.01 * (r.uniform() - 0.5);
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
        const quint64 h = digestOf(s, r.below(3), se, fields);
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
    FieldTable fields;
    const quint64 h = digestOf(makeSpectrum(c), c.bgType, suggestion(c), fields);
    const QString set = QStringLiteral("case%1").arg(row);
    writeTable(fields, set, false);
    QVERIFY2(h == expected, qPrintable(QStringLiteral("digest %1; %2").arg(h).arg(differences(fields, set, false))));
}

void XafsSpectrumDigestTest::generatedSpectra()
{
    FieldTable fields;
    const quint64 h = generatedDigest(600, fields);
    writeTable(fields, QStringLiteral("generated"), true);
    QVERIFY2(h == Q_UINT64_C(18053442003938713050),
             qPrintable(QStringLiteral("digest %1; %2").arg(h).arg(differences(fields, QStringLiteral("generated"), true))));
}

QTEST_GUILESS_MAIN(XafsSpectrumDigestTest)
#include "XafsSpectrumDigestTest.moc"
