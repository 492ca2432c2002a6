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

// How many reports of the spy carry the id.
int reportsOf(const QSignalSpy &spy, int id)
{
    int n = 0;
    for (const QList<QVariant> &args : spy)
        n += args.first().toInt() == id;
    return n;
}

enum LoadUnderWay {
    PanelNewStackLinkScan,
    LinkLoadCutByPanelThenLinkScan,
    BatchLoadPanelScan,
    PanelNewI0StackLinkScan,
    WaitingScanStoppedFromThePanel,
    I1LoadEndsBesideTheI0LoadLinkScan,
    LoadCutByAPanelStackLinkScan,
    WaitingScanLeftByTheBatchWindowsStop
};

} // namespace

// A controller's scan beside the window's own work: it waits for the loads
// of its stacks, whoever asked for them, and keeps its maps past an edit
// of the analyzer panel made while it ran.
class RemoteControlScanTest : public QObject
{
    Q_OBJECT

private slots:
    void scanWaitsForTheLoadsOfItsStacks_data();
    void scanWaitsForTheLoadsOfItsStacks();
    void finishedScanKeepsItsMapsPastAnEdit();
};

void RemoteControlScanTest::scanWaitsForTheLoadsOfItsStacks_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("New I1 stack from the panel, the controller's scan") << int(PanelNewStackLinkScan);
    QTest::newRow("controller's load cut by a New stack from the panel, its next line a scan")
        << int(LinkLoadCutByPanelThenLinkScan);
    QTest::newRow("batch window's load into the empty stack, the panel's scan") << int(BatchLoadPanelScan);
    QTest::newRow("New I0 stack from the panel with Use I0 on, the controller's scan") << int(PanelNewI0StackLinkScan);
    QTest::newRow("controller's scan waiting for a panel's load, stopped by Analyze")
        << int(WaitingScanStoppedFromThePanel);
    QTest::newRow("New I0 stack from the panel, the controller's scan, a New I1 stack ending meanwhile")
        << int(I1LoadEndsBesideTheI0LoadLinkScan);
    QTest::newRow("panel's load, the controller's scan, a New stack from the panel cutting the load")
        << int(LoadCutByAPanelStackLinkScan);
    QTest::newRow("controller's scan waiting for a panel's load, Stop in the batch window")
        << int(WaitingScanLeftByTheBatchWindowsStop);
}

// A scan started while a load into a stack it reads is under way, whoever
// asked for the load and the scan, waits for the load's end and then reads
// the whole stack: its maps are byte for byte those of the whole stack
// scanned alone, and its line reports once, when the scan has ended. The
// end of another load while one it waits for still runs leaves it
// waiting, and so does the batch window's Stop, which says so. A start
// while it waits stops it before its first block.
void RemoteControlScanTest::scanWaitsForTheLoadsOfItsStacks()
{
    QFETCH(int, kind);
    QTemporaryDir tmp;
    const QString dir = prepare(tmp, 8960);
    QVERIFY(!dir.isEmpty());
    QStringList s, t;
    for (int k = 0; k < 8; ++k) {
        s << dir + QStringLiteral("s_%1.tif").arg(8950 + 10 * k);
        t << dir + QStringLiteral("t_%1.tif").arg(8960 + 10 * k);
    }
    // The load under way: its fourth file holds its reader until the test
    // lets it go, with three images in the stack. The window goes first.
    const QString hold = dir + QStringLiteral("hold.tif");
    const auto held = [&hold](const QStringList &files) { return files.mid(0, 3) << hold << files.mid(3); };
    TestUtil::LineGate gate(QStringLiteral("hold.tif"));
    Body b;
    auto letGo = qScopeGuard([&gate] { gate.release.release(); });
    QVERIFY(listensWithScanSetUp(b));
    const bool i0 = kind == PanelNewI0StackLinkScan || kind == I1LoadEndsBesideTheI0LoadLinkScan;
    const bool cut = kind == LinkLoadCutByPanelThenLinkScan || kind == LoadCutByAPanelStackLinkScan;
    const auto loaded = [&b](const QString &line) {
        QSignalSpy done(&b, &Body::finishBatchExec);
        b.execCmdSlot(CmdLine(line), false);
        return TestUtil::waitFor([&] { return done.size() == 1 && !b.analyzer->isPending(); }, Wait);
    };
    if (i0) {
        // Energies by name, as the I1 images have them.
        for (const char *line : {"Use_I0 1", "eng_by_name_i0", "set_i0_energy_pattern \\d\\d\\d\\d(?=\\.tif)",
                                 "eng_by_name_factor_i0 1"})
            b.execCmdSlot(CmdLine(QLatin1String(line)), false);
        QVERIFY(loaded(QStringLiteral("load_I0_files NEW ") + t.join(QLatin1Char(' '))));
    }
    // The whole stacks scanned alone.
    QVERIFY(loaded(QStringLiteral("load_I1_files NEW ") + s.join(QLatin1Char(' '))));
    const QByteArray alone = scanAlone(b);
    QVERIFY(!alone.isEmpty());
    if (kind == BatchLoadPanelScan)
        b.clearI1Files();
    settle(b);

    Peer a(b);
    QVERIFY(a.connected);
    TU_TRY_COMPARE(b.ctLink.connectionList().size(), 1, Wait);
    QSignalSpy reports(&b, &Body::finishBatchExec);
    const QByteArray busy = "IsBusy 1\n";
    const QByteArray scanIdle = "IsBusy 0 analyzer_exec_2da\n";
    const auto heldNow = [&] {
        return TestUtil::waitFor([&gate] { return gate.entered.tryAcquire(); }, Wait)
               && TestUtil::waitFor([&] { return (i0 ? b.i0Data : b.i1Data).size() == 3; }, Wait);
    };
    switch (kind) {
    case PanelNewStackLinkScan:
    case WaitingScanStoppedFromThePanel:
    case WaitingScanLeftByTheBatchWindowsStop:
        emit b.SelectI1Files->filesSelected(held(s), true);
        QVERIFY(heldNow());
        a.send("analyzer_exec_2da lk\n");
        break;
    case LoadCutByAPanelStackLinkScan:
        emit b.SelectI1Files->filesSelected(held(t), true);
        QVERIFY(heldNow());
        a.send("analyzer_exec_2da lk\n");
        break;
    case PanelNewI0StackLinkScan:
    case I1LoadEndsBesideTheI0LoadLinkScan:
        emit b.SelectI0Files->filesSelected(held(t), true);
        QVERIFY(heldNow());
        a.send("analyzer_exec_2da lk\n");
        break;
    case LinkLoadCutByPanelThenLinkScan:
        // The panel's load waits behind the reader held in the controller's;
        // the controller hears its load's end and sends its scan at once.
        a.send("load_I1_files NEW " + held(t).join(QLatin1Char(' ')).toUtf8() + '\n');
        QVERIFY(heldNow());
        emit b.SelectI1Files->filesSelected(s, true);
        TU_TRY_COMPARE(a.heard, busy + "IsBusy 0 load_I1_files\n", Wait);
        a.heard.clear();
        a.send("analyzer_exec_2da lk\n");
        break;
    case BatchLoadPanelScan:
        b.batchCtrl->BatchCmds->setPlainText(QStringLiteral("load_I1_files NEW ") + held(s).join(QLatin1Char(' ')));
        b.batchCtrl->Exec->click();
        QVERIFY(heldNow());
        b.analyzer->AskAnalyze->click();
        break;
    }
    if (kind != BatchLoadPanelScan) {
        TU_TRY_VERIFY(a.heard.startsWith(busy), Wait);
        TU_TRY_VERIFY(logOf(b).contains(QLatin1String("analyzer_exec_2da : lk")), Wait);
    }
    settle(b);
    // Waiting: no block of the scan has been read.
    QVERIFY(!b.analyzing);
    QCOMPARE(a.heard, kind == BatchLoadPanelScan ? QByteArray() : busy);
    if (kind == I1LoadEndsBesideTheI0LoadLinkScan || kind == LoadCutByAPanelStackLinkScan) {
        // Another load ends while the one the scan waits for still runs: a
        // New I1 stack beside the held I0 load, or a New stack that cuts the
        // held load off (the cut load's end comes at once, the New stack's
        // images behind the held reader).
        emit b.SelectI1Files->filesSelected(s, true);
        TU_TRY_COMPARE(reportsOf(reports, 4), 1, Wait);
        settle(b);
        QVERIFY(!b.analyzing);
        QCOMPARE(a.heard, busy);
    }
    if (kind == WaitingScanLeftByTheBatchWindowsStop) {
        b.batchCtrl->Stop->click();
        settle(b);
        QVERIFY(logOf(b).endsWith(QLatin1String(
            "analyzer_exec_2da : lk\nStop: the 2D analysis of the line under way waits, as the I1 stack is still "
            "loading, and runs when the load has ended; Analyze in the analyzer panel stops it\n")));
        QVERIFY(!b.analyzing);
        QCOMPARE(a.heard, busy);
    }
    if (kind == WaitingScanStoppedFromThePanel) {
        b.analyzer->AskAnalyze->click();
        TU_TRY_COMPARE(a.heard, busy + scanIdle, Wait);
        QVERIFY(logOf(b).contains(
            QLatin1String("analyzer_exec_2da : lk\n2D analysis stopped before its first block: Analyze clicked in the "
                          "analyzer panel\n")));
    }
    QCOMPARE(reportsOf(reports, 116), kind == WaitingScanStoppedFromThePanel ? 2 : 0);
    letGo.dismiss();
    gate.release.release();
    // The held load's end (the panel's, the batch's), then the scan's.
    TU_TRY_VERIFY(reportsOf(reports, i0 ? 5 : 4) == (cut ? 2 : 1), Wait);
    if (kind != WaitingScanStoppedFromThePanel)
        TU_TRY_COMPARE(reportsOf(reports, 116), 1, Wait);
    settle(b);
    QVERIFY(!b.analyzing);
    QCOMPARE(a.heard, kind == BatchLoadPanelScan ? QByteArray() : busy + scanIdle);
    QCOMPARE((i0 ? b.i0Data : b.i1Data).size(), qsizetype(8));
    if (kind == WaitingScanStoppedFromThePanel) {
        // Stopped before it began: no scan followed the load's end.
        QCOMPARE(reportsOf(reports, 116), 2);
        return;
    }
    QCOMPARE(reportsOf(reports, 116), 1);
    for (const Peer::Idle &i : std::as_const(a.idle))
        if (i.line == scanIdle)
            QVERIFY(!i.scanning && i.images == 8);
    QVERIFY(mapsOf(b) == alone);
}

namespace {

// The bytes of a file, empty when it cannot be read.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Target Element Names edited in the analyzer panel while a controller's
// element scan runs: the edit is the next scan's. The scan's maps stay to be
// shown and saved, the same bytes as the scan's without the edit, and the
// controller's next scan takes the new elements.
void RemoteControlScanTest::finishedScanKeepsItsMapsPastAnEdit()
{
    QTemporaryDir tmp;
    const QString dir = prepare(tmp, 8960);
    QVERIFY(!dir.isEmpty());
    Body b;
    QVERIFY(listensWithScanSetUp(b));
    // Eight images over the copper K edge (8979 eV): a jump of 0.9 in
    // absorption, a little different at every pixel.
    for (int k = 0; k < 8; ++k) {
        const int e = 8950 + 10 * k;
        QVERIFY(writeRampTiff(dir + QStringLiteral("c_%1.tif").arg(e), quint16(e < 8979 ? 20000 : 8000 - 50 * k)));
    }
    for (const char *line : {"analyzer_sub_mode 0 0 0 1 0 0", "analyzer_target_elements Cu", "analyzer_select_image 6",
                             "select_disp_image_analyzed", "saveDataCfg_save_as_text"})
        b.execCmdSlot(CmdLine(QLatin1String(line)), false);
    Peer a(b);
    QVERIFY(a.connected);
    TU_TRY_COMPARE(b.ctLink.connectionList().size(), 1, Wait);
    const auto sendAndWait = [&](const QByteArray &line) {
        const qsizetype idle = a.idle.size();
        a.send(line);
        return TestUtil::waitFor([&] { return a.idle.size() == idle + 1; }, Wait);
    };
    QVERIFY(sendAndWait("load_I1_files_of_pattern NEW " + dir.toUtf8() + " c_*.tif\n"));
    QCOMPARE(b.i1Data.size(), 8);
    // The map's text without the line of the time it was written.
    const auto saveMap = [&b, &dir](const QString &name) {
        b.execCmdSlot(CmdLine(QStringLiteral("save_data %1%2").arg(dir, name)), false);
        QList<QByteArray> lines = fileBytes(dir + name + QStringLiteral("-0.dat")).split('\n');
        lines.removeIf([](const QByteArray &l) { return l.startsWith("# Date"); });
        return lines.join('\n');
    };

    QVERIFY(sendAndWait("analyzer_exec_2da alone\n"));
    const QByteArray alone = saveMap(QStringLiteral("alone"));
    QVERIFY2(alone.contains("## 240301"), qPrintable(logOf(b)));

    Gate scans(b.analyzer->worker);
    scans.close();
    const qsizetype idle = a.idle.size();
    a.send("analyzer_exec_2da edited\n");
    TU_TRY_VERIFY(b.analyzing, Wait);
    b.analyzer->AElemNames->setText(QStringLiteral("Cu Fe"));
    emit b.analyzer->AElemNames->editingFinished();
    scans.open();
    TU_TRY_COMPARE(a.idle.size(), idle + 1, Wait);
    QVERIFY(!b.analyzing);
    settle(b);
    QCOMPARE(b.analyzer->elemCtrls.size(), 1);
    QCOMPARE(saveMap(QStringLiteral("edited")), alone);
    QVERIFY2(logOf(b).contains(QLatin1String("Panel: Target elements Cu Fe: taken when the next 2D analysis "
                                             "starts; the running one keeps its elements and maps")),
             qPrintable(logOf(b)));

    QVERIFY(sendAndWait("analyzer_exec_2da next\n"));
    // (Sorted by atomic number.)
    QCOMPARE(b.analyzer->elemCtrls.size(), 2);
    QCOMPARE(b.analyzer->elemCtrls.at(0)->Name->text(), QStringLiteral("Fe-K"));
    QCOMPARE(b.resultMaps.elemMaps.size(), 7 * 2 + 2);
    QVERIFY(b.analyzer->elemCtrls.at(0)->map(0)->holdsValues());
    QVERIFY(!logOf(b).contains(QLatin1String("not saved")));
}

QTEST_MAIN(RemoteControlScanTest)
#include "RemoteControlScanTest.moc"
