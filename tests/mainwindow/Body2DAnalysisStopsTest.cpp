#include "mainwindow/Body.h"

#include "analysis/Analyzer.h"
#include "automation/BatchCtrl.h"
#include "automation/CmdLine.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "frame/PanelNote.h"
#include "mainwindow/Body2DAnalysisFixtures.h"

#include <QDirIterator>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace Body2DAnalysisFixtures;

namespace {

// Every file written below out, in its subfolders too.
QStringList filesIn(const QTemporaryDir &out)
{
    QStringList names;
    QDirIterator it(out.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names << it.next();
    return names;
}

// A window with the edge stacks and every analysis, one-pixel blocks, whose
// scan the test walks block by block itself (turn: the answers of the
// block in flight recorded, or a waiting start begun); or, inRuns, whose
// scan goes in runs of three blocks, one at a time.
struct TurnedScan
{
    QTemporaryDir dir;
    Body b;
    const bool inRuns;
    explicit TurnedScan(bool runs = false)
        : inRuns(runs)
    {
        setUpShownScan(b, dir);
        b.scanInRuns = inRuns;
        b.runBlocks = 3;
        b.runsAhead = 1;
        b.scanTablesChoice = Body::TablesChoice::Never;
        if (!inRuns)
            QObject::disconnect(b.analyzer, &Analyzer::finished, &b, &Body::analyzeASpectrumFinished);
    }
    bool turn() { return takeTurn(b); }
    // The start begun, and `blocks` blocks recorded (in runs: a multiple
    // of three, the rest of the runs not yet answered).
    bool scanned(int blocks)
    {
        if (inRuns)
            return TestUtil::waitFor([this, blocks] { return b.scanCond.blocksBefore() >= blocks; }, 180000)
                   && b.analyzing && b.scanCond.blocksBefore() == blocks;
        while (!b.analyzing)
            if (!turn())
                return false;
        for (int k = 0; k < blocks; ++k)
            if (!turn())
                return false;
        return b.analyzing && b.scanCond.blocksBefore() == blocks;
    }
    // The scan under way run to its own end (ScanEnd); false when it was
    // stopped on the way or none is under way.
    bool toTheEnd()
    {
        ScanEnd end(b);
        if (inRuns)
            return TestUtil::waitFor([&end] { return end.over(); }, 180000) && end.cameByItself();
        while (!end.over())
            if (!turn())
                return false;
        return end.cameByItself();
    }
    void start(bool byCommand, JobToken job)
    {
        if (!byCommand) {
            emit b.analyzer->askAnalyze();
            return;
        }
        CmdLine line(QStringLiteral("analyzer_exec_2da run"));
        line.job = job;
        b.execCmdSlot(line, false);
    }
};

} // namespace

// A 2D analysis stopped or still under way: every stop is said, and no map
// is saved as whole while a scan fills it or after a stop left it partial.
class Body2DAnalysisStopsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void stopLineSaysHowFarTheWalkCame_data();
    void stopLineSaysHowFarTheWalkCame();
    void savesOfAMapStillFilledWriteNothing_data();
    void savesOfAMapStillFilledWriteNothing();
    void stopsOfAScanAreSaid_data();
    void stopsOfAScanAreSaid();
    void mapsAStopLeftAreNotSavedAsWhole_data();
    void mapsAStopLeftAreNotSavedAsWhole();
    void doubleClickOnAnalyzeKeepsTheScan_data();
    void doubleClickOnAnalyzeKeepsTheScan();
    void stopAtTheScansEndWaitsForOneMapAtMost_data();
    void stopAtTheScansEndWaitsForOneMapAtMost();
    void endsWaitedForAreTheScansOwn_data();
    void endsWaitedForAreTheScansOwn();
    void stopLineGoesWhenAScanBegins_data();
    void stopLineGoesWhenAScanBegins();
};

void Body2DAnalysisStopsTest::init()
{
    initGlobalDefaults();
    buildColorTables();
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
}

void Body2DAnalysisStopsTest::stopLineSaysHowFarTheWalkCame_data()
{
    QTest::addColumn<qint64>("inAll");
    QTest::addColumn<qint64>("walked");
    // The lines of a walk begun; $C: ": " and the cause, or nothing.
    QTest::addColumn<QString>("scan");
    QTest::addColumn<QString>("calibration");
    QTest::newRow("none walked") << qint64(35) << qint64(0) << "2D analysis stopped after 0 of 35 blocks$C"
                                 << "Calibration stopped after 0 of 35 blocks$C";
    QTest::newRow("the last block not walked") << qint64(35) << qint64(34)
                                               << "2D analysis stopped after 34 of 35 blocks$C"
                                               << "Calibration stopped after 34 of 35 blocks$C";
    // A calibration's run ends in the turn of its last block: no stop of
    // one comes here.
    QTest::newRow("every block walked") << qint64(35) << qint64(35)
                                        << "2D analysis stopped after all 35 blocks$C; the maps are whole"
                                        << "Calibration stopped after 35 of 35 blocks$C";
    QTest::newRow("one block, not walked") << qint64(1) << qint64(0) << "2D analysis stopped after 0 of 1 blocks$C"
                                           << "Calibration stopped after 0 of 1 blocks$C";
    QTest::newRow("no block") << qint64(0) << qint64(0) << "2D analysis stopped after 0 of 0 blocks$C"
                              << "Calibration stopped after 0 of 0 blocks$C";
}

// The line of a stop says how far the walk came, and why when a cause is
// given; that the maps are whole only for a scan begun that walked every
// block: one block short, they are marked partial and no save passes them,
// and a line saying whole would belie the refusals. A walk stopped while
// it waited to begin came to no block, whatever the counts of the walk
// before say.
void Body2DAnalysisStopsTest::stopLineSaysHowFarTheWalkCame()
{
    QFETCH(qint64, inAll);
    QFETCH(qint64, walked);
    QFETCH(QString, scan);
    QFETCH(QString, calibration);
    for (const QString &cause : {QString(), QStringLiteral("a second start")}) {
        const QString c = cause.isEmpty() ? QString() : ": " + cause;
        const auto line = [&](Body::Work work, bool begun) {
            return Body::stopLine(work, begun, walked, inAll, cause);
        };
        QCOMPARE(line(Body::Work::Scan, true), QString(scan).replace(QLatin1String("$C"), c));
        QCOMPARE(line(Body::Work::Calibration, true), QString(calibration).replace(QLatin1String("$C"), c));
        QCOMPARE(line(Body::Work::Scan, false), "2D analysis stopped before its first block" + c);
        QCOMPARE(line(Body::Work::Calibration, false), "Calibration stopped before its first block" + c);
    }
}

void Body2DAnalysisStopsTest::savesOfAMapStillFilledWriteNothing_data()
{
    QTest::addColumn<bool>("inRuns");  // the scan in runs, else block by block
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("save");   // $D: the folder written into
    QTest::addColumn<QStringList>("told");
    const QString filling = QStringLiteral(" not saved: the 2D analysis under way is still filling the map");
    QTest::newRow("text data of the map shown") << false << QStringList{"saveDataCfg_save_as_text"}
                                                << "save_data $Dmap" << QStringList{"$Dmap-0.dat" + filling};
    QTest::newRow("TIFF data of the map shown") << false << QStringList{"saveDataCfg_save_as_tiff"}
                                                << "save_data $Dmap" << QStringList{"$Dmap-0.tif" + filling};
    QTest::newRow("TIFF data of the first map checked")
        << false << QStringList() << "save_data_as_tiff $Dmap" << QStringList{"$Dmap-0.tif" + filling};
    QTest::newRow("picture of the map shown") << false << QStringList{"select_disp_image_analyzed"}
                                              << "save_image $Dpic.png" << QStringList{"$Dpic.png" + filling};
    QTest::newRow("numbered picture of the map shown")
        << false << QStringList{"select_disp_image_analyzed"} << "save_image_w_num $Dpic.png 3"
        << QStringList{"$Dpic-3.png" + filling};
    // The amounts of reference 0 shown, drawn as the scan goes.
    QTest::newRow("pictures of the LCF maps")
        << false << QStringList{"analyzer_select_image 0", "select_disp_image_analyzed"} << "save_all_images $Dlcf.png"
        << QStringList{"$Dlcf-0-0.png" + filling, "$Dlcf-2-0.png" + filling, "$Dlcf-0-1.png" + filling,
                       "$Dlcf-2-1.png" + filling};
    // In runs, the default: every run sent, the last not yet answered.
    QTest::newRow("text data of the map shown, in runs") << true << QStringList{"saveDataCfg_save_as_text"}
                                                         << "save_data $Dmap" << QStringList{"$Dmap-0.dat" + filling};
    QTest::newRow("TIFF data of the map shown, in runs") << true << QStringList{"saveDataCfg_save_as_tiff"}
                                                         << "save_data $Dmap" << QStringList{"$Dmap-0.tif" + filling};
    QTest::newRow("pictures of the LCF maps, in runs")
        << true << QStringList{"analyzer_select_image 0", "select_disp_image_analyzed"} << "save_all_images $Dlcf.png"
        << QStringList{"$Dlcf-0-0.png" + filling, "$Dlcf-2-0.png" + filling, "$Dlcf-0-1.png" + filling,
                       "$Dlcf-2-1.png" + filling};
}

// A save of a map that the running scan still fills writes nothing (its
// file would hold the blocks not yet reached as values under a header of
// the whole) and says so in the batch window's log and on the status bar,
// also when a command asked for it; once the scan has ended the same save
// writes. A scan in runs fills its maps until its last run is answered.
void Body2DAnalysisStopsTest::savesOfAMapStillFilledWriteNothing()
{
    QFETCH(bool, inRuns);
    QFETCH(QStringList, setup);
    QFETCH(QString, save);
    QFETCH(QStringList, told);
    QTemporaryDir dir;
    QTemporaryDir out;
    const QString d = out.path() + QLatin1Char('/');
    Body b;
    setUpShownScan(b, dir);
    for (const QString &line : std::as_const(setup))
        b.execCmdSlot(CmdLine(line), false);
    // Block by block, the test takes the scan's turns itself.
    b.scanInRuns = inRuns;
    if (!inRuns)
        QObject::disconnect(b.analyzer, &Analyzer::finished, &b, &Body::analyzeASpectrumFinished);
    if (inRuns) {
        // One run holds every block of the area, sent as the scan begins;
        // its answer comes through the event loop, which the saves below do
        // not run.
        b.scanTablesChoice = Body::TablesChoice::Never;
        TU_TRY_VERIFY(!b.analyzer->isPending(), 180000);
        QSignalSpy sent(b.analyzer, &Analyzer::analyzeRun0);
        b.start2DAnalysis0();
        QVERIFY(b.analyzing);
        QCOMPARE(sent.size(), 1);
        QVERIFY(b.runBlocks >= edgeW * edgeH);
    } else {
        b.start2DAnalysis0();
        while (!b.analyzing)
            QVERIFY(takeTurn(b));
        // Past the first row of blocks: the map shown is drawn.
        for (int k = 0; k < edgeW + 1; ++k)
            QVERIFY(takeTurn(b));
    }
    QVERIFY(b.analyzing);

    b.batchCtrl->BatchLogs->clear();
    QSignalSpy reports(&b, &Body::finishBatchExec);
    b.execCmdSlot(CmdLine(QString(save).replace(QLatin1String("$D"), d)), false);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(filesIn(out), QStringList());
    for (QString &l : told)
        l.replace(QLatin1String("$D"), d);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), told.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), told.last());

    if (inRuns)
        TU_TRY_VERIFY(!b.analyzing, 180000);
    while (b.analyzing)
        QVERIFY(takeTurn(b));
    b.batchCtrl->BatchLogs->clear();
    b.execCmdSlot(CmdLine(QString(save).replace(QLatin1String("$D"), d)), false);
    QVERIFY(!filesIn(out).isEmpty());
    QVERIFY(!b.batchCtrl->BatchLogs->toPlainText().contains(QLatin1String("not saved")));
}

void Body2DAnalysisStopsTest::stopsOfAScanAreSaid_data()
{
    QTest::addColumn<bool>("byCommand");      // a command's scan (job 7), else the panel's
    QTest::addColumn<bool>("stopByCommand");  // stopped by a command's start (job 9), else by the panel's Analyze
    QTest::addColumn<bool>("waiting");        // stopped while it waits to begin
    QTest::addColumn<QString>("told");        // in the log
    const QString after = QStringLiteral("2D analysis stopped after 8 of 35 blocks: ");
    QTest::newRow("the panel's Analyze stops the panel's scan")
        << false << false << false << "Panel: " + after + "Analyze clicked in the analyzer panel";
    QTest::newRow("a command stops the panel's scan")
        << false << true << false << after + "a 2D analysis command, which starts no new one";
    QTest::newRow("the panel's Analyze stops a command's scan")
        << true << false << false << after + "Analyze clicked in the analyzer panel";
    QTest::newRow("the panel's Analyze stops its scan waiting to begin")
        << false << false << true
        << "Panel: 2D analysis stopped before its first block: Analyze clicked in the analyzer panel";
}

// Every stop of a scan is said, whoever stopped whose scan: how many of
// its blocks it had walked and why, in the batch window's log (as the
// panel's when neither the scan nor the stop was a command's) and on the
// status bar; then the stopped scan's line reports, and the stopping
// request's own after it (a panel's with no line's token).
void Body2DAnalysisStopsTest::stopsOfAScanAreSaid()
{
    QFETCH(bool, byCommand);
    QFETCH(bool, stopByCommand);
    QFETCH(bool, waiting);
    QFETCH(QString, told);
    TurnedScan t;
    Body &b = t.b;
    if (waiting) {
        // Answers to a request of no scan are pending: the start waits.
        TU_TRY_VERIFY(!b.analyzer->isPending(), 180000);
        XafsSpectrum s(b.rawXafsAt(3, 2, 0, 0), "p", 0, 0, SuggestElm());
        b.analyzer->analyzeSpectrum(s, SuggestElm());
        QVERIFY(b.analyzer->isPending());
    }
    t.start(byCommand, 7);
    if (waiting)
        QVERIFY(b.scanUnderWay() && !b.analyzing);
    else
        QVERIFY(t.scanned(8));
    b.batchCtrl->BatchLogs->clear();
    QSignalSpy reports(&b, &Body::finishBatchExec);
    t.start(stopByCommand, 9);
    QVERIFY(!b.scanUnderWay());
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), told + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), QString(told).remove(QRegularExpression(QStringLiteral("^Panel: "))));
    const quint64 scanJob = byCommand ? 7 : 0;
    const quint64 stopJob = stopByCommand ? 9 : 0;
    QList<QList<QVariant>> expected{{116, scanJob}};
    if (stopJob != scanJob)
        expected.append({116, stopJob});
    QCOMPARE(QList<QList<QVariant>>(reports), expected);
}

void Body2DAnalysisStopsTest::mapsAStopLeftAreNotSavedAsWhole_data()
{
    // The scan in runs of three blocks, else block by block, stopped after
    // `walked` blocks.
    QTest::addColumn<bool>("inRuns");
    QTest::addColumn<int>("walked");
    QTest::addColumn<QStringList>("setup");
    // After the stop: "correlation", the element correlation map recalculated
    // and shown; "capture", the map shown captured as map 1 and shown.
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("save");      // $D: the folder written into
    QTest::addColumn<QStringList>("told");
    const auto partial = [](int walked) {
        return QStringLiteral(" not saved: the 2D analysis was stopped after %1 of 35 blocks; the map holds no value "
                              "for the others")
            .arg(walked);
    };
    QTest::newRow("text data of the map shown") << false << 8 << QStringList{"saveDataCfg_save_as_text"} << QString()
                                                << "save_data $Dmap" << QStringList{"$Dmap-0.dat" + partial(8)};
    QTest::newRow("TIFF data of the map shown") << false << 8 << QStringList{"saveDataCfg_save_as_tiff"} << QString()
                                                << "save_data $Dmap" << QStringList{"$Dmap-0.tif" + partial(8)};
    QTest::newRow("picture of the map shown") << false << 8 << QStringList{"select_disp_image_analyzed"} << QString()
                                              << "save_image $Dpic.png" << QStringList{"$Dpic.png" + partial(8)};
    QTest::newRow("pictures of the LCF maps")
        << false << 8 << QStringList{"analyzer_select_image 0", "select_disp_image_analyzed"} << QString()
        << "save_all_images $Dlcf.png"
        << QStringList{"$Dlcf-0-0.png" + partial(8), "$Dlcf-2-0.png" + partial(8), "$Dlcf-0-1.png" + partial(8),
                       "$Dlcf-2-1.png" + partial(8)};
    QTest::newRow("text data of the element correlation map recalculated")
        << false << 8 << QStringList{"saveDataCfg_save_as_text"} << "correlation" << "save_data $Dcor"
        << QStringList{"$Dcor-0.dat" + partial(8)};
    QTest::newRow("text data of the map shown captured as map 1")
        << false << 8 << QStringList{"saveDataCfg_save_as_text"} << "capture" << "save_data $Dcap"
        << QStringList{"$Dcap-0.dat" + partial(8)};
    // The last block alone not reached: a stop in the last row of blocks.
    QTest::newRow("text data of the map shown, stopped in the last row of blocks")
        << false << edgeW * edgeH - 1 << QStringList{"saveDataCfg_save_as_text"} << QString() << "save_data $Dmap"
        << QStringList{"$Dmap-0.dat" + partial(edgeW * edgeH - 1)};
    QTest::newRow("text data of the map shown, in runs")
        << true << 3 << QStringList{"saveDataCfg_save_as_text"} << QString() << "save_data $Dmap"
        << QStringList{"$Dmap-0.dat" + partial(3)};
    QTest::newRow("pictures of the LCF maps, in runs")
        << true << 3 << QStringList{"analyzer_select_image 0", "select_disp_image_analyzed"} << QString()
        << "save_all_images $Dlcf.png"
        << QStringList{"$Dlcf-0-0.png" + partial(3), "$Dlcf-2-0.png" + partial(3), "$Dlcf-0-1.png" + partial(3),
                       "$Dlcf-2-1.png" + partial(3)};
}

// The maps a stopped scan left hold values for the blocks it walked only,
// and 0 for the others, which a saved file would hold as values under the
// header of the whole: their saves (data as text or TIFF, pictures) write
// nothing and say how far the scan had come, also when the stop came in the
// last row of blocks, after the element correlation is recalculated from
// such maps and of a copy of such a map.
// A whole scan after it lays the maps anew, and the same save writes.
void Body2DAnalysisStopsTest::mapsAStopLeftAreNotSavedAsWhole()
{
    QFETCH(bool, inRuns);
    QFETCH(int, walked);
    QFETCH(QStringList, setup);
    QFETCH(QString, after);
    QFETCH(QString, save);
    QFETCH(QStringList, told);
    QTemporaryDir out;
    const QString d = out.path() + QLatin1Char('/');
    save.replace(QLatin1String("$D"), d);
    for (QString &l : told)
        l.replace(QLatin1String("$D"), d);
    TurnedScan t(inRuns);
    Body &b = t.b;
    for (const QString &line : std::as_const(setup))
        b.execCmdSlot(CmdLine(line), false);
    b.start2DAnalysis0();
    // Past the first row of blocks (block by block): the map shown is drawn.
    QVERIFY(t.scanned(walked));
    b.start2DAnalysis0();
    QVERIFY(!b.scanUnderWay());
    const auto afterTheScan = [&b, &after] {
        Analyzer &a = *b.analyzer;
        if (after == QLatin1String("correlation")) {
            a.recalcCorMap();
            a.ShowResElemsA->setChecked(true);
            a.ShowElemsCorr->setChecked(true);
            return a.currentMap() == &a.elemCorMap;
        }
        if (after == QLatin1String("capture")) {
            // The map-processing page takes the panel out of the 2D analysis.
            a.Sel2DA->setChecked(true);
            a.captureAsMap1();
            a.SelZZImgProc2_ProcMaps->setChecked(true);
            a.ShowMap1->setChecked(true);
            return a.currentMap() == &a.map1 && a.map1.holdsValues();
        }
        return true;
    };
    QVERIFY(afterTheScan());
    b.batchCtrl->BatchLogs->clear();
    b.execCmdSlot(CmdLine(save), false);
    QCOMPARE(filesIn(out), QStringList());
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), told.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), told.last());

    b.analyzer->Sel2DA->setChecked(true);
    b.start2DAnalysis0();
    QVERIFY(t.toTheEnd());
    QVERIFY(afterTheScan());
    b.batchCtrl->BatchLogs->clear();
    b.execCmdSlot(CmdLine(save), false);
    QVERIFY(!filesIn(out).isEmpty());
    QVERIFY(!b.batchCtrl->BatchLogs->toPlainText().contains(QLatin1String("not saved")));
}

void Body2DAnalysisStopsTest::doubleClickOnAnalyzeKeepsTheScan_data()
{
    TestUtil::addClickStepRows(
        QStringLiteral("scan"),
        QStringLiteral("Panel: 2D analysis stopped after 0 of 35 blocks: Analyze clicked in the analyzer panel"));
}

// Analyze double-clicked after a whole scan starts one scan and leaves it
// running (the second click would stop it before its first block, the
// finished maps gone), timed by the clicks' own input events however long
// the window was held between them; a click after the double-click
// interval still stops the scan.
void Body2DAnalysisStopsTest::doubleClickOnAnalyzeKeepsTheScan()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, told);
    QApplication::setDoubleClickInterval(400);
    TurnedScan t;
    Body &b = t.b;
    QPushButton *analyze = b.analyzer->AskAnalyze;
    b.start2DAnalysis0();
    QVERIFY(t.toTheEnd());
    QVERIFY(b.analyzer->dEdgeMap.holdsValues());

    b.batchCtrl->BatchLogs->clear();
    for (const QString &step : std::as_const(steps))
        TestUtil::postStep(*analyze, step);
    QVERIFY(TestUtil::drained(*analyze));
    if (!told.isEmpty()) {
        QVERIFY(!b.scanUnderWay());
        QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), told + QLatin1Char('\n'));
        return;
    }
    QVERIFY(b.scanUnderWay());
    QVERIFY(t.scanned(3));
    QVERIFY(t.toTheEnd());
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), QString());
    for (const Analyzed2DRes *m : b.resultMaps.takingPart()) {
        QVERIFY(!m->leftPartial());
        QVERIFY(m->values);
    }
    QVERIFY(b.analyzer->dEdgeMap.holdsValues());

    // Time is what this shows: clicks past the interval of the click before.
    QTest::qWait(450);
    analyze->click();
    QVERIFY(t.scanned(2));
    QTest::qWait(450);
    analyze->click();
    QVERIFY(!b.scanUnderWay());
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(),
             QStringLiteral("Panel: 2D analysis stopped after 2 of 35 blocks: Analyze clicked in the analyzer panel\n"));
}

void Body2DAnalysisStopsTest::stopAtTheScansEndWaitsForOneMapAtMost_data()
{
    QTest::addColumn<bool>("duringSave");  // else during the rendering
    QTest::newRow("stopped before its third map is rendered") << false;
    QTest::newRow("stopped before its third picture is written") << true;
}

// A stop at the scan's last step, while its recorder renders the maps and
// then auto-saves their pictures beside the window, waits for the map
// under way at most: the recorder looks at the stop before each map, and
// the maps after it are neither rendered nor written. Every file left in
// the auto-save's folder is a whole picture of a map. The stop says that
// the maps are whole (every block recorded), not "N of N blocks" beside a
// progress short of 100.
void Body2DAnalysisStopsTest::stopAtTheScansEndWaitsForOneMapAtMost()
{
    QFETCH(bool, duringSave);
    QTemporaryDir dir;
    // The recorder's thread, held before its map `at` of the end until the
    // stop is set (before the window, which waits for that thread as it
    // goes).
    std::atomic<int> maps{0};
    std::atomic<bool> held{false};
    int at = 0;
    const auto hook = [&](const std::atomic<bool> &stopping) {
        if (++maps != at)
            return;
        held = true;
        for (int ms = 0; ms < 120000 && !stopping.load(); ++ms)
            QThread::msleep(1);
    };
    Body b;
    setUpCuScan(b, dir);
    Analyzer &a = *b.analyzer;
    const QString folder = dir.filePath(QStringLiteral("auto"));
    a.saveConds.setAutoSaveAfterAnalysis(true);
    a.saveConds.setBaseFolder(folder);
    a.saveConds.setBaseName(QStringLiteral("stop"));
    a.initAnalyzeSpectrum();
    const int mapCount = int(b.scanMaps(a.scanSelection()).autoSaveEntries().size());
    QCOMPARE(mapCount, 9);  // seven kinds of one element, the correlation and its threshold
    at = duringSave ? mapCount + 3 : 3;
    b.endMapHook = hook;
    b.start2DAnalysis0();
    QVERIFY(b.analyzing);
    TU_TRY_VERIFY(held, 180000);
    b.batchCtrl->BatchLogs->clear();
    b.start2DAnalysis0();
    QVERIFY(!b.scanUnderWay());
    QCOMPARE(maps.load(), at);
    // Whole maps, said as such, and the auto-save that was cut short.
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(),
             QStringLiteral("Panel: 2D analysis stopped after all %1 blocks: Analyze clicked in the analyzer panel; "
                            "the maps are whole\n"
                            "Panel: Auto-save stopped with the 2D analysis: %2 of %3 pictures written\n")
                 .arg(b.scanCond.blocksInAll())
                 .arg(duringSave ? 2 : 0)
                 .arg(mapCount));
    for (const Analyzed2DRes *m : b.resultMaps.takingPart())
        QVERIFY(!m->leftPartial());
    int pictured = 0;
    for (const Analyzed2DRes *m : b.resultMaps.takingPart())
        pictured += m->image && !m->image->isNull();
    QCOMPARE(pictured, duringSave ? mapCount : 2);
    const QStringList files = filesIn(dir);
    QStringList pictures;
    for (const QString &f : files)
        if (f.startsWith(folder + QLatin1Char('/'))) {
            QVERIFY2(QImage(f).size() == QSize(edgeW, edgeH), qPrintable(f));
            pictures << f;
        }
    QCOMPARE(pictures.size(), duringSave ? 2 : 0);
    QCOMPARE(files.size() - pictures.size(), 2);  // the references
}

void Body2DAnalysisStopsTest::endsWaitedForAreTheScansOwn_data()
{
    QTest::addColumn<QString>("fixture");  // "turned", "turned in runs", "held"
    // "stop": a stop comes during the wait; "last step": a stop comes
    // while the scan's end renders its maps, every block recorded, its line
    // already on the status bar; "none": no scan begun.
    QTest::addColumn<QString>("event");
    QTest::newRow("block by block, stopped on the way") << "turned" << "stop";
    QTest::newRow("in runs, stopped on the way") << "turned in runs" << "stop";
    QTest::newRow("block by block, stopped at the last step, its line shown already") << "turned" << "last step";
    QTest::newRow("in runs, stopped at the last step, its line shown already") << "turned in runs" << "last step";
    QTest::newRow("block by block, none begun") << "turned" << "none";
    QTest::newRow("held, none begun, the maps of a scan before kept") << "held" << "none";
    QTest::newRow("held, stopped on the way") << "held" << "stop";
}

// The waits of the fixtures for a scan's end (TurnedScan::toTheEnd,
// HeldScan::endsAsAlone) hold for the scan's own end alone: a stop during
// the wait, also one at the last step whose line repeats the one the status
// bar shows (as after a stop of the same kind before), or no scan under way
// (the maps of a scan before still there), is not it.
void Body2DAnalysisStopsTest::endsWaitedForAreTheScansOwn()
{
    QFETCH(QString, fixture);
    QFETCH(QString, event);
    std::unique_ptr<TurnedScan> turned;
    std::unique_ptr<HeldScan> held;
    Body *b = nullptr;
    if (fixture == QLatin1String("held")) {
        held = std::make_unique<HeldScan>(&Body::recordHook);
        QVERIFY(held->alone.size() > 1000);
        b = &held->b;
    } else {
        turned = std::make_unique<TurnedScan>(fixture == QLatin1String("turned in runs"));
        b = &turned->b;
    }
    const auto stop = [b] { b->stop2DAnalysis(); };
    if (event == QLatin1String("last step")) {
        QVERIFY(BodyFixture::startupBatchEnded(*b));
        // The recorder's thread, before the first map the end renders, has
        // the window stop the scan and waits for the stop to reach it.
        const auto first = std::make_shared<std::atomic<bool>>(true);
        b->endMapHook = [b, stop, first](const std::atomic<bool> &stopping) {
            if (!first->exchange(false))
                return;
            QMetaObject::invokeMethod(b, stop, Qt::QueuedConnection);
            for (int ms = 0; ms < 120000 && !stopping.load(); ++ms)
                QThread::msleep(1);
        };
    }
    QString stopSaid;
    if (event != QLatin1String("none")) {
        b->start2DAnalysis0();
        QVERIFY(b->analyzing);
        const qint64 blocks = b->scanCond.blocksInAll();
        if (event == QLatin1String("stop")) {
            QMetaObject::invokeMethod(b, stop, Qt::QueuedConnection);
        } else {
            stopSaid = Body::stopLine(Body::Work::Scan, true, blocks, blocks, QString());
            b->statusBar()->showMessage(stopSaid);
        }
    }
    QCOMPARE(held ? held->endsAsAlone() : turned->toTheEnd(), false);
    QVERIFY(!b->scanUnderWay());
    // The stop came where the row says.
    if (!stopSaid.isEmpty())
        QCOMPARE(b->batchCtrl->BatchLogs->toPlainText(), "Panel: " + stopSaid + QLatin1Char('\n'));
}

void Body2DAnalysisStopsTest::stopLineGoesWhenAScanBegins_data()
{
    QTest::addColumn<bool>("inThePanel");   // the stop said in the analyzer panel too (pressed in last)
    QTest::addColumn<bool>("byCommand");    // the next scan a command's, else the panel's
    QTest::addColumn<bool>("saidBetween");  // a line said between the stop and the next scan
    QTest::newRow("the panel's scan begun again") << false << false << false;
    QTest::newRow("a command's scan after the stop said in the panel") << true << true << false;
    QTest::newRow("a line said after the stop stays") << true << false << true;
}

// The line of a scan's stop ("2D analysis stopped after 0 of 4 blocks")
// speaks of maps that a later scan lays anew: the status bar and the
// panel that showed it take it away as a scan begins, whoever starts it,
// and it does not come back when that scan ends whole. A line said after
// the stop is what the user reads last; it stays.
void Body2DAnalysisStopsTest::stopLineGoesWhenAScanBegins()
{
    QFETCH(bool, inThePanel);
    QFETCH(bool, byCommand);
    QFETCH(bool, saidBetween);
    QTemporaryDir out;
    Body b;
    setUpBlockByBlockScan(b);
    if (inThePanel) {
        b.show();
        b.analyzer->show();
        QVERIFY(TestUtil::waitForExposed(b.analyzer));
        QTest::mouseClick(b.analyzer->Sel2DA, Qt::LeftButton);
    }
    b.start2DAnalysis0();
    QVERIFY(b.analyzing);
    b.start2DAnalysis0();
    QVERIFY(!b.scanUnderWay());
    const QString stop = QStringLiteral("2D analysis stopped after 0 of 4 blocks: Analyze clicked in the analyzer panel");
    QCOMPARE(b.statusBar()->currentMessage(), stop);
    QCOMPARE(PanelNote::shown(b.analyzer), inThePanel ? stop : QString());
    QString last = stop;
    if (saidBetween) {
        b.execCmdSlot(CmdLine(QStringLiteral("save_data ") + out.filePath(QStringLiteral("map"))), false);
        last = b.statusBar()->currentMessage();
        QVERIFY2(last.endsWith(QStringLiteral(" not saved: the selected map holds no values")), qPrintable(last));
    }
    const QString left = saidBetween ? last : QString();

    // The answer of the stopped scan's block is still pending: the scan
    // begins after it.
    if (byCommand)
        b.execCmdSlot(CmdLine(QStringLiteral("analyzer_exec_2da")), false);
    else
        b.start2DAnalysis0();
    TU_TRY_VERIFY(b.analyzing, 60000);
    QCOMPARE(b.statusBar()->currentMessage(), left);
    QCOMPARE(PanelNote::shown(b.analyzer), QString());
    ScanEnd end(b);
    TU_TRY_VERIFY(end.over(), 180000);
    QVERIFY(end.cameByItself());
    QCOMPARE(b.statusBar()->currentMessage(), left);
}

QTEST_MAIN(Body2DAnalysisStopsTest)
#include "Body2DAnalysisStopsTest.moc"
