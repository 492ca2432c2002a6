#include "automation/CTLink.h"
#include "automation/CmdTables.h"
#include "common/TestUtil.h"
#include "frame/ConfigStore.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <vector>

using TestUtil::MessageCapture;

namespace {

constexpr int WaitMs = 180000;
// For what comes after a short timer of the server, so that a test of it
// fails in reasonable time.
constexpr int TimerWaitMs = 30000;

// Server settings for a link on a loopback port the system picks.
void setServer(const QString &use = "1", const QString &ip = "127.0.0.1", const QString &port = "0")
{
    configStore.setValue("USE_SERVER", use);
    configStore.setValue("TcpServer_IP", ip);
    configStore.setValue("TcpServer_PORT", port);
}

// A stand-in outside controller.
class Controller
{
public:
    explicit Controller(const TcpServer &server)
    {
        socket.connectToHost(QHostAddress::LocalHost, server.listenPort());
        connected = socket.waitForConnected(WaitMs);
    }

    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }

    // Every line received so far after waiting for n of them.
    QList<QByteArray> lines(int n)
    {
        (void)TestUtil::waitFor([&] {
            while (socket.canReadLine())
                got << socket.readLine();
            return got.size() >= n;
        }, WaitMs);
        return got;
    }

    QTcpSocket socket;
    bool connected = false;
    QList<QByteArray> got;
};

// Controllers on every connection the server keeps, accepted one after the
// other in the order of the list; false when one could not connect or the
// server has not listed them all.
bool fillConnections(const TcpServer &server, std::vector<std::unique_ptr<Controller>> &peers)
{
    for (int i = 0; i < TcpServer::MaxConnections; ++i) {
        peers.push_back(std::make_unique<Controller>(server));
        if (!peers.back()->connected)
            return false;
    }
    return TestUtil::waitFor([&] { return server.connectionList().size() == TcpServer::MaxConnections; }, WaitMs);
}

// The token of batch i the link handed on.
quint64 batchOf(const QSignalSpy &spy, int i)
{
    return spy.at(i).at(1).toULongLong();
}

} // namespace

class CTLinkTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void listens_data();
    void listens();
    void takenPortLeavesNoServer();

    void lines_data();
    void lines();
    void busyAndIdle();
    void busyLeavesBeforeTheCommandRuns();
    void twoCommandsInOneWrite();
    void lineSplitOverTwoWrites();
    void twoControllers();
    void namedConnectionClosing();
    void lineLength_data();
    void lineLength();
    void connectionsAreCapped();
    void peerThatReadsNothingIsDropped();
    void waitingCommandsAreCapped();
    void floodOfRefusedCommands();
    void oddQuotingWritesNoDebugLines();
    void idlePeerMakesRoom();
    void peerWaitingForItsReportIsNotIdle();
    void linesNotTakenKeepAPeerIdle_data();
    void linesNotTakenKeepAPeerIdle();
    void destroyedWithOpenConnections();
    void baseServerLogsLines();
};

void CTLinkTest::initTestCase()
{
    initCmdTables();
}

void CTLinkTest::cleanup()
{
    setServer();
}

void CTLinkTest::listens_data()
{
    QTest::addColumn<QString>("use");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("address");

    QTest::newRow("default loopback") << "1" << "127.0.0.1" << true << "127.0.0.1";
    QTest::newRow("localhost") << "1" << "LocalHost" << true << "127.0.0.1";
    QTest::newRow("switched off") << "0" << "127.0.0.1" << false << "";
    QTest::newRow("not a one") << "on" << "127.0.0.1" << false << "";
    QTest::newRow("no address") << "1" << "not.an.address" << false << "";
}

void CTLinkTest::listens()
{
    QFETCH(QString, use);
    QFETCH(QString, ip);
    QFETCH(bool, listening);
    QFETCH(QString, address);
    setServer(use, ip);
    MessageCapture quiet;
    CTLink link;
    QCOMPARE(link.isListening(), listening);
    if (listening) {
        QCOMPARE(link.listenAddress(), QHostAddress(address));
        QVERIFY(link.listenPort() != 0);
    }
}

void CTLinkTest::takenPortLeavesNoServer()
{
    // Without the setting the default address is the loopback one.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    setServer("1", "127.0.0.1", QString::number(holder.serverPort()));
    MessageCapture capture;
    CTLink link;
    QVERIFY(!link.isListening());
    QCOMPARE(capture.count("can not listen"), 1);

    // The port the setting names is the one listened on.
    const quint16 port = holder.serverPort();
    holder.close();
    CTLink second;
    QVERIFY(second.isListening());
    QCOMPARE(second.listenPort(), port);
}

void CTLinkTest::lines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("handed"); // empty: ignored

    QTest::newRow("load in capitals") << QByteArray("LOAD_I1_FILES new C:/d/a.tif\n")
                                      << QStringList{"select_disp_image 0", "LOAD_I1_FILES new C:/d/a.tif"};
    QTest::newRow("load of pattern, blanks") << QByteArray("  load_I1_files_of_pattern \t C:/d  *.tif  \r\n")
                                             << QStringList{"select_disp_image 0", "load_I1_files_of_pattern C:/d *.tif"};
    QTest::newRow("2D analysis with comment") << QByteArray("analyzer_exec_2da run7 # note\n")
                                              << QStringList{"analyzer_exec_2da run7 ", "select_disp_image 3"};
    QTest::newRow("UTF-8 path") << QByteArray("load_I1_files new C:/\xe3\x83\x87/a.tif\n")
                                << QStringList{"select_disp_image 0",
                                               QString::fromUtf8("load_I1_files new C:/\xe3\x83\x87/a.tif")};
    QTest::newRow("I0 load ignored") << QByteArray("load_I0_files NEW a.tif\n") << QStringList();
    QTest::newRow("other command ignored") << QByteArray("quit\n") << QStringList();
    QTest::newRow("control word ignored") << QByteArray(":end\n") << QStringList();
    QTest::newRow("for ignored") << QByteArray(":for i 1 3\n") << QStringList();
    QTest::newRow("unknown word ignored") << QByteArray("hello there\n") << QStringList();
    QTest::newRow("empty line ignored") << QByteArray("\n") << QStringList();
    QTest::newRow("comment ignored") << QByteArray("# load_I1_files a\n") << QStringList();
    QTest::newRow("myName ignored") << QByteArray("myName ctrl1\n") << QStringList();
    QTest::newRow("myname in other case ignored") << QByteArray("MYNAME x\n") << QStringList();
    QTest::newRow("binary junk ignored") << QByteArray("\x01\xff\xfe\x00zz\n", 7) << QStringList();
    // The interpreter would join a line ending in a backslash with the next.
    QTest::newRow("continuation mark") << QByteArray("analyzer_exec_2da x \\\n")
                                       << QStringList{"analyzer_exec_2da x ", "select_disp_image 3"};
    QTest::newRow("marks before a comment") << QByteArray("load_I1_files new a.tif\\ \\ # c\n")
                                            << QStringList{"select_disp_image 0", "load_I1_files new a.tif"};
    QTest::newRow("backslash inside kept") << QByteArray("load_I1_files new C:\\d\\a.tif\n")
                                           << QStringList{"select_disp_image 0", "load_I1_files new C:\\d\\a.tif"};
    // Names in double quotes are handed on as sent, so the interpreter loads
    // the folder the controller named, as from a batch file.
    QTest::newRow("two blanks in a quoted folder")
        << QByteArray("load_I1_files_of_pattern NEW \"/data/sp  two/\" *.tif\r\n")
        << QStringList{"select_disp_image 0", "load_I1_files_of_pattern NEW \"/data/sp  two/\" *.tif"};
    QTest::newRow("a \"#\" in a quoted folder")
        << QByteArray("load_I1_files_of_pattern NEW \"/data/run#3/\" *.tif # c\n")
        << QStringList{"select_disp_image 0", "load_I1_files_of_pattern NEW \"/data/run#3/\" *.tif "};
    // A "#" within a word is part of the name, as a batch line reads it.
    QTest::newRow("a \"#\" in an unquoted folder")
        << QByteArray("load_I1_files_of_pattern NEW /data/run#3/ *.tif\n")
        << QStringList{"select_disp_image 0", "load_I1_files_of_pattern NEW /data/run#3/ *.tif"};
    QTest::newRow("a \"#\" in a filter, a comment after it")
        << QByteArray("load_I1_files_of_pattern NEW /data/hx/ I1_*#1.tif #c\n")
        << QStringList{"select_disp_image 0", "load_I1_files_of_pattern NEW /data/hx/ I1_*#1.tif "};
    QTest::newRow("tab, carriage return and line separator in quotes")
        << QByteArray("load_I1_files NEW \"/d/a\tb\rc\xe2\x80\xa8" "d.tif\"\r\n")
        << QStringList{"select_disp_image 0",
                       QString::fromUtf8("load_I1_files NEW \"/d/a\tb\rc\xe2\x80\xa8" "d.tif\"")};
    QTest::newRow("unclosed quote ending in a mark")
        << QByteArray("analyzer_exec_2da \"a  b\\\n")
        << QStringList{"analyzer_exec_2da \"a  b", "select_disp_image 3"};
}

void CTLinkTest::lines()
{
    QFETCH(QByteArray, line);
    QFETCH(QStringList, handed);
    setServer();
    CTLink link;
    QSignalSpy spy(&link, &CTLink::askBatchExecRaw);
    Controller ctrl(link);
    QVERIFY(ctrl.connected);

    // A probe after the line shows whether the line itself was taken.
    ctrl.send(line + "analyzer_exec_2da probe\n");
    const int expected = handed.isEmpty() ? 1 : 2;
    TU_TRY_COMPARE(spy.count(), expected, WaitMs);
    if (!handed.isEmpty())
        QCOMPARE(spy.at(0).at(0).toStringList(), handed);
    QCOMPARE(spy.last().at(0).toStringList(), (QStringList{"analyzer_exec_2da probe", "select_disp_image 3"}));
    QCOMPARE(link.pendingCount(), 2 * expected);
    QCOMPARE(ctrl.lines(expected), (QList<QByteArray>(expected, "IsBusy 1\n")));
}

void CTLinkTest::busyAndIdle()
{
    setServer();
    CTLink link;
    QSignalSpy spy(&link, &CTLink::askBatchExecRaw);
    Controller ctrl(link);
    QVERIFY(ctrl.connected);

    link.batchWorkEnded(1); // nothing handed on: nothing happens
    QCOMPARE(link.pendingCount(), 0);

    ctrl.send("LOAD_I1_FILES new C:/d/a.tif\n");
    QCOMPARE(ctrl.lines(1), QList<QByteArray>{"IsBusy 1\n"});
    QCOMPARE(spy.count(), 1);
    const quint64 batch = batchOf(spy, 0);
    QVERIFY(batch != 0);
    QCOMPARE(link.pendingCount(), 2);
    QCOMPARE(link.lastCommand(), QString("LOAD_I1_FILES"));
    link.batchWorkEnded(batch + 1); // another batch's end
    QCOMPARE(link.pendingCount(), 2);
    link.batchWorkEnded(batch);
    QCOMPARE(link.pendingCount(), 0);
    QCOMPARE(ctrl.lines(2), (QList<QByteArray>{"IsBusy 1\n", "IsBusy 0 LOAD_I1_FILES\n"}));
    link.batchWorkEnded(batch); // told once only
    QCOMPARE(link.pendingCount(), 0);
    QTest::qWait(50);
    QCOMPARE(ctrl.lines(2).size(), 2);
}

// "IsBusy 1" is on its way to the controller before the link's thread goes
// on to what the command starts there: work that holds that thread (a scan
// laying gigabytes of maps) never holds the answer back.
void CTLinkTest::busyLeavesBeforeTheCommandRuns()
{
    setServer();
    CTLink link;
    Controller ctrl(link);
    QVERIFY(ctrl.connected);
    bool heard = false;
    // The thread stays here, as a command begun from the batch would hold
    // it, until the controller's socket has the answer (or 10 s).
    connect(&link, &CTLink::askBatchExecRaw, this, [&] { heard = ctrl.socket.waitForReadyRead(10000); });
    ctrl.send("analyzer_exec_2da r1\n");
    TU_TRY_VERIFY(link.pendingCount() == 2, WaitMs);
    QVERIFY(heard);
    QCOMPARE(ctrl.lines(1), QList<QByteArray>{"IsBusy 1\n"});
}

// Each command is its own batch and is reported when its own work has
// ended, in whatever order the batches end, naming its own command word.
void CTLinkTest::twoCommandsInOneWrite()
{
    setServer();
    CTLink link;
    QSignalSpy spy(&link, &CTLink::askBatchExecRaw);
    Controller ctrl(link);
    QVERIFY(ctrl.connected);
    ctrl.send("load_I1_files new a.tif\nanalyzer_exec_2da r2\n");
    TU_TRY_COMPARE(spy.count(), 2, WaitMs);
    QVERIFY(batchOf(spy, 0) != batchOf(spy, 1));
    QCOMPARE(link.pendingCount(), 4);
    QCOMPARE(ctrl.lines(2), (QList<QByteArray>{"IsBusy 1\n", "IsBusy 1\n"}));
    link.batchWorkEnded(batchOf(spy, 1));
    QCOMPARE(ctrl.lines(3).last(), QByteArray("IsBusy 0 analyzer_exec_2da\n"));
    QCOMPARE(link.pendingCount(), 2);
    link.batchWorkEnded(batchOf(spy, 0));
    QCOMPARE(ctrl.lines(4).last(), QByteArray("IsBusy 0 load_I1_files\n"));
    QCOMPARE(link.pendingCount(), 0);
}

void CTLinkTest::lineSplitOverTwoWrites()
{
    setServer();
    CTLink link;
    QSignalSpy spy(&link, &CTLink::askBatchExecRaw);
    Controller ctrl(link);
    QVERIFY(ctrl.connected);
    ctrl.send("load_I1_fi");
    QTest::qWait(100);
    QCOMPARE(spy.count(), 0);
    ctrl.send("les new a.tif\nanalyzer_exec");
    TU_TRY_COMPARE(spy.count(), 1, WaitMs);
    QCOMPARE(spy.at(0).at(0).toStringList(), (QStringList{"select_disp_image 0", "load_I1_files new a.tif"}));
    ctrl.send("_2da r\n");
    TU_TRY_COMPARE(spy.count(), 2, WaitMs);
    QCOMPARE(spy.at(1).at(0).toStringList(), (QStringList{"analyzer_exec_2da r", "select_disp_image 3"}));

    // A line cut short by the controller hanging up is never taken.
    ctrl.send("load_I1_files new b.tif");
    ctrl.socket.disconnectFromHost();
    TU_TRY_COMPARE(link.connectionList().size(), 0, WaitMs);
    QCOMPARE(spy.count(), 2);
}

// Each controller hears of its own commands only: the busy line when one is
// taken, the idle line when its work has ended.
void CTLinkTest::twoControllers()
{
    setServer();
    CTLink link;
    QSignalSpy spy(&link, &CTLink::askBatchExecRaw);
    QSignalSpy connectedSpy(&link, &TcpServer::connectedASocket);
    Controller a(link);
    Controller b(link);
    QVERIFY(a.connected && b.connected);
    TU_TRY_COMPARE(link.connectionList().size(), 2, WaitMs);
    QCOMPARE(connectedSpy.count(), 2);
    a.send("load_I1_files_of_pattern new C:/d *.tif\n");
    QCOMPARE(a.lines(1), QList<QByteArray>{"IsBusy 1\n"});
    b.send("analyzer_exec_2da run\n");
    QCOMPARE(b.lines(1), QList<QByteArray>{"IsBusy 1\n"});
    QCOMPARE(spy.count(), 2);

    link.batchWorkEnded(batchOf(spy, 0));
    QCOMPARE(a.lines(2), (QList<QByteArray>{"IsBusy 1\n", "IsBusy 0 load_I1_files_of_pattern\n"}));
    link.batchWorkEnded(batchOf(spy, 1));
    QCOMPARE(b.lines(2), (QList<QByteArray>{"IsBusy 1\n", "IsBusy 0 analyzer_exec_2da\n"}));
    QTest::qWait(50);
    QCOMPARE(a.lines(2).size(), 2);

    // A controller that leaves hears nothing more; its command still runs,
    // and its end is no other controller's.
    b.send("analyzer_exec_2da again\n");
    QCOMPARE(b.lines(3).size(), 3);
    b.socket.disconnectFromHost();
    TU_TRY_COMPARE(link.connectionList().size(), 1, WaitMs);
    QCOMPARE(link.pendingCount(), 2);
    link.batchWorkEnded(batchOf(spy, 2));
    QCOMPARE(link.pendingCount(), 0);
    QTest::qWait(50);
    QCOMPARE(a.lines(2).size(), 2);
}

void CTLinkTest::namedConnectionClosing()
{
    setServer();
    CTLink link;
    QSignalSpy gone(&link, &TcpServer::disconnectedASocket);
    Controller ctrl(link);
    QVERIFY(ctrl.connected);
    ctrl.send("myName ctrl1\n");
    TU_TRY_COMPARE(link.connectionList().size(), 1, WaitMs);
    TU_TRY_COMPARE(link.connectionList().first()->name, QString("ctrl1"), WaitMs);
    ctrl.send("myName\n"); // no parameter: the name becomes empty
    TU_TRY_COMPARE(link.connectionList().first()->name, QString(), WaitMs);
    ctrl.send("myName \"ctrl 2\"\n");
    TU_TRY_COMPARE(link.connectionList().first()->name, QString("ctrl 2"), WaitMs);

    MessageCapture capture;
    ctrl.socket.disconnectFromHost();
    TU_TRY_COMPARE(gone.count(), 1, WaitMs);
    QVERIFY(link.connectionList().isEmpty());
    QCOMPARE(capture.count("tcpServer : disconnecting"), 1);
    QCOMPARE(capture.count("ctrl 2"), 1);
}

void CTLinkTest::lineLength_data()
{
    QTest::addColumn<qint64>("length"); // line end included
    QTest::addColumn<bool>("taken");

    QTest::newRow("longest line") << TcpServer::MaxLineBytes << true;
    QTest::newRow("one byte more") << TcpServer::MaxLineBytes + 1 << false;
    QTest::newRow("far longer") << 5 * TcpServer::MaxLineBytes + 7 << false;
}

void CTLinkTest::lineLength()
{
    QFETCH(qint64, length);
    QFETCH(bool, taken);
    setServer();
    CTLink link;
    QSignalSpy spy(&link, &CTLink::askBatchExecRaw);
    Controller ctrl(link);
    QVERIFY(ctrl.connected);
    MessageCapture quiet;

    // A line that is too long is dropped like any line not taken; the
    // connection stays and its next line counts.
    QByteArray line = "load_I1_files new a.tif ";
    line += QByteArray(length - line.size() - 1, 'x') + '\n';
    ctrl.send(line + "analyzer_exec_2da probe\n");
    TU_TRY_COMPARE(spy.count(), taken ? 2 : 1, WaitMs);
    QCOMPARE(spy.last().at(0).toStringList().first(), QString("analyzer_exec_2da probe"));
    if (taken)
        QCOMPARE(spy.first().at(0).toStringList().last().size(), length - 1);
    QCOMPARE(link.connectionList().size(), 1);
    QCOMPARE(ctrl.socket.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(quiet.count("line too long"), taken ? 0 : 1);
}

void CTLinkTest::connectionsAreCapped()
{
    setServer();
    CTLink link;
    MessageCapture quiet;
    std::vector<std::unique_ptr<Controller>> ctrls;
    QVERIFY(fillConnections(link, ctrls));

    // One more is closed as soon as it is accepted.
    Controller extra(link);
    QVERIFY(extra.connected);
    TU_TRY_COMPARE(extra.socket.state(), QAbstractSocket::UnconnectedState, WaitMs);
    QCOMPARE(link.connectionList().size(), TcpServer::MaxConnections);
    TU_TRY_COMPARE(quiet.count("too many connections"), 1, TimerWaitMs);

    // A place that frees up takes a new controller, which is heard.
    ctrls.front()->socket.disconnectFromHost();
    TU_TRY_COMPARE(link.connectionList().size(), TcpServer::MaxConnections - 1, WaitMs);
    Controller late(link);
    QVERIFY(late.connected);
    TU_TRY_COMPARE(link.connectionList().size(), TcpServer::MaxConnections, WaitMs);
    late.send("analyzer_exec_2da r\n");
    QCOMPARE(late.lines(1), QList<QByteArray>{"IsBusy 1\n"});
}

void CTLinkTest::peerThatReadsNothingIsDropped()
{
    setServer();
    CTLink link;
    Controller deaf(link);
    deaf.socket.setReadBufferSize(1); // the rest stays with the system
    Controller reader(link);
    QVERIFY(deaf.connected && reader.connected);
    TU_TRY_COMPARE(link.connectionList().size(), 2, WaitMs);
    TcpSocket *deafRecord = link.connectionList().first();
    MessageCapture quiet;

    // Far more than the system buffers between the two ends.
    const QString text = QString(16 * 1024 - 1, 'x') + '\n';
    qint64 sent = 0;
    qint64 heard = 0;
    qint64 mostUnsent = 0;
    bool dropped = false;
    for (int i = 0; i < 4096 && !dropped; ++i) {
        link.sendAll(text);
        sent += text.size();
        QCoreApplication::processEvents();
        heard += reader.socket.readAll().size();
        dropped = link.connectionList().size() < 2;
        if (!dropped)
            mostUnsent = std::max(mostUnsent, deafRecord->socket->bytesToWrite());
    }
    QVERIFY(dropped);
    QVERIFY(mostUnsent <= TcpServer::MaxUnsentBytes + text.size());
    QCOMPARE(quiet.count("peer reads nothing"), 1);

    // The peer that reads stays and hears everything.
    QCOMPARE(link.connectionList().size(), 1);
    QCOMPARE(link.connectionList().first()->socket->peerPort(), reader.socket.localPort());
    link.sendAll("end\n");
    sent += 4;
    (void)TestUtil::waitFor([&] {
        heard += reader.socket.readAll().size();
        return heard >= sent;
    }, WaitMs);
    QCOMPARE(heard, sent);
}

void CTLinkTest::waitingCommandsAreCapped()
{
    setServer();
    CTLink link;
    QSignalSpy spy(&link, &CTLink::askBatchExecRaw);
    Controller ctrl(link);
    QVERIFY(ctrl.connected);
    MessageCapture quiet;

    const int most = CTLink::MaxPendingLines / 2;
    QByteArray many;
    for (int i = 0; i < most + 5; ++i)
        many += "analyzer_exec_2da r" + QByteArray::number(i) + '\n';
    ctrl.send(many + "myName last\n");
    TU_TRY_COMPARE(link.connectionList().size(), 1, WaitMs);
    TU_TRY_COMPARE(link.connectionList().first()->name, QString("last"), WaitMs);
    QCOMPARE(spy.count(), most);
    QCOMPARE(link.pendingCount(), CTLink::MaxPendingLines);
    QCOMPARE(link.lastCommand(), QString("analyzer_exec_2da"));
    QCOMPARE(ctrl.lines(most).size(), most);
    // The refusals of the burst are written once, with their count.
    TU_TRY_COMPARE(quiet.count("too many commands waiting"), 1, TimerWaitMs);
    QCOMPARE(quiet.count("(5 times, the last analyzer_exec_2da)"), 1);

    // Once one is done there is room for another.
    link.batchWorkEnded(batchOf(spy, 0));
    ctrl.send("load_I1_files new a.tif\n");
    TU_TRY_COMPARE(spy.count(), most + 1, WaitMs);
    QCOMPARE(link.pendingCount(), CTLink::MaxPendingLines);
}

// A flood of commands beyond the waiting limit costs a few debug lines, not
// one per command.
void CTLinkTest::floodOfRefusedCommands()
{
    setServer();
    CTLink link;
    QSignalSpy spy(&link, &CTLink::askBatchExecRaw);
    Controller ctrl(link);
    QVERIFY(ctrl.connected);
    MessageCapture capture;

    const int most = CTLink::MaxPendingLines / 2;
    const int refused = 50000;
    QByteArray flood;
    for (int i = 0; i < most + refused; ++i)
        flood += "load_I1_files new a" + QByteArray::number(i) + ".tif\n";
    ctrl.send(flood + "myName last\n");
    TU_TRY_COMPARE(link.connectionList().size(), 1, WaitMs);
    TU_TRY_COMPARE(link.connectionList().first()->name, QString("last"), WaitMs);
    QCOMPARE(spy.count(), most);
    // Every refusal is counted in a line written once its burst has ended (a
    // slow delivery may split the flood into a few bursts).
    const QRegularExpression times(QStringLiteral("\\((\\d+) times, the last load_I1_files\\)$"));
    const auto counted = [&] {
        qint64 n = 0;
        for (const QString &m : capture.messages()) {
            const QRegularExpressionMatch match = times.match(m);
            n += match.hasMatch() ? match.captured(1).toLongLong() : m.contains("too many commands waiting");
        }
        return n;
    };
    TU_TRY_COMPARE(counted(), qint64(refused), WaitMs);
    qsizetype written = 0;
    for (const QString &m : capture.messages())
        written += m.size() + 1;
    QVERIFY2(written < 1000, qPrintable(QString::number(written)));
}

// Items ending in a quote cost the link no debug line: a line it drops needs
// none, and the interpreter notes a line handed on once when it parses it.
void CTLinkTest::oddQuotingWritesNoDebugLines()
{
    setServer();
    CTLink link;
    QSignalSpy spy(&link, &CTLink::askBatchExecRaw);
    Controller ctrl(link);
    QVERIFY(ctrl.connected);
    MessageCapture capture;

    QByteArray items;
    for (int i = 0; i < 20000; ++i)
        items += "a\" ";
    ctrl.send("load_I1_files NEW " + items + "\nhello " + items + "\"open\nanalyzer_exec_2da probe\n");
    TU_TRY_COMPARE(spy.count(), 2, WaitMs);
    QCOMPARE(spy.first().at(0).toStringList().last().size(), qsizetype(18 + items.size() - 1));
    QCOMPARE(capture.messages(), QStringList());
}


// Idle peers holding every connection do not lock a controller out: it
// replaces the one that has sent nothing for longest, once that one has been
// idle for the limit.
void CTLinkTest::idlePeerMakesRoom()
{
    setServer();
    CTLink link;
    QCOMPARE(link.idleLimit(), TcpServer::IdleLimitMs);
    QCOMPARE(TcpServer::IdleLimitMs, qint64(60000));
    link.setIdleLimit(400);
    MessageCapture quiet;
    std::vector<std::unique_ptr<Controller>> idle;
    QVERIFY(fillConnections(link, idle));
    QTest::qWait(500);
    // The first peer speaks: the second is now the one idle longest.
    idle.front()->send("myName first\n");
    TU_TRY_COMPARE(link.connectionList().first()->name, QString("first"), WaitMs);

    Controller ctrl(link);
    QVERIFY(ctrl.connected);
    TU_TRY_COMPARE(idle.at(1)->socket.state(), QAbstractSocket::UnconnectedState, TimerWaitMs);
    QCOMPARE(link.connectionList().size(), TcpServer::MaxConnections);
    ctrl.send("analyzer_exec_2da r\n");
    QCOMPARE(ctrl.lines(1), QList<QByteArray>{"IsBusy 1\n"});
    QCOMPARE(idle.front()->socket.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(link.connectionList().first()->name, QString("first"));
    QCOMPARE(quiet.count("too many connections"), 0);

    // Every peer left was heard within the limit: one more is refused.
    link.setIdleLimit(TcpServer::IdleLimitMs);
    Controller extra(link);
    QVERIFY(extra.connected);
    TU_TRY_COMPARE(extra.socket.state(), QAbstractSocket::UnconnectedState, WaitMs);
    QCOMPARE(ctrl.socket.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(link.connectionList().size(), TcpServer::MaxConnections);
}

// A controller whose command has not reported is not idle, however long
// its work runs: a new connection replaces another peer, and the
// controller hears its "IsBusy 0". Its idle time starts with that report.
void CTLinkTest::peerWaitingForItsReportIsNotIdle()
{
    setServer();
    CTLink link;
    link.setIdleLimit(400);
    QSignalSpy spy(&link, &CTLink::askBatchExecRaw);
    MessageCapture quiet;
    std::vector<std::unique_ptr<Controller>> peers;
    QVERIFY(fillConnections(link, peers));
    // The first peer sends a command whose work runs on; then every other
    // peer sends a line, so the first is the one heard longest ago.
    Controller &a = *peers.front();
    a.send("analyzer_exec_2da r\n");
    QCOMPARE(a.lines(1), QList<QByteArray>{"IsBusy 1\n"});
    for (int i = 1; i < TcpServer::MaxConnections; ++i)
        peers.at(size_t(i))->send(QStringLiteral("myName p%1\n").arg(i).toUtf8());
    TU_TRY_COMPARE(link.connectionList().last()->name, QString("p%1").arg(TcpServer::MaxConnections - 1),
                   WaitMs);
    QTest::qWait(500);

    Controller next(link);
    QVERIFY(next.connected);
    TU_TRY_COMPARE(peers.at(1)->socket.state(), QAbstractSocket::UnconnectedState, TimerWaitMs);
    QCOMPARE(a.socket.state(), QAbstractSocket::ConnectedState);
    link.batchWorkEnded(batchOf(spy, 0));
    QCOMPARE(a.lines(2), (QList<QByteArray>{"IsBusy 1\n", "IsBusy 0 analyzer_exec_2da\n"}));

    // Just told of its command's end, it is not the one idle longest.
    Controller last(link);
    QVERIFY(last.connected);
    TU_TRY_COMPARE(peers.at(2)->socket.state(), QAbstractSocket::UnconnectedState, TimerWaitMs);
    QCOMPARE(a.socket.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(link.connectionList().size(), TcpServer::MaxConnections);
}

// Only a line the link takes counts as hearing from a peer: one that sends
// empty lines or words the link drops stays idle and makes room.
void CTLinkTest::linesNotTakenKeepAPeerIdle_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<bool>("taken");
    QTest::newRow("empty line") << QByteArray("\n") << false;
    QTest::newRow("blanks and CR LF") << QByteArray("  \t\r\n") << false;
    QTest::newRow("many empty lines") << QByteArray(5000, '\n') << false;
    QTest::newRow("word the link drops") << QByteArray("hello there\n") << false;
    QTest::newRow("line without its end") << QByteArray("myName fir") << false;
    QTest::newRow("myName") << QByteArray("myName first\n") << true;
    QTest::newRow("command") << QByteArray("analyzer_exec_2da r\n") << true;
}

void CTLinkTest::linesNotTakenKeepAPeerIdle()
{
    QFETCH(QByteArray, sent);
    QFETCH(bool, taken);
    setServer();
    CTLink link;
    link.setIdleLimit(400);
    MessageCapture quiet;
    std::vector<std::unique_ptr<Controller>> peers;
    QVERIFY(fillConnections(link, peers));
    QTest::qWait(500);
    // The first peer, idle longest, sends; the server reads it at once.
    peers.front()->send(sent);
    QTest::qWait(200);

    Controller ctrl(link);
    QVERIFY(ctrl.connected);
    // A peer that was heard leaves the one accepted after it idle longest.
    Controller &goes = taken ? *peers.at(1) : *peers.front();
    Controller &stays = taken ? *peers.front() : *peers.at(1);
    TU_TRY_COMPARE(goes.socket.state(), QAbstractSocket::UnconnectedState, TimerWaitMs);
    QCOMPARE(stays.socket.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(ctrl.socket.state(), QAbstractSocket::ConnectedState);
    QCOMPARE(link.connectionList().size(), TcpServer::MaxConnections);
}

void CTLinkTest::destroyedWithOpenConnections()
{
    setServer();
    auto link = std::make_unique<CTLink>();
    Controller a(*link);
    Controller b(*link);
    TU_TRY_COMPARE(link->connectionList().size(), 2, WaitMs);
    a.send("analyzer_exec_2da r\n");
    QCOMPARE(a.lines(1).size(), 1);
    link.reset();
    TU_TRY_COMPARE(a.socket.state(), QAbstractSocket::UnconnectedState, WaitMs);
    TU_TRY_COMPARE(b.socket.state(), QAbstractSocket::UnconnectedState, WaitMs);
}

void CTLinkTest::baseServerLogsLines()
{
    setServer();
    TcpServer server;
    Controller ctrl(server);
    QVERIFY(ctrl.connected);
    MessageCapture capture;
    ctrl.send("load_I1_files a\nhalf");
    TU_TRY_COMPARE(capture.count("TcpServer ::"), 1, WaitMs);
    QCOMPARE(capture.count("load_I1_files a"), 1);

    server.sendAll(QString("note ") + QChar(0xe9) + QChar(0x3042) + "\n");
    QCOMPARE(ctrl.lines(1), QList<QByteArray>{"note \xe9?\n"});
}

QTEST_GUILESS_MAIN(CTLinkTest)
#include "CTLinkTest.moc"
