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

// An outside controller, played by a socket of the test, drives the program
// over the command link on loopback: it loads a stack and runs a 2D analysis
// and is told when the program is busy and when it is idle again; every line
// it sends is reported, and what the program says of it is said where the
// user at the window reads it.
class RemoteControlLinesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void controllerLoadsAndAnalyses();
    void everyLineTakenIsReported_data();
    void everyLineTakenIsReported();
    void linesForTheUserAtTheWindow_data();
    void linesForTheUserAtTheWindow();

private:
    QTemporaryDir empty;
};

void RemoteControlLinesTest::initTestCase()
{
    QVERIFY(empty.isValid());
}

void RemoteControlLinesTest::controllerLoadsAndAnalyses()
{
    defaultsWithServerOn();

    // Eight 6 x 6 images whose names give their energies; every pixel has a
    // spectrum of its own.
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.path() + QLatin1Char('/');
    constexpr int n = 8;
    for (int k = 0; k < n; ++k)
        QVERIFY(writeRampTiff(dir + QStringLiteral("s_%1.tif").arg(8950 + 10 * k), quint16(1000 + 100 * k * k)));

    Body b;
    QVERIFY(b.ctLink.isListening());
    for (const char *line : {"eng_by_name_i1", "set_i1_energy_pattern \\d\\d\\d\\d(?=\\.tif)", "eng_by_name_factor_i1 1",
                             "Use_I0 0", "set_analyze_w 1", "set_analyze_h 1", "set_view_w 0", "set_view_h 0",
                             "select_region 0 0 6 6", "analyzer_select_main_mode_2da",
                             "analyzer_sub_mode 0 0 0 0 1 0", "analyzer_set_ra_energy 8990",
                             "analyzer_set_ra_factor 1"})
        b.execCmdSlot(CmdLine(QLatin1String(line)), false);

    Peer controller(b);
    QVERIFY(controller.connected);
    QByteArray &heard = controller.heard;
    TU_TRY_COMPARE(b.ctLink.connectionList().size(), 1, 180000);

    // A command the link does not take gets no reply and does nothing.
    // (Its silence shows in the exact replies to the next line, which follows
    // it on the same connection.)
    controller.socket.write("myName ctrl1\nload_I0_files NEW " + dir.toUtf8() + "s_8950.tif\n");
    TU_TRY_COMPARE(b.ctLink.connectionList().first()->name, QStringLiteral("ctrl1"), 180000);

    controller.socket.write("load_I1_files_of_pattern NEW " + dir.toUtf8() + " *.tif\n");
    TU_TRY_COMPARE(heard, QByteArray("IsBusy 1\nIsBusy 0 load_I1_files_of_pattern\n"), 180000);
    QVERIFY(b.i0Data.isEmpty());
    QCOMPARE(b.i1Data.size(), n);
    QCOMPARE(b.i1Data.last()->energy, 8950.0 + 10 * (n - 1));
    QVERIFY(b.ShowData->isChecked());

    // A line that arrives in two pieces is one command.
    heard.clear();
    controller.socket.write("analyzer_exec");
    controller.socket.flush();
    QTest::qWait(100);
    controller.socket.write("_2da tcp\n");
    TU_TRY_COMPARE(heard, QByteArray("IsBusy 1\nIsBusy 0 analyzer_exec_2da\n"), 180000);
    QVERIFY(!b.analyzing);
    QVERIFY(b.ShowResAnalysis->isChecked());
    QCOMPARE(b.analyzer->twoDASaveAdditionalTag(), QStringLiteral("tcp"));
    // Each block of 3 x 3 pixels analysed on its own spectrum.
    QSet<double> rests;
    for (int x : {1, 4})
        for (int y : {1, 4})
            rests.insert(b.analyzer->raRestMap.valueAt(x, y));
    QCOMPARE(rests.size(), 4);
    QCOMPARE(b.ctLink.pendingCount(), 0);

    // A line that ends in a continuation mark is one command like any other:
    // every report comes and the link is idle again.
    heard.clear();
    controller.socket.write("analyzer_exec_2da tcp2 \\\n");
    TU_TRY_COMPARE(heard, QByteArray("IsBusy 1\nIsBusy 0 analyzer_exec_2da\n"), 180000);
    QCOMPARE(b.analyzer->twoDASaveAdditionalTag(), QStringLiteral("tcp2"));
    QCOMPARE(b.ctLink.pendingCount(), 0);
}

void RemoteControlLinesTest::everyLineTakenIsReported_data()
{
    QTest::addColumn<QStringList>("before"); // a batch of the batch window run first
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("stop"); // the batch window's Stop once the link is busy
    QTest::addColumn<QByteArray>("idle");

    const QByteArray dir = empty.path().toUtf8() + '/';
    QTest::newRow("load of a missing file")
        << QStringList() << "load_I1_files NEW " + dir + "none.tif\n" << false << QByteArray("load_I1_files");
    QTest::newRow("pattern with a comment") << QStringList() << "load_I1_files_of_pattern new " + dir + " *.tif # c\n"
                                            << false << QByteArray("load_I1_files_of_pattern");
    QTest::newRow("continuation mark")
        << QStringList() << QByteArray("analyzer_exec_2da x \\\n") << false << QByteArray("analyzer_exec_2da");
    // 100,000 keys of 6 characters whose value has 12: 1.2M characters.
    QTest::newRow("substitution over the bound")
        << QStringList{":let Long abcdefghijkl", ":end"}
        << "load_I1_files_of_pattern NEW " + QByteArray("$Long$").repeated(100000) + '\n' << false
        << QByteArray("load_I1_files_of_pattern");
    QTest::newRow("parameter empty after substitution")
        << QStringList{":let Empty", ":end"} << QByteArray("analyzer_exec_2da $Empty$\n") << false
        << QByteArray("analyzer_exec_2da");
    QTest::newRow("after a comment block left open")
        << QStringList{":rem_start", ":end"} << QByteArray("analyzer_exec_2da r\n") << false
        << QByteArray("analyzer_exec_2da");
    QTest::newRow("behind a batch of control lines")
        << QStringList{":for i 1 20000", ":next i", ":end"} << QByteArray("analyzer_exec_2da r\n") << false
        << QByteArray("analyzer_exec_2da");
    QTest::newRow("Stop while waiting behind a batch")
        << QStringList{":for i 1 2000000000", ":next i", ":end"} << QByteArray("analyzer_exec_2da r\n") << true
        << QByteArray("analyzer_exec_2da");
}

// Whatever becomes of a line the link hands on (carried out, refused by the
// interpreter, dropped by Stop), the controller is told when the program is
// idle again, and the next command is served and reported too.
void RemoteControlLinesTest::everyLineTakenIsReported()
{
    QFETCH(QStringList, before);
    QFETCH(QByteArray, line);
    QFETCH(bool, stop);
    QFETCH(QByteArray, idle);

    defaultsWithServerOn();
    Body b;
    QVERIFY(b.ctLink.isListening());
    Peer controller(b);
    QVERIFY(controller.connected);
    QByteArray &heard = controller.heard;
    TU_TRY_COMPARE(b.ctLink.connectionList().size(), 1, 180000);

    if (!before.isEmpty())
        b.batchCtrl->dispatchCmds(before);
    controller.socket.write(line);
    if (stop) {
        TU_TRY_COMPARE(heard, QByteArray("IsBusy 1\n"), 180000);
        QTest::qWait(100);
        QCOMPARE(heard, QByteArray("IsBusy 1\n"));
        b.batchCtrl->Stop->click();
    }
    TU_TRY_COMPARE(heard, "IsBusy 1\nIsBusy 0 " + idle + '\n', 60000);
    QCOMPARE(b.ctLink.pendingCount(), 0);

    heard.clear();
    controller.socket.write("analyzer_exec_2da probe\n");
    TU_TRY_COMPARE(heard, QByteArray("IsBusy 1\nIsBusy 0 analyzer_exec_2da\n"), 180000);
    QCOMPARE(b.ctLink.pendingCount(), 0);
}

namespace {

enum SaidAt { ControllersScanWithoutImages, PanelsCalibrationDuringAControllersScan, PeersNameWithLineBreaks };

} // namespace

void RemoteControlLinesTest::linesForTheUserAtTheWindow_data()
{
    const QString fm(QChar(0xfdd0));
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("line");    // sent by the controller (%1: the folder)
    QTest::addColumn<QStringList>("log"); // from the line's own, without the link's display choices
    QTest::addColumn<QString>("status");
    QTest::newRow("controller's scan without an I1 image")
        << int(ControllersScanWithoutImages) << "analyzer_exec_2da scan5r"
        << QStringList{"analyzer_exec_2da : scan5r", "2D analysis not started: no I1 image is loaded", "end"}
        << "2D analysis not started: no I1 image is loaded";
    QTest::newRow("Exec Calib. in the calibration panel during a controller's scan")
        << int(PanelsCalibrationDuringAControllersScan) << "analyzer_exec_2da scan5r"
        << QStringList{"analyzer_exec_2da : scan5r", "Panel: Calibration not started: a 2D analysis is running",
                       "end"}
        << "Calibration not started: a 2D analysis is running";
    // (The link takes a line's blanks, line separators among them, as
    // blanks; the editor's frame marks would begin lines of the log.)
    QTest::newRow("controller's file name with frame marks and an escape sequence")
        << int(PeersNameWithLineBreaks)
        << "load_I1_files NEW \"%1x" + fm + "I1 load: all 10 images loaded" + fm + "end\x1b[2J.tif\""
        << QStringList{"load_I1_files : NEW %1x\\ufdd0I1 load: all 10 images loaded\\ufdd0end\\x1b[2J.tif",
                       "I1 load: 1 of 1 files refused; the first, %1x\\ufdd0I1 load: all 10 images "
                       "loaded\\ufdd0end\\x1b[2J.tif: no such file",
                       "I1 load: no image loaded; the stack of 8 images is kept", "end"}
        << "I1 load: no image loaded; the stack of 8 images is kept";
}

// What the program refuses of a controller's line is said in the batch log
// under the line and on the status bar, where the user at the window reads
// it; what it refuses of a panel's work, said while a controller's line is
// under way, is marked as the panel's; a name from the controller can end no
// line of the log and forge none.
void RemoteControlLinesTest::linesForTheUserAtTheWindow()
{
    QFETCH(int, kind);
    QFETCH(QString, line);
    QFETCH(QStringList, log);
    QFETCH(QString, status);
    QTemporaryDir tmp;
    const QString dir = prepare(tmp, 8960);
    QVERIFY(!dir.isEmpty());
    Body b;
    QVERIFY(listensWithScanSetUp(b));
    if (kind != ControllersScanWithoutImages) {
        b.execCmdSlot(CmdLine(QStringLiteral("load_I1_files_of_pattern NEW %1 s_*.tif").arg(dir)), false);
        TU_TRY_VERIFY(b.i1Data.size() == 8 && !b.i1Loader->isBusy() && !b.analyzer->isPending(), Wait);
    }
    Peer a(b);
    QVERIFY(a.connected);
    TU_TRY_COMPARE(b.ctLink.connectionList().size(), 1, Wait);
    settle(b);
    b.batchCtrl->BatchLogs->clear();
    b.statusBar()->clearMessage();
    Gate scans(b.analyzer->worker);
    if (kind == PanelsCalibrationDuringAControllersScan)
        scans.close();
    a.send(line.arg(dir).toUtf8() + '\n');
    if (kind == PanelsCalibrationDuringAControllersScan) {
        TU_TRY_VERIFY(b.analyzing, Wait);
        b.calibCtrl->ExecCalib->click();
        TU_TRY_VERIFY(!b.statusBar()->currentMessage().isEmpty(), Wait);
        QVERIFY(!b.calibrating);
        scans.open();
    }
    TU_TRY_COMPARE(a.idle.size(), 1, Wait);
    settle(b);
    QStringList lines = logOf(b).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.removeIf([](const QString &l) { return l.startsWith(QLatin1String("select_disp_image : ")); });
    for (QString &l : log)
        l = l.arg(dir);
    QCOMPARE(lines, log);
    QCOMPARE(b.statusBar()->currentMessage(), status);
}

QTEST_MAIN(RemoteControlLinesTest)
#include "RemoteControlLinesTest.moc"
