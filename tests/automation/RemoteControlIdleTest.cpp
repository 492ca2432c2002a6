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

// Where the work comes from that must not end the controller's line.
enum Origin {
    FromLinkAlone,
    FromBatchWindow,
    FromPanelButton,
    FromSecondPeer,
    StopDuringLoad,
    StopDuringScan,
    FromStartupBatch
};

} // namespace

// A line is over when its own work has ended: only then does the batch
// interpreter go on with its batch, and only then does the controller that
// sent it hear "IsBusy 0", whatever else runs, reports or is stopped
// meanwhile.
class RemoteControlIdleTest : public QObject
{
    Q_OBJECT

private slots:
    void interpreterWaitsForItsOwnLine();
    // Sets the start-up batch for the rest of the program: run last.
    void idleMeansTheLinesOwnWorkEnded_data();
    void idleMeansTheLinesOwnWorkEnded();
};

// The batch interpreter goes on with a batch only on the report of the work
// of the line it sent: after Stop, the batches handed over start only with
// the late report of the scan under way, and that report ends none of
// their lines.
void RemoteControlIdleTest::interpreterWaitsForItsOwnLine()
{
    QTemporaryDir tmp;
    const QString dir = prepare(tmp, 9030);
    QVERIFY(!dir.isEmpty());

    Body b;
    Gate loads(b.i1Loader);
    Gate scans(b.analyzer->worker);
    setUpScan(b);
    b.execCmdSlot(CmdLine(QStringLiteral("load_I1_files_of_pattern NEW %1 s_*.tif").arg(dir)), false);
    TU_TRY_VERIFY(b.i1Data.size() == 8 && !b.i1Loader->isBusy() && !b.analyzer->isPending(), Wait);
    settle(b);

    BatchCtrl &w = *b.batchCtrl;
    scans.close();
    w.BatchCmds->setPlainText(QStringLiteral("analyzer_exec_2da w"));
    w.Exec->click();
    TU_TRY_VERIFY(b.analyzing, Wait);
    w.Stop->click();
    settle(b);

    loads.close();
    w.BatchCmds->setPlainText(QStringLiteral("load_I1_files_of_pattern ADD %1 t_*.tif\n:echo Ydone").arg(dir));
    w.Exec->click();
    w.dispatchCmds({QStringLiteral(":echo Z"), QStringLiteral(":end")});
    settle(b);
    QVERIFY(logOf(b).endsWith(QLatin1String("waiting for the end of analyzer_exec_2da, under way at Stop\n")));
    QVERIFY(!logOf(b).contains(QLatin1String("load_I1_files_of_pattern :")));
    scans.open();
    TU_TRY_VERIFY(!b.analyzing, Wait);
    TU_TRY_VERIFY(logOf(b).contains(QLatin1String("load_I1_files_of_pattern :")), Wait);
    settle(b);
    QVERIFY(!logOf(b).contains(QLatin1String("Ydone")));
    QVERIFY(!logOf(b).contains(QLatin1String("echo Z")));
    QCOMPARE(b.i1Data.size(), 8);

    loads.open();
    TU_TRY_VERIFY(logOf(b).contains(QLatin1String("echo Z")), Wait);
    QCOMPARE(b.i1Data.size(), 16);
    QVERIFY(logOf(b).indexOf(QLatin1String("echo Ydone")) < logOf(b).indexOf(QLatin1String("echo Z")));
}

void RemoteControlIdleTest::idleMeansTheLinesOwnWorkEnded_data()
{
    QTest::addColumn<int>("origin");
    QTest::newRow("the link's scan alone") << int(FromLinkAlone);
    QTest::newRow("batch window's load and selection before the scan") << int(FromBatchWindow);
    QTest::newRow("panel loads during the scan") << int(FromPanelButton);
    QTest::newRow("a second peer's scan behind a load") << int(FromSecondPeer);
    QTest::newRow("Stop during a load, then a scan") << int(StopDuringLoad);
    QTest::newRow("Stop during a scan, then a load") << int(StopDuringScan);
    // Last: the start-up batch stays in the settings.
    QTest::newRow("start-up batch's load and selection before the scan") << int(FromStartupBatch);
}

// "IsBusy 0 <command>" reaches the controller that sent the command when that
// command's own work has ended, whatever else reports meanwhile: work of the
// batch window, of the start-up batch, of a panel's button, of another
// controller, or work that the batch window's Stop left running. The loads
// and scans are real; their threads are only held back for a while.
void RemoteControlIdleTest::idleMeansTheLinesOwnWorkEnded()
{
    QFETCH(int, origin);
    QTemporaryDir tmp;
    const QString dir = prepare(tmp, 9030);
    QVERIFY(!dir.isEmpty());
    const QString first = QStringLiteral("load_I1_files_of_pattern NEW %1 s_*.tif").arg(dir);
    const QByteArray more = QStringLiteral("load_I1_files_of_pattern ADD %1 t_*.tif\n").arg(dir).toUtf8();
    const QByteArray scan = "analyzer_exec_2da lk\n";
    if (origin == FromStartupBatch) {
        configStore.setValue(QStringLiteral("batch"), QStringLiteral("load_I1_files_of_pattern"), first);
        configStore.setValue(QStringLiteral("batch"), QStringLiteral("select_disp_image"),
                             QStringLiteral("select_disp_image 0"));
    }

    Body b;
    QVERIFY(b.ctLink.isListening());
    Gate loads(b.i1Loader);
    Gate scans(b.analyzer->worker);
    if (origin == FromStartupBatch)
        loads.close(); // before the start-up batch asks for its load
    setUpScan(b);
    if (origin != FromStartupBatch) {
        b.execCmdSlot(CmdLine(first), false);
        // Loaded, and the analyzer's answers about the new images are in,
        // so that a scan starts at once.
        TU_TRY_VERIFY(b.i1Data.size() == 8 && !b.i1Loader->isBusy() && !b.analyzer->isPending(), Wait);
        settle(b);
    }
    Peer a(b);
    QVERIFY(a.connected);
    std::unique_ptr<Peer> other;
    if (origin == FromSecondPeer) {
        other = std::make_unique<Peer>(b);
        QVERIFY(other->connected);
    }
    TU_TRY_COMPARE(b.ctLink.connectionList().size(), other ? 2 : 1, Wait);
    const QByteArray busy = "IsBusy 1\n";
    const QByteArray scanIdle = "IsBusy 0 analyzer_exec_2da\n";
    const QByteArray loadIdle = "IsBusy 0 load_I1_files_of_pattern\n";
    const auto lineSent = [&b] { return logOf(b).contains(QLatin1String("load_I1_files_of_pattern :")); };

    switch (origin) {
    case FromLinkAlone:
        scans.close();
        a.send(scan);
        TU_TRY_VERIFY(b.analyzing, Wait);
        break;
    case FromBatchWindow:
    case FromStartupBatch:
        // The other batch runs (its load held back) when the command comes,
        // which waits behind it; then the other batch's load and selection
        // report while the command's scan runs.
        if (origin == FromBatchWindow) {
            loads.close();
            b.batchCtrl->BatchCmds->setPlainText(QString::fromUtf8(more) + QStringLiteral("select_disp_image 0"));
            b.batchCtrl->Exec->click();
        }
        scans.close();
        TU_TRY_VERIFY(lineSent(), Wait);
        a.send(scan);
        TU_TRY_COMPARE(a.heard, busy, Wait);
        QVERIFY(!logOf(b).contains(QLatin1String("analyzer_exec_2da : lk")));
        loads.open();
        // The scan's line is under way: its scan runs, or waits for the
        // analyzer's answers about the new images.
        TU_TRY_VERIFY(logOf(b).contains(QLatin1String("analyzer_exec_2da : lk")), Wait);
        QCOMPARE(b.i1Data.size(), origin == FromBatchWindow ? 16 : 8);
        break;
    case FromPanelButton: {
        scans.close();
        a.send(scan);
        TU_TRY_VERIFY(b.analyzing, Wait);
        QSignalSpy reports(&b, &Body::finishBatchExec);
        const QStringList i0{dir + QStringLiteral("s_8950.tif")};
        emit b.SelectI0Files->filesSelected(i0, true);
        emit b.SelectI0Files->filesSelected(i0, false);
        TU_TRY_COMPARE(reports.count(), 2, Wait);
        QCOMPARE(b.i0Data.size(), 2);
        break;
    }
    case FromSecondPeer:
        loads.close();
        a.send(more);
        TU_TRY_COMPARE(a.heard, busy, Wait);
        other->send(scan);
        TU_TRY_COMPARE(other->heard, busy, Wait);
        settle(b);
        QCOMPARE(a.heard, busy);
        loads.open();
        TU_TRY_COMPARE(other->heard, busy + scanIdle, Wait);
        TU_TRY_COMPARE(a.heard, busy + loadIdle, Wait);
        break;
    case StopDuringLoad:
        loads.close();
        a.send(more);
        TU_TRY_VERIFY(lineSent(), Wait);
        settle(b);
        b.batchCtrl->Stop->click();
        settle(b);
        QCOMPARE(a.heard, busy);
        QCOMPARE(b.ctLink.pendingCount(), 2);
        // The next command waits for the load Stop left running; the load's
        // end comes when its files are in, then the scan runs.
        a.send(scan);
        settle(b);
        QCOMPARE(a.heard, busy + busy);
        QVERIFY(!logOf(b).contains(QLatin1String("analyzer_exec_2da : lk")));
        loads.open();
        TU_TRY_COMPARE(a.heard, busy + busy + loadIdle + scanIdle, Wait);
        break;
    case StopDuringScan:
        scans.close();
        a.send(scan);
        TU_TRY_VERIFY(b.analyzing, Wait);
        b.batchCtrl->Stop->click();
        settle(b);
        QCOMPARE(a.heard, busy);
        QCOMPARE(b.ctLink.pendingCount(), 2);
        loads.close();
        a.send(more);
        settle(b);
        QCOMPARE(a.heard, busy + busy);
        QVERIFY(!lineSent());
        // The stopped scan ends and is reported as the scan; the load that
        // came after it starts then and waits for its files.
        scans.open();
        TU_TRY_COMPARE(a.heard, busy + busy + scanIdle, Wait);
        TU_TRY_VERIFY(lineSent(), Wait);
        settle(b);
        QCOMPARE(a.heard, busy + busy + scanIdle);
        QCOMPARE(b.ctLink.pendingCount(), 2);
        QCOMPARE(b.i1Data.size(), 8);
        loads.open();
        TU_TRY_COMPARE(a.heard, busy + busy + scanIdle + loadIdle, Wait);
        break;
    }

    if (origin == FromLinkAlone || origin == FromBatchWindow || origin == FromStartupBatch
        || origin == FromPanelButton) {
        // Everything else has reported; the command's scan is still held.
        settle(b);
        QCOMPARE(a.heard, busy);
        QCOMPARE(b.ctLink.pendingCount(), 2);
        scans.open();
        TU_TRY_COMPARE(a.heard, busy + scanIdle, Wait);
    }

    // At every idle line the command's work had ended: the scan over, the
    // loaded files all in the stack.
    for (const Peer *p : {&a, other.get()}) {
        if (!p)
            continue;
        for (const Peer::Idle &i : p->idle) {
            if (i.line == scanIdle)
                QVERIFY(!i.scanning);
            if (i.line == loadIdle)
                QCOMPARE(i.images, qsizetype(16));
        }
    }
    settle(b);
    QCOMPARE(b.ctLink.pendingCount(), 0);
}

QTEST_MAIN(RemoteControlIdleTest)
#include "RemoteControlIdleTest.moc"
