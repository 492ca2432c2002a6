// The fits read from the references' snapshot, with cursors and reused
// buffers, the element and feature-value cells found by bisection and the
// edge-shift searches against the plain reading (a bisection per point, the
// normal equations summed afresh, walks): the same bits in every result, over
// fixtures that keep the snapshot, rebuild it, and defeat the cursors.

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
        // A normalised series that does not belong to the points is read as
        // it stands, its own offset cancelled.
        XafsSpectrum odd = stepRef(9006);
        Spectrum shorter = series(8910, 9090, 0.7, [](double e) { return smoothStep(e, 9006, 5); });
        shorter.useOffset = true;
        shorter.offset = 0.4;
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

void send(AnalyzeProc &w, int kind, const Request &r)
{
    if (kind == 0)
        w.analyzeSpectrumByLCF(r.target, r.refs, nullptr, r.sE0, r.eE0, SuggestElm());
    else if (kind == 1)
        w.analyzeSpectrumByLCF_Old(r.target, r.refs, nullptr, r.sE0, r.eE0, SuggestElm());
    else
        w.analyzeSpectrumByMLCF(r.target, r.refs, nullptr, r.sE0, r.eE0, SuggestElm());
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
    // snapshot kept), other energies, the first ones back, a reference
    // changed in a copy of the list, the other kind of fit, another range.
    QList<std::pair<int, Request>> run;
    run.append({kind, base});
    run.append({kind, base});
    Request shifted = base;
    shifted.target.eShift += 0.5;
    run.append({kind, shifted});
    run.append({kind, base});
    Request changed = base;
    for (LCFRefData &d : changed.refs) {
        if (d.spectrum.doubleNormalized.points.size() > 10) {
            d.spectrum.doubleNormalized.points[10].ry() += 0.125;
            d.spectrum.doubleNormPostBase.points[10].ry() -= 0.25;
            break;
        }
    }
    run.append({kind, changed});
    run.append({kind == 2 ? 0 : 2, changed});
    Request range = changed;
    range.sE0 -= 3;
    run.append({kind, range});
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
        QString d = listDiff(fast.lcfFractions, plain.lcfFractions, QStringLiteral("fraction"));
        QVERIFY2(d.isEmpty(), qPrintable(step + d));
        d = listDiff(fast.lcfAmounts, plain.lcfAmounts, QStringLiteral("amount"));
        QVERIFY2(d.isEmpty(), qPrintable(step + d));
        QVERIFY2(TestUtil::sameBits(fast.z, plain.z), qPrintable(step + QStringLiteral("z")));
        d = SpectrumBits::diff(fast.fitCurve, plain.fitCurve);
        QVERIFY2(d.isEmpty(), qPrintable(step + QStringLiteral("fit curve ") + d));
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
