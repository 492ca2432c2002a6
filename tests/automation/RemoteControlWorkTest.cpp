#include "mainwindow/Body.h"

#include "analysis/AnalyzeProc.h"
#include "analysis/Analyzer.h"
#include "analysis/ElemCtrl.h"
#include "automation/BatchCtrl.h"
#include "automation/BatchDispatcher.h"
#include "automation/CmdLine.h"
#include "calibration/CalibCtrl.h"
#include "common/RemoteFixture.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "input/LoadTiff.h"
#include "input/SelectDataFiles.h"
#include "input/TiffData.h"

#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace RemoteFixture;

namespace {

enum LeftRunning { ScanThenLoadAndScan, LoadThenLoad, PanelStackDuringScanInRuns, PanelStackDuringScanByBlocks };

} // namespace

// Work a controller asked for, cut short or left running by the batch
// window's Stop or a panel's action: it ends before any later line meets
// it, a cut is said with how far the work had come, and the controller
// hears its ordinary report when the work has ended.
class RemoteControlWorkTest : public QObject
{
    Q_OBJECT

private slots:
    void workStopLeftRunningEndsFirst_data();
    void workStopLeftRunningEndsFirst();
    void panelActionCuttingALineShortIsSaid_data();
    void panelActionCuttingALineShortIsSaid();
};

void RemoteControlWorkTest::workStopLeftRunningEndsFirst_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("Stop during a scan, then a load and a scan from another peer") << int(ScanThenLoadAndScan);
    QTest::newRow("Stop during a load, then a load from another peer") << int(LoadThenLoad);
    QTest::newRow("New stack from the panel during a scan in runs") << int(PanelStackDuringScanInRuns);
    QTest::newRow("New stack from the panel during a scan block by block") << int(PanelStackDuringScanByBlocks);
}

// Work the batch window's Stop leaves running ends before any later line
// meets it: a scan is not toggled off by the next peer's start request, a
// load not cut off by the next "New" load. A scan reads the stack it began
// with to its end: its maps are those of that stack scanned alone, whatever
// is loaded meanwhile; the window shows and browses the new stack.
void RemoteControlWorkTest::workStopLeftRunningEndsFirst()
{
    QFETCH(int, kind);
    QTemporaryDir tmp;
    const QString dir = prepare(tmp, 8960);
    QVERIFY(!dir.isEmpty());
    const QString loadS = QStringLiteral("load_I1_files_of_pattern NEW %1 s_*.tif").arg(dir);
    const QByteArray loadT = QStringLiteral("load_I1_files_of_pattern NEW %1 t_*.tif\n").arg(dir).toUtf8();
    const QByteArray addT = QStringLiteral("load_I1_files_of_pattern ADD %1 t_*.tif\n").arg(dir).toUtf8();
    const QByteArray scan = "analyzer_exec_2da lk\n";
    const QByteArray busy = "IsBusy 1\n";
    const QByteArray scanIdle = "IsBusy 0 analyzer_exec_2da\n";
    const QByteArray loadIdle = "IsBusy 0 load_I1_files_of_pattern\n";

    Body b;
    QVERIFY(b.ctLink.isListening());
    // One block per run and one run at a time: every block after the first
    // is read after whatever happens while the first is held.
    b.runBlocks = 1;
    b.runsAhead = 1;
    b.scanInRuns = kind != PanelStackDuringScanByBlocks;
    setUpScan(b);
    const auto loaded = [&b](const QString &line) {
        QSignalSpy done(&b, &Body::finishBatchExec);
        b.execCmdSlot(CmdLine(line), false);
        return TestUtil::waitFor([&] { return done.size() == 1 && !b.analyzer->isPending(); }, Wait)
               && b.i1Data.size() == 8;
    };
    QVERIFY(loaded(QString::fromUtf8(loadT).trimmed()));
    const QByteArray mapsT = scanAlone(b);
    QVERIFY(loaded(loadS));
    const QByteArray mapsS = scanAlone(b);
    QVERIFY(!mapsS.isEmpty());
    QVERIFY(mapsS != mapsT);
    settle(b);

    Gate loads(b.i1Loader);
    Gate scans(b.analyzer->worker);
    Peer a(b);
    Peer other(b);
    QVERIFY(a.connected && other.connected);
    TU_TRY_COMPARE(b.ctLink.connectionList().size(), 2, Wait);
    const auto lineSent = [&b](const char *text) { return logOf(b).contains(QLatin1String(text)); };
    // What the window holds when the end of each batch is told to its
    // controller (the link is told first, then this; the controller may hear
    // it before this has run, the interpreter's thread handing the signal to
    // its receivers one after the other).
    struct End
    {
        qsizetype images = 0;
        bool scanning = false;
        QByteArray maps;
    };
    QList<End> ends;
    connect(b.batchDispatcher, &BatchDispatcher::batchWorkEnded, &b,
            [&] { ends.append({b.i1Data.size(), b.analyzing, mapsOf(b)}); });

    switch (kind) {
    case ScanThenLoadAndScan:
        scans.close();
        a.send(scan);
        TU_TRY_VERIFY(b.analyzing, Wait);
        b.batchCtrl->Stop->click();
        settle(b);
        other.send(loadT);
        other.send(scan);
        settle(b);
        QVERIFY(b.analyzing);
        QVERIFY(!lineSent("load_I1_files_of_pattern :"));
        QCOMPARE(a.heard, busy);
        QCOMPARE(other.heard, busy + busy);
        scans.open();
        TU_TRY_COMPARE(other.heard, busy + busy + loadIdle + scanIdle, Wait);
        TU_TRY_COMPARE(a.heard, busy + scanIdle, Wait);
        TU_TRY_COMPARE(ends.size(), qsizetype(3), Wait);
        QVERIFY(!ends.at(0).scanning);
        QVERIFY(ends.at(0).maps == mapsS);
        QCOMPARE(ends.at(1).images, qsizetype(8));
        QVERIFY(!ends.at(2).scanning);
        QVERIFY(ends.at(2).maps == mapsT);
        break;
    case LoadThenLoad:
        loads.close();
        a.send(addT);
        TU_TRY_VERIFY(lineSent("load_I1_files_of_pattern :"), Wait);
        settle(b);
        b.batchCtrl->Stop->click();
        settle(b);
        other.send(loadT);
        settle(b);
        QCOMPARE(a.heard, busy);
        QCOMPARE(other.heard, busy);
        loads.open();
        TU_TRY_COMPARE(other.heard, busy + loadIdle, Wait);
        TU_TRY_COMPARE(a.heard, busy + loadIdle, Wait);
        // The stopped load brought all its images before the next replaced them.
        TU_TRY_COMPARE(ends.size(), qsizetype(2), Wait);
        QCOMPARE(ends.at(0).images, qsizetype(16));
        QCOMPARE(ends.at(1).images, qsizetype(8));
        QVERIFY(b.i1Data.first()->fileName.contains(QLatin1String("t_8960")));
        break;
    case PanelStackDuringScanInRuns:
    case PanelStackDuringScanByBlocks: {
        scans.close();
        a.send(scan);
        TU_TRY_VERIFY(b.analyzing, Wait);
        QSignalSpy reports(&b, &Body::finishBatchExec);
        QStringList files;
        for (int k = 0; k < 8; ++k)
            files << dir + QStringLiteral("t_%1.tif").arg(8960 + 10 * k);
        emit b.SelectI1Files->filesSelected(files, true);
        TU_TRY_COMPARE(reports.count(), 1, Wait);
        QCOMPARE(b.i1Data.size(), 8);
        QVERIFY(b.i1Data.first()->fileName.contains(QLatin1String("t_8960")));
        QVERIFY(b.analyzing);
        scans.open();
        TU_TRY_COMPARE(a.heard, busy + scanIdle, Wait);
        TU_TRY_COMPARE(ends.size(), qsizetype(1), Wait);
        QVERIFY(ends.at(0).maps == mapsS);
        // The window shows the new stack: the spectrum under the pointer is its.
        QCOMPARE(b.spectrumView->raw.points.first().x(), 8960.0);
        break;
    }
    }
    settle(b);
    QCOMPARE(b.ctLink.pendingCount(), 0);
    QCOMPARE(b.batchDispatcher->abandonedCount(), 0);
}

namespace {

enum CutShort { LoadCutByANewStack, LoadCutByClear, ScanStoppedByAnalyze, WaitingScanStoppedByAnalyze };

} // namespace

void RemoteControlWorkTest::panelActionCuttingALineShortIsSaid_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("told");
    QTest::newRow("New stack in the I1 Data panel during a load")
        << int(LoadCutByANewStack) << "I1 load cut off by a New stack chosen in the I1 Data panel: 3 of 9 images read";
    QTest::newRow("Clear in the I1 Data panel during a load")
        << int(LoadCutByClear) << "I1 load cut off by Clear in the I1 Data panel: 3 of 9 images read";
    QTest::newRow("Analyze in the analyzer panel during a scan")
        << int(ScanStoppedByAnalyze) << "2D analysis stopped after 1 of 4 blocks: Analyze clicked in the analyzer panel";
    QTest::newRow("Analyze in the analyzer panel before the scan began")
        << int(WaitingScanStoppedByAnalyze)
        << "2D analysis stopped before its first block: Analyze clicked in the analyzer panel";
}

// A panel action that cuts a controller's work short is said, in the batch
// log under the line whose work it cut and on the status bar, with how far
// that work had come; the controller's report is its ordinary one, when
// the work has ended.
void RemoteControlWorkTest::panelActionCuttingALineShortIsSaid()
{
    QFETCH(int, kind);
    QFETCH(QString, told);
    QTemporaryDir tmp;
    const QString dir = prepare(tmp, 8960);
    QVERIFY(!dir.isEmpty());
    // A load's fourth file holds its reader until the panel has acted. The
    // window goes first (its loaders wait for their readers), after the
    // reader has been let go.
    TestUtil::LineGate gate(QStringLiteral("hold.tif"));
    Body b;
    auto letGo = qScopeGuard([&gate] { gate.release.release(); });
    QVERIFY(b.ctLink.isListening());
    b.runBlocks = 1;
    b.runsAhead = 1;
    setUpScan(b);
    Peer a(b);
    QVERIFY(a.connected);
    TU_TRY_COMPARE(b.ctLink.connectionList().size(), 1, Wait);
    const QByteArray busy = "IsBusy 1\n";
    QStringList t;
    for (int k = 0; k < 8; ++k)
        t << dir + QStringLiteral("t_%1.tif").arg(8960 + 10 * k);

    QByteArray idle;
    QString line;
    Gate scans(b.analyzer->worker);
    if (kind == ScanStoppedByAnalyze || kind == WaitingScanStoppedByAnalyze) {
        const bool waits = kind == WaitingScanStoppedByAnalyze;
        // Waiting: the analysis of the spectrum under the pointer after the
        // load is held, and the scan waits for its answers.
        if (waits)
            scans.close();
        QSignalSpy loaded(&b, &Body::finishBatchExec);
        b.execCmdSlot(CmdLine(QStringLiteral("load_I1_files_of_pattern NEW %1 s_*.tif").arg(dir)), false);
        TU_TRY_VERIFY(loaded.size() == 1 && b.analyzer->isPending() == waits, Wait);
        settle(b);
        // Else the first run of one block is answered, the second held.
        scans.close();
        QSignalSpy sent(b.analyzer, &Analyzer::analyzeRun0);
        a.send("analyzer_exec_2da lk\n");
        TU_TRY_VERIFY(logOf(b).contains(QLatin1String("analyzer_exec_2da : lk")), Wait);
        if (!waits) {
            // The first run waits behind the gate before it opens.
            TU_TRY_COMPARE(sent.size(), 1, Wait);
            scans.open();
            scans.close();
            TU_TRY_COMPARE(b.scanCond.blocksBefore(), qint64(1), Wait);
        }
        settle(b);
        QCOMPARE(b.analyzing, !waits);
        QCOMPARE(a.heard, busy);
        b.analyzer->AskAnalyze->click();
        idle = "IsBusy 0 analyzer_exec_2da\n";
        line = QStringLiteral("analyzer_exec_2da : lk");
    } else {
        QStringList files = t.mid(0, 3);
        files << dir + QStringLiteral("hold.tif") << t.mid(3, 5);
        a.send("load_I1_files NEW " + files.join(QLatin1Char(' ')).toUtf8() + '\n');
        QVERIFY(TestUtil::waitFor([&gate] { return gate.entered.tryAcquire(); }, Wait));
        TU_TRY_COMPARE(b.i1Data.size(), qsizetype(3), Wait);
        settle(b);
        QCOMPARE(b.i1Data.size(), qsizetype(3));
        if (kind == LoadCutByANewStack)
            emit b.SelectI1Files->filesSelected(t.mid(0, 2), true);
        else
            b.SelectI1Files->Clear->click();
        letGo.dismiss();
        gate.release.release();
        idle = "IsBusy 0 load_I1_files\n";
        line = QStringLiteral("load_I1_files : NEW");
    }
    TU_TRY_COMPARE(a.heard, busy + idle, Wait);
    settle(b);
    QCOMPARE(a.heard, busy + idle);
    QVERIFY(!b.analyzing);
    QCOMPARE(b.i1Data.size(), qsizetype(kind == LoadCutByANewStack ? 2 : kind == LoadCutByClear ? 0 : 8));
    // The line, what cut its work short, then the end of its batch (after
    // the link's own choice of the picture shown).
    const QStringList log = logOf(b).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const qsizetype at = log.indexOf(told);
    QVERIFY2(at > 0, qPrintable(logOf(b)));
    QVERIFY(log.at(at - 1).startsWith(line));
    QStringList after = log.mid(at + 1);
    after.removeIf([](const QString &l) { return l.startsWith(QLatin1String("select_disp_image : ")); });
    QCOMPARE(after.join(QLatin1Char('|')), QStringLiteral("end"));
    QCOMPARE(b.statusBar()->currentMessage(), told);
}

QTEST_MAIN(RemoteControlWorkTest)
#include "RemoteControlWorkTest.moc"
