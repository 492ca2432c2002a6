#include "automation/CmdExecutor.h"

#include "analysis/Analyzer.h"
#include "automation/BatchCtrl.h"
#include "automation/CmdExecutorFixtures.h"
#include "calibration/CalibCtrl.h"
#include "calibration/EShiftMapFile.h"
#include "common/TestUtil.h"

#include <QRegularExpression>
#include <QStatusBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace CmdExecutorFixtures;

// Lines that start a 2D analysis or a calibration: what each runs, when it
// reports, and how the two refuse each other.
class CmdExecutorScansTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void analysisRunsWhatThePanelHasChecked();
    void commandThatStopsThePanelsScanSaysSo_data();
    void commandThatStopsThePanelsScanSaysSo();
    void calibrationReportsWhenItEnds_data();
    void calibrationReportsWhenItEnds();
    void stoppedCalibrationReportsAsItsOwnLine();
    void calibrationAndAnalysisRefuseEachOther_data();
    void calibrationAndAnalysisRefuseEachOther();

private:
    QTemporaryDir tmp;
    QString dir; // with its closing "/"
};

void CmdExecutorScansTest::initTestCase()
{
    defaultsWithLinksOff();
    dir = writeLineFiles(tmp);
    QVERIFY(!dir.isEmpty());
}

// The four analysis words all start a 2D analysis of what the panel has
// checked; the tag becomes a safe file-name part of the auto-save.
void CmdExecutorScansTest::analysisRunsWhatThePanelHasChecked()
{
    Body b;
    addStack(b);
    for (const char *line : {"select_region 0 0 6 6", "set_analyze_w 1", "set_analyze_h 1", "set_view_w 0",
                             "set_view_h 0", "analyzer_select_main_mode_2da", "analyzer_sub_mode 0 0 0 0 1 0",
                             "analyzer_set_ra_energy 250", "analyzer_set_ra_factor 1"})
        exec(b, QLatin1String(line));
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, QStringLiteral("analyzer_exec_LCF ../up/run"));
    TU_TRY_COMPARE(spy.size(), 1, 180000);
    QTest::qWait(50);
    QCOMPARE(idsOf(spy), QList<int>{116});
    // Every block has a spectrum of its own, so each holds its own RA value;
    // no LCF map was made.
    QSet<double> rests;
    for (int x : {1, 4})
        for (int y : {1, 4})
            rests.insert(b.analyzer->raRestMap.valueAt(x, y));
    QCOMPARE(rests.size(), 4);
    QVERIFY(b.resultMaps.lcfMaps.isEmpty());
    const QString tag = b.analyzer->twoDASaveAdditionalTag();
    QVERIFY2(!tag.contains(QLatin1Char('/')) && !tag.contains(QLatin1String("..")), qPrintable(tag));
}

void CmdExecutorScansTest::commandThatStopsThePanelsScanSaysSo_data()
{
    QTest::addColumn<bool>("panelScan");  // the analyzer panel's scan runs
    QTest::addColumn<bool>("byCommand");  // the request: a command, else the panel's button
    QTest::addColumn<bool>("scanning");   // a scan runs after the request
    QTest::addColumn<QString>("told");
    QTest::newRow("command during the panel's scan")
        << true << true << false
        << "2D analysis stopped after 0 of 4 blocks: a 2D analysis command, which starts no new one\n";
    QTest::newRow("panel's button during its scan")
        << true << false << false << "Panel: 2D analysis stopped after 0 of 4 blocks: Analyze clicked in the analyzer panel\n";
    QTest::newRow("command with no scan running") << false << true << true << "";
}

// A start request toggles: one that stops the scan the analyzer panel
// started, rather than starting its own, says so in the batch window's log
// and on the status bar, whoever made it (the panel's own toggle as the
// panel's).
void CmdExecutorScansTest::commandThatStopsThePanelsScanSaysSo()
{
    QFETCH(bool, panelScan);
    QFETCH(bool, byCommand);
    QFETCH(bool, scanning);
    QFETCH(QString, told);
    Body b;
    addStack(b);
    for (const char *line : {"select_region 0 0 6 6", "set_analyze_w 1", "set_analyze_h 1",
                             "analyzer_select_main_mode_2da", "analyzer_sub_mode 0 0 0 0 1 0",
                             "analyzer_set_ra_energy 250"})
        exec(b, QLatin1String(line));
    // The start-up batch has ended.
    TU_TRY_VERIFY(b.batchCtrl->BatchLogs->toPlainText().contains(QLatin1String("end")), 180000);
    TU_TRY_VERIFY(!b.analyzer->isPending(), 180000);
    b.batchCtrl->BatchLogs->clear();
    QSignalSpy spy(&b, &Body::finishBatchExec);
    if (panelScan) {
        emit b.analyzer->askAnalyze();
        QVERIFY(b.analyzing);
    }
    if (byCommand)
        exec(b, QStringLiteral("analyzer_exec_2da run"));
    else
        emit b.analyzer->askAnalyze();
    QCOMPARE(b.analyzing, scanning);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), told);
    QCOMPARE(b.statusBar()->currentMessage(), told.trimmed().remove(QRegularExpression(QStringLiteral("^Panel: "))));
    // The stopped scan's report, or the end of the command's own.
    TU_TRY_COMPARE(spy.size(), 1, 180000);
    QVERIFY(!b.analyzing);
    QTest::qWait(50);
    QCOMPARE(idsOf(spy), QList<int>{116});
}

void CmdExecutorScansTest::calibrationReportsWhenItEnds_data()
{
    QTest::addColumn<QString>("interrupt");
    QTest::newRow("runs to its end") << QString();
    QTest::newRow("stopped from the panel") << "panel";
    QTest::newRow("map cleared") << "calib_clear_map";
}

// calib_exec reports once, when its calibration has ended, so the batch's
// next line (here calib_save_map) sees a finished map.
void CmdExecutorScansTest::calibrationReportsWhenItEnds()
{
    QFETCH(QString, interrupt);
    Body b;
    addCalibrationStack(b);
    exec(b, QStringLiteral("select_region 0 0 8 3"));
    struct Seen
    {
        int id;
        bool calibrating;
        int calibrated;
    };
    QList<Seen> seen;
    connect(&b, &Body::finishBatchExec, &b,
            [&](int id) { seen.append({id, b.calibrating, b.calibration.calibCount}); });

    exec(b, QStringLiteral("calib_exec"));
    QVERIFY(b.calibrating);
    QVERIFY(seen.isEmpty());
    if (interrupt == QLatin1String("panel"))
        b.execCalibration();
    else if (!interrupt.isEmpty())
        exec(b, interrupt);
    TU_TRY_VERIFY(!seen.isEmpty(), 180000);
    QVERIFY(!b.calibrating);
    QTest::qWait(50);
    QCOMPARE(seen.first().id, 141);
    QVERIFY(!seen.first().calibrating);
    QCOMPARE(seen.count(), interrupt.startsWith(QLatin1String("calib_")) ? 2 : 1);
    if (!interrupt.isEmpty())
        return;
    QCOMPARE(seen.first().calibrated, 8 * 3);

    const QString file = dir + QStringLiteral("calibrated.emp");
    exec(b, QStringLiteral("calib_save_map \"%1\"").arg(file));
    QCOMPARE(seen.last().id, 144);
    Analyzed2DRes back;
    EMPHeader header;
    int w = 0, h = 0;
    QCOMPARE(EShiftMapFile::load(file, back, header, b.calibCtrl->edgeEnergy(), false, w, h),
             EShiftMapFile::LoadResult::Loaded);
    for (int x = 0; x < 8; ++x)
        QVERIFY(std::abs(back.valueAt(x, 1) - b.eShiftMap.valueAt(x, 1)) < 1e-3);
    QVERIFY(std::abs(back.valueAt(7, 1) - 3.5) < 0.1);
}

// Stop while a calib_exec waits for its run: the run goes on, and its end
// reports with the token of the line that started it; every later command
// reports exactly once with its own token.
void CmdExecutorScansTest::stoppedCalibrationReportsAsItsOwnLine()
{
    Body b;
    addCalibrationStack(b);
    exec(b, QStringLiteral("select_region 0 0 8 3"));
    QSignalSpy spy(&b, &Body::finishBatchExec);
    quint64 next = 100;
    // A line as the interpreter sends it, with a token of its own.
    const auto line = [&](const QString &text) {
        CmdLine cmd(text);
        cmd.job = ++next;
        b.execCmdSlot(cmd, false);
        return cmd.job;
    };
    const auto reports = [&] {
        QList<QPair<int, quint64>> r;
        for (const QList<QVariant> &args : spy)
            r.append({args.at(0).toInt(), args.at(1).toULongLong()});
        return r;
    };
    using Reports = QList<QPair<int, quint64>>;
    quint64 run = 0;
    auto startAndStop = [&] {
        spy.clear();
        run = line(QStringLiteral("calib_exec"));
        QVERIFY(b.calibrating);
        b.batchCtrl->Stop->click();
        QVERIFY(b.calibrating);
        QVERIFY(spy.isEmpty());
    };

    // A calib_exec of the next batch stops the run: the run's end, then the
    // stopping line's own report.
    startAndStop();
    quint64 own = line(QStringLiteral("calib_exec"));
    QVERIFY(!b.calibrating);
    QTest::qWait(50);
    QCOMPARE(reports(), (Reports{{141, run}, {141, own}}));

    // A cleared map ends the run.
    startAndStop();
    own = line(QStringLiteral("calib_clear_map"));
    QVERIFY(!b.calibrating);
    QTest::qWait(50);
    QCOMPARE(reports(), (Reports{{141, run}, {143, own}}));

    // A run that is not stopped reports once, at its end.
    spy.clear();
    own = line(QStringLiteral("calib_exec"));
    QVERIFY(b.calibrating);
    TU_TRY_VERIFY(!b.calibrating, 180000);
    QTest::qWait(50);
    QCOMPARE(reports(), (Reports{{141, own}}));

    // A stopped run that goes on to its end (or is ended by the new images)
    // reports as its line; the load reports as its own once it has landed.
    startAndStop();
    own = line(QStringLiteral("load_I1_files NEW ") + dir + QStringLiteral("a.tif"));
    TU_TRY_VERIFY(spy.size() == 2, 180000);
    QVERIFY(!b.calibrating);
    QTest::qWait(50);
    Reports got = reports();
    std::sort(got.begin(), got.end());
    QCOMPARE(got, (Reports{{4, own}, {141, run}}));
}

void CmdExecutorScansTest::calibrationAndAnalysisRefuseEachOther_data()
{
    QTest::addColumn<bool>("calibrationFirst");
    QTest::addColumn<bool>("byCommand");
    QTest::newRow("analysis command during a calibration") << true << true;
    QTest::newRow("analyzer's button during a calibration") << true << false;
    QTest::newRow("calibration command during an analysis") << false << true;
    QTest::newRow("calibration panel during an analysis") << false << false;
}

// The 2D analysis reads the energy-shift map that a calibration writes
// block by block: neither starts while the other runs. A refused command
// reports at once, the refusal is told in the batch window's log (as the
// panel's when no command asked) and on the status bar; the running one
// goes on to its end.
void CmdExecutorScansTest::calibrationAndAnalysisRefuseEachOther()
{
    QFETCH(bool, calibrationFirst);
    QFETCH(bool, byCommand);
    Body b;
    addCalibrationStack(b);
    exec(b, QStringLiteral("select_region 0 0 8 3"));
    Analyzer &a = *b.analyzer;
    a.Sel2DA->setChecked(true);
    a.Sel2DAMLCFA->setChecked(false);
    a.Sel2DADEdgeA->setChecked(true);
    a.Sel2DAElemA->setChecked(false);
    a.Sel2DAFVA->setChecked(false);
    a.Sel2DARAA->setChecked(false);
    b.batchCtrl->BatchLogs->clear();
    QSignalSpy spy(&b, &Body::finishBatchExec);

    QString told;
    if (calibrationFirst) {
        b.execCalibration();
        QVERIFY(b.calibrating);
        if (byCommand)
            exec(b, QStringLiteral("analyzer_exec_2da run"));
        else
            emit a.askAnalyze();
        QVERIFY(!b.analyzing);
        QCOMPARE(idsOf(spy), QList<int>{116});
        told = QStringLiteral("2D analysis not started: a calibration is running");
    } else {
        b.start2DAnalysis(QString());
        QVERIFY(b.analyzing);
        if (byCommand)
            exec(b, QStringLiteral("calib_exec"));
        else
            b.execCalibration();  // where the panel's queued signal lands
        QVERIFY(!b.calibrating);
        QCOMPARE(idsOf(spy), byCommand ? QList<int>{141} : QList<int>{});
        QCOMPARE(b.eShiftMap.cond.width, 0);
        told = QStringLiteral("Calibration not started: a 2D analysis is running");
    }
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), (byCommand ? told : "Panel: " + told) + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), told);

    QVERIFY(TestUtil::waitFor([&b] { return !b.calibrating && !b.analyzing; }, 180000));
    QTest::qWait(50);
    if (calibrationFirst) {
        QCOMPARE(b.calibration.calibCount, 8 * 3);
        QCOMPARE(idsOf(spy), QList<int>{116});
    } else {
        QCOMPARE(b.calibration.calibCount, 0);
        QCOMPARE(idsOf(spy).count(116), 1);
    }
}

QTEST_MAIN(CmdExecutorScansTest)
#include "CmdExecutorScansTest.moc"
