// The fits read from the references' snapshot, with cursors and reused
// buffers, the element and feature-value cells found by bisection and the
// edge-shift searches against the plain reading (a bisection per point, the
// normal equations summed afresh, walks): the same bits in every result, over
// fixtures that keep the snapshot, rebuild it for every field it is keyed on,
// defeat the cursors, and spoil the energies' order at every position.

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>

#include "AnalysisFixtures.h"
#include "analysis/AnalyzeProc.h"
#include "common/TestUtil.h"
#include "spectra/SpectrumBits.h"

using namespace AnalysisFixtures;

namespace {

XafsSpectrum stepRef(double e0, double dE = 0, bool analyseWithOffset = false, double from = 8900,
                     double to = 9100)
{
    Spectrum mu = series(from, to, 0.5, [=](double e) { return 0.2 + smoothStep(e, e0, 4) + 0.01 * std::sin(e); });
    if (analyseWithOffset) {
        mu.useOffset = true;
        mu.offset = dE;
    }
    XafsSpectrum s = analysed(mu);
    s.useOffset = true;
    s.offset = dE;
    return s;
}

XafsSpectrum mixTarget(double a, double b, double from = 8920, double to = 9080)
{
    return analysed(series(from, to, 0.5, [=](double e) {
        return 0.5 + a * smoothStep(e, 9000, 4) + b * smoothStep(e, 9006, 4) + 0.003 * std::cos(3 * e);
    }));
}

// The points of mu in a shuffled order, analysed as they stand.
XafsSpectrum shuffledOf(const Spectrum &mu, unsigned seed)
{
    QList<QPointF> pts = mu.points;
    std::mt19937 gen(seed);
    std::shuffle(pts.begin(), pts.end(), gen);
    Spectrum s;
    for (const QPointF &p : pts)
        s.append(p);
    return analysed(s);
}

struct Request {
    XafsSpectrum target;
    QList<LCFRefData> refs;
    double sE0 = 8999;
    double eE0 = 9060;
};

Request fixture(const QString &name)
{
    Request r;
    r.target = mixTarget(0.3, 0.7);
    r.refs = {LCFRefData(true, stepRef(9000)), LCFRefData(true, stepRef(9006))};
    if (name == QLatin1String("narrow references")) {
        r.refs = {LCFRefData(true, stepRef(9000, 0, false, 8950, 9050)),
                  LCFRefData(true, stepRef(9006, 0, false, 8940, 9040))};
        r.sE0 = 8900;
        r.eE0 = 9100;
    } else if (name == QLatin1String("reference offsets")) {
        r.refs = {LCFRefData(true, stepRef(9002, 2)), LCFRefData(true, stepRef(9004, -2.25, true))};
    } else if (name == QLatin1String("series of its own length")) {
        // A normalised series that is not one value per point reads no
        // curve.
        XafsSpectrum odd = stepRef(9006);
        const Spectrum shorter = series(8910, 9090, 0.7, [](double e) { return smoothStep(e, 9006, 5); });
        odd.doubleNormalized = shorter;
        odd.doubleNormPostBase = shorter;
        r.refs[1] = LCFRefData(true, odd);
    } else if (name == QLatin1String("unordered reference")) {
        r.refs[0] = LCFRefData(true, shuffledOf(stepRef(9000), 3));
    } else if (name == QLatin1String("falling target energies")) {
        Spectrum mu = mixTarget(0.3, 0.7);
        std::reverse(mu.points.begin(), mu.points.end());
        r.target = analysed(mu);
    } else if (name == QLatin1String("unordered target")) {
        r.target = shuffledOf(mixTarget(0.3, 0.7), 5);
    } else if (name == QLatin1String("target offset and shift")) {
        r.target.useOffset = true;
        r.target.offset = 1.2;
        r.target.eShift = 0.7;
    } else if (name == QLatin1String("identical references")) {
        r.refs[1] = r.refs[0];
    } else if (name == QLatin1String("no point in range")) {
        r.sE0 = 9500;
        r.eE0 = 9600;
    } else if (name == QLatin1String("one of three unused")) {
        r.refs.insert(1, LCFRefData(false, stepRef(9003)));
    } else if (name == QLatin1String("none used")) {
        for (LCFRefData &d : r.refs)
            d.used = false;
        r.refs.append(LCFRefData(false, stepRef(9010)));
    } else if (name == QLatin1String("short normalised target")) {
        r.target.doubleNormalized.points.resize(r.target.points.size() / 2);
    } else if (name == QLatin1String("zero jump")) {
        r.target.dMut = 0;
    } else if (name == QLatin1String("energy-shifted target")) {
        r.target.eShift = -1.5;
    } else if (name == QLatin1String("repeated target energy")) {
        // Two curve points at one energy: the goodness reads there between
        // points, not on one.
        Spectrum mu = mixTarget(0.3, 0.7);
        mu.points[200].rx() = mu.points[199].x();
        r.target = analysed(mu);
    } else if (name == QLatin1String("last target energy falls back")) {
        // The energies rise but for the last point's (past the goodness's
        // readings): the curve is read by bisection, not on its points.
        Spectrum mu = mixTarget(0.3, 0.7);
        mu.points.last().rx() = 9030;
        r.target = analysed(mu);
    } else if (name == QLatin1String("reference NaN past the fit range")) {
        // The curve point after the last fitted one is NaN: the goodness's
        // last reading is not taken as the point's value.
        XafsSpectrum odd = stepRef(9000);
        for (QPointF &p : odd.doubleNormalized.points) {
            if (p.x() == r.eE0 + 1)
                p.ry() = std::numeric_limits<double>::quiet_NaN();
        }
        r.refs[0] = LCFRefData(true, odd);
    }
    return r;
}

const QStringList Fixtures{QStringLiteral("rising, covering"),      QStringLiteral("narrow references"),
                           QStringLiteral("reference offsets"),     QStringLiteral("series of its own length"),
                           QStringLiteral("unordered reference"),   QStringLiteral("falling target energies"),
                           QStringLiteral("unordered target"),      QStringLiteral("target offset and shift"),
                           QStringLiteral("identical references"),  QStringLiteral("no point in range"),
                           QStringLiteral("one of three unused"),   QStringLiteral("none used"),
                           QStringLiteral("short normalised target"), QStringLiteral("zero jump"),
                           QStringLiteral("energy-shifted target"), QStringLiteral("repeated target energy"),
                           QStringLiteral("last target energy falls back"),
                           QStringLiteral("reference NaN past the fit range")};

// The request with one field a fit's snapshot is keyed on changed, one
// request per field (and per position of the energies): the kind of fit
// aside, the fit range's ends, the target's energies (the first, one in
// the fit range, the last, their count), its shifts (eShift, the offset),
// the energies of its normalised series that the goodness reads on
// points, and of the references their use, order and count, their
// energies, offset, ranges and both normalised series. Each one moves the
// plain answer, so a snapshot that missed it would answer for the request
// before.
QList<Request> changedAlone(const Request &base)
{
    QList<Request> out;
    auto with = [&](const std::function<void(Request &)> &change) {
        Request r = base;
        change(r);
        out.append(r);
    };
    with([](Request &r) { r.sE0 += 7; });
    with([](Request &r) { r.eE0 -= 40; });
    with([](Request &r) { r.target.eShift += 0.5; });
    with([](Request &r) {
        r.target.useOffset = !r.target.useOffset;
        r.target.offset = r.target.useOffset ? 0.75 : 0.0;
    });
    const qsizetype n = base.target.points.size();
    const double inFit = (base.sE0 + base.eE0) / 2 + 0.25;
    if (n > 2) {
        for (qsizetype k : {qsizetype(0), n / 2, n - 1})
            with([&](Request &r) { r.target.points[k].rx() = k == n / 2 ? r.target.points[k].x() + 0.3 : inFit; });
        with([](Request &r) { r.target.points.removeLast(); });
    }
    const qsizetype m = base.target.doubleNormalized.points.size();
    if (m > 2) {
        for (qsizetype k : {qsizetype(1), m / 2, m - 2}) {
            with([&](Request &r) {
                QPointF &p = r.target.doubleNormalized.points[k];
                p.rx() = k == m / 2 ? p.x() + 0.125 : inFit;
            });
        }
    }
    if (base.refs.isEmpty())
        return out;
    // The first reference in use (the first one when none is).
    qsizetype u = 0;
    while (u < base.refs.size() && !base.refs[u].used)
        u++;
    if (u == base.refs.size())
        u = 0;
    auto ref = [u](Request &r) -> XafsSpectrum & { return r.refs[u].spectrum; };
    with([&](Request &r) { r.refs[u].used = !r.refs[u].used; });
    with([](Request &r) { std::swap(r.refs.first(), r.refs.last()); });
    with([&](Request &r) { r.refs.append(r.refs[u]); });
    with([&](Request &r) { r.refs.append(LCFRefData(false, r.refs[u].spectrum)); });
    with([&](Request &r) {
        QList<QPointF> &p = ref(r).points;
        for (qsizetype k = 0; k < p.size(); k++) {
            if (p[k].x() - r.refs[u].deltaE() > inFit) {
                p[k].rx() += 0.3;
                break;
            }
        }
    });
    with([&](Request &r) {
        ref(r).useOffset = true;
        ref(r).offset += 0.5;
    });
    with([&](Request &r) { ref(r).xMin = inFit - 5; });
    with([&](Request &r) { ref(r).xMax = inFit + 5; });
    auto bump = [&](Spectrum &series) {
        // Points in the fit range move, as they would after a new analysis.
        for (qsizetype k = 0; k < series.points.size(); k++) {
            if (std::fabs(series.points[k].x() - inFit) < 5)
                series.points[k].ry() += 0.0625 * ((k % 3) - 1);
        }
    };
    with([&](Request &r) { bump(ref(r).doubleNormalized); });
    with([&](Request &r) { bump(ref(r).doubleNormPostBase); });
    with([&](Request &r) {
        ref(r).doubleNormalized.useOffset = true;
        ref(r).doubleNormalized.offset += 0.375;
    });
    return out;
}

void send(AnalyzeProc &w, int kind, const Request &r)
{
    fitBy(w, kind, r.target, r.refs, r.sE0, r.eE0);
}

QString listDiff(const QList<double> &a, const QList<double> &b, const QString &what)
{
    if (a.size() != b.size())
        return what + QStringLiteral(": sizes");
    for (qsizetype k = 0; k < a.size(); k++) {
        if (!TestUtil::sameBits(a[k], b[k]))
            return what + QStringLiteral(" %1: %2 against %3").arg(k).arg(a[k], 0, 'g', 17).arg(b[k], 0, 'g', 17);
    }
    return {};
}

// The first difference between two workers' last fit answers (fractions,
// amounts, goodness, fit curve); empty when they have the same bits.
QString fitDiff(const AnalyzeProc &fast, const AnalyzeProc &plain)
{
    QString d = listDiff(fast.lcfFractions, plain.lcfFractions, QStringLiteral("fraction"));
    if (d.isEmpty())
        d = listDiff(fast.lcfAmounts, plain.lcfAmounts, QStringLiteral("amount"));
    if (d.isEmpty() && !TestUtil::sameBits(fast.z, plain.z))
        d = QStringLiteral("z %1 against %2").arg(fast.z, 0, 'g', 17).arg(plain.z, 0, 'g', 17);
    if (d.isEmpty() && !SpectrumBits::diff(fast.fitCurve, plain.fitCurve).isEmpty())
        d = QStringLiteral("fit curve ") + SpectrumBits::diff(fast.fitCurve, plain.fitCurve);
    return d;
}

} // namespace

class AnalyzeProcFastReadingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AnalyzeProc::registerMetaTypes(); }
    void fitsMatchPlainReading_data();
    void fitsMatchPlainReading();
    void pointAnalysesMatchPlainReading_data();
    void pointAnalysesMatchPlainReading();
    void orderViolationsAtEveryPosition_data();
    void orderViolationsAtEveryPosition();
    void edgeShiftMatchesPlainReading_data();
    void edgeShiftMatchesPlainReading();
};

void AnalyzeProcFastReadingTest::fitsMatchPlainReading_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    const char *kinds[] = {"LCF", "old LCF", "MLCF"};
    for (const QString &name : Fixtures) {
        for (int kind = 0; kind < 3; kind++)
            QTest::newRow(qPrintable(name + QStringLiteral(", ") + QLatin1String(kinds[kind]))) << name << kind;
    }
}

void AnalyzeProcFastReadingTest::fitsMatchPlainReading()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    const Request base = fixture(name);

    // A run of requests as a scan sends them: the same spectrum again (the
    // snapshot kept), then every field the snapshot is keyed on changed
    // alone, each followed by the first request again (the snapshot built
    // anew both times), and the other kind of fit.
    QList<std::pair<int, Request>> run;
    run.append({kind, base});
    run.append({kind, base});
    for (const Request &changed : changedAlone(base)) {
        run.append({kind, changed});
        run.append({kind, base});
    }
    run.append({kind == 2 ? 0 : 2, base});
    run.append({kind, base});

    AnalyzeProc plain;
    plain.plainReading = true;
    AnalyzeProc fast;
    QVERIFY(!fast.plainReading);
    QSignalSpy plainZ(&plain, &AnalyzeProc::newZ);
    QSignalSpy fastZ(&fast, &AnalyzeProc::newZ);
    QSignalSpy fastFinished(&fast, &AnalyzeProc::finished);
    QList<XafsSpectrum> ownerCopies; // what the owner keeps of every fit curve
    QList<XafsSpectrum> expectedCurves;
    for (int i = 0; i < run.size(); i++) {
        send(plain, run[i].first, run[i].second);
        send(fast, run[i].first, run[i].second);
        const QString step = QStringLiteral("request %1: ").arg(i);
        QCOMPARE(fastFinished.count(), i + 1);
        const QString d = fitDiff(fast, plain);
        QVERIFY2(d.isEmpty(), qPrintable(step + d));
        QCOMPARE(fastZ.count(), plainZ.count());
        ownerCopies.append(fast.fitCurve);
        expectedCurves.append(plain.fitCurve);
    }
    for (int i = 0; i < fastZ.count(); i++)
        QVERIFY(TestUtil::sameBits(fastZ.at(i).at(0).toDouble(), plainZ.at(i).at(0).toDouble()));
    // Reusing the curve buffers never changes a curve the owner holds.
    for (int i = 0; i < ownerCopies.size(); i++)
        QVERIFY2(SpectrumBits::diff(ownerCopies[i], expectedCurves[i]).isEmpty(), qPrintable(QString::number(i)));
}

void AnalyzeProcFastReadingTest::pointAnalysesMatchPlainReading_data()
{
    QTest::addColumn<XafsSpectrum>("s");
    auto peaked = [](double e) {
        return 0.5 + smoothStep(e, 9000, 8) + 0.3 * std::exp(-(e - 9010) * (e - 9010) / 20);
    };
    const Spectrum rising = series(8850, 9149, 1, peaked);
    Spectrum repeated = rising;
    for (int k = 100; k < 200; k += 7)
        repeated.points[k + 1].rx() = repeated.points[k].x();
    Spectrum falling = rising;
    std::reverse(falling.points.begin(), falling.points.end());
    Spectrum withNaN = rising;
    withNaN.points[150].rx() = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("rising") << analysed(rising);
    QTest::newRow("repeated energies") << analysed(repeated);
    QTest::newRow("falling") << analysed(falling);
    QTest::newRow("unordered") << shuffledOf(rising, 9);
    QTest::newRow("NaN energy") << analysed(withNaN);
    QTest::newRow("two points") << analysed(series(8990, 9010, 20, peaked));
    QTest::newRow("one point") << analysed(series(9000, 9000, 1, peaked));
    QTest::newRow("empty") << XafsSpectrum();
}

void AnalyzeProcFastReadingTest::pointAnalysesMatchPlainReading()
{
    QFETCH(XafsSpectrum, s);
    QList<ElemData> elems;
    for (double e0 : {8860.0, 8995.0, 9000.5, 9010.0, 9140.0, 9300.0}) {
        ElemData e;
        e.edgeEnergy = e0;
        e.prePostDE = e0 > 9100 ? 40 : 12.5;
        e.roiStart = e0 - 3;
        e.roiEnd = e0 + 30;
        e.thDMut = -1; // every element measured
        elems.append(e);
    }
    ElemData narrow = elems.at(2);
    narrow.prePostDE = 0.25;
    elems.append(narrow);

    AnalyzeProc plain;
    plain.plainReading = true;
    AnalyzeProc fast;
    plain.analyzeSpectrumElems0(s, elems, 2, ElemBGValues());
    fast.analyzeSpectrumElems0(s, elems, 2, ElemBGValues());
    QVERIFY(listDiff(fast.elemDMut, plain.elemDMut, QStringLiteral("jump")).isEmpty());
    QVERIFY(listDiff(fast.elemNDMut, plain.elemNDMut, QStringLiteral("relative jump")).isEmpty());
    QVERIFY(listDiff(fast.elemPostMean, plain.elemPostMean, QStringLiteral("post")).isEmpty());
    QVERIFY(listDiff(fast.elemPreMean, plain.elemPreMean, QStringLiteral("pre")).isEmpty());
    QVERIFY(listDiff(fast.elemDE, plain.elemDE, QStringLiteral("shift")).isEmpty());
    QVERIFY(listDiff(fast.elemROI, plain.elemROI, QStringLiteral("ROI")).isEmpty());
    QVERIFY(listDiff(fast.elemNROI, plain.elemNROI, QStringLiteral("NROI")).isEmpty());

    QList<FeatureValue> values[2];
    QObject::connect(&plain, &AnalyzeProc::finishedAFV, [&](FeatureValue fv) { values[0].append(fv); });
    QObject::connect(&fast, &AnalyzeProc::finishedAFV, [&](FeatureValue fv) { values[1].append(fv); });
    for (double e0 : {8840.0, 8990.0, 9000.0, 9005.0, 9120.0}) {
        SuggestElm se;
        se.E0 = e0;
        plain.analyzeSpectrumFV(s, se, 0.1, 2, false);
        fast.analyzeSpectrumFV(s, se, 0.1, 2, false);
    }
    QCOMPARE(values[1].size(), values[0].size());
    for (int i = 0; i < values[0].size(); i++) {
        QVERIFY(TestUtil::sameBits(values[1][i].dM, values[0][i].dM));
        QVERIFY(TestUtil::sameBits(values[1][i].E1, values[0][i].E1));
        QVERIFY(TestUtil::sameBits(values[1][i].E2, values[0][i].E2));
    }
}

// Energies whose order a fast path checks, spoilt at one position: for
// the cells, the midpoints (x_i + x_(i+1)) / 2 fall at triple i (x_i above
// x_(i+2), by raising x_i or lowering x_(i+2)) or one energy is NaN; for the
// fits, the target's or a reference's energy k falls below, or repeats, the
// one before it (k = 0: the first above the second). Every position in
// turn, the last triple and the last point included, each request against
// the plain reading. The fits' requests go to one pair of workers in turn,
// so the snapshot meets energies that differ at every position too.
void AnalyzeProcFastReadingTest::orderViolationsAtEveryPosition_data()
{
    QTest::addColumn<int>("what"); // 0: cells (elements, feature values), 1: fits
    QTest::addColumn<int>("kind"); // the fit: 0 LCF, 2 MLCF
    QTest::newRow("cells") << 0 << 0;
    QTest::newRow("LCF") << 1 << 0;
    QTest::newRow("MLCF") << 1 << 2;
}

void AnalyzeProcFastReadingTest::orderViolationsAtEveryPosition()
{
    QFETCH(int, what);
    QFETCH(int, kind);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto peaked = [](double e) {
        return 0.5 + smoothStep(e, 9010, 6) + 0.3 * std::exp(-(e - 9014) * (e - 9014) / 8) + 0.01 * std::sin(3 * e);
    };
    AnalyzeProc plain;
    plain.plainReading = true;
    AnalyzeProc fast;

    if (what == 0) {
        // Every cell asked for on and beside every midpoint, and beyond.
        const Spectrum rising = series(9000, 9023, 1, peaked);
        const int n = static_cast<int>(rising.points.size());
        QList<ElemData> elems;
        for (double level = 8998; level <= 9026; level += 0.25) {
            ElemData e;
            e.edgeEnergy = level;
            e.prePostDE = 0.5;
            e.roiStart = level - 0.25;
            e.roiEnd = level + 0.25;
            e.thDMut = -1; // every element measured
            elems.append(e);
        }
        QList<FeatureValue> values[2];
        QObject::connect(&plain, &AnalyzeProc::finishedAFV, [&](FeatureValue fv) { values[0].append(fv); });
        QObject::connect(&fast, &AnalyzeProc::finishedAFV, [&](FeatureValue fv) { values[1].append(fv); });
        for (int i = 0; i + 2 < n; i++) {
            for (int shape = 0; shape < 3; shape++) {
                Spectrum mu = rising;
                if (shape == 0)
                    mu.points[i].rx() = mu.points[i + 2].x() + 0.5;
                else if (shape == 1)
                    mu.points[i + 2].rx() = mu.points[i].x() - 0.5;
                else
                    mu.points[i + 2].rx() = nan;
                const XafsSpectrum s = analysed(mu);
                const QString at = QStringLiteral("triple %1, shape %2: ").arg(i).arg(shape);
                plain.analyzeSpectrumElems0(s, elems, 0, ElemBGValues());
                fast.analyzeSpectrumElems0(s, elems, 0, ElemBGValues());
                for (const QString &d : {listDiff(fast.elemDMut, plain.elemDMut, QStringLiteral("jump")),
                                         listDiff(fast.elemPostMean, plain.elemPostMean, QStringLiteral("post")),
                                         listDiff(fast.elemPreMean, plain.elemPreMean, QStringLiteral("pre")),
                                         listDiff(fast.elemDE, plain.elemDE, QStringLiteral("shift")),
                                         listDiff(fast.elemROI, plain.elemROI, QStringLiteral("ROI"))})
                    QVERIFY2(d.isEmpty(), qPrintable(at + d));
                values[0].clear();
                values[1].clear();
                for (double e0 = 9005; e0 <= 9030; e0 += 0.5) {
                    SuggestElm se;
                    se.E0 = e0;
                    plain.analyzeSpectrumFV(s, se, 0.1, 0.5, false);
                    fast.analyzeSpectrumFV(s, se, 0.1, 0.5, false);
                }
                QCOMPARE(values[1].size(), values[0].size());
                for (int k = 0; k < values[0].size(); k++) {
                    QVERIFY2(TestUtil::sameBits(values[1][k].dM, values[0][k].dM)
                                 && TestUtil::sameBits(values[1][k].E1, values[0][k].E1)
                                 && TestUtil::sameBits(values[1][k].E2, values[0][k].E2),
                             qPrintable(at + QStringLiteral("feature value %1").arg(k)));
                }
            }
        }
        return;
    }

    // A short target and two short references, so that every position is
    // near the fit range's and the curve range's ends.
    Request base;
    base.target = analysed(series(9000, 9023, 1, [](double e) {
        return 0.5 + 0.3 * smoothStep(e, 9010, 4) + 0.7 * smoothStep(e, 9013, 4) + 0.003 * std::cos(3 * e);
    }));
    auto reference = [](double e0) {
        return analysed(series(8998, 9025, 1, [=](double e) { return 0.2 + smoothStep(e, e0, 4) + 0.01 * std::sin(e); }));
    };
    base.refs = {LCFRefData(true, reference(9010)), LCFRefData(true, reference(9013))};
    base.sE0 = 9002;
    base.eE0 = 9020;
    // The fit range inside the target's energies, and beyond both its ends.
    Request wide = base;
    wide.sE0 = 8990;
    wide.eE0 = 9030;
    auto spoilt = [](const Spectrum &s, int k, bool repeat) {
        Spectrum out = s;
        QList<QPointF> &p = out.points;
        if (k == 0)
            p[0].rx() = repeat ? p[1].x() : p[1].x() + 0.5;
        else
            p[k].rx() = repeat ? p[k - 1].x() : p[k - 1].x() - 0.5;
        return out;
    };
    QList<std::pair<QString, Request>> requests;
    for (const Request &range : {base, wide}) {
        const QString fitRange = QStringLiteral(", fit range %1..%2").arg(range.sE0).arg(range.eE0);
        for (bool repeat : {false, true}) {
            const QString how = (repeat ? QStringLiteral("repeated") : QStringLiteral("falls back")) + fitRange;
            for (int k = 0; k < base.target.points.size(); k++) {
                Request r = range;
                r.target = analysed(spoilt(base.target, k, repeat));
                requests.append({QStringLiteral("target energy %1 %2").arg(k).arg(how), r});
            }
            for (int j = 0; j < base.refs.size(); j++) {
                for (int k = 0; k < base.refs[j].spectrum.points.size(); k++) {
                    Request r = range;
                    r.refs[j] = LCFRefData(true, analysed(spoilt(base.refs[j].spectrum, k, repeat)));
                    requests.append({QStringLiteral("reference %1 energy %2 %3").arg(j).arg(k).arg(how), r});
                }
            }
        }
    }
    for (const auto &[name, r] : requests) {
        send(plain, kind, r);
        send(fast, kind, r);
        const QString d = fitDiff(fast, plain);
        QVERIFY2(d.isEmpty(), qPrintable(name + QStringLiteral(": ") + d));
    }
}

// The edge-shift requests: against the reference (the shift search reads
// it by a cursor from a slope table), and at a fraction of the edge other
// than the analysis's (smoothed values read directly), each against the
// plain reading, whose searches read with valueAt.
void AnalyzeProcFastReadingTest::edgeShiftMatchesPlainReading_data()
{
    QTest::addColumn<XafsSpectrum>("target");
    QTest::addColumn<XafsSpectrum>("ref");
    const XafsSpectrum x = mixTarget(0.4, 0.6);
    XafsSpectrum shifted = x;
    shifted.eShift = 0.35;
    shifted.useOffset = true;
    shifted.offset = -0.6;
    QTest::newRow("reference") << x << stepRef(9003);
    QTest::newRow("unordered reference") << x << shuffledOf(stepRef(9001), 4);
    QTest::newRow("reference with an offset") << x << stepRef(9002, 1.5, true);
    QTest::newRow("narrow reference") << x << stepRef(9000, 0, false, 9020, 9100);
    QTest::newRow("target offset and shift") << shifted << stepRef(9003);
    QTest::newRow("unordered target") << shuffledOf(mixTarget(0.4, 0.6), 6) << stepRef(9003);
    QTest::newRow("empty target") << XafsSpectrum() << stepRef(9003);
}

void AnalyzeProcFastReadingTest::edgeShiftMatchesPlainReading()
{
    QFETCH(XafsSpectrum, target);
    QFETCH(XafsSpectrum, ref);
    SuggestElm se;
    se.use = true;
    se.E0 = 9002.5;
    AnalyzeProc plain;
    plain.plainReading = true;
    AnalyzeProc fast;
    QSignalSpy plainShifts(&plain, &AnalyzeProc::newDEdge);
    QSignalSpy fastShifts(&fast, &AnalyzeProc::newDEdge);
    struct Ask {
        bool midPoint;
        double ratio, range, step, minStep;
    };
    const Ask asks[] = {{false, 0.5, 4, 1, 0.01}, {false, 0.5, 2.5, 0.5, 0.05}, {false, 0.5, 0, 1, 0.1},
                        {true, 0.5, 0, 0, 0},     {true, 0.3, 0, 0, 0},         {true, 0.75, 0, 0, 0}};
    for (const Ask &a : asks) {
        plain.analyzeSpectrumDEdge0(target, se, a.midPoint, a.ratio, ref, a.range, a.step, a.minStep);
        fast.analyzeSpectrumDEdge0(target, se, a.midPoint, a.ratio, ref, a.range, a.step, a.minStep);
        QVERIFY2(TestUtil::sameBits(fast.dEdge, plain.dEdge),
                 qPrintable(QStringLiteral("%1 %2: %3 against %4")
                                .arg(a.midPoint ? "mid-point" : "compare")
                                .arg(a.midPoint ? a.ratio : a.range)
                                .arg(fast.dEdge, 0, 'g', 17)
                                .arg(plain.dEdge, 0, 'g', 17)));
        QVERIFY(std::isfinite(fast.dEdge));
    }
    QCOMPARE(fastShifts.count(), plainShifts.count());
    for (int i = 0; i < fastShifts.count(); i++)
        QVERIFY(TestUtil::sameBits(fastShifts.at(i).at(0).toDouble(), plainShifts.at(i).at(0).toDouble()));
}

QTEST_GUILESS_MAIN(AnalyzeProcFastReadingTest)
#include "AnalyzeProcFastReadingTest.moc"
