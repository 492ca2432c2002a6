/*
 * Tests AnalyzeProc, a worker whose slots run LCF and MLCF fits, edge-shift, residual-absorption,
 * feature-value and element analyses, store the results in public members and announce them with
 * signals. Most tests build synthetic spectra from smooth steps with the AnalysisFixtures helpers,
 * call one slot directly and check the members and the signals counted by QSignalSpy. Several
 * tests set stale results first, to show that each request replaces them. The last test sends the
 * same requests through a Driver object to a worker moved to its own thread and checks the order
 * of the answers and the thread that gives them.
 */
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <vector>

#include "analysis/AnalyzeProc.h"
#include "AnalysisFixtures.h"
#include "common/TestUtil.h"

using namespace AnalysisFixtures;

namespace {

// References span 8900..9100 eV and targets the narrower 8920..9080 eV, both every 0.5 eV, so each
// target energy lies inside every reference.
const double RefFrom = 8900, RefTo = 9100, TargetFrom = 8920, TargetTo = 9080, Step = 0.5;

// Builds a reference that steps at e0 above a 0.2 baseline. With analyseWithOffset the offset dE
// is already in force during the analysis; in both cases the returned spectrum carries dE in
// offset and eShift, so deltaEShiftsReferenceOnce can check that the shift is applied once either
// way.
XafsSpectrum stepRef(double e0, double dE = 0, bool analyseWithOffset = false)
{
    Spectrum mu = series(RefFrom, RefTo, Step, [=](double e) { return 0.2 + smoothStep(e, e0, 4); });
    if (analyseWithOffset) {
        mu.useOffset = true;
        mu.offset = dE;
    }
    // In the default case the offset fields are set only after this call, so the analysis itself
    // sees no offset.
    XafsSpectrum s = analysed(mu);
    // As the reference panel does: the offset (and eShift) carry dE.
    s.useOffset = true;
    s.offset = dE;
    s.eShift = dE;
    return s;
}

// 0.5 + jump * (a A + b B), A and B steps at 9000 and 9006 eV.
XafsSpectrum mixTarget(double a, double b, double jump = 1)
{
    // The edge jump is jump * (a + b): mixTarget(0.3, 0.7, 2) gives dMut 2, which
    // fitsRecoverMixture checks before fitting.
    return analysed(series(TargetFrom, TargetTo, Step, [=](double e) {
        return 0.5 + jump * (a * smoothStep(e, 9000, 4) + b * smoothStep(e, 9006, 4));
    }));
}

// Two used references stepping at 9000 and 9006 eV, the two components of mixTarget, so a fit
// should recover a and b.
QList<LCFRefData> twoRefs()
{
    return {LCFRefData(true, stepRef(9000)), LCFRefData(true, stepRef(9006))};
}

// The expected weights of a request that gives no fit: one 0 for each reference, used or not.
QList<double> zeros(int n)
{
    return QList<double>(n, 0.0);
}

// A spectrum whose points, smoothed values and lines are set by hand.
XafsSpectrum handMade(const QList<double> &smoothed, double x0, double preC, double postC)
{
    // Points lie at x0, x0 + 1, ..., each y equal to its smoothed value; only the constants of the
    // pre- and post-edge lines are set, so both lines are flat unless a test sets a slope.
    XafsSpectrum s;
    for (int i = 0; i < smoothed.size(); i++)
        s.append(QPointF(x0 + i, smoothed.at(i)));
    s.smoothed = smoothed;
    s.smoothedValid = true;
    s.pre.C = preC;
    s.post.C = postC;
    return s;
}

} // namespace

// Sends requests to a worker in another thread through queued connections.
class Driver : public QObject
{
    Q_OBJECT
signals:
    // Each signal matches the argument list of one AnalyzeProc slot so it can be connected to it
    // directly; the worker lives in another thread, so the automatic connection queues the
    // arguments.
    void lcf(XafsSpectrum s, QList<LCFRefData> refs, XafsSpectrum *res, bool isMLCF, double sE0, double eE0,
             SuggestElm sElm);
    void dEdge(XafsSpectrum s, SuggestElm sElm, bool isMidPoint, double midRatio, XafsSpectrum ref,
               double range, double initDE, double minDE);
    void elems(XafsSpectrum s, QList<ElemData> elems, int mainT, ElemBGValues aec);
    void ra(XafsSpectrum s, double raFactor, double atEV);
    void fv(XafsSpectrum s, SuggestElm se, double eStep, double elimReg, bool contAccess);
};

class AnalyzeProcTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startsEmpty();
    void fitsRecoverMixture_data();
    void fitsRecoverMixture();
    void mlcfNegativeWeights_data();
    void mlcfNegativeWeights();
    void emptyAnswers_data();
    void emptyAnswers();
    void oldLcfKeepsWeightsWithoutJump();
    void noUsedReferenceGivesZeroCurve();
    void singularSystemsKeepFiniteSolutions();
    void deltaEShiftsReferenceOnce_data();
    void deltaEShiftsReferenceOnce();
    void disjointReferenceLeavesNoFitPoint();
    void dispatchAndOldFlag();
    void edgeShift_data();
    void edgeShift();
    void residualAbsorption();
    void featureValues_data();
    void featureValues();
    void elementAnalysis();
    void elementEdgeCases();
    void queuedRequestsAnsweredInOrderFromWorkerThread();
};

void AnalyzeProcTest::initTestCase()
{
    // Custom argument types must be registered before queued connections carry them and before a
    // QSignalSpy argument can be read back with value<FeatureValue>().
    AnalyzeProc::registerMetaTypes();
}

// A fresh worker holds only zeros and empty lists, the baseline from which the later tests tell
// new results apart.
void AnalyzeProcTest::startsEmpty()
{
    AnalyzeProc w;
    QVERIFY(!w.contAccess);
    QVERIFY(!w.lcfOld);
    QCOMPARE(w.z, 0.0);
    QCOMPARE(w.dEdge, 0.0);
    QVERIFY(w.lcfFractions.isEmpty());
    QVERIFY(w.elemNROI.isEmpty());
    QCOMPARE(w.raRest, 0.0);
    QVERIFY(w.fitCurve.points.isEmpty());
}

void AnalyzeProcTest::fitsRecoverMixture_data()
{
    QTest::addColumn<bool>("mlcf");
    QTest::addColumn<double>("jump");
    // The jump-2 rows show that fractions stay at 0.3 and 0.7 while the amounts scale with the
    // edge jump.
    QTest::newRow("LCF") << false << 1.0;
    QTest::newRow("LCF jump 2") << false << 2.0;
    QTest::newRow("MLCF") << true << 1.0;
    QTest::newRow("MLCF jump 2") << true << 2.0;
}

void AnalyzeProcTest::fitsRecoverMixture()
{
    QFETCH(bool, mlcf);
    QFETCH(double, jump);
    AnalyzeProc w;
    QSignalSpy fin(&w, &AnalyzeProc::finished);
    QSignalSpy newZ(&w, &AnalyzeProc::newZ);
    const XafsSpectrum target = mixTarget(0.3, 0.7, jump);
    QVERIFY(TestUtil::near(target.dMut, jump, 1e-6));

    // The range starts where the target leaves 0, so no normalised value is 0.
    if (mlcf)
        w.analyzeSpectrumByMLCF(target, twoRefs(), nullptr, 8999, 9060, SuggestElm());
    else
        w.analyzeSpectrumByLCF(target, twoRefs(), nullptr, 8999, 9060, SuggestElm());

    // One fit gives one finished and one newZ, and newZ carries the same z the member holds.
    QCOMPARE(fin.count(), 1);
    QCOMPARE(newZ.count(), 1);
    QCOMPARE(w.lcfFractions.size(), 2);
    QVERIFY2(TestUtil::near(w.lcfFractions[0], 0.3, 1e-6), qPrintable(QString::number(w.lcfFractions[0])));
    QVERIFY(TestUtil::near(w.lcfFractions[1], 0.7, 1e-6));
    QVERIFY(TestUtil::near(w.lcfAmounts[0], 0.3 * jump, 1e-6));
    QVERIFY(TestUtil::near(w.lcfAmounts[1], 0.7 * jump, 1e-6));
    QVERIFY2(w.z < 1e-10, qPrintable(QString::number(w.z)));
    QCOMPARE(newZ.at(0).at(0).toDouble(), w.z);
    QCOMPARE(w.fitCurve.name, mlcf ? QStringLiteral("anal-MLCF") : QStringLiteral("anal-LCF"));
    QCOMPARE(w.fitCurve.points.size(), target.points.size());
    // The fit curve is on the normalised scale: at 9010 eV, past both steps, it reads 1 whatever
    // the jump.
    QVERIFY(TestUtil::near(w.fitCurve.valueAt(9010), 1.0, 1e-6));
}

void AnalyzeProcTest::mlcfNegativeWeights_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<QList<double>>("fractions");
    QTest::addColumn<QList<double>>("amounts");
    // The sum still holds the negative weight, so the fractions exceed 1.
    QTest::newRow("one negative") << 0.8 << -0.2 << QList<double>{0.8 / 0.6, 0} << QList<double>{0.8, 0};
    // Weights -0.5 and 0.2 sum to -0.3: no fraction is reported, but the positive weight still
    // gives amount 0.2.
    QTest::newRow("sum below 0") << -0.5 << 0.2 << QList<double>{0, 0} << QList<double>{0, 0.2};
}

void AnalyzeProcTest::mlcfNegativeWeights()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(QList<double>, fractions);
    QFETCH(QList<double>, amounts);
    AnalyzeProc w;
    w.analyzeSpectrumByMLCF(mixTarget(a, b), twoRefs(), nullptr, 8950, 9060, SuggestElm());
    for (int k = 0; k < 2; k++) {
        // Fractions must stay finite even when the weight sum is negative.
        QVERIFY(std::isfinite(w.lcfFractions[k]));
        QVERIFY2(TestUtil::near(w.lcfFractions[k], fractions[k], 1e-6), qPrintable(QString::number(w.lcfFractions[k])));
        QVERIFY(TestUtil::near(w.lcfAmounts[k], amounts[k], 1e-6));
    }
}

void AnalyzeProcTest::emptyAnswers_data()
{
    // Every row is a request that is refused: an empty target, fewer than two references, or a
    // jump of 0 or below. Each one still answers with finished but not newZ.
    QTest::addColumn<int>("kind"); // 0 LCF, 1 old LCF, 2 MLCF
    QTest::addColumn<bool>("emptySpectrum");
    QTest::addColumn<int>("refCount");
    QTest::addColumn<double>("dMut");
    QTest::newRow("LCF empty spectrum") << 0 << true << 3 << 1.0;
    QTest::newRow("old LCF empty spectrum") << 1 << true << 2 << 1.0;
    QTest::newRow("MLCF empty spectrum") << 2 << true << 2 << 1.0;
    QTest::newRow("LCF one reference") << 0 << false << 1 << 1.0;
    QTest::newRow("MLCF no reference") << 2 << false << 0 << 1.0;
    QTest::newRow("LCF zero jump") << 0 << false << 3 << 0.0;
    QTest::newRow("LCF negative jump") << 0 << false << 2 << -0.5;
}

void AnalyzeProcTest::emptyAnswers()
{
    QFETCH(int, kind);
    QFETCH(bool, emptySpectrum);
    QFETCH(int, refCount);
    QFETCH(double, dMut);
    AnalyzeProc w;
    // A previous fit's results must not stand for this request.
    w.z = 0.25;
    w.lcfFractions = {0.1, 0.2, 0.3, 0.4};
    XafsSpectrum target = emptySpectrum ? XafsSpectrum() : mixTarget(0.3, 0.7);
    // Only the jump differs from a fittable target, since dMut is overwritten after the analysis.
    target.dMut = dMut;
    QList<LCFRefData> refs;
    for (int k = 0; k < refCount; k++)
        refs.append(LCFRefData(k < 2, stepRef(9000 + 6 * k)));
    QSignalSpy fin(&w, &AnalyzeProc::finished);
    QSignalSpy newZ(&w, &AnalyzeProc::newZ);

    if (kind == 0)
        w.analyzeSpectrumByLCF(target, refs, nullptr, 8999, 9060, SuggestElm());
    else if (kind == 1)
        w.analyzeSpectrumByLCF_Old(target, refs, nullptr, 8999, 9060, SuggestElm());
    else
        w.analyzeSpectrumByMLCF(target, refs, nullptr, 8999, 9060, SuggestElm());

    QCOMPARE(fin.count(), 1);
    QCOMPARE(newZ.count(), 0);
    QCOMPARE(w.z, 0.0);
    // Unused references count too: three references give three zeros.
    QCOMPARE(w.lcfFractions, zeros(refCount));
    QCOMPARE(w.lcfAmounts, zeros(refCount));
}

// With no jump the old LCF still fits, giving fractions for the two used references only and zero
// amounts; the current LCF refuses and gives a zero for each of the three references.
void AnalyzeProcTest::oldLcfKeepsWeightsWithoutJump()
{
    XafsSpectrum target = mixTarget(0.3, 0.7);
    target.dMut = 0;
    QList<LCFRefData> refs = twoRefs();
    refs.append(LCFRefData(false, stepRef(9020)));

    AnalyzeProc w;
    w.analyzeSpectrumByLCF_Old(target, refs, nullptr, 8999, 9060, SuggestElm());
    QCOMPARE(w.lcfFractions.size(), 2);
    QVERIFY(TestUtil::near(w.lcfFractions[0], 0.3, 1e-6));
    QVERIFY(TestUtil::near(w.lcfFractions[1], 0.7, 1e-6));
    QCOMPARE(w.lcfAmounts, zeros(2));

    w.analyzeSpectrumByLCF(target, refs, nullptr, 8999, 9060, SuggestElm());
    QCOMPARE(w.lcfFractions, zeros(3));
    QCOMPARE(w.lcfAmounts, zeros(3));
}

// With no reference in use, no fractions are listed, yet a fit curve of zeros spans the target's
// points and z is 1 divided by the number of target points.
void AnalyzeProcTest::noUsedReferenceGivesZeroCurve()
{
    QList<LCFRefData> refs;
    for (int k = 0; k < 4; k++)
        refs.append(LCFRefData(false, stepRef(9000 + k)));
    const XafsSpectrum target = mixTarget(0.3, 0.7);
    AnalyzeProc w;
    w.analyzeSpectrumByLCF(target, refs, nullptr, 8990, 9060, SuggestElm());
    QVERIFY(w.lcfFractions.isEmpty());
    QVERIFY(w.lcfAmounts.isEmpty());
    QCOMPARE(w.fitCurve.points.size(), target.points.size());
    for (const QPointF &p : std::as_const(w.fitCurve.points))
        QCOMPARE(p.y(), 0.0);
    QVERIFY(TestUtil::near(w.z, 1.0 / target.points.size(), 1e-12));
}

void AnalyzeProcTest::singularSystemsKeepFiniteSolutions()
{
    // The same reference twice: a zero pivot, whose row the substitutions
    // skip. The finite result stands: weights (1, 0) for a target that is
    // the reference itself, and a fit curve that follows the target.
    const XafsSpectrum ref = stepRef(9000);
    // The offset fields of the copy are cleared so the target sits unshifted on the reference's
    // energies.
    XafsSpectrum target = ref;
    target.useOffset = false;
    target.offset = 0;
    target.eShift = 0;
    const QList<LCFRefData> same{LCFRefData(true, ref), LCFRefData(true, ref)};
    AnalyzeProc w;
    // Collects the debug messages so the test can count the "weights set to 0" lines.
    TestUtil::MessageCapture capture;
    w.analyzeSpectrumByLCF(target, same, nullptr, 8999, 9060, SuggestElm());
    QCOMPARE(w.lcfFractions, (QList<double>{1.0, 0.0}));
    QCOMPARE(w.lcfAmounts, (QList<double>{target.dMut, 0.0}));
    QCOMPARE(w.fitCurve.points.size(), target.points.size());
    for (int j = 0; j < target.points.size(); j++)
        QCOMPARE(w.fitCurve.points.at(j).y(), target.doubleNormalized.points.at(j).y());
    QCOMPARE(w.z, 0.0);

    // The MLCF's system is singular the same way: the second reference's
    // coefficient is 0 and the first takes the whole fraction.
    w.analyzeSpectrumByMLCF(target, same, nullptr, 8999, 9060, SuggestElm());
    QCOMPARE(w.lcfFractions, (QList<double>{1.0, 0.0}));
    QCOMPARE(w.lcfAmounts.at(1), 0.0);
    QVERIFY(TestUtil::near(w.lcfAmounts.at(0), target.dMut, 1e-6));

    // A fit range that holds no point leaves an all-zero system, whose
    // substitutions give zeros: finite, so no debug line.
    w.analyzeSpectrumByLCF(mixTarget(0.3, 0.7), twoRefs(), nullptr, 9500, 9600, SuggestElm());
    QCOMPARE(w.lcfFractions, zeros(2));
    QCOMPARE(w.z, 0.0);
    QCOMPARE(capture.count(QStringLiteral("weights set to 0")), 0);

    // A reference with an undefined value in the fit range: no finite
    // solution, every weight 0 and one debug line.
    QList<LCFRefData> broken = twoRefs();
    // Non-const access gives this list its own copy, so only the second reference gets the NaN at
    // 9010 eV.
    QList<QPointF> &pts = broken[1].spectrum.doubleNormalized.points;
    for (QPointF &p : pts) {
        if (p.x() == 9010)
            p.setY(qQNaN());
    }
    w.analyzeSpectrumByLCF(mixTarget(0.3, 0.7), broken, nullptr, 8999, 9060, SuggestElm());
    QCOMPARE(capture.count(QStringLiteral("weights set to 0")), 1);
    QCOMPARE(w.lcfFractions, zeros(2));
    QCOMPARE(w.lcfAmounts, zeros(2));
}

void AnalyzeProcTest::deltaEShiftsReferenceOnce_data()
{
    // The dE offset must shift the reference the same amount whether it was set before or after
    // the analysis.
    QTest::addColumn<bool>("analyseWithOffset");
    QTest::newRow("dE set after the analysis") << false;
    QTest::newRow("analysed with dE in force") << true;
}

void AnalyzeProcTest::deltaEShiftsReferenceOnce()
{
    QFETCH(bool, analyseWithOffset);
    // A reference stepping at 9000 eV with dE = 5 steps at 9000 - 5 on the
    // target's energies: it matches a target stepping at 8995 eV.
    const QList<LCFRefData> refs{LCFRefData(true, stepRef(9000, 5, analyseWithOffset)),
                                 LCFRefData(true, stepRef(9030))};
    const XafsSpectrum target = analysed(
        series(TargetFrom, TargetTo, Step, [](double e) { return 0.5 + smoothStep(e, 8995, 4); }));
    AnalyzeProc w;
    // The fit range starts at 8994 eV, just before the target's rise at 8995 eV; the reference at
    // 9030 eV should get weight 0.
    w.analyzeSpectrumByLCF(target, refs, nullptr, 8994, 9060, SuggestElm());
    QVERIFY2(TestUtil::near(w.lcfFractions[0], 1.0, 1e-6), qPrintable(QString::number(w.lcfFractions[0])));
    QVERIFY(std::fabs(w.lcfFractions[1]) < 1e-6);
    QVERIFY(w.z < 1e-10);
}

void AnalyzeProcTest::disjointReferenceLeavesNoFitPoint()
{
    // Reference 2 ends below the target's energies: lo > hi.
    XafsSpectrum far = analysed(series(8000, 8100, 1, [](double e) { return smoothStep(e, 8050, 4); }));
    const QList<LCFRefData> refs{LCFRefData(true, stepRef(9000)), LCFRefData(true, far)};
    AnalyzeProc w;
    QSignalSpy fin(&w, &AnalyzeProc::finished);
    w.analyzeSpectrumByMLCF(mixTarget(0.3, 0.7), refs, nullptr, 8900, 9100, SuggestElm());
    // Even with no shared point, MLCF answers once, with zero weights and z 0.
    QCOMPARE(fin.count(), 1);
    QCOMPARE(w.lcfFractions, zeros(2));
    QCOMPARE(w.z, 0.0);
}

// The bool of analyzeSpectrum0 picks MLCF when true and LCF otherwise; with lcfOld set, the LCF
// path runs the old LCF. The old LCF accepts a zero jump but still names its curve "anal-LCF".
void AnalyzeProcTest::dispatchAndOldFlag()
{
    AnalyzeProc w;
    XafsSpectrum target = mixTarget(0.3, 0.7);
    target.dMut = 0;
    w.analyzeSpectrum0(target, twoRefs(), nullptr, true, 8999, 9060, SuggestElm());
    QCOMPARE(w.fitCurve.name, QStringLiteral("anal-MLCF"));

    w.analyzeSpectrum0(target, twoRefs(), nullptr, false, 8999, 9060, SuggestElm());
    QCOMPARE(w.lcfFractions, zeros(2)); // LCF refuses a zero jump

    {
        TestUtil::MessageCapture capture;
        // Setting the flag logs exactly one debug line.
        w.setLcfOld(true);
        QCOMPARE(capture.count(QStringLiteral("lcf old flg true")), 1);
    }
    QVERIFY(w.lcfOld);
    w.analyzeSpectrum0(target, twoRefs(), nullptr, false, 8999, 9060, SuggestElm());
    QVERIFY(TestUtil::near(w.lcfFractions[0], 0.3, 1e-6));
    QCOMPARE(w.fitCurve.name, QStringLiteral("anal-LCF"));
}

void AnalyzeProcTest::edgeShift_data()
{
    // The expected values subtract 1.5, the spectrum's eShift, as mode 5 sets by hand.
    QTest::addColumn<int>("mode"); // 0 midx, 1 other ratio, 2 compare, 3 out of range, 4 noisy, 5 empty
    QTest::newRow("mid-point at midFraction") << 0;
    QTest::newRow("mid-point at another ratio") << 1;
    QTest::newRow("compare") << 2;
    QTest::newRow("edge out of range") << 3;
    QTest::newRow("edge too noisy") << 4;
    QTest::newRow("empty spectrum") << 5;
}

void AnalyzeProcTest::edgeShift()
{
    QFETCH(int, mode);
    XafsSpectrum s = analysed(series(TargetFrom, TargetTo, Step, [](double e) { return 0.5 + smoothStep(e, 9003, 4); }),
                              1.5);
    const XafsSpectrum ref = stepRef(9000);
    SuggestElm se;
    se.E0 = 9000;
    // In mode 0 midx lies near 9003 eV, so 9003 - 1.5 - 9000 gives about 1.5, the check at the
    // end.
    double expected = s.midx - 1.5 - 9000;
    double ratio = 0.5;
    if (mode == 1) {
        // A ratio just off 0.5 makes the worker use edgeAtFraction instead of midx; the check
        // below confirms the two edges differ.
        ratio = 0.50001;
        expected = s.edgeAtFraction(ratio) - 1.5 - 9000;
        QVERIFY(expected != s.midx - 1.5 - 9000);
    } else if (mode == 2) {
        // isMidPoint is false only in this mode; the shift then comes from comparing with ref over
        // range 5, initial dE 1 and minimum dE 0.1.
        expected = s.findEnergyShift(ref, 5, 1, 0.1) - 1.5;
    } else if (mode == 3) {
        // An edge replaced by E0 gives E - eShift - E0 with E = E0: -eShift.
        s.outOfRange = true;
        s.midx = se.E0;
        expected = -1.5;
    } else if (mode == 4) {
        s.noisy = true;
        s.midx = se.E0;
        expected = -1.5;
    } else if (mode == 5) {
        // An empty spectrum also yields -eShift.
        s = XafsSpectrum();
        s.eShift = 1.5;
        expected = -1.5;
    }

    AnalyzeProc w;
    QSignalSpy fin(&w, &AnalyzeProc::finished);
    QSignalSpy newDEdge(&w, &AnalyzeProc::newDEdge);
    w.analyzeSpectrumDEdge0(s, se, mode != 2, ratio, ref, 5, 1, 0.1);
    QCOMPARE(fin.count(), 1);
    QCOMPARE(newDEdge.count(), 1);
    QVERIFY(std::isfinite(w.dEdge));
    // Exact comparison: dEdge must equal the expected value bit for bit, and newDEdge carries it.
    QCOMPARE(w.dEdge, expected);
    QCOMPARE(newDEdge.at(0).at(0).toDouble(), expected);
    if (mode == 0)
        QVERIFY(TestUtil::near(w.dEdge, 3 - 1.5, 0.05));
}

void AnalyzeProcTest::residualAbsorption()
{
    XafsSpectrum s = handMade({1, 1, 1}, 8000, 0.5, 0);
    s.post.C = 1.5;
    s.post.slope = 0.001; // post(8200) = 1.5 + 8.2
    AnalyzeProc w;
    QSignalSpy fin(&w, &AnalyzeProc::finished);
    // The post line at 8200 eV is 1.5 + 0.001 * 8200 = 9.7 and the flat pre line is 0.5, so raDMut
    // = 9.2, raScaled = 2 * 9.2 = 18.4 and raRest = 0.5 - 18.4.
    w.analyzeSpectrumRA(s, 2.0, 8200);
    QCOMPARE(fin.count(), 1);
    QVERIFY(TestUtil::near(w.raDMut, 9.2));
    QVERIFY(TestUtil::near(w.raScaled, 18.4));
    QVERIFY(TestUtil::near(w.raRest, 0.5 - 18.4));
}

void AnalyzeProcTest::featureValues_data()
{
    // Points at 8980 + i eV; E0 = 9000: the peak window is i = 10 .. 69.
    QList<double> twoPeaks(100, 0.0);
    // A peak at i = 20 (9000 eV), a higher one at i = 30 reached by a rise at
    // i = 27 (9007 eV), a later rise at i = 39 (9019 eV).
    twoPeaks[20] = 2;
    twoPeaks[21] = 1.8;
    twoPeaks[22] = 1.6;
    twoPeaks[28] = 3;
    twoPeaks[29] = 4;
    twoPeaks[30] = 5;
    twoPeaks[31] = 4;
    twoPeaks[32] = 3;
    twoPeaks[40] = 1;
    twoPeaks[41] = 2;
    twoPeaks[42] = 3;
    // A falling triple below the post-edge line is no peak; before the
    // window neither.
    QList<double> noPeak(100, 0.0);
    noPeak[1] = 1; // rising triple at i = 0 (8980 eV), below elimReg
    noPeak[2] = 2;
    noPeak[12] = 1; // rising triple at i = 11 (8991 eV)
    noPeak[13] = 2;
    noPeak[15] = 0.9; // falls 15 -> 17, but below the post-edge line of 1
    noPeak[16] = 0.5;
    noPeak[17] = 0.2;
    QList<double> peakBeforeWindow(100, 0.0);
    peakBeforeWindow[5] = 3;
    peakBeforeWindow[6] = 2;
    peakBeforeWindow[7] = 1;

    QTest::addColumn<QList<double>>("smoothed");
    QTest::addColumn<double>("elimReg");
    QTest::addColumn<double>("dM");
    QTest::addColumn<double>("E1");
    QTest::addColumn<double>("E2");
    QTest::newRow("first peak in the window wins") << twoPeaks << 5.0 << 2.0 - 0.25 << 9000.0 << 9007.0;
    // With elimReg 10, the rise at 9007 eV lies within 10 eV of E1, so the next rise, at 9019 eV,
    // is taken.
    QTest::newRow("rise within elimination passed over") << twoPeaks << 10.0 << 2.0 - 0.25 << 9000.0 << 9019.0;
    // With no peak E1 stays 0, so elimReg 8985 works as an absolute energy: the rise at 8980 eV is
    // passed over and the one at 8991 eV is taken.
    QTest::newRow("no peak: rise from point 0") << noPeak << 8985.0 << 0.0 << 0.0 << 8991.0;
    // The only peak lies before the window and the data hold no rise, so all three values stay 0.
    QTest::newRow("peak before the window") << peakBeforeWindow << 0.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("empty") << QList<double>() << 0.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("one point") << QList<double>{5} << 0.0 << 0.0 << 0.0 << 0.0;
}

void AnalyzeProcTest::featureValues()
{
    QFETCH(QList<double>, smoothed);
    QFETCH(double, elimReg);
    QFETCH(double, dM);
    QFETCH(double, E1);
    QFETCH(double, E2);
    // Points start at 8980 eV, with a pre line at 0.25 and a post line at 1.0.
    const XafsSpectrum s = handMade(smoothed, 8980, 0.25, 1.0);
    SuggestElm se;
    se.E0 = 9000;
    AnalyzeProc w;
    QSignalSpy spy(&w, &AnalyzeProc::finishedAFV);
    w.analyzeSpectrumFV(s, se, 0.01, elimReg, false);
    QCOMPARE(spy.count(), 1);
    const FeatureValue fv = spy.at(0).at(0).value<FeatureValue>();
    QCOMPARE(fv.dM, dM);
    QCOMPARE(fv.E1, E1);
    QCOMPARE(fv.E2, E2);
}

void AnalyzeProcTest::elementAnalysis()
{
    // 0.25 below 9000 eV, 1.25 from there on, a dip of 0 at 8950 .. 8959 eV
    // (values exact in binary, so the jump is exactly 1).
    const XafsSpectrum s = analysed(series(8900, 9100, 1, [](double e) {
        if (e >= 8950 && e < 8960)
            return 0.0;
        return e < 9000 ? 0.25 : 1.25;
    }));
    ElemData main;
    main.edgeEnergy = 9000;
    main.prePostDE = 10;
    main.roiStart = 9000;
    main.roiEnd = 9050;
    main.thDMut = 0.5;
    // atThreshold, noNeg, negRoi and outside are variants of main. The last entry repeats main, to
    // show that equal elements give equal results at different positions.
    ElemData atThreshold = main;
    atThreshold.thDMut = 1.0; // equals the jump: not above it
    ElemData noNeg = main;
    noNeg.roiStart = 8950;
    noNeg.roiEnd = 8960;
    noNeg.noNeg = true;
    ElemData negRoi = noNeg;
    negRoi.noNeg = false;
    ElemData outside = main;
    outside.edgeEnergy = 9030; // flat around it; a negative threshold lets it through
    outside.thDMut = -1;
    ElemBGValues bg;
    bg.bgvDMut = -7;
    bg.bgvDE = -8;
    bg.bgvROI = -9;
    bg.bgvNROI = -10;

    AnalyzeProc w;
    // A single stale entry; the six new results must replace it entirely.
    w.elemDMut = {42}; // results of an earlier request go
    QSignalSpy spy(&w, &AnalyzeProc::finishedAElems);
    w.analyzeSpectrumElems0(s, {main, atThreshold, noNeg, negRoi, outside, main}, 0, bg);
    QCOMPARE(spy.count(), 1);

    // atThreshold fails the threshold, so each of its results takes a background value: -7 for
    // jump and means, -8 for dE, -9 and -10 for the ROIs. The outside element sees a flat
    // spectrum, with jump 0 and both means 1.25.
    QCOMPARE(w.elemDMut, QList<double>({1.0, -7, 1.0, 1.0, 0.0, 1.0}));
    QCOMPARE(w.elemPostMean, QList<double>({1.25, -7, 1.25, 1.25, 1.25, 1.25}));
    QCOMPARE(w.elemPreMean, QList<double>({0.25, -7, 0.25, 0.25, 1.25, 0.25}));
    // The one crossing lies between 8999 and 9000 eV.
    QCOMPARE(w.elemDE, QList<double>({-0.5, -8, -0.5, -0.5, 0.0, -0.5}));
    // ROI is the window mean less the pre mean: main gives 1.25 - 0.25 = 1, and the dip gives 0 -
    // 0.25 = -0.25. With noNeg that negative value is replaced by the background -9, and likewise
    // -10 for NROI.
    QCOMPARE(w.elemROI, QList<double>({1.0, -9, -9, -0.25, 0.0, 1.0}));
    QCOMPARE(w.elemNROI, QList<double>({1.0, -10, -10, -0.25, 0.0, 1.0}));
    QCOMPARE(w.elemNDMut, w.elemDMut); // main jump 1
}

void AnalyzeProcTest::elementEdgeCases()
{
    // The step rises from 0.25 to 2.25, so an element edged at 9000 eV has jump 2, and one at 9050
    // eV sees a flat region with jump 0.
    const XafsSpectrum step = analysed(series(8900, 9100, 1, [](double e) { return e < 9000 ? 0.25 : 2.25; }));
    ElemData a;
    a.edgeEnergy = 9000;
    a.prePostDE = 10;
    a.roiStart = 9000;
    a.roiEnd = 9010;
    a.thDMut = -1;
    ElemData flat = a;
    flat.edgeEnergy = 9050;
    AnalyzeProc w;

    // A main target without jump leaves the jumps as they are.
    w.analyzeSpectrumElems0(step, {a, flat}, 1, ElemBGValues());
    // Main target index 1 is the flat element, whose zero jump is not used as a divisor; the NROI
    // for that element stays finite.
    QCOMPARE(w.elemDMut, QList<double>({2.0, 0.0}));
    QCOMPARE(w.elemNDMut, w.elemDMut);
    QVERIFY(std::isfinite(w.elemNROI[1]));

    // A main target index outside the list divides by 1; a valid one by its jump.
    w.analyzeSpectrumElems0(step, {flat, a}, 5, ElemBGValues());
    // Index 5 is past the list, so the jumps are divided by 1; {a, a} with index 1 divides 2 by 2.
    QCOMPARE(w.elemNDMut, QList<double>({0.0, 2.0}));
    w.analyzeSpectrumElems0(step, {a, a}, 1, ElemBGValues());
    QCOMPARE(w.elemNDMut, QList<double>({1.0, 1.0}));

    // An empty spectrum: both windows read one point of absorption 0.
    QSignalSpy spy(&w, &AnalyzeProc::finishedAElems);
    w.analyzeSpectrumElems0(XafsSpectrum(), {a}, 0, ElemBGValues());
    QCOMPARE(w.elemDMut, QList<double>({0.0}));
    QCOMPARE(w.elemPreMean, QList<double>({0.0}));
    QCOMPARE(w.elemNROI, QList<double>({0.0}));

    // No element: seven empty lists, still one answer.
    w.analyzeSpectrumElems0(step, {}, 0, ElemBGValues());
    QVERIFY(w.elemDMut.isEmpty());
    QVERIFY(w.elemNDMut.isEmpty());
    QVERIFY(w.elemNROI.isEmpty());
    // Both this call and the empty-spectrum call each send one finishedAElems.
    QCOMPARE(spy.count(), 2);
}

void AnalyzeProcTest::queuedRequestsAnsweredInOrderFromWorkerThread()
{
    QThread thread;
    auto *worker = new AnalyzeProc;
    worker->moveToThread(&thread);
    // The worker has no parent and lives in the worker thread; deleteLater runs when that thread
    // finishes.
    connect(&thread, &QThread::finished, worker, &QObject::deleteLater);

    Driver driver;
    connect(&driver, &Driver::lcf, worker, &AnalyzeProc::analyzeSpectrum0);
    connect(&driver, &Driver::dEdge, worker, &AnalyzeProc::analyzeSpectrumDEdge0);
    connect(&driver, &Driver::elems, worker, &AnalyzeProc::analyzeSpectrumElems0);
    connect(&driver, &Driver::ra, worker, &AnalyzeProc::analyzeSpectrumRA);
    connect(&driver, &Driver::fv, worker, &AnalyzeProc::analyzeSpectrumFV);

    QStringList answers;
    QList<double> dEdges;
    // These lambdas have the test object as context, so they run in the test thread and each
    // answer is queued back to it.
    connect(worker, &AnalyzeProc::finished, this, [&] { answers << "finished"; });
    connect(worker, &AnalyzeProc::finishedAElems, this, [&] { answers << "elems"; });
    connect(worker, &AnalyzeProc::finishedAFV, this, [&](FeatureValue) { answers << "fv"; });
    connect(worker, &AnalyzeProc::newDEdge, this, [&](double d) { dEdges << d; });
    std::vector<QThread *> answeringThreads;
    // A direct connection runs the lambda in the emitting thread, which records the thread that
    // sends each finished.
    connect(
        worker, &AnalyzeProc::finished, worker,
        [&] { answeringThreads.push_back(QThread::currentThread()); }, Qt::DirectConnection);
    thread.start();

    const XafsSpectrum s = mixTarget(0.3, 0.7);
    XafsSpectrum fitDestination;
    // Expected answers in order: LCF finished, elems, RA finished, fv, the refused MLCF finished,
    // then one finished for each dEdge request, 5 + n in all.
    emit driver.lcf(s, twoRefs(), &fitDestination, false, 8999, 9060, SuggestElm());
    emit driver.elems(s, {ElemData()}, 0, ElemBGValues());
    emit driver.ra(s, 1.0, 8200);
    emit driver.fv(s, SuggestElm(), 0.01, 0, true);
    emit driver.lcf(XafsSpectrum(), {}, &fitDestination, true, 0, 1, SuggestElm()); // empty answer
    const int n = 5;
    for (int i = 0; i < n; i++) {
        SuggestElm se;
        se.E0 = 9000 + i;
        // With isMidPoint true, ratio 0.5 and an empty reference, each request should give midx -
        // E0, E0 stepping by 1 eV.
        emit driver.dEdge(s, se, true, 0.5, XafsSpectrum(), 1, 1, 1);
    }

    // Waits for every answer, with a bound of 180000 ms.
    TU_TRY_COMPARE(answers.size(), 5 + n, 180000);
    QCOMPARE(answers.mid(0, 5), QStringList({"finished", "elems", "finished", "fv", "finished"}));
    QCOMPARE(dEdges.size(), n);
    for (int i = 0; i < n; i++)
        QCOMPARE(dEdges[i], s.midx - (9000 + i));
    // The fit is stored in the worker's own members; the destination pointer passed with the
    // request is left unchanged.
    QVERIFY(fitDestination.points.isEmpty()); // the worker leaves the destination to its owner

    thread.quit();
    // answeringThreads is read only after wait() returns, when the worker thread no longer appends
    // to it.
    QVERIFY(thread.wait(180000));
    // Three of the first five requests and each dEdge request send finished, so 3 + n entries, all
    // from the worker thread.
    QCOMPARE(int(answeringThreads.size()), 3 + n);
    for (QThread *t : answeringThreads)
        QCOMPARE(t, &thread);
}

// The test runs with a QCoreApplication and no GUI, and the .moc include is needed because
// Q_OBJECT classes are declared in this .cpp.
QTEST_GUILESS_MAIN(AnalyzeProcTest)
#include "AnalyzeProcTest.moc"
