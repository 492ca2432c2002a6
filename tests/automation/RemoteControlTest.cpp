#include "mainwindow/Body.h"

#include "analysis/AnalyzeProc.h"
#include "analysis/Analyzer.h"
#include "analysis/ElemCtrl.h"
#include "automation/BatchCtrl.h"
#include "automation/BatchDispatcher.h"
#include "automation/CmdLine.h"
#include "calibration/CalibCtrl.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "input/LoadTiff.h"
#include "input/SelectDataFiles.h"
#include "input/TiffData.h"
#include "input/TiffWriter.h"

#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A 6 x 6 16-bit TIFF image whose pixel (x, y) is v + 10 x + 30 y.
bool writeRampTiff(const QString &fname, quint16 v)
{
    QList<quint16> samples;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            samples.append(quint16(v + 10 * x + 30 * y));
    return TiffWriter().writeTiff16(fname, 6, 6, samples.constData());
}

// Eight 6 x 6 images named <prefix>_<energy>.tif from e0 in 10 eV steps.
bool writeStack(const QString &dir, const QString &prefix, int e0)
{
    for (int k = 0; k < 8; ++k) {
        const int e = e0 + 10 * k;
        if (!writeRampTiff(dir + QStringLiteral("%1_%2.tif").arg(prefix).arg(e), quint16(1000 + (e - 8900) * 3)))
            return false;
    }
    return true;
}

void setServerOn()
{
    configStore.setValue(QStringLiteral("USE_STARS"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_TCP"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_SERVER"), QStringLiteral("1"));
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
}

// The scan settings of the window: 3 x 3 blocks over the whole 6 x 6 image,
// residual absorption only.
void setUpScan(Body &b)
{
    for (const char *line : {"eng_by_name_i1", "set_i1_energy_pattern \\d\\d\\d\\d(?=\\.tif)",
                             "eng_by_name_factor_i1 1", "Use_I0 0", "set_analyze_w 1", "set_analyze_h 1",
                             "set_view_w 0", "set_view_h 0", "select_region 0 0 6 6", "analyzer_select_main_mode_2da",
                             "analyzer_sub_mode 0 0 0 0 1 0", "analyzer_set_ra_energy 8990",
                             "analyzer_set_ra_factor 1"})
        b.execCmdSlot(CmdLine(QLatin1String(line)), false);
}

// Holds the thread that target lives in from its next event on, until
// opened: what is queued to that thread meanwhile (a load request to a
// loader, the runs of a scan to the analyzer's worker) waits. The work
// itself is the program's own, only late.
class Gate
{
public:
    explicit Gate(QObject *target) : target(target) {}
    ~Gate() { open(); }
    void close()
    {
        if (closed)
            return;
        closed = true;
        std::shared_ptr<QSemaphore> s = sem;
        QMetaObject::invokeMethod(target, [s] { s->acquire(); }, Qt::QueuedConnection);
    }
    void open()
    {
        if (!closed)
            return;
        closed = false;
        sem->release();
    }

private:
    QObject *target;
    std::shared_ptr<QSemaphore> sem = std::make_shared<QSemaphore>();
    bool closed = false;
};

// The values of the maps a scan of setUpScan fills, as bytes.
QByteArray mapsOf(const Body &b)
{
    QByteArray out;
    for (const Analyzed2DRes *m : {&b.analyzer->raDMutMap, &b.analyzer->raRestMap, &b.analyzer->raRatioMap})
        if (m->values)
            out += QByteArray(reinterpret_cast<const char *>(m->values),
                              qsizetype(sizeof(double)) * m->cond.width * m->cond.height);
    return out;
}

// A controller on the link. At every "IsBusy 0" line it notes, as the line
// arrives, the I1 images and whether a 2D analysis runs.
struct Peer
{
    struct Idle
    {
        QByteArray line;
        qsizetype images = 0;
        bool scanning = false;
    };

    explicit Peer(Body &b)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this, &b] {
            const QByteArray bytes = socket.readAll();
            heard += bytes;
            partial += bytes;
            qsizetype end;
            while ((end = partial.indexOf('\n')) >= 0) {
                const QByteArray line = partial.left(end + 1);
                partial.remove(0, end + 1);
                if (line.startsWith("IsBusy 0"))
                    idle.append({line, b.i1Data.size(), b.analyzing});
            }
        });
        socket.connectToHost(QHostAddress::LocalHost, b.ctLink.listenPort());
        connected = socket.waitForConnected(5000);
    }
    void send(const QByteArray &line)
    {
        socket.write(line);
        socket.flush();
    }

    QTcpSocket socket;
    bool connected = false;
    QByteArray heard;
    QByteArray partial;
    QList<Idle> idle;
};

// The program's defaults with the command server on, and two stacks written
// into tmp: s from 8950 eV and t from tE0 eV. The folder's path with a
// slash at its end; empty when a file could not be written.
QString prepare(const QTemporaryDir &tmp, int tE0)
{
    initGlobalDefaults();
    buildColorTables();
    setServerOn();
    const QString dir = tmp.path() + QLatin1Char('/');
    if (!tmp.isValid() || !writeStack(dir, QStringLiteral("s"), 8950) || !writeStack(dir, QStringLiteral("t"), tE0))
        return QString();
    return dir;
}

// How many reports of the spy carry the id.
int reportsOf(const QSignalSpy &spy, int id)
{
    int n = 0;
    for (const QList<QVariant> &args : spy)
        n += args.first().toInt() == id;
    return n;
}

// Lets what is under way between the window and the interpreter's thread
// pass (a report, the next line, the end of a batch), then gives bytes
// written to the peers time to arrive. Whatever a report that is not a
// line's own would have set off has happened by then.
void settle(Body &b)
{
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        QMetaObject::invokeMethod(b.batchDispatcher, [] {}, Qt::BlockingQueuedConnection);
    }
    QTest::qWait(200);
    QCoreApplication::processEvents();
}

} // namespace

// An outside controller, played by a socket of the test, drives the program
// over the command link on loopback: it loads a stack and runs a 2D analysis
// and is told when the program is busy and when it is idle again.
class RemoteControlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void controllerLoadsAndAnalyses();
    void everyLineTakenIsReported_data();
    void everyLineTakenIsReported();
    void interpreterWaitsForItsOwnLine();
    void workStopLeftRunningEndsFirst_data();
    void workStopLeftRunningEndsFirst();
    void panelActionCuttingALineShortIsSaid_data();
    void panelActionCuttingALineShortIsSaid();
    void finishedScanKeepsItsMapsPastAnEdit();
    void linesForTheUserAtTheWindow_data();
    void linesForTheUserAtTheWindow();
    void scanWaitsForTheLoadsOfItsStacks_data();
    void scanWaitsForTheLoadsOfItsStacks();
    // Sets the start-up batch for the rest of the program: run last.
    void idleMeansTheLinesOwnWorkEnded_data();
    void idleMeansTheLinesOwnWorkEnded();

private:
    QTemporaryDir empty;
};

void RemoteControlTest::initTestCase()
{
    QVERIFY(empty.isValid());
}

void RemoteControlTest::controllerLoadsAndAnalyses()
{
    initGlobalDefaults();
    buildColorTables();
    configStore.setValue(QStringLiteral("USE_STARS"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_TCP"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_SERVER"), QStringLiteral("1"));
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));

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

    QTcpSocket controller;
    QByteArray heard;
    connect(&controller, &QTcpSocket::readyRead, &controller, [&] { heard += controller.readAll(); });
    controller.connectToHost(QHostAddress::LocalHost, b.ctLink.listenPort());
    QVERIFY(controller.waitForConnected(5000));
    TU_TRY_COMPARE(b.ctLink.connectionList().size(), 1, 180000);

    // A command the link does not take gets no reply and does nothing.
    // (Its silence shows in the exact replies to the next line, which follows
    // it on the same connection.)
    controller.write("myName ctrl1\nload_I0_files NEW " + dir.toUtf8() + "s_8950.tif\n");
    TU_TRY_COMPARE(b.ctLink.connectionList().first()->name, QStringLiteral("ctrl1"), 180000);

    controller.write("load_I1_files_of_pattern NEW " + dir.toUtf8() + " *.tif\n");
    TU_TRY_COMPARE(heard, QByteArray("IsBusy 1\nIsBusy 0 load_I1_files_of_pattern\n"), 180000);
    QVERIFY(b.i0Data.isEmpty());
    QCOMPARE(b.i1Data.size(), n);
    QCOMPARE(b.i1Data.last()->energy, 8950.0 + 10 * (n - 1));
    QVERIFY(b.ShowData->isChecked());

    // A line that arrives in two pieces is one command.
    heard.clear();
    controller.write("analyzer_exec");
    controller.flush();
    QTest::qWait(100);
    controller.write("_2da tcp\n");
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
    controller.write("analyzer_exec_2da tcp2 \\\n");
    TU_TRY_COMPARE(heard, QByteArray("IsBusy 1\nIsBusy 0 analyzer_exec_2da\n"), 180000);
    QCOMPARE(b.analyzer->twoDASaveAdditionalTag(), QStringLiteral("tcp2"));
    QCOMPARE(b.ctLink.pendingCount(), 0);
}

void RemoteControlTest::everyLineTakenIsReported_data()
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
void RemoteControlTest::everyLineTakenIsReported()
{
    QFETCH(QStringList, before);
    QFETCH(QByteArray, line);
    QFETCH(bool, stop);
    QFETCH(QByteArray, idle);

    initGlobalDefaults();
    buildColorTables();
    configStore.setValue(QStringLiteral("USE_STARS"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_TCP"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_SERVER"), QStringLiteral("1"));
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
    Body b;
    QVERIFY(b.ctLink.isListening());
    QTcpSocket controller;
    QByteArray heard;
    connect(&controller, &QTcpSocket::readyRead, &controller, [&] { heard += controller.readAll(); });
    controller.connectToHost(QHostAddress::LocalHost, b.ctLink.listenPort());
    QVERIFY(controller.waitForConnected(5000));
    TU_TRY_COMPARE(b.ctLink.connectionList().size(), 1, 180000);

    if (!before.isEmpty())
        b.batchCtrl->dispatchCmds(before);
    controller.write(line);
    if (stop) {
        TU_TRY_COMPARE(heard, QByteArray("IsBusy 1\n"), 180000);
        QTest::qWait(100);
        QCOMPARE(heard, QByteArray("IsBusy 1\n"));
        b.batchCtrl->Stop->click();
    }
    TU_TRY_COMPARE(heard, "IsBusy 1\nIsBusy 0 " + idle + '\n', 60000);
    QCOMPARE(b.ctLink.pendingCount(), 0);

    heard.clear();
    controller.write("analyzer_exec_2da probe\n");
    TU_TRY_COMPARE(heard, QByteArray("IsBusy 1\nIsBusy 0 analyzer_exec_2da\n"), 180000);
    QCOMPARE(b.ctLink.pendingCount(), 0);
}

namespace {

constexpr int Wait = 120000;

QString logOf(Body &b)
{
    return b.batchCtrl->BatchLogs->toPlainText();
}

} // namespace

// The batch interpreter goes on with a batch only on the report of the work
// of the line it sent: after Stop, the batches handed over start only with
// the late report of the scan under way, and that report ends none of
// their lines.
void RemoteControlTest::interpreterWaitsForItsOwnLine()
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

namespace {

enum LeftRunning { ScanThenLoadAndScan, LoadThenLoad, PanelStackDuringScanInRuns, PanelStackDuringScanByBlocks };

// The maps of a scan of the window's stack alone, started by a command.
QByteArray scanAlone(Body &b)
{
    QSignalSpy done(&b, &Body::finishBatchExec);
    b.execCmdSlot(CmdLine(QStringLiteral("analyzer_exec_2da alone")), false);
    if (!TestUtil::waitFor([&] { return done.size() == 1; }, Wait) || b.analyzing)
        return QByteArray();
    return mapsOf(b);
}

} // namespace

void RemoteControlTest::workStopLeftRunningEndsFirst_data()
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
void RemoteControlTest::workStopLeftRunningEndsFirst()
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

void RemoteControlTest::panelActionCuttingALineShortIsSaid_data()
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
void RemoteControlTest::panelActionCuttingALineShortIsSaid()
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
void RemoteControlTest::finishedScanKeepsItsMapsPastAnEdit()
{
    QTemporaryDir tmp;
    const QString dir = prepare(tmp, 8960);
    QVERIFY(!dir.isEmpty());
    Body b;
    QVERIFY(b.ctLink.isListening());
    setUpScan(b);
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

namespace {

enum SaidAt { ControllersScanWithoutImages, PanelsCalibrationDuringAControllersScan, PeersNameWithLineBreaks };

} // namespace

void RemoteControlTest::linesForTheUserAtTheWindow_data()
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
void RemoteControlTest::linesForTheUserAtTheWindow()
{
    QFETCH(int, kind);
    QFETCH(QString, line);
    QFETCH(QStringList, log);
    QFETCH(QString, status);
    QTemporaryDir tmp;
    const QString dir = prepare(tmp, 8960);
    QVERIFY(!dir.isEmpty());
    Body b;
    QVERIFY(b.ctLink.isListening());
    setUpScan(b);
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

namespace {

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

void RemoteControlTest::scanWaitsForTheLoadsOfItsStacks_data()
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
void RemoteControlTest::scanWaitsForTheLoadsOfItsStacks()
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
    QVERIFY(b.ctLink.isListening());
    setUpScan(b);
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

void RemoteControlTest::idleMeansTheLinesOwnWorkEnded_data()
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
void RemoteControlTest::idleMeansTheLinesOwnWorkEnded()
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

QTEST_MAIN(RemoteControlTest)
#include "RemoteControlTest.moc"
