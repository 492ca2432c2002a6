#include "mainwindow/Body.h"

#include "analysis/Analyzer.h"
#include "automation/BatchCtrl.h"
#include "automation/CmdLine.h"
#include "common/TestUtil.h"
#include "display/ChCoord.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "frame/MemoryBudget.h"
#include "input/BoxSumTable.h"
#include "input/ScanTables.h"
#include "input/TiffData.h"
#include "mainwindow/Body2DAnalysisFixtures.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace Body2DAnalysisFixtures;

// A 2D analysis in block runs and through summed-area tables, against one
// request set per block; its starts, stops and tables beside the window.
class Body2DAnalysisRunsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void runsGiveThePlainMaps_data();
    void runsGiveThePlainMaps();
    void browsingKeepsNoTables();
    void stopWithRunsInFlight();
    void tablesAreBuiltBesideTheWindow();
    void stopWhileTablesAreBuilt();
    void tablesOfAScanBegunAgainCountTheOldMapsFreed();
    void areaSpectraBesideAScanLeaveItsTables();
    void secondStartStopsTheScan();
    void nothingToDoEndsAtOnce_data();
    void nothingToDoEndsAtOnce();
    void cleanupTestCase();

private:
    // One window with the edge stacks for the table rows: building a window
    // per row would dominate the run time.
    QTemporaryDir edgeDir;
    std::unique_ptr<Body> edgeBody;
    int edgeI0Images = 30;
};

void Body2DAnalysisRunsTest::init()
{
    initGlobalDefaults();
    buildColorTables();
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
}

void Body2DAnalysisRunsTest::runsGiveThePlainMaps_data()
{
    QTest::addColumn<int>("blockHalf");
    QTest::addColumn<int>("viewHalf");
    QTest::addColumn<int>("runBlocks");
    QTest::addColumn<int>("i0Images");  // -1: 30, with UseI0 unchecked
    QTest::addColumn<bool>("tables");   // the scan sums through the stacks' tables
    // A memory budget in bytes (-1: the machine's), beside what the maps
    // take. The tables of a 7 x 5 image take 6 x 8 cells of 4 bytes: 5,760
    // bytes for a stack of 30.
    QTest::addColumn<qint64>("budget");
    QTest::newRow("pixels, runs across rows") << 0 << 0 << 4 << 30 << false << qint64(-1);
    QTest::newRow("3 x 3 blocks, 7 x 7 spectra, runs of one") << 1 << 3 << 1 << 30 << false << qint64(-1);
    QTest::newRow("3 x 3 blocks and spectra, one run") << 1 << 1 << 1000 << 30 << false << qint64(-1);
    QTest::newRow("pixels, 7 x 7 spectra through the tables") << 0 << 3 << 8 << 30 << true << qint64(-1);
    QTest::newRow("7 x 7 spectra, no memory for the I0 stack's tables")
        << 0 << 3 << 8 << 30 << false << qint64(2 * 5760 - 1);
    QTest::newRow("without I0, pixels") << 0 << 0 << 4 << -1 << false << qint64(-1);
    QTest::newRow("without I0, 7 x 7 spectra through the tables") << 0 << 3 << 8 << -1 << true << qint64(-1);
    QTest::newRow("without I0, the I1 stack's tables in the budget") << 0 << 3 << 8 << -1 << true << qint64(5760);
    QTest::newRow("without I0, no memory for the tables") << 0 << 3 << 8 << -1 << false << qint64(5759);
    QTest::newRow("one I0 image, pixels") << 0 << 0 << 4 << 1 << false << qint64(-1);
    QTest::newRow("one I0 image, 7 x 7 spectra through the tables") << 0 << 3 << 8 << 1 << true << qint64(-1);
}

void Body2DAnalysisRunsTest::runsGiveThePlainMaps()
{
    QFETCH(int, blockHalf);
    QFETCH(int, viewHalf);
    QFETCH(int, runBlocks);
    QFETCH(int, i0Images);
    QFETCH(bool, tables);
    QFETCH(qint64, budget);
    // A window per I0 set-up (rows come grouped): each starts with nothing
    // summed before.
    if (!edgeBody || edgeI0Images != i0Images) {
        edgeBody = std::make_unique<Body>();
        edgeI0Images = i0Images;
        // Before anything is read: no I0 sum is ever made without I0.
        edgeBody->UseI0->setChecked(i0Images >= 0);
        addEdgeStacks(*edgeBody, edgeDir, i0Images < 0 ? 30 : i0Images);
        enableEverything(*edgeBody, edgeDir);
    }
    Body &b = *edgeBody;
    b.aHWidth_->setText(QString::number(blockHalf));
    b.aVWidth_->setText(QString::number(blockHalf));
    b.vHWidth_->setText(QString::number(viewHalf));
    b.vVWidth_->setText(QString::number(viewHalf));
    b.runBlocks = runBlocks;
    // Through the tables where the row says so, or their memory is refused:
    // they pay only over larger images.
    b.scanTablesChoice = tables || budget >= 0 ? Body::TablesChoice::Always : Body::TablesChoice::WherePaying;
    QSignalSpy reports(&b, &Body::finishBatchExec);
    QSignalSpy requests(b.analyzer, &Analyzer::analyzeSpectrumDEdge0);
    // (Counted, not kept: a run holds what it reads, the tables too.)
    qsizetype runs = 0;
    bool sawTables = false;
    bool readInThePool = true;
    const QMetaObject::Connection watch =
        connect(b.analyzer, &Analyzer::analyzeRun0, this, [&](std::shared_ptr<const BlockRun> run) {
            ++runs;
            sawTables = sawTables || readsThroughTables(b);
            // Every run's blocks are read where they are analysed.
            readInThePool = readInThePool && run->values.empty() && run->readValues;
        });

    // The maps hold their memory from the scan on, the tables only while it
    // runs.
    AnalyzeCond whole;
    QVERIFY(b.askAnalyzeCond(whole));
    b.analyzer->initAnalyzeSpectrum();
    const qint64 mapBytes = b.scanMaps(b.analyzer->scanSelection()).bytesFor(whole);
    MemoryBudget::setTestBudget(budget < 0 ? -1 : budget + mapBytes);
    auto noBudget = qScopeGuard([] { MemoryBudget::setTestBudget(-1); });
    const QString refusal = QStringLiteral("no memory for the summed-area tables");
    b.batchCtrl->BatchLogs->clear();
    b.statusBar()->clearMessage();

    QByteArray results[2];
    for (int byRuns = 0; byRuns < 2; ++byRuns) {
        b.scanInRuns = byRuns;
        b.start2DAnalysis0();
        QVERIFY(b.analyzing);
        TU_TRY_VERIFY(!b.analyzing, 180000);
        QTest::qWait(20);
        QCOMPARE(count116(reports), byRuns + 1);
        results[byRuns] = scanResult(b);
        // No table outlives the scan, nor its memory (handed back in the
        // pool's threads).
        QVERIFY(!b.i1BoxSums.holdsTables());
        QVERIFY(!b.i0BoxSums.holdsTables());
        QVERIFY(!b.runningScanTables());
        if (budget >= 0)
            TU_TRY_COMPARE(MemoryBudget::available(), budget, 60000);
    }
    disconnect(watch);
    b.scanTablesChoice = Body::TablesChoice::WherePaying;
    QCOMPARE(sawTables, tables);
    QVERIFY(readInThePool);
    // Refused tables are said once, as costing nothing but time.
    const bool refused = budget >= 0 && !tables;
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText().count(refusal), int(refused));
    QCOMPARE(b.statusBar()->currentMessage().contains(refusal), refused);
    QCOMPARE(reports.size(), 2);
    // The plain scan sent one request set per block, the run scan none.
    AnalyzeCond ac;
    QVERIFY(b.askAnalyzeCond(ac));
    int blocks = 0;
    do
        ++blocks;
    while (ac.step());
    QCOMPARE(requests.size(), blocks);
    QCOMPARE(runs, qsizetype((blocks + runBlocks - 1) / runBlocks));
    QVERIFY(results[0].size() > 1000);
    QVERIFY(results[0] == results[1]);
}

// Showing every image and moving the pointer over it reads the profiles and
// the spectrum straight from the images: no summed-area table is left
// behind, however large the view bins.
void Body2DAnalysisRunsTest::browsingKeepsNoTables()
{
    Body b;
    addStack(b, 40, 30);
    for (int k = 0; k < b.i1Data.size(); ++k)
        b.SelectI1Files->addLoadedFile(QStringLiteral("i1_%1").arg(k), k, int(b.i1Data.size()));
    b.dispA->cc.setScreen(0, 0, 40, 30);
    b.dispA->cc.setReal(0, 0, 40, 30);
    b.vHWidth_->setText(QStringLiteral("10"));
    b.vVWidth_->setText(QStringLiteral("10"));
    QVERIFY(b.ShowData->isChecked());
    for (int k = 0; k < b.i1Data.size(); ++k) {
        b.sliderMoved(k);
        // As the view hands a move on: the current position first, then
        // the profiles through it.
        b.dispA->mc.x = 17 + k;
        b.dispA->mc.y = 12;
        b.showXafsSpectrum(17 + k, 12);
        b.onMouseMovedInDispA();
        // The row profile is the 3 x 21 box sums along the pointer's row,
        // as absorption against an empty I0 stack (which counts 1).
        const TiffData *shown = b.i1Data.at(k);
        const int row = ChCoord::truncToInt(b.dispA->cc.screenToRealY(12));
        QCOMPARE(b.HCross->profile.points.size(), qsizetype(40));
        QCOMPARE(b.HCross->profile.points.at(5).y(), std::log(1 / shown->boxSum(5, row, 1, 10)));
    }
    QVERIFY(!b.i1BoxSums.holdsTables());
    QVERIFY(!b.i0BoxSums.holdsTables());
}

void Body2DAnalysisRunsTest::stopWithRunsInFlight()
{
    QTemporaryDir dir;
    auto b = std::make_unique<Body>();
    addEdgeStacks(*b, dir);
    enableEverything(*b, dir);
    for (QLineEdit *e : {b->aHWidth_, b->aVWidth_, b->vHWidth_, b->vVWidth_})
        e->setText(QStringLiteral("0"));
    b->runBlocks = 3;
    QSignalSpy reports(b.get(), &Body::finishBatchExec);
    QSignalSpy sent(b->analyzer, &Analyzer::analyzeRun0);
    QSignalSpy answered(b->analyzer, &Analyzer::runAnswered);

    // Stopped at once: the runs in flight are answered into nothing.
    const qsizetype inFlight = stoppedWithRunsInFlight(*b, sent);
    QVERIFY(inFlight > 1);
    QVERIFY(!b->analyzing);
    QCOMPARE(count116(reports), 1);
    TU_TRY_COMPARE(answered.size(), inFlight, 180000);
    QTest::qWait(50);
    QCOMPARE(answered.size(), inFlight);
    QCOMPARE(sent.size(), inFlight);
    QCOMPARE(reports.size(), 1);
    QVERIFY(recordedNothing(b->analyzer->dEdgeMap));

    // Stopped after its first run was recorded: nothing lands after the stop.
    b->start2DAnalysis0();
    TU_TRY_VERIFY(answered.size() > inFlight, 180000);
    b->stop2DAnalysis();
    QCOMPARE(count116(reports), 2);
    // (The read-outs show the last block analysed, as after a stop of
    // requests one by one.)
    const QByteArray kept = scanResult(*b, false);
    QTest::qWait(200);
    QCOMPARE(scanResult(*b, false), kept);
    QCOMPARE(reports.size(), 2);

    // A new scan right after a stop runs in full, untouched by the old runs.
    b->start2DAnalysis0();
    b->stop2DAnalysis();
    b->start2DAnalysis0();
    TU_TRY_COMPARE(count116(reports), 4, 180000);
    QVERIFY(!b->analyzing);
    QVERIFY(b->analyzer->dEdgeMap.valueAt(edgeW - 1, edgeH - 1) != 0);

    // The window goes while runs are in flight.
    b->start2DAnalysis0();
    QVERIFY(b->analyzing);
    b.reset();
}

// A scan's summed-area tables are built in other threads than the window's:
// while they are built, the window handles what comes (a queued call) and
// sends no run; then the runs read through them, and the maps are those of
// the scan without them.
void Body2DAnalysisRunsTest::tablesAreBuiltBesideTheWindow()
{
    HeldScan s(&Body::tablesBuildHook);
    Body &b = s.b;
    HeldBuild &held = s.held;
    QVERIFY(s.alone.size() > 1000);
    b.scanTablesChoice = Body::TablesChoice::Always;
    int runs = 0;
    connect(b.analyzer, &Analyzer::analyzeRun0, this, [&] { ++runs; });
    b.start2DAnalysis0();
    QVERIFY(b.analyzing);
    bool answered = false;
    QTimer::singleShot(0, &b, [&] { answered = true; });
    TU_TRY_VERIFY(answered, 60000);
    TU_TRY_VERIFY(held.buildersSeen() > 0, 60000);
    // Answered with the tables still to be built, and nothing read yet.
    QVERIFY(!readsThroughTables(b));
    QCOMPARE(runs, 0);
    QVERIFY(s.endsAsAlone());
    QVERIFY(runs > 0);
    QVERIFY(!held.builtInTheWindowsThread());
}

// A scan stopped while its tables are built: the build ends, no run is sent
// and nothing more is said, the tables' memory (claimed before they were
// built) goes back; the next scan runs in full; the window may go while a
// build is under way.
void Body2DAnalysisRunsTest::stopWhileTablesAreBuilt()
{
    QTemporaryDir dir;
    HeldBuild held;
    auto b = std::make_unique<Body>();
    setUpTableScan(*b, dir);
    const QByteArray alone = scanWithoutTables(*b);
    QVERIFY(alone.size() > 1000);
    qint64 tablesBytes = 0;
    for (const QList<TiffData *> *stack : {&b->i1Data, &b->i0Data})
        for (const TiffData *d : *stack)
            tablesBytes += BoxSumTable::sumsBytes(d);
    const qint64 budget = 10 * tablesBytes;
    // The maps hold their memory from the scan on, the tables only while it
    // runs.
    AnalyzeCond whole;
    QVERIFY(b->askAnalyzeCond(whole));
    b->analyzer->initAnalyzeSpectrum();
    const qint64 mapBytes = b->scanMaps(b->analyzer->scanSelection()).bytesFor(whole);
    MemoryBudget::setTestBudget(budget + mapBytes);
    auto noBudget = qScopeGuard([] { MemoryBudget::setTestBudget(-1); });

    b->tablesBuildHook = held.hook();
    auto release = qScopeGuard([&] { held.go.release(1000); });
    b->scanTablesChoice = Body::TablesChoice::Always;
    QSignalSpy reports(b.get(), &Body::finishBatchExec);
    int runs = 0;
    connect(b->analyzer, &Analyzer::analyzeRun0, this, [&] { ++runs; });
    b->start2DAnalysis0();
    QVERIFY(b->analyzing);
    QCOMPARE(MemoryBudget::available(), budget - tablesBytes);
    TU_TRY_VERIFY(held.buildersSeen() > 0, 60000);
    b->stop2DAnalysis();
    QCOMPARE(count116(reports), 1);
    held.go.release(1000);
    TU_TRY_COMPARE(MemoryBudget::available(), budget, 60000);
    // The build's end, told before its memory went, is heard and passed over.
    QCoreApplication::processEvents();
    QCOMPARE(runs, 0);
    QCOMPARE(reports.size(), 1);

    b->start2DAnalysis0();
    TU_TRY_COMPARE(count116(reports), 2, 180000);
    QVERIFY(!b->analyzing);
    QVERIFY(scanResult(*b, false) == alone);
    TU_TRY_COMPARE(MemoryBudget::available(), budget, 60000);

    // The window goes while its tables are being built.
    held.go.acquire(held.go.available());
    const int builders = held.buildersSeen();
    b->start2DAnalysis0();
    QVERIFY(b->analyzing);
    TU_TRY_VERIFY(held.buildersSeen() > builders, 60000);
    held.go.release(1000);
    b.reset();
    QCOMPARE(MemoryBudget::available(), budget + mapBytes);
}

// A scan begun again over the maps of the one before lays them anew in
// their memory, and weighs its tables with that memory counted as free, as
// its maps were: the recorder frees the old buffers in its own thread,
// which may come to them only after the tables are claimed (here: held).
// With memory for exactly the maps and the tables, the tables are granted.
void Body2DAnalysisRunsTest::tablesOfAScanBegunAgainCountTheOldMapsFreed()
{
    QTemporaryDir dir;
    // (Before the window, so that on a failure too its recorder goes first.)
    HeldBuild held;
    Body b;
    setUpTableScan(b, dir);
    qint64 tablesBytes = 0;
    for (const QList<TiffData *> *stack : {&b.i1Data, &b.i0Data})
        for (const TiffData *d : *stack)
            tablesBytes += BoxSumTable::sumsBytes(d);
    AnalyzeCond whole;
    QVERIFY(b.askAnalyzeCond(whole));
    b.analyzer->initAnalyzeSpectrum();
    const qint64 mapBytes = b.scanMaps(b.analyzer->scanSelection()).bytesFor(whole);
    MemoryBudget::setTestBudget(mapBytes + tablesBytes);
    auto noBudget = qScopeGuard([] { MemoryBudget::setTestBudget(-1); });
    const QByteArray alone = scanWithoutTables(b);
    QVERIFY(alone.size() > 1000);

    b.recordHook = held.hook();
    auto release = qScopeGuard([&] { held.go.release(100000); });
    b.scanTablesChoice = Body::TablesChoice::Always;
    b.batchCtrl->BatchLogs->clear();
    b.start2DAnalysis0();
    QVERIFY(b.analyzing);
    QVERIFY(b.runningScanTables());
    QVERIFY(!b.batchCtrl->BatchLogs->toPlainText().contains(QStringLiteral("no memory for the summed-area tables")));
    held.go.release(100000);
    TU_TRY_VERIFY(!b.analyzing, 180000);
    QVERIFY(scanResult(b, false) == alone);
    // The old maps gone, the new ones kept, the tables freed.
    TU_TRY_COMPARE(MemoryBudget::available(), tablesBytes, 60000);
}

// The spectra of an area saved while a scan reads through its tables sum
// their boxes with tables of their own, and free only those: the scan's
// stay, and its maps are those of the scan without tables.
void Body2DAnalysisRunsTest::areaSpectraBesideAScanLeaveItsTables()
{
    QTemporaryDir dir;
    Body b;
    setUpTableScan(b, dir);
    const QByteArray alone = scanWithoutTables(b);
    QVERIFY(alone.size() > 1000);
    b.runBlocks = 1;
    b.runsAhead = 1;
    b.scanTablesChoice = Body::TablesChoice::Always;
    b.start2DAnalysis0();
    TU_TRY_VERIFY(readsThroughTables(b), 60000);
    const std::shared_ptr<const ScanTables> tables = b.runningScanTables();
    b.saveEachRawXafsSpectrum(dir.filePath(QStringLiteral("area")));
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("area.dat"))));
    QVERIFY(b.analyzing);
    QVERIFY(b.runningScanTables() == tables);
    QVERIFY(readsThroughTables(b));
    TU_TRY_VERIFY(!b.analyzing, 180000);
    QVERIFY(scanResult(b, false) == alone);
}

void Body2DAnalysisRunsTest::secondStartStopsTheScan()
{
    Body b;
    setUpBlockByBlockScan(b);
    QSignalSpy reports(&b, &Body::finishBatchExec);
    QSignalSpy requests(b.analyzer, &Analyzer::analyzeSpectrumRA);
    b.start2DAnalysis0();
    QVERIFY(b.analyzing);
    b.start2DAnalysis0();
    QVERIFY(!b.analyzing);
    QCOMPARE(count116(reports), 1);
    // The answer of the block in flight is dropped and nothing follows it.
    TU_TRY_VERIFY(!b.analyzer->isPending(), 180000);
    QTest::qWait(50);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(b.analyzer->raDMutMap.valueAt(1, 1), 0.0);
    QCOMPARE(b.analyzer->raRestMap.valueAt(1, 1), 0.0);

    // A start while an answer is pending waits for it, then scans in full.
    XafsSpectrum s = requests.first().first().value<XafsSpectrum>();
    b.analyzer->analyzeSpectrum(s, SuggestElm());
    QVERIFY(b.analyzer->isPending());
    b.start2DAnalysis0();
    QVERIFY(!b.analyzing);
    TU_TRY_VERIFY(reports.size() == 2, 180000);
    QCOMPARE(requests.size(), 2 + 4);
    QCOMPARE(count116(reports), 2);
}

void Body2DAnalysisRunsTest::nothingToDoEndsAtOnce_data()
{
    QTest::addColumn<bool>("images");
    QTest::addColumn<bool>("analysis");
    QTest::addColumn<bool>("chosen2D");   // 2D Analysis chosen among the panel's modes
    QTest::addColumn<bool>("byCommand");  // analyzer_exec_2da (job 5), else the panel's Analyze
    QTest::addColumn<QString>("line");    // on the status bar; in the log the panel's begins "Panel: "
    QTest::newRow("no analysis ticked")
        << true << false << true << false << "2D analysis not started: no analysis is ticked in the analyzer panel";
    QTest::newRow("no analysis ticked, a command's")
        << true << false << true << true << "2D analysis not started: no analysis is ticked in the analyzer panel";
    QTest::newRow("2D Analysis not chosen, a command's")
        << true << true << false << true << "2D analysis not started: 2D Analysis is not chosen in the analyzer panel";
    QTest::newRow("no I1 image") << false << true << true << false << "2D analysis not started: no I1 image is loaded";
}

// A scan that has nothing to do ends at once, with one report of the line
// that asked for it and one line that says why, as that line's or as the
// panel's.
void Body2DAnalysisRunsTest::nothingToDoEndsAtOnce()
{
    QFETCH(bool, images);
    QFETCH(bool, analysis);
    QFETCH(bool, chosen2D);
    QFETCH(bool, byCommand);
    QFETCH(QString, line);
    Body b;
    if (images)
        addStack(b);
    selectWholeImage(b);
    enableResidualAbsorption(*b.analyzer, analysis);
    if (!chosen2D)
        b.analyzer->SelZZImgProc2_ProcMaps->setChecked(true);
    QVERIFY(b.analyzer->Sel2DA->isChecked() == chosen2D);
    b.batchCtrl->BatchLogs->clear();
    QSignalSpy reports(&b, &Body::finishBatchExec);
    QSignalSpy requests(b.analyzer, &Analyzer::analyzeSpectrumRA);
    if (byCommand) {
        CmdLine cmd(QStringLiteral("analyzer_exec_2da"));
        cmd.job = 5;
        b.execCmdSlot(cmd, false);
    } else {
        b.start2DAnalysis0();
    }
    QVERIFY(!b.analyzing);
    QCOMPARE(QList<QList<QVariant>>(reports), (QList<QList<QVariant>>{{116, byCommand ? 5 : 0}}));
    QCOMPARE(b.statusBar()->currentMessage(), line);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), (byCommand ? QString() : QStringLiteral("Panel: ")) + line + "\n");
    QTest::qWait(50);
    QCOMPARE(reports.size(), 1);
    QVERIFY(requests.isEmpty());
}

void Body2DAnalysisRunsTest::cleanupTestCase()
{
    edgeBody.reset();
}

QTEST_MAIN(Body2DAnalysisRunsTest)
#include "Body2DAnalysisRunsTest.moc"
