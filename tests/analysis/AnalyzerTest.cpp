/*
 * Qt Test suite that drives an Analyzer panel through its slots and public members and checks what
 * it sends, shows and keeps. A ColorBar is made once for the whole run and published through
 * globalColorBar; each test function gets a fresh Analyzer from init() and loses it in cleanup().
 * Analysis answers come back from the panel's worker thread, so tests record the emitted requests
 * with RequestLog and then wait on the finished signal, bounded by kWait. Spectra, reference files
 * and element settings come from the AnalysisFixtures and ElemCtrlFixtures helpers.
 */
#include <QtTest>

#include <QButtonGroup>
#include <QFileDialog>
#include <QGridLayout>
#include <QPointer>
#include <QTemporaryDir>
#include <memory>

#include "analysis/AnalyzeCond.h"
#include "analysis/AnalyzeProc.h"
#include "analysis/Analyzer.h"
#include "analysis/ElemCtrl.h"
#include "analysis/LCFReference.h"
#include "calibration/EMPHeader.h"
#include "display/ColorBar.h"
#include "display/ColorTables.h"
#include "spectra/XafsView.h"
#include "tests/analysis/AnalysisFixtures.h"
#include "tests/analysis/ElemCtrlFixtures.h"
#include "tests/common/TestUtil.h"

using namespace AnalysisFixtures;

namespace {

// Answers come from the worker thread; the feature-value analysis is slow
// under the sanitizers on a loaded machine.
constexpr int kWait = 180000;

// Builds a smooth absorption step centred on e0, sampled every 1 eV from 8850 to 9149; that 1 eV
// spacing is why the 8900 to 9100 LCF range in limitedSpectrumAndFvStep yields 201 points.
XafsSpectrum edgeSpectrum(const QString &name = QStringLiteral("point"), double e0 = 9000)
{
    return analysed(series(8850, 9149, 1, [=](double e) { return 0.5 + smoothStep(e, e0, 6); }), 0, name);
}

// Records the panel's requests in the order they are emitted.
struct RequestLog
{
    // One tag per request signal, in emission order, compared with the expected lists in
    // requests_data; the order is LCF, DEdge, Elems, RA, FV, whatever order the boxes were ticked
    // in.
    QStringList kinds;
    // Target names for every kind except LCF, so three ticked non-LCF boxes give three entries per
    // sent call.
    QStringList spectra;
    // Whole spectra as sent to LCF, so the limited range, name and copied fields can be checked.
    QList<XafsSpectrum> lcfTargets;
    // Kept so the DEdge target's point storage can be compared with the caller's spectrum.
    QList<XafsSpectrum> dEdgeTargets;
    // The reference snapshot of each LCF request; its constData shows whether two requests share
    // one snapshot.
    QList<QList<LCFRefData>> lcfRefs;
    // The energy step sent with each feature-value request, after setFVEStep has taken or refused
    // the field's text.
    QList<double> fvSteps;

    // The panel is the context object, so these connections are direct and each tag is recorded
    // during analyzeSpectrum itself, which requests() checks right after the call returns.
    explicit RequestLog(Analyzer *a)
    {
        QObject::connect(a, &Analyzer::analyzeSpectrum0, a,
                         [this](XafsSpectrum s, QList<LCFRefData> r, XafsSpectrum *, bool, double, double, SuggestElm) {
                             kinds << "LCF";
                             lcfTargets << s;
                             lcfRefs << r;
                         });
        QObject::connect(a, &Analyzer::analyzeSpectrumDEdge0, a,
                         [this](XafsSpectrum s, SuggestElm, bool, double, XafsSpectrum, double, double, double) {
                             kinds << "DEdge";
                             spectra << s.name;
                             dEdgeTargets << s;
                         });
        QObject::connect(a, &Analyzer::analyzeSpectrumElems0, a,
                         [this](XafsSpectrum s, QList<ElemData>, int, ElemBGValues) {
                             kinds << "Elems";
                             spectra << s.name;
                         });
        QObject::connect(a, &Analyzer::analyzeSpectrumRA, a, [this](XafsSpectrum s, double, double) {
            kinds << "RA";
            spectra << s.name;
        });
        QObject::connect(a, &Analyzer::analyzeSpectrumFV, a,
                         [this](XafsSpectrum s, SuggestElm, double step, double, bool) {
                             kinds << "FV";
                             spectra << s.name;
                             fvSteps << step;
                         });
    }
};

// Fixes the last fixture argument at 0.3, so tests pass only the file path and the edge energy.
bool writeReference(const QString &path, double e0)
{
    return AnalysisFixtures::writeReference(path, e0, 0.3);
}

// A coarse feature-value step where the value does not matter: the default
// 0.01 eV makes that analysis the slowest of a request set.
void coarseFv(Analyzer &a)
{
    a.FVeStep->setText("0.5");
    // Only this call reads the field into fvEStep; a text of "0" is refused and the 0.01 default
    // kept, as limitedSpectrumAndFvStep shows.
    a.setFVEStep();
}

// Fills a map over a w x h image with one value per pixel and renders it.
void fillMap(Analyzed2DRes &m, int w, int h, const std::function<double(int, int)> &f)
{
    AnalyzeCond c;
    // Half-sizes 0 and 0 make every block a single pixel, so each setData lands in one cell of a w
    // x h map.
    c.init(w, h, 0, 0, QRectF(0, 0, w, h), -1, -1);
    m.setCond(c);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            m.setData(x, y, 0, 0, f(x, y));
    // Renders the filled map; a map counts as shown only once rendered, as the "rest after a run"
    // row of currentMap_data shows.
    m.genImg();
}

} // namespace

// Each slot below is one test function; those with a _data partner run once per row of it.
class AnalyzerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void constructionDefaults();
    void mapNames();
    void fifthReferenceGetsItsOwnId();
    void requests_data();
    void requests();
    void callsWhilePendingAreHeldNewestWins();
    void limitedSpectrumAndFvStep();
    void lcfReadOutsFollowTheRequestSnapshot();
    void referenceSnapshotIsCached();
    void scanSnapshotIgnoresBoxesTickedDuringTheScan();
    void elementRebuildWaitsForPendingAnswers();
    void namesEditedDuringAScanAreTheNextScans();
    void unchangedNamesKeepTheControls_data();
    void unchangedNamesKeepTheControls();
    void changedNamesRebuildTheControls_data();
    void changedNamesRebuildTheControls();
    void genDEdgeStep();
    void currentMap_data();
    void currentMap();
    void colourScaleSetters();
    void elementsAreParsedAndSelected();
    void correlationThresholdBoundary();
    void mapProcessing_data();
    void mapProcessing();
    void mapProcessingNeedsBothMaps();
    void captureAndLoad();
    void selectors();
    void progressAndReadOuts();
    void destroyWithRequestInFlight();

private:
    // Lives for the whole run because the panels reach it through globalColorBar;
    // colourScaleSetters reads its max.
    std::unique_ptr<ColorBar> bar;
    // Rebuilt for every test function so no selection, reference or element control carries over
    // between tests.
    std::unique_ptr<Analyzer> panel;
};

void AnalyzerTest::initTestCase()
{
    // The colour tables are built before the bar is made, and the bar is published before init()
    // constructs any Analyzer.
    buildColorTables();
    bar = std::make_unique<ColorBar>();
    globalColorBar = bar.get();
}

void AnalyzerTest::cleanupTestCase()
{
    // The global pointer is cleared before the bar is deleted, so it never points at a freed bar.
    globalColorBar = nullptr;
    bar.reset();
}

void AnalyzerTest::init()
{
    panel = std::make_unique<Analyzer>();
}

void AnalyzerTest::cleanup()
{
    // Destroying the panel also ends its worker thread; destroyWithRequestInFlight relies on this
    // with requests still outstanding.
    panel.reset();
}

void AnalyzerTest::constructionDefaults()
{
    Analyzer &a = *panel;
    // Four reference rows by default, the first two ticked for use, and their Show buttons hold
    // display ids 0 to 3.
    QCOMPARE(a.references.size(), 4);
    for (int i = 0; i < 4; i++) {
        QCOMPARE(a.references[i]->XFS->Select->text(), QStringLiteral("Select Ref%1").arg(i + 1));
        QCOMPARE(a.references[i]->XFS->Use->isChecked(), i < 2);
        QCOMPARE(a.displayGroup->id(a.references[i]->Show), i);
    }
    QVERIFY(a.ShowDEdge->isChecked());
    QCOMPARE(a.currentMap(), &a.dEdgeMap);
    QVERIFY(a.Sel2DA->isChecked());
    QVERIFY(a.DEdgeMidPoint->isChecked());
    QVERIFY(a.DEdgeCWFile->isChecked());
    QVERIFY(a.ProcTypeSub->isChecked());
    QVERIFY(a.ShowProcessedMap->isChecked());
    QVERIFY(a.ShowElemsDMut0->isChecked());
    QCOMPARE(a.CorTh->text(), QStringLiteral("0.999"));
    QCOMPARE(a.corThreshold, 0.999);
    QCOMPARE(a.Progress->text(), QStringLiteral("100.00"));
    QVERIFY(a.TwoDA_1_DEdge_Params1->isHidden());
    QVERIFY(!a.TwoDA_2_LCF_Params1->isHidden());
    QVERIFY(!a.TwoDA_2_LCF_Params2->isHidden());
    // Every other parameter box starts hidden; the object name in the failure message tells which
    // one was shown.
    for (QWidget *w : {static_cast<QWidget *>(a.TwoDA_1_DEdge_Params2), static_cast<QWidget *>(a.TwoDA_3_ElemA_Params1),
                       static_cast<QWidget *>(a.TwoDA_3_ElemA_Params2), static_cast<QWidget *>(a.TwoDA_4_ResAbsA_Params),
                       static_cast<QWidget *>(a.TwoDA_5_FeatureVA_Params), static_cast<QWidget *>(a.ZZ_ImgProc1_Params1),
                       static_cast<QWidget *>(a.ZZ_ImgProc2_Params2)})
        QVERIFY2(w->isHidden(), qPrintable(w->objectName()));
    QCOMPARE(a.xafsView()->windowTitle(), QStringLiteral("Analyzing Spectrum"));
    // The spectrum view draws the panel's own fit curve first and reads the panel's
    // element-control list in place.
    QCOMPARE(a.spectrumView->references.first(), &a.fitCurve);
    QCOMPARE(a.spectrumView->elements, &a.elemCtrls);
    // The worker object has been moved onto the panel's own running thread, which is where every
    // answer comes from.
    QVERIFY(a.workerThread->isRunning());
    QCOMPARE(a.worker->thread(), a.workerThread);
    QCOMPARE(a.outstanding, 0);
    QCOMPARE(a.raFactor, 1.0);
    QCOMPARE(a.atEV, 8200.0);
    QCOMPARE(a.cwRangeEV, 20.0);
    QCOMPARE(a.fvEStep, 0.01);
    QCOMPARE(a.refMapKinds, 2);
    QVERIFY(a.elemCtrls.isEmpty());
    QVERIFY(!a.elemTargetGroup);
}

void AnalyzerTest::mapNames()
{
    Analyzer &a = *panel;
    // Each map carries a fixed display name; currentMap_data and captureAndLoad compare against
    // these strings.
    const QList<Analyzed2DRes *> maps{&a.zansaMap,    &a.dEdgeMap,     &a.raDMutMap, &a.raRestMap,
                                      &a.raRatioMap,  &a.elemCorMap,   &a.elemCorThMap, &a.fvMap,
                                      &a.sumUpMap,    &a.processedMap, &a.map1,      &a.map2};
    const QStringList names{"a2d Zansa", "a2d dEdge",  "a2d DMut",      "a2d Rest",      "a2d Rati",      "a2d ElemsCor",
                            "a2d ElemsCorTh", "a2d FV", "Sum Up Img", "Processed Map", "E-Shift Map 1", "E-Shift Map 2"};
    for (int i = 0; i < maps.size(); i++)
        QCOMPARE(maps[i]->name, names[i]);
}

void AnalyzerTest::fifthReferenceGetsItsOwnId()
{
    Analyzer &a = *panel;
    // Adding a reference row grows the panel by 22 pixels and leaves the new row unticked.
    const int h = a.height();
    a.addNewRef();
    QCOMPARE(a.references.size(), 5);
    QCOMPARE(a.height(), h + 22);
    LCFReference *r5 = a.references[4];
    QVERIFY(!r5->XFS->Use->isChecked());
    QCOMPARE(r5->XFS->Select->text(), QStringLiteral("Select Ref5"));
    const int id = a.displayGroup->id(r5->Show);
    // The new Show button gets id 11, not 4, because the fixed display buttons already hold ids
    // from 4 upward, as the selectImage calls below show with 4 and 7.
    QCOMPARE(id, 11);
    QSet<int> ids;
    for (QAbstractButton *b : a.displayGroup->buttons())
        ids.insert(a.displayGroup->id(b));
    // Every button in the display group has a distinct id.
    QCOMPARE(ids.size(), a.displayGroup->buttons().size());

    // The fixed buttons keep their command numbers.
    QSignalSpy changed(&a, &Analyzer::changedSelection);
    a.selectImage(4);
    QVERIFY(a.ShowDEdge->isChecked());
    a.selectImage(7);
    QVERIFY(a.ShowDMuT->isChecked());
    a.selectImage(id);
    QVERIFY(r5->Show->isChecked());
    // The fifth reference's amount map becomes current, and firstCheckedImage reports the
    // reference index 4 rather than the button id 11.
    QCOMPARE(a.currentMap(), a.lcfRefMap(4, 0));
    QCOMPARE(a.firstCheckedImage(), 4);
    // An unknown id changes no button, yet changedSelection is still emitted, giving four
    // emissions for four calls.
    a.selectImage(40);
    QVERIFY(r5->Show->isChecked());
    QCOMPARE(changed.count(), 4);
}

void AnalyzerTest::requests_data()
{
    // Box indices are 0 DEdge, 1 LCF, 2 Elems, 3 RA and 4 FV, as the other tests' logs show.
    QTest::addColumn<QList<int>>("boxes"); // indices of selectSubMode
    QTest::addColumn<bool>("mapMode");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("only FV") << QList<int>{4} << false << QStringList{"FV"};
    QTest::newRow("all five") << QList<int>{0, 1, 2, 3, 4} << false
                              << QStringList{"LCF", "DEdge", "Elems", "RA", "FV"};
    QTest::newRow("none") << QList<int>{} << false << QStringList{};
    // In map-processing mode no spectrum analysis is requested, even with every box ticked.
    QTest::newRow("map-processing mode") << QList<int>{0, 1, 2, 3, 4} << true << QStringList{};
}

// For each row: exactly the ticked analyses are requested during the call, outstanding counts
// them, and one finished follows later from the event loop, even when nothing was sent.
void AnalyzerTest::requests()
{
    coarseFv(*panel);
    QFETCH(QList<int>, boxes);
    QFETCH(bool, mapMode);
    QFETCH(QStringList, expected);

    Analyzer &a = *panel;
    // Elements are set so the Elems request has controls to work with.
    a.setTargetElements("Cu Zn");
    for (int i : boxes)
        a.selectSubMode(0, i, true);
    if (mapMode)
        a.selectMainMode(1);
    RequestLog log(&a);
    QSignalSpy finished(&a, &Analyzer::finished);
    XafsSpectrum s = edgeSpectrum();
    a.analyzeSpectrum(s, SuggestElm());
    QCOMPARE(log.kinds, expected);
    QCOMPARE(finished.count(), 0); // never from inside the call
    QCOMPARE(a.outstanding, int(expected.size()));
    QCOMPARE(a.isPending(), !expected.isEmpty());
    QVERIFY(finished.wait(kWait));
    // The short wait gives any second finished time to arrive, so the count of 1 means exactly one
    // answer.
    QTest::qWait(50);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(a.outstanding, 0);
    // The answered selection records as many analyses as were sent.
    QCOMPARE(a.answeredSelection().count(), int(expected.size()));
}

// While answers are pending, later calls are held and only the newest one held is sent when the
// answers arrive; the one it replaces gets no finished of its own.
void AnalyzerTest::callsWhilePendingAreHeldNewestWins()
{
    coarseFv(*panel);
    Analyzer &a = *panel;
    a.selectSubMode(0, 0, true);
    a.selectSubMode(0, 3, true);
    a.selectSubMode(0, 4, true);
    RequestLog log(&a);
    QSignalSpy finished(&a, &Analyzer::finished);
    XafsSpectrum s1 = edgeSpectrum("s1"), s2 = edgeSpectrum("s2"), s3 = edgeSpectrum("s3");
    a.analyzeSpectrum(s1, SuggestElm());
    // DEdge, RA and FV each send one request, so three answers are outstanding.
    QCOMPARE(a.outstanding, 3);
    a.analyzeSpectrum(s2, SuggestElm());
    a.analyzeSpectrum(s3, SuggestElm());
    // s2 and s3 arrive while s1 is pending, so nothing more is sent yet.
    QCOMPARE(log.spectra, QStringList({"s1", "s1", "s1"}));
    TU_TRY_COMPARE(finished.count(), 2, kWait);
    QTest::qWait(50);
    QCOMPARE(finished.count(), 2);
    // s2 was replaced by s3: the log shows s3's three requests and only two finished signals in
    // all.
    QCOMPARE(log.spectra, QStringList({"s1", "s1", "s1", "s3", "s3", "s3"}));

    // Nothing to send: the panel stays idle, so no call is held and each
    // call is answered once, on the next turn.
    a.selectSubMode(0, 0, false);
    a.selectSubMode(0, 3, false);
    a.selectSubMode(0, 4, false);
    finished.clear();
    for (XafsSpectrum *s : {&s1, &s2, &s3}) {
        a.analyzeSpectrum(*s, SuggestElm());
        QVERIFY(!a.isPending());
    }
    QCOMPARE(finished.count(), 0);
    TU_TRY_COMPARE(finished.count(), 3, kWait);
    QTest::qWait(50);
    QCOMPARE(finished.count(), 3);
    QCOMPARE(log.spectra.size(), 6);
    QCOMPARE(a.answeredSelection().count(), 0);
}

// Checks what the LCF request is given: only the points inside the LCF range, with the spectrum's
// energy shift, while the DEdge request keeps the caller's points.
void AnalyzerTest::limitedSpectrumAndFvStep()
{
    Analyzer &a = *panel;
    a.selectSubMode(0, 0, true);
    a.selectSubMode(0, 1, true);
    a.selectSubMode(0, 4, true);
    a.setLCFRange(8900, 9100);
    a.FVeStep->setText("0");
    a.setFVEStep();
    RequestLog log(&a);
    QSignalSpy finished(&a, &Analyzer::finished);
    XafsSpectrum s = edgeSpectrum();
    s.eShift = 1.5;
    a.analyzeSpectrum(s, SuggestElm());
    QVERIFY(finished.wait(kWait));
    // Requests share the spectrum's points instead of copying them.
    QCOMPARE(log.dEdgeTargets.first().points.constData(), s.points.constData());
    const XafsSpectrum &l = log.lcfTargets.first();
    QCOMPARE(l.name, QStringLiteral("limited-S"));
    // 8900 to 9100 at 1 eV steps is 201 points, both ends included.
    QCOMPARE(l.points.size(), 201);
    QCOMPARE(l.points.first().x(), 8900.0);
    QCOMPARE(l.points.last().x(), 9100.0);
    QCOMPARE(l.eShift, 1.5);
    // The limited copy takes background type 1 and drops the suggested-element flag, whatever the
    // source spectrum holds.
    QCOMPARE(l.bgType, 1);
    QCOMPARE(l.sElm.use, false);
    // The "0" step was refused, so the 0.01 default is sent.
    QCOMPARE(log.fvSteps.first(), 0.01);

    a.FVeStep->setText("0.5");
    a.setFVEStep();
    a.analyzeSpectrum(s, SuggestElm());
    QVERIFY(finished.wait(kWait));
    QCOMPARE(log.fvSteps.last(), 0.5);

    // A range that holds every point: the limited spectrum shares them.
    a.setLCFRange(0, 30000);
    a.analyzeSpectrum(s, SuggestElm());
    QVERIFY(finished.wait(kWait));
    // When the range holds every point, the limited spectrum shares the caller's storage too.
    QCOMPARE(log.lcfTargets.last().points.constData(), s.points.constData());
}

// LCF read-outs go to the references that were in use when the request was sent, not to those in
// use when the answer arrives.
void AnalyzerTest::lcfReadOutsFollowTheRequestSnapshot()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Analyzer &a = *panel;
    const QString f1 = dir.filePath("r1.dat"), f2 = dir.filePath("r2.dat");
    QVERIFY(writeReference(f1, 8995));
    QVERIFY(writeReference(f2, 9005));
    // Both reference rows get a file and are ticked for use before the LCF box is ticked.
    a.setLCFStd(0, true, 0, f1, "0");
    a.setLCFStd(1, true, 0, f2, "0");
    a.selectSubMode(0, 1, true);
    RequestLog log(&a);
    QSignalSpy finished(&a, &Analyzer::finished);
    XafsSpectrum s = edgeSpectrum();
    a.analyzeSpectrum(s, SuggestElm());
    // Unticked while the request is in flight: the answer still belongs to
    // both references.
    a.references[0]->XFS->Use->setChecked(false);
    QVERIFY(finished.wait(kWait));
    QCOMPARE(a.answeredLcfPanels(), QList<int>({0, 1}));
    QVERIFY(log.lcfRefs.first()[0].used);
    QVERIFY(log.lcfRefs.first()[1].used);
    QVERIFY(!a.references[0]->R->text().isEmpty());
    QVERIFY(!a.references[1]->R->text().isEmpty());
    QCOMPARE(a.fitCurve.name, QStringLiteral("anal-LCF"));

    // Read-outs are cleared so the second run shows which rows it writes.
    a.references[1]->R->clear();
    a.references[0]->R->clear();
    a.analyzeSpectrum(s, SuggestElm());
    QVERIFY(finished.wait(kWait));
    // Reference 0 was unticked before this request, so only row 1 is answered and row 0's read-out
    // stays empty.
    QCOMPARE(a.answeredLcfPanels(), QList<int>({1}));
    QVERIFY(!log.lcfRefs.last()[0].used);
    QVERIFY(a.references[0]->R->text().isEmpty());
    QVERIFY(!a.references[1]->R->text().isEmpty());
}

// An unchanged reference set reuses one shared snapshot across requests; an edited energy offset
// makes the next snapshot carry the new value.
void AnalyzerTest::referenceSnapshotIsCached()
{
    QTemporaryDir dir;
    Analyzer &a = *panel;
    const QString f1 = dir.filePath("r1.dat");
    QVERIFY(writeReference(f1, 8995));
    a.setLCFStd(0, true, 0, f1, "0");
    a.selectSubMode(0, 1, true);
    RequestLog log(&a);
    QSignalSpy finished(&a, &Analyzer::finished);
    XafsSpectrum s = edgeSpectrum();
    a.analyzeSpectrum(s, SuggestElm());
    QVERIFY(finished.wait(kWait));
    a.analyzeSpectrum(s, SuggestElm());
    QVERIFY(finished.wait(kWait));
    // Unchanged references: the same shared snapshot, no new copy.
    QCOMPARE(log.lcfRefs[0].constData(), log.lcfRefs[1].constData());
    // A new energy offset is in the next snapshot.
    a.references[0]->DeltaE->setText("3.5");
    // Emitting editingFinished does what pressing Return would, and the panel re-analyses the
    // current spectrum on its own.
    emit a.references[0]->DeltaE->editingFinished();
    QVERIFY(finished.wait(kWait)); // newDeltaE re-analyses the current spectrum
    QCOMPARE(log.lcfRefs.last()[0].deltaE(), 3.5);
}

// The selection is frozen when a continuous scan starts: a box ticked during the scan is sent only
// once the scan is over.
void AnalyzerTest::scanSnapshotIgnoresBoxesTickedDuringTheScan()
{
    coarseFv(*panel);
    Analyzer &a = *panel;
    a.selectSubMode(0, 4, true);
    a.setContAccess(true);
    a.initAnalyzeSpectrum();
    // The scan's selection holds just FV, ticked before the scan began.
    QCOMPARE(a.scanSelection().count(), 1);
    a.selectSubMode(0, 3, true); // ticked during the scan
    RequestLog log(&a);
    QSignalSpy finished(&a, &Analyzer::finished);
    XafsSpectrum s = edgeSpectrum();
    a.analyzeSpectrum(s, SuggestElm());
    QVERIFY(finished.wait(kWait));
    QCOMPARE(log.kinds, QStringList({"FV"}));
    QVERIFY(a.answeredSelection() == a.scanSelection());
    // Continuous mode: no feature-value read-outs, but lastFV is kept.
    QCOMPARE(a.FVdM->text(), QStringLiteral("0.0"));
    a.setContAccess(false);
    a.analyzeSpectrum(s, SuggestElm());
    QVERIFY(finished.wait(kWait));
    QCOMPARE(log.kinds, QStringList({"FV", "RA", "FV"}));
    // Outside a scan RA is now sent as well, ahead of FV, and the read-out shows lastFV.dM with
    // six significant digits.
    QCOMPARE(a.FVdM->text(), QString::number(a.lastFV.dM, 'g', 6));
}

// A names change made while answers are pending rebuilds the element controls only after finished;
// during a continuous scan it waits for the next scan to begin.
void AnalyzerTest::elementRebuildWaitsForPendingAnswers()
{
    Analyzer &a = *panel;
    a.setTargetElements("Cu");
    QCOMPARE(a.elemCtrls.size(), 1);
    a.selectSubMode(0, 2, true);
    QSignalSpy rebuilt(&a, &Analyzer::elementsRebuilt);
    QSignalSpy finished(&a, &Analyzer::finished);
    XafsSpectrum s = edgeSpectrum();
    a.analyzeSpectrum(s, SuggestElm());
    a.setTargetElements("Fe Zn");
    // The request is in flight, so the single Cu control stays and elementsRebuilt has not been
    // emitted.
    QCOMPARE(a.elemCtrls.size(), 1);
    QCOMPARE(rebuilt.count(), 0);
    QVERIFY(finished.wait(kWait));
    // Fe and Zn now have one control each, built after the answer.
    QCOMPARE(a.elemCtrls.size(), 2);
    QCOMPARE(rebuilt.count(), 1);

    a.initAnalyzeSpectrum();
    a.setContAccess(true);
    a.setTargetElements("Cu");
    QCOMPARE(a.elemCtrls.size(), 2);
    // Ending the scan does not rebuild; only starting the next one does.
    a.setContAccess(false);
    // The scan's controls and maps stay after it, until the next one begins.
    QCOMPARE(a.elemCtrls.size(), 2);
    a.initAnalyzeSpectrum();
    a.setContAccess(true);
    QCOMPARE(a.elemCtrls.size(), 1);
    a.setContAccess(false);
}

// Names edited during a 2D analysis are the next one's: the scan's controls
// stay, and so does what is set on them between the scans, for the elements
// the new names keep. Names confirmed while no scan runs rebuild the
// controls at once, and say so when maps holding values go with them.
void AnalyzerTest::namesEditedDuringAScanAreTheNextScans()
{
    Analyzer &a = *panel;
    a.setTargetElements("Cu Zn");
    QSignalSpy notes(&a, &Analyzer::elementsNote);
    a.initAnalyzeSpectrum();
    a.setContAccess(true);
    // Commas and spaces both separate names; during the scan this only sends a note.
    a.setTargetElements("Fe Zn,Cu");
    QCOMPARE(a.elemCtrls.size(), 2);
    // One note explains that the names apply from the next 2D analysis.
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.last().first().toString(), QStringLiteral("Target elements Fe Zn,Cu: taken when the next 2D "
                                                             "analysis starts; the running one keeps its elements "
                                                             "and maps"));
    a.setContAccess(false);
    QCOMPARE(a.elemCtrls.size(), 2);
    // Every setting the carry-over holds, each of its own (Zn), and those
    // the commands set (Cu).
    ElemCtrlFixtures::setEverySetting(*a.elemCtrls.at(1), 1);
    a.setElemsROI("Cu-K", 8990, 9030);
    a.setElemsUse("Zn-K", false);
    a.selectElemsTarget("Zn-K");
    a.selectElemsShow("Cu-K");
    const QStringList cuSettings = ElemCtrlFixtures::carriedSettings(*a.elemCtrls.at(0));
    const QStringList znSettings = ElemCtrlFixtures::carriedSettings(*a.elemCtrls.at(1));
    // Starting the next scan builds Fe, Cu and Zn, carrying over the settings of the two that
    // already had controls.
    a.initAnalyzeSpectrum();
    a.setContAccess(true);
    QStringList names;
    for (const ElemCtrl *c : std::as_const(a.elemCtrls))
        names << c->Name->text();
    // (Sorted by atomic number.)
    QCOMPARE(names, QStringList({"Fe-K", "Cu-K", "Zn-K"}));
    const ElemCtrl &fe = *a.elemCtrls.at(0);
    const ElemCtrl &cu = *a.elemCtrls.at(1);
    const ElemCtrl &zn = *a.elemCtrls.at(2);
    QCOMPARE(cu.roiStart(), 8990.0);
    QCOMPARE(cu.roiEnd(), 9030.0);
    // Fe is new, so its ROI starts at the 7000 default that Cu also shows in
    // elementsAreParsedAndSelected.
    QCOMPARE(fe.roiStart(), 7000.0);
    QVERIFY(!zn.Use->isChecked());
    QVERIFY(fe.Use->isChecked() && cu.Use->isChecked());
    QVERIFY(zn.MainTarget->isChecked());
    QVERIFY(cu.Show->isChecked());
    QCOMPARE(ElemCtrlFixtures::carriedSettings(cu), cuSettings);
    QCOMPARE(ElemCtrlFixtures::carriedSettings(zn), znSettings);
    // Starting the scan adds no note of its own.
    QCOMPARE(notes.size(), 1);
    a.setContAccess(false);

    // While no scan runs: at once, from scratch.
    AnalyzeCond cells;
    cells.init(4, 4, 0, 0, QRectF(0, 0, 4, 4), -1, -1);
    a.elemCtrls.first()->map(0)->setCond(cells);
    // One value in an element map means the next rebuild has something to clear and says so.
    a.elemCtrls.first()->map(0)->setData(1, 1, 0, 0, 0.25);
    a.setTargetElements("Cu");
    QCOMPARE(a.elemCtrls.size(), 1);
    // A rebuild outside a scan starts from scratch: Cu's carried 8990 ROI start is gone.
    QCOMPARE(a.elemCtrls.first()->roiStart(), 7000.0);
    QCOMPARE(notes.size(), 2);
    QCOMPARE(notes.last().first().toString(),
             QStringLiteral("Target elements Cu: the element maps of the last 2D analysis are cleared"));
    // No map holds values now, so this rebuild adds no note.
    a.setTargetElements("Zn");
    QCOMPARE(notes.size(), 2);
}

void AnalyzerTest::unchangedNamesKeepTheControls_data()
{
    QTest::addColumn<QString>("names");
    QTest::addColumn<QString>("confirmed");
    QTest::addColumn<bool>("duringScan");
    QTest::addColumn<bool>("byCommand");
    QTest::newRow("Return in the field") << "Cu Zn" << "Cu Zn" << false << false;
    QTest::newRow("the command again") << "Cu Zn" << "Cu Zn" << false << true;
    // The Zn edge defaults to K and the controls are sorted, so "Zn-K,Cu" names the same two
    // controls as "Cu Zn".
    QTest::newRow("written another way") << "Cu Zn" << "Zn-K,Cu" << false << true;
    QTest::newRow("during a scan") << "Cu Zn" << "Cu Zn" << true << false;
    // Split on '|' into two confirmations: first an edit to three names, then the original two
    // again.
    QTest::newRow("during a scan, after an edit") << "Cu Zn" << "Fe Cu Zn|Cu Zn" << true << true;
}

// Names confirmed as they stand change nothing: the controls, their
// settings, selections and maps stay, nothing is said, and an edit made
// before them during a scan is taken back.
void AnalyzerTest::unchangedNamesKeepTheControls()
{
    QFETCH(QString, names);
    QFETCH(QString, confirmed);
    QFETCH(bool, duringScan);
    QFETCH(bool, byCommand);
    Analyzer &a = *panel;
    a.setTargetElements(names);
    QCOMPARE(a.elemCtrls.size(), 2);
    ElemCtrlFixtures::setEverySetting(*a.elemCtrls.at(0), 1);
    a.selectElemsTarget("Zn-K");
    AnalyzeCond cells;
    cells.init(4, 4, 0, 0, QRectF(0, 0, 4, 4), -1, -1);
    a.elemCtrls.first()->map(0)->setCond(cells);
    a.elemCtrls.first()->map(0)->setData(1, 1, 0, 0, 0.25);
    const QList<QPointer<ElemCtrl>> before{a.elemCtrls.at(0), a.elemCtrls.at(1)};
    const QStringList settings = ElemCtrlFixtures::carriedSettings(*a.elemCtrls.at(0));
    QSignalSpy notes(&a, &Analyzer::elementsNote);
    if (duringScan) {
        a.initAnalyzeSpectrum();
        a.setContAccess(true);
    }
    // Each '|'-separated part is confirmed in turn, by command or as Return in the field.
    for (const QString &text : confirmed.split(QLatin1Char('|'))) {
        if (byCommand) {
            a.setTargetElements(text);
        } else {
            // Setting the text and emitting editingFinished imitates Return in the field.
            a.AElemNames->setText(text);
            emit a.AElemNames->editingFinished();
        }
    }
    // Ending the scan and starting the next would apply any edit still waiting, so this shows none
    // is left.
    if (duringScan) {
        a.setContAccess(false);
        a.initAnalyzeSpectrum();
    }
    // Runs pending deleteLater calls so a replaced control would already show as a null QPointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(a.elemCtrls.size(), 2);
    QVERIFY(before.at(0) && before.at(1));
    QCOMPARE(a.elemCtrls.at(0), before.at(0).data());
    QCOMPARE(a.elemCtrls.at(1), before.at(1).data());
    QCOMPARE(ElemCtrlFixtures::carriedSettings(*a.elemCtrls.at(0)), settings);
    QVERIFY(a.elemCtrls.at(1)->MainTarget->isChecked());
    // The value written into the first control's map survives.
    QVERIFY(a.elemCtrls.at(0)->map(0)->holdsValues());
    // An edit taken back says so no more than the one it took back: the
    // line said at the edit stands alone.
    QCOMPARE(notes.size(), confirmed.contains(QLatin1Char('|')) ? 1 : 0);
}

void AnalyzerTest::changedNamesRebuildTheControls_data()
{
    QTest::addColumn<QString>("names");
    QTest::addColumn<bool>("sorted");  // by atomic number
    QTest::addColumn<QString>("confirmed");
    QTest::addColumn<QStringList>("controls");  // their names after
    QTest::newRow("another edge") << "Cu Zn" << true << "Cu-L3 Zn" << QStringList{"Cu-L3", "Zn-K"};
    QTest::newRow("the edge written another way")
        << "Cu-L3 Zn" << true << "Cu-LIII Zn" << QStringList{"Cu-LIII", "Zn-K"};
    // With sorting off, a new order is a new list of names.
    QTest::newRow("another order, not sorted") << "Cu Zn" << false << "Zn Cu" << QStringList{"Zn-K", "Cu-K"};
}

// Names that differ from the controls' only in an edge, in how an edge is
// written, or in their order where they are not sorted are not the
// controls' names: the controls are built anew as the names read.
void AnalyzerTest::changedNamesRebuildTheControls()
{
    QFETCH(QString, names);
    QFETCH(bool, sorted);
    QFETCH(QString, confirmed);
    QFETCH(QStringList, controls);
    Analyzer &a = *panel;
    a.setElemsSortByAN(sorted);
    a.setTargetElements(names);
    QCOMPARE(a.elemCtrls.size(), 2);
    const QList<QPointer<ElemCtrl>> before{a.elemCtrls.at(0), a.elemCtrls.at(1)};
    a.setTargetElements(confirmed);
    // Pending deletions run first, so the old controls' QPointers read null if they were replaced.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList built;
    for (const ElemCtrl *c : std::as_const(a.elemCtrls))
        built << c->Name->text();
    QCOMPARE(built, controls);
    QVERIFY(!before.at(0) && !before.at(1));
}

void AnalyzerTest::genDEdgeStep()
{
    Analyzer &a = *panel;
    // With default parameters the step reference starts at 8850 with value 0 and ends below 9150.
    a.genDEdgeStep();
    QCOMPARE(a.dEdgeRef.name, QStringLiteral("DEdge Step"));
    QCOMPARE(a.dEdgeRef.points.first(), QPointF(8850, 0));
    QVERIFY(a.dEdgeRef.points.last().x() < 9150);
    QCOMPARE(a.dEdgeRef.bgType, 1);
    QCOMPARE(a.dEdgeRef.eShift, 0.0);
    // A third parameter of 0, or below 0 as next, leaves the step reference with no points.
    a.setDEdgeCompStepParams(9000, 300, 0);
    a.genDEdgeStep();
    QVERIFY(a.dEdgeRef.points.isEmpty());
    a.setDEdgeCompStepParams(9000, 300, -1);
    a.genDEdgeStep();
    QVERIFY(a.dEdgeRef.points.isEmpty());
}

void AnalyzerTest::currentMap_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected");

    // Each setup string is read word by word in currentMap; expected is the name of the map shown,
    // or empty when none is.
    QTest::newRow("zansa") << "ShowZ" << "a2d Zansa";
    // The rest map has not been rendered yet, so it is not current.
    QTest::newRow("rest before a run") << "ShowRest" << "";
    QTest::newRow("rest after a run") << "ShowRest rendered" << "a2d Rest";
    QTest::newRow("reference 2 amount") << "ref1 dmut" << "LCF Ref 1";
    QTest::newRow("reference 2 fraction") << "ref1 ratio" << "LCF Ref 2";
    QTest::newRow("sum up") << "sumup" << "Sum Up Img";
    // In map-processing mode the processed map is current, ahead of any analysis display.
    QTest::newRow("map processing wins") << "procmaps" << "Processed Map";
    QTest::newRow("map 2") << "procmaps map2" << "E-Shift Map 2";
    QTest::newRow("element correlation") << "elems corr" << "a2d ElemsCor";
    QTest::newRow("element N map") << "elems N" << "Zn-K Elem Ctrl N";
    QTest::newRow("element map without shown element") << "elems none" << "";
}

void AnalyzerTest::currentMap()
{
    QFETCH(QString, setup);
    QFETCH(QString, expected);
    Analyzer &a = *panel;
    // Setup words pick the display buttons and modes; rows whose words match none of the branches
    // keep the default dEdge display.
    if (setup.startsWith("ShowZ"))
        a.ShowZ->setChecked(true);
    if (setup.startsWith("ShowRest")) {
        a.ShowRest->setChecked(true);
        if (setup.endsWith("rendered"))
            a.raRestMap.genImg();
    }
    if (setup.startsWith("ref1")) {
        a.references[1]->Show->setChecked(true);
        // LCF image type 1 shows map kind 0 (amount) and type 0 shows kind 1 (fraction).
        a.selectLCFImageType(setup.endsWith("dmut") ? 1 : 0);
        QCOMPARE(a.currentMap(), a.lcfRefMap(1, setup.endsWith("dmut") ? 0 : 1));
    }
    if (setup == "sumup")
        a.selectAnalysisMode(3);
    if (setup.startsWith("procmaps")) {
        a.selectMainMode(1);
        if (setup.endsWith("map2"))
            a.ShowMap2->setChecked(true);
    }
    if (setup.startsWith("elems")) {
        a.setTargetElements("Cu Zn");
        a.ShowResElemsA->setChecked(true);
        a.selectElemsShow("Zn-K");
        if (setup.endsWith("corr"))
            a.selectElemsDispMode(2);
        if (setup.endsWith("N"))
            a.selectElemsDispMode(1);
        if (setup.endsWith("none")) {
            // Turning off exclusivity lets the only shown element be unticked, leaving no element
            // map to show.
            a.elemShowGroup->setExclusive(false);
            a.elemCtrls[1]->Show->setChecked(false);
            a.selectElemsDispMode(1);
        }
    }
    Analyzed2DRes *m = a.currentMap();
    QCOMPARE(m ? m->name : QString(), expected);
}

// The amount-scale maximum reaches every amount map, including element map 6 and LCF kind 0, while
// ratio and fraction maps keep their 1.0 maximum.
void AnalyzerTest::colourScaleSetters()
{
    Analyzer &a = *panel;
    a.setTargetElements("Cu");
    QSignalSpy changed(&a, &Analyzer::changedSelection);
    // Cu is set first so an element map exists to receive the maximum.
    a.setDMutScaleMax(2.5);
    QCOMPARE(a.DMutScaleMax->text(), QStringLiteral("2.5"));
    QCOMPARE(changed.count(), 1);
    for (Analyzed2DRes *m : {&a.zansaMap, &a.dEdgeMap, &a.raDMutMap, &a.raRestMap, a.lcfRefMap(0, 0),
                             a.elemCtrls[0]->map(6)}) {
        QCOMPARE(m->fixedMax, 2.5);
        QVERIFY(m->imgValid);
        QVERIFY(!m->fixedScale);
    }
    QCOMPARE(a.raRatioMap.fixedMax, 1.0);
    QCOMPARE(a.lcfRefMap(0, 1)->fixedMax, 1.0);
    QVERIFY(!a.elemCorMap.imgValid || a.elemCorMap.fixedMax != 2.5);
    a.setFixedScale(true);
    QVERIFY(a.dEdgeMap.fixedScale);
    // The fixed-scale box emits changedSelection when toggled, then the setter emits it again.
    QCOMPARE(changed.count(), 3); // the box's toggle, then the setter's own call
    a.setUpperLimitV(7);
    QCOMPARE(a.dEdgeMap.upperLimit, 7.0);
    // The upper limit is stored but not switched on.
    QVERIFY(!a.dEdgeMap.useUpperLimit);
    // The bar shows the last map treated: the element's NROI map.
    QCOMPARE(bar->max, a.elemCtrls[0]->map(6)->shownMax());
}

void AnalyzerTest::elementsAreParsedAndSelected()
{
    Analyzer &a = *panel;
    // "Xx" is not an element and is dropped; "Zn" takes the K edge; sorting by atomic number puts
    // Cu first.
    a.setTargetElements("Zn, Xx Cu-K");
    QCOMPARE(a.elemCtrls.size(), 2);
    QCOMPARE(a.elemCtrls[0]->Name->text(), QStringLiteral("Cu-K"));
    QCOMPARE(a.elemCtrls[1]->Name->text(), QStringLiteral("Zn-K"));
    // The first control is both the main target and the shown element.
    QVERIFY(a.elemCtrls[0]->MainTarget->isChecked());
    QVERIFY(a.elemCtrls[0]->Show->isChecked());
    QCOMPARE(a.elemTargetGroup->id(a.elemCtrls[1]->MainTarget), 1);

    QSignalSpy changed(&a, &Analyzer::changedSelection);
    a.selectElemsTarget("Zn-K");
    QVERIFY(a.elemCtrls[1]->MainTarget->isChecked());
    // A name matching no control is read as an index, and "x" reads as 0.
    a.selectElemsTarget("x"); // reads as index 0
    QVERIFY(a.elemCtrls[0]->MainTarget->isChecked());
    // Index 5 is out of range: the target stays, and no changedSelection is emitted.
    a.selectElemsTarget("5");
    QCOMPARE(changed.count(), 2);
    // Out of range as well, yet changedSelection is emitted.
    a.selectElemsShow("7");
    QCOMPARE(changed.count(), 3);
    // An unknown display mode falls back to the amount display and still emits.
    a.selectElemsDispMode(9);
    QVERIFY(a.ShowElemsDMut0->isChecked());
    QCOMPARE(changed.count(), 4);

    a.setElemsROI("Zn-K", 9650, 9700);
    QCOMPARE(a.elemCtrls[1]->ROIs->text(), QStringLiteral("9650"));
    QCOMPARE(a.elemCtrls[0]->ROIs->text(), QStringLiteral("7000"));
    // Controls can be named by index as well as by name.
    a.setElemsUse("1", false);
    QVERIFY(!a.elemCtrls[1]->Use->isChecked());
    a.setElemsNoNeg("Cu-K", false);
    QVERIFY(!a.elemCtrls[0]->NoNeg->isChecked());
    // The energy width is set on every control; the second one is checked.
    a.setElemsDEVs(15);
    QCOMPARE(a.elemCtrls[1]->PrePostDE->text(), QStringLiteral("15"));

    a.setElemsSortByAN(false);
    a.setTargetElements("Zn Cu");
    QCOMPARE(a.elemCtrls[0]->Name->text(), QStringLiteral("Zn-K"));
    // An empty list removes every control, yet currentMap still returns a map.
    a.setTargetElements("");
    QVERIFY(a.elemCtrls.isEmpty());
    QVERIFY(a.currentMap()); // the element buttons never read outside the list
}

// Fills two element maps over a 3 x 1 image and checks the correlation maps against ratios of 1
// and 1.
void AnalyzerTest::correlationThresholdBoundary()
{
    Analyzer &a = *panel;
    a.setTargetElements("Cu Zn");
    AnalyzeCond c;
    c.init(3, 1, 0, 0, QRectF(0, 0, 3, 1), -1, -1);
    a.elemCorMap.setCond(c);
    a.elemCorThMap.setCond(c);
    for (ElemCtrl *e : a.elemCtrls)
        e->map(1)->setCond(c);
    // Pixel 0: exactly proportional (c = 1); pixel 1: c = 0.8; pixel 2: no signal.
    a.elemCtrls[0]->map(1)->setData(0, 0, 0, 0, 2);
    a.elemCtrls[1]->map(1)->setData(0, 0, 0, 0, 2);
    a.elemCtrls[0]->map(1)->setData(1, 0, 0, 0, 1);
    a.elemCtrls[1]->map(1)->setData(1, 0, 0, 0, 0);
    a.elemCtrls[0]->setStdRatio(1);
    a.elemCtrls[1]->setStdRatio(1);
    // Pixel 1 holds (1, 0) against ratios (1, 1): its value is 1/√2 ≈ 0.7071, the cosine of the
    // angle between the two vectors, as pixel 0's (2, 2) gives 1.
    const double c1 = 1 / std::sqrt(2.0);
    // The threshold is set exactly to pixel 1's value, which therefore still counts.
    a.setElemsCorrTh(c1);
    QCOMPARE(a.elemCorMap.valueAt(0, 0), 1.0);
    QCOMPARE(a.elemCorMap.valueAt(1, 0), c1);
    QCOMPARE(a.elemCorThMap.valueAt(1, 0), c1); // equal to the threshold counts
    QCOMPARE(a.elemCorMap.valueAt(2, 0), 0.0);
    QCOMPARE(a.Progress->text(), QStringLiteral("100.00"));
    // Refilled from scratch: a second run gives the same extremes.
    a.recalcCorMap();
    QCOMPARE(a.elemCorMap.min, 0.0);
    QCOMPARE(a.elemCorMap.max, 1.0);

    a.setElemsCorrTh(0.9);
    a.setCorrelation(0.95);
    // 0.95 lies above the 0.9 threshold, so the field turns the lighter colour.
    QVERIFY(a.corAbove);
    QCOMPARE(a.ElemsCorrelation->styleSheet(), QStringLiteral("background-color: rgb(211, 255, 241);"));
    // Only a value strictly above the threshold counts as above.
    a.setCorrelation(0.9); // equal: not above
    QVERIFY(!a.corAbove);
    QCOMPARE(a.ElemsCorrelation->text(), QStringLiteral("0.9"));
    QCOMPARE(a.ElemsCorrelation->styleSheet(), QStringLiteral("background-color: rgb(176, 192, 192);"));

    // The correlation of the current spectrum from the controls' ratios.
    QSignalSpy cor(&a, &Analyzer::setNewCorrelation);
    a.elemCtrls[0]->ratio = 2;
    a.elemCtrls[1]->ratio = 2;
    // Ratios (2, 2) correlate fully with the standard ratios and the result is emitted.
    a.calcCorrelation();
    QCOMPARE(cor.count(), 1);
    QCOMPARE(a.correlation, 1.0);
    a.elemCtrls[0]->ratio = 0;
    a.elemCtrls[1]->ratio = 0;
    // With both ratios zero no correlation is emitted.
    a.calcCorrelation();
    QCOMPARE(cor.count(), 1);
}

void AnalyzerTest::mapProcessing_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("half");
    QTest::addColumn<QList<double>>("row0");

    // map 1 = x + 1 + 10 y, map 2 = x - 1 (row 0: -1 0 1 2).
    QTest::newRow("sub 1x1") << 0 << 0 << QList<double>{2, 2, 2, 2};
    // Division gives 1/-1 = -1, 3/1 = 3 and 4/2 = 2; where map 2 is 0 the expected value is 1.
    QTest::newRow("div 1x1") << 1 << 0 << QList<double>{-1, 1, 3, 2};
    // Masking keeps map 1 where map 2 is above 0 (3 and 4) and gives 0 where it is -1 or 0.
    QTest::newRow("mask 1x1") << 2 << 0 << QList<double>{0, 0, 3, 4};
    // One 3x3 block at (1, 1); the next centres lie outside the image. S1 is
    // 6 + 36 + 66, S2 is 0; column 3 belongs to no block.
    QTest::newRow("sub 3x3") << 0 << 1 << QList<double>{108, 108, 108, 0};
}

void AnalyzerTest::mapProcessing()
{
    QFETCH(int, op);
    QFETCH(int, half);
    QFETCH(QList<double>, row0);
    Analyzer &a = *panel;
    // Both maps are 4 x 4 and rendered before processing.
    fillMap(a.map1, 4, 4, [](int x, int y) { return x + 1 + 10 * y; });
    fillMap(a.map2, 4, 4, [](int x, int) { return x - 1; });
    // The block size comes through askAnalyzeCond; half 0 gives 1 x 1 blocks and half 1 gives 3 x
    // 3 blocks.
    connect(&a, &Analyzer::askAnalyzeCond, this,
            [half](AnalyzeCond &ac) { ac.init(4, 4, half, half, QRectF(0, 0, 4, 4), -1, -1); });
    QAbstractButton *buttons[] = {a.ProcTypeSub, a.ProcTypeDiv, a.ProcTypeMask};
    buttons[op]->setChecked(true);
    {
        TestUtil::MessageCapture capture; // per-block lines are off by default
        a.processMaps();
        // No message is logged during processing.
        QCOMPARE(capture.messages().size(), 0);
    }
    QVERIFY(a.processedMap.imgValid);
    // The processed map keeps the full 4-pixel width even when blocks cover only part of it.
    QCOMPARE(a.processedMap.cond.width, 4);
    QList<double> got;
    for (int x = 0; x < 4; x++)
        got << a.processedMap.valueAt(x, 0);
    QCOMPARE(got, row0);
}

// With only map 2 filled, processMaps stops before asking for the block size and leaves the
// processed map unrendered.
void AnalyzerTest::mapProcessingNeedsBothMaps()
{
    Analyzer &a = *panel;
    fillMap(a.map2, 2, 2, [](int, int) { return 1.0; });
    bool asked = false;
    connect(&a, &Analyzer::askAnalyzeCond, this, [&asked](AnalyzeCond &) { asked = true; });
    a.processMaps();
    QVERIFY(!asked);
    QVERIFY(!a.processedMap.imgValid);
}

void AnalyzerTest::captureAndLoad()
{
    Analyzer &a = *panel;
    fillMap(a.dEdgeMap, 2, 2, [](int x, int) { return x; });
    // The current dEdge map is copied into map 1 along with its name.
    a.captureAsMap1();
    QCOMPARE(a.map1.name, QStringLiteral("a2d dEdge"));
    QCOMPARE(a.Map1Name->text(), QStringLiteral("a2d dEdge"));
    QCOMPARE(a.map1.valueAt(1, 0), 1.0);
    fillMap(a.dEdgeMap, 2, 2, [](int, int) { return 5; });
    // Refilling dEdge leaves map 1 as it was, so the capture is a copy.
    QCOMPARE(a.map1.valueAt(1, 0), 1.0); // a copy

    a.ShowRest->setChecked(true); // names no map yet
    // The current rest map was never rendered, so map 2 keeps its own name.
    a.captureAsMap2();
    QCOMPARE(a.Map2Name->text(), QStringLiteral("E-Shift Map 2"));

    bool valid = false;
    Analyzed2DRes *target = nullptr;
    // The handler always receives an invalid header; only a handler that marks it valid makes the
    // panel take the file name.
    connect(&a, &Analyzer::loadMap, this, [&](QString, Analyzed2DRes &m, EMPHeader &h) {
        QVERIFY(!h.valid);
        target = &m;
        h.valid = valid;
    });
    // The connection is direct, so target is set before emit returns.
    emit a.map1Dialog.fileSelected("/data/bad.emp");
    QCOMPARE(target, &a.map1);
    // The header stayed invalid, so the name field keeps the captured map's name.
    QCOMPARE(a.Map1Name->text(), QStringLiteral("a2d dEdge"));
    valid = true;
    emit a.map2Dialog.fileSelected("/data/good.emp");
    QCOMPARE(target, &a.map2);
    QCOMPARE(a.Map2Name->text(), QStringLiteral("/data/good.emp"));
}

void AnalyzerTest::selectors()
{
    Analyzer &a = *panel;
    // Mode 5 selects nothing; mode 0 ticks the DEdge and LCF analyses and shows the DEdge
    // parameters.
    a.selectAnalysisMode(5);
    a.selectAnalysisMode(0);
    QVERIFY(a.Sel2DADEdgeA->isChecked());
    QVERIFY(a.Sel2DAMLCFA->isChecked());
    QVERIFY(!a.TwoDA_1_DEdge_Params1->isHidden());
    // Unticking through sub-mode group 1 leaves the DEdge box ticked.
    a.selectSubMode(1, 0, false);
    QVERIFY(a.Sel2DADEdgeA->isChecked());
    a.selectSubMode(0, 5, true);
    a.selectAnalysisMode(3);
    QVERIFY(a.Sel2DA->isChecked());
    QVERIFY(a.SelZZImgProc1_SumUp->isChecked());
    a.selectAnalysisMode(4);
    QVERIFY(a.SelZZImgProc2_ProcMaps->isChecked());
    QVERIFY(!a.Sel2DA->isChecked());
    a.selectMainMode(0);
    QVERIFY(a.Sel2DA->isChecked());
    // An unknown main mode leaves the selection as it was.
    a.selectMainMode(7);
    QVERIFY(a.Sel2DA->isChecked());

    a.selectDEdgeMode(1);
    QVERIFY(a.DEdgeCompWith->isChecked());
    a.selectDEdgeCompTarget(1);
    QVERIFY(a.DEdgeCWStep->isChecked());
    a.selectLCFImageType(0);
    QVERIFY(a.SelRatio->isChecked());
    // An unknown LCF image type keeps the fraction display.
    a.selectLCFImageType(2);
    QVERIFY(a.SelRatio->isChecked());

    a.setLCFMode(1);
    QVERIFY(a.MLCF->isChecked());
    a.setLCFMode(2);
    QVERIFY(!a.MLCF->isChecked());
    a.setLCFAsOld(true);
    QVERIFY(a.AsOldLCF->isChecked());
    // The flag reaches the worker through its thread, so the test polls for it.
    TU_TRY_VERIFY(a.worker->lcfOld, kWait);

    // Reference index 4 does not exist yet and the file is missing; the call must not stop the
    // rest.
    a.setLCFStd(4, true, 1, "nofile", "");
    a.setDEdgeMidPointRatio(0.25);
    a.setDEdgeCompParams(40, 2, 0.05);
    a.setRaEnergy(8100.5);
    a.setRaFactor(2);
    // Parameters are read at the next start, so midRatio keeps 0.5 until initAnalyzeSpectrum.
    QCOMPARE(a.midRatio, 0.5); // taken at the next start
    a.initAnalyzeSpectrum();
    QCOMPARE(a.midRatio, 0.25);
    QCOMPARE(a.cwRangeEV, 40.0);
    QCOMPARE(a.cwMinDEeV, 0.05);
    QCOMPARE(a.atEV, 8100.5);
    QCOMPARE(a.raFactor, 2.0);
    QVERIFY(!a.isMidPoint);

    a.ShowDEdge->setChecked(true);
    QCOMPARE(a.firstCheckedImage(), 0);
    a.references[2]->Show->setChecked(true);
    QCOMPARE(a.firstCheckedImage(), 2);

    a.set2DAAdditionalTag("run7");
    QCOMPARE(a.twoDASaveAdditionalTag(), QStringLiteral("run7"));
    // The ".." is removed from the tag, so it cannot climb out of the save folder.
    a.set2DAAdditionalTag("../x");
    QVERIFY(!a.twoDASaveAdditionalTag().contains(".."));
    a.saveConds.setBaseFolder("/data/out");
    a.saveConds.setAutoSaveAfterAnalysis(true);
    QCOMPARE(a.twoDASaveFolder(), QStringLiteral("/data/out"));
    QVERIFY(a.is2DAAutoSave());

}

void AnalyzerTest::progressAndReadOuts()
{
    Analyzer &a = *panel;
    a.setProgress(37.5);
    // The progress text uses two decimals in a field five characters wide, so 0 shows as " 0.00".
    QCOMPARE(a.Progress->text(), QStringLiteral("37.50"));
    a.setProgress(0);
    QCOMPARE(a.Progress->text(), QStringLiteral(" 0.00"));
    a.noticedNewZ(0.123456789);
    // Six significant digits: 0.123456789 shows as 0.123457.
    QCOMPARE(a.DispZansa->text(), QStringLiteral("0.123457"));
    a.noticedNewDEdge(-1.5);
    QCOMPARE(a.DispDEdge->text(), QStringLiteral("-1.5"));

    QSignalSpy minimize(&a, &Analyzer::minimizeMe);
    // Ticking element analysis asks to minimize the panel and shows both element parameter boxes.
    a.Sel2DAElemA->setChecked(true);
    QCOMPARE(minimize.count(), 1);
    QVERIFY(!a.TwoDA_3_ElemA_Params1->isHidden());
    QVERIFY(!a.TwoDA_3_ElemA_Params2->isHidden());

    a.show();
    QVERIFY(a.spectrumView->isVisible());
    a.close();
    QVERIFY(!a.isVisible());
    // The normalize setting is forwarded to the spectrum view's box.
    a.setNormalize(true);
    QVERIFY(a.spectrumView->Normalized->isChecked());
}

// All five analyses are sent by the first call and two more calls are held; destroying the panel
// must wait for the worker without touching freed objects.
void AnalyzerTest::destroyWithRequestInFlight()
{
    coarseFv(*panel);
    Analyzer &a = *panel;
    a.setTargetElements("Cu Zn");
    for (int i = 0; i < 5; i++)
        a.selectSubMode(0, i, true);
    XafsSpectrum s = edgeSpectrum();
    for (int i = 0; i < 3; i++)
        a.analyzeSpectrum(s, SuggestElm());
    QVERIFY(a.isPending());
    panel.reset(); // waits for the worker; the sanitizers watch the rest
    QVERIFY(!panel);
}

// QTEST_MAIN supplies main and the application object, and the moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_MAIN(AnalyzerTest)
#include "AnalyzerTest.moc"
