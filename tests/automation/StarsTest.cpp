/*
 * Tests the Stars client panel and its ConnectStat status helper against a scripted loopback
 * server. The areas covered are the key-based handshake, how incoming node lines are split and
 * answered, outgoing messages, connection limits and the SSVHistory.dat host/port history. Each
 * test builds a Peer that listens on a loopback port and a Stars that makeStars points at that
 * port, then drives both sides in turn: the peer sends a challenge, reads the key line, accepts or
 * refuses, and sends node lines while QSignalSpy records what the node emits. init makes a fresh
 * temporary directory the working directory, so relative key and history files belong to one test
 * only. Waits poll with TestUtil::waitFor up to WaitMs, so they end as soon as the condition
 * holds; short fixed waits appear only where a test must show that nothing happens.
 */
#include "automation/ConnectStat.h"
#include "automation/Stars.h"
#include "common/TestUtil.h"
#include "frame/ConfigStore.h"

#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

using TestUtil::MessageCapture;

namespace {

// Upper bound in milliseconds for every poll. Polls return as soon as their condition holds, so a
// passing run never waits this long.
constexpr int WaitMs = 180000;

// A stand-in Stars server on a loopback port the system picks: it accepts
// the node, sends the challenge, reads the key line, accepts or refuses, and
// then plays the other nodes.
class Peer
{
public:
    // Port 0 lets the system choose a free port; port() reports which one was chosen.
    Peer() { server.listen(QHostAddress::LocalHost, 0); }

    quint16 port() const { return server.serverPort(); }

    // Waits for the node's TCP connection and takes ownership of its socket; false when none
    // arrives within WaitMs.
    bool accept()
    {
        if (!TestUtil::waitFor([&] { return server.hasPendingConnections(); }, WaitMs))
            return false;
        conn.reset(server.nextPendingConnection());
        // The socket comes from the server as its child; clearing the parent leaves the unique_ptr
        // as its only owner.
        conn->setParent(nullptr);
        return true;
    }

    void send(const QByteArray &bytes)
    {
        conn->write(bytes);
        conn->flush();
    }

    // The next line the node wrote, line end included; empty on time-out.
    QByteArray line()
    {
        // Data the node wrote without a line end stays buffered here, so a partial line reads as
        // nothing until it is completed.
        if (!TestUtil::waitFor([&] { return conn->canReadLine(); }, WaitMs))
            return QByteArray();
        return conn->readLine();
    }

    bool waitClosed()
    {
        return TestUtil::waitFor([&] { return conn->state() == QAbstractSocket::UnconnectedState; }, WaitMs);
    }

    QTcpServer server;
    std::unique_ptr<QTcpSocket> conn;
};

} // namespace

// Each private slot is one QtTest case, run between init and cleanup; the _data slots supply table
// rows that QFETCH reads in the matching case.
class StarsTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void connectStatShowsState_data();
    void connectStatShowsState();
    void connectStatOtherValuesAndNoWidgets();
    void startsDisconnectedWithRegistry();

    void challenge_data();
    void challenge();
    void missingKeyFile();
    void keyFileThatIsNoFile();
    void acceptance_data();
    void acceptance();
    void keyLineNeverLogged();

    void dispatch_data();
    void dispatch();
    void linesAreTakenWhenComplete();
    void sendingWhileConnectedAndNot();
    void busyEvents();

    void noConnectionWhenSwitchedOff();
    void portTakesLow16Bits();
    void secondConnectWhileWaitingDoesNothing();
    void droppedAndClosedConnections();
    void overlongLineCutsTheServerOff();
    void serverThatReadsNothingIsCutOff();
    void destroyedWhileConnected();

    void history();
    void historyRecordsInAnyCase();
    void historyKeptWhenTheDiskFills();

private:
    // A client set up for the peer with node name "node" and key file lines.
    std::unique_ptr<Stars> makeStars(Peer &peer, const QByteArray &keyContent = "k0\nk1\nk2\n");
    // Challenge, key line and acceptance; true when Connected.
    bool handshake(Stars &stars, Peer &peer);

    // Temporary directory that is the working directory during a test, so "absent.key" and
    // SSVHistory.dat resolve inside it.
    std::unique_ptr<QTemporaryDir> dir;
    // Working directory before init, restored by cleanup.
    QString oldCwd;
};

void StarsTest::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    oldCwd = QDir::currentPath();
    // Relative paths used by Stars and by the tests now land in the fresh directory.
    QDir::setCurrent(dir->path());
    // Switches Stars use on for each new Stars; noConnectionWhenSwitchedOff shows the value is
    // read when the panel is built.
    configStore.setValue("USE_STARS", "1");
}

void StarsTest::cleanup()
{
    // The old directory is restored before the temporary one is removed, so the process never
    // keeps a deleted working directory.
    QDir::setCurrent(oldCwd);
    dir.reset();
}

std::unique_ptr<Stars> StarsTest::makeStars(Peer &peer, const QByteArray &keyContent)
{
    // An absolute path inside the temporary directory, so the key file is found whatever the
    // working directory is.
    const QString keyFile = dir->filePath("node.key");
    TestUtil::writeTextFile(keyFile, keyContent);
    auto stars = std::make_unique<Stars>();
    stars->nameOnStarsLE->setText("node");
    stars->keyFileLE->setText(keyFile);
    stars->hostLE->setText("127.0.0.1");
    stars->portLE->setText(QString::number(peer.port()));
    return stars;
}

bool StarsTest::handshake(Stars &stars, Peer &peer)
{
    stars.connectToStars();
    if (!peer.accept())
        return false;
    // Challenge 0 selects the first key line, so the default key content must answer with "node
    // k0".
    peer.send("0\n");
    if (peer.line() != "node k0\n")
        return false;
    // Acceptance must name the node exactly; see acceptance_data for replies that are refused.
    peer.send("System>node Ok: welcome\n");
    return TestUtil::waitFor([&] { return stars.isConnected(); }, WaitMs);
}

// ---- ConnectStat ----

void StarsTest::connectStatShowsState_data()
{
    // Rows cover states 0, 1 and 2; connectStatOtherValuesAndNoWidgets covers other values.
    QTest::addColumn<int>("state");
    QTest::addColumn<QStringList>("shown"); // label text, label style, button text, button style

    QTest::newRow("disconnected") << 0 << QStringList{"Disconnected", "background-color: rgb(176, 192, 192);",
                                                      "Connect", "background-color: rgb(96, 255, 181);"};
    QTest::newRow("connecting") << 1 << QStringList{"Connecting", "background-color: rgb(255, 243, 162);",
                                                    "Connecting", "background-color: rgb(240, 240, 240);"};
    QTest::newRow("connected") << 2 << QStringList{"Connected", "background-color: rgb(211, 255, 241);",
                                                   "Disconnect", "background-color: rgb(255, 255, 128);"};
}

// Checks both the text and the style sheets the attached widgets get, and which request the button
// sends.
void StarsTest::connectStatShowsState()
{
    QFETCH(int, state);
    QFETCH(QStringList, shown);
    QLabel label;
    QPushButton button;
    ConnectStat cs;
    cs.attach(&label, &button);
    QSignalSpy connectSpy(&cs, &ConnectStat::askConnect);
    QSignalSpy disconnectSpy(&cs, &ConnectStat::askDisconnect);
    cs.setState(state);
    QCOMPARE(cs.getState(), state);
    QCOMPARE((QStringList{label.text(), label.styleSheet(), button.text(), button.styleSheet()}), shown);
    // Only state 0 makes the button ask for a connection; in states 1 and 2 it asks to disconnect.
    button.click();
    QCOMPARE(connectSpy.count(), state == 0 ? 1 : 0);
    QCOMPARE(disconnectSpy.count(), state == 0 ? 0 : 1);
}

void StarsTest::connectStatOtherValuesAndNoWidgets()
{
    QLabel label;
    QPushButton button;
    ConnectStat cs;
    cs.attach(&label, &button);
    cs.setState(2);
    // An unlisted value such as 5 is stored as given, yet the widgets keep the look of state 2
    // from the previous call.
    cs.setState(5);
    QCOMPARE(cs.getState(), 5);
    QCOMPARE(label.text(), QString("Connected"));
    QCOMPARE(button.text(), QString("Disconnect"));
    QSignalSpy disconnectSpy(&cs, &ConnectStat::askDisconnect);
    button.click();
    QCOMPARE(disconnectSpy.count(), 1);

    // A ConnectStat with no widgets attached still stores and reports its state.
    ConnectStat bare;
    bare.setState(1);
    QCOMPARE(bare.getState(), 1);

    // Widgets that go first leave a state object that still works.
    auto *gone = new QLabel;
    ConnectStat survivor;
    // A null button is accepted by attach.
    survivor.attach(gone, nullptr);
    delete gone;
    survivor.setState(2);
    QCOMPARE(survivor.getState(), 2);
}

// Checks the defaults of a fresh panel and its built-in command registry.
void StarsTest::startsDisconnectedWithRegistry()
{
    Stars stars;
    QCOMPARE(stars.state(), 0);
    QCOMPARE(stars.statusL->text(), QString("Disconnected"));
    QCOMPARE(stars.connectB->text(), QString("Connect"));
    QCOMPARE(stars.objectName(), QString("Stars"));
    QCOMPARE(stars.windowTitle(), QString("Stars Settings"));
    QCOMPARE(stars.nameOnStarsLE->text(), QString("Dunmoor"));
    QCOMPARE(stars.portLE->text(), QString("6057"));
    QVERIFY(!stars.busy());
    // Three commands are registered; a name outside the registry, such as "Foo", gets id 4 here,
    // while "IsBusy" gets 2.
    QCOMPARE(stars.commandList(), QString("Hello Help IsBusy"));
    QCOMPARE(stars.commandId("IsBusy"), 2);
    QCOMPARE(stars.commandId("Foo"), 4);
    QCOMPARE(stars.commandRegistry().size(), 3);
}

// ---- handshake ----

void StarsTest::challenge_data()
{
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QByteArray>("challenge");
    QTest::addColumn<QByteArray>("answer");

    // Inner runs of blanks and blanks at the ends of a key line are reduced, so "  beta   key " is
    // sent as "beta key".
    const QByteArray three = "alpha\n  beta   key \ngamma\n";
    // The expected answers match the challenge taken modulo the number of lines with a
    // non-negative result: 7 gives 1 (second line), -1 gives 2, 5 gives 2 and -2147483648 gives 1.
    QTest::newRow("7 selects the second line") << three << QByteArray("7\n") << QByteArray("node beta key\n");
    QTest::newRow("-1 selects the last line") << three << QByteArray("-1\n") << QByteArray("node gamma\n");
    QTest::newRow("not a number selects the first") << three << QByteArray("abc\n") << QByteArray("node alpha\n");
    QTest::newRow("blanks around 5") << three << QByteArray(" 5 \r\n") << QByteArray("node gamma\n");
    QTest::newRow("beyond 32 bits counts as 0") << three << QByteArray("99999999999\n") << QByteArray("node alpha\n");
    QTest::newRow("most negative") << three << QByteArray("-2147483648\n") << QByteArray("node beta key\n");
    // Challenge 1 selects the empty second line, so blank lines are counted and not skipped.
    QTest::newRow("empty key line counts") << QByteArray("alpha\n\ngamma\n") << QByteArray("1\n")
                                           << QByteArray("node \n");
}

void StarsTest::challenge()
{
    QFETCH(QByteArray, keys);
    QFETCH(QByteArray, challenge);
    QFETCH(QByteArray, answer);
    Peer peer;
    auto stars = makeStars(peer, keys);
    stars->connectToStars();
    QVERIFY(peer.accept());
    // State 0 even with the socket open: the state changes only once the challenge has been
    // answered.
    QCOMPARE(stars->state(), 0); // connected by TCP, but no challenge yet
    peer.send(challenge);
    QCOMPARE(peer.line(), answer);
    // State 1 means the key line went out and the node now waits for acceptance.
    QCOMPARE(stars->state(), 1);
    QCOMPARE(stars->statusL->text(), QString("Connecting"));
}

// Without a readable key file the node logs the failure and sends nothing, but stays in state 1
// waiting for the server.
void StarsTest::missingKeyFile()
{
    Peer peer;
    auto stars = makeStars(peer);
    stars->keyFileLE->setText("absent.key");
    QSignalSpy logSpy(stars.get(), &Stars::log);
    stars->connectToStars();
    QVERIFY(peer.accept());
    peer.send("3\n");
    TU_TRY_COMPARE(stars->state(), 1, WaitMs);
    const QString path = QFileInfo("absent.key").absoluteFilePath();
    // The path in the log is made absolute against the working directory, here the temporary
    // directory.
    QCOMPARE(logSpy.count(), 3);
    QCOMPARE(logSpy.at(0).at(0).toString(), QString("opening key file [%1]").arg(path));
    QCOMPARE(logSpy.at(1).at(0).toString(), QString("Can't open key file [%1]").arg(path));
    QCOMPARE(logSpy.at(2).at(0).toString(), QString("I have no key to exchange with Stars."));
    // No key line was written, not even an empty one.
    QCOMPARE(peer.conn->bytesAvailable(), 0);

    // The server's next line is no acceptance: the node hangs up.
    peer.send("System>node Er: who are you\n");
    QVERIFY(peer.waitClosed());
    TU_TRY_COMPARE(stars->state(), 0, WaitMs);
}

// A FIFO named as the key file neither holds the window at the challenge
// nor gives a key; the log says why.
void StarsTest::keyFileThatIsNoFile()
{
    Peer peer;
    auto stars = makeStars(peer);
    const QString fifo = dir->filePath("fifo.key");
    // mkfifo returns 0 on success; a FIFO that is opened for reading would block until a writer
    // appears, and no writer ever appears here.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    stars->keyFileLE->setText(fifo);
    QSignalSpy logSpy(stars.get(), &Stars::log);
    stars->connectToStars();
    QVERIFY(peer.accept());
    peer.send("3\n");
    // Four log lines are expected: the "opening key file" line at index 0, the failure, the reason
    // and the missing key.
    TU_TRY_COMPARE(logSpy.count(), 4, WaitMs);
    QCOMPARE(logSpy.at(1).at(0).toString(), QString("Can't open key file [%1]").arg(fifo));
    QCOMPARE(logSpy.at(2).at(0).toString(), QString("not a regular file"));
    QCOMPARE(logSpy.at(3).at(0).toString(), QString("I have no key to exchange with Stars."));
    QCOMPARE(peer.conn->bytesAvailable(), 0);
}

void StarsTest::acceptance_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("ok with text") << QByteArray("System>node Ok: welcome\n") << true;
    QTest::newRow("ok alone") << QByteArray("System>node Ok:\n") << true;
    // The node name in the acceptance is compared with its case, and the whole name must match, so
    // "NODE" and "node2" are both refused.
    QTest::newRow("node in other case") << QByteArray("System>NODE Ok:\n") << false;
    QTest::newRow("other text") << QByteArray("System>node Er: bad key\n") << false;
    QTest::newRow("longer node name") << QByteArray("System>node2 Ok:\n") << false;
}

void StarsTest::acceptance()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);
    Peer peer;
    auto stars = makeStars(peer);
    QSignalSpy readySpy(stars.get(), &Stars::starsIsReady);
    QSignalSpy notReadySpy(stars.get(), &Stars::starsIsNotReady);
    QSignalSpy logSpy(stars.get(), &Stars::log);
    stars->connectToStars();
    QVERIFY(peer.accept());
    // Challenge 2 selects the third key line, "k2".
    peer.send("2\n");
    QCOMPARE(peer.line(), QByteArray("node k2\n"));
    peer.send(reply);
    if (accepted) {
        TU_TRY_VERIFY(stars->isConnected(), WaitMs);
        QCOMPARE(readySpy.count(), 1);
        QCOMPARE(logSpy.last().at(0).toString(), QString("Connected To Stars"));
        QCOMPARE(stars->connectB->text(), QString("Disconnect"));
        // The button now hangs up.
        stars->connectB->click();
        QVERIFY(peer.waitClosed());
        QCOMPARE(stars->state(), 0);
    } else {
        QVERIFY(peer.waitClosed());
        TU_TRY_COMPARE(notReadySpy.count(), 1, WaitMs);
        QCOMPARE(readySpy.count(), 0);
        QCOMPARE(stars->state(), 0);
    }
}

// Every text signal and every captured Qt message is checked for the key text while the logging of
// outgoing messages is switched on.
void StarsTest::keyLineNeverLogged()
{
    Peer peer;
    auto stars = makeStars(peer, "secret-key-line\n");
    stars->setLogSendingMsg(true);
    QStringList seen;
    auto collect = [&](const QString &text) { seen << text; };
    connect(stars.get(), &Stars::log, this, collect);
    connect(stars.get(), &Stars::vlog, this, collect);
    connect(stars.get(), &Stars::sendingAnsToStars, this, collect);
    connect(stars.get(), &Stars::sendingEventToStars, this, collect);
    connect(stars.get(), &Stars::sendingAskToStars, this, collect);
    MessageCapture capture;
    stars->connectToStars();
    QVERIFY(peer.accept());
    peer.send("4\n");
    QCOMPARE(peer.line(), QByteArray("node secret-key-line\n"));
    peer.send("System>node Ok:\n");
    TU_TRY_VERIFY(stars->isConnected(), WaitMs);
    peer.send("term>node Hello\n");
    QVERIFY(!peer.line().isEmpty());
    QVERIFY(!seen.isEmpty());
    // The received challenge does appear in the log, which shows that logging was active and that
    // the search below is not empty by chance.
    QVERIFY(seen.contains("msg from stars[4]"));
    for (const QString &text : std::as_const(seen))
        QVERIFY2(!text.contains("secret"), qPrintable(text));
    for (const QString &text : capture.messages())
        QVERIFY2(!text.contains("secret"), qPrintable(text));
}

// ---- messages ----

void StarsTest::dispatch_data()
{
    // Each row sends one line after the handshake and records any automatic reply and which of
    // anyAsk, anyEvent or anyAns it raises.
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("answer"); // empty: nothing answered
    QTest::addColumn<QString>("signal");    // "ask", "event", "ans" or ""
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QStringList>("params");

    const QStringList none;
    // Replies swap the sender and the receiver, keep any ".channel" parts, and prefix the command
    // with "@".
    QTest::newRow("Hello") << QByteArray("term>node Hello\n")
                           << QByteArray("node>term @Hello Hello! I am node. Nice to meet you!\n") << "" << "" << none;
    QTest::newRow("IsBusy with channels") << QByteArray("term.ch1>node.ch2 IsBusy\n")
                                          << QByteArray("node.ch2>term.ch1 @IsBusy 0\n") << "" << "" << none;
    QTest::newRow("Help") << QByteArray("term>node Help\n")
                          << QByteArray("node>term @Help Commands : Hello Help IsBusy\n") << "" << "" << none;
    QTest::newRow("Help IsBusy") << QByteArray("term>node Help IsBusy\n")
                                 << QByteArray("node>term @Help : Answer if Lumetra is busy\n") << "" << "" << none;
    QTest::newRow("Help Foo") << QByteArray("term>node Help Foo\n")
                              << QByteArray("node>term @Help Er: Command [Foo] not found.\n") << "" << "" << none;
    QTest::newRow("Help with trailing blank") << QByteArray("term>node Help \n")
                                              << QByteArray("node>term @Help Er: Command [] not found.\n") << ""
                                              << "" << none;
    QTest::newRow("crlf") << QByteArray("term>node IsBusy\r\n") << QByteArray("node>term @IsBusy 0\n") << ""
                          << "" << none;
    // An empty sender is kept empty in the reply, leaving "node> ".
    QTest::newRow("empty sender") << QByteArray(">node Hello\n")
                                  << QByteArray("node> @Hello Hello! I am node. Nice to meet you!\n") << "" << ""
                                  << none;
    QTest::newRow("answer Hello is not answered") << QByteArray("term>node @Hello x\n") << QByteArray() << "ans"
                                                  << "Hello" << QStringList{"x"};
    QTest::newRow("event IsBusy is not answered") << QByteArray("term>node _IsBusy\n") << QByteArray() << "event"
                                                  << "IsBusy" << none;
    // A command that is not registered is passed on as anyAsk; a quoted parameter stays one
    // parameter without its quotes.
    QTest::newRow("unknown request") << QByteArray("term>node Foo 1 \"a b\"\n") << QByteArray() << "ask" << "Foo"
                                     << QStringList{"1", "a b"};
    QTest::newRow("event") << QByteArray("System>node _Saved /d/x.txt\n") << QByteArray() << "event" << "Saved"
                           << QStringList{"/d/x.txt"};
    QTest::newRow("answer") << QByteArray("term>node @Foo\n") << QByteArray() << "ans" << "Foo" << none;
    // A line with no command after the head, or a head without ">", raises no signal and gets no
    // reply.
    QTest::newRow("nothing after head") << QByteArray("term>node\n") << QByteArray() << "" << "" << none;
    QTest::newRow("head without gt") << QByteArray("term node Hello\n") << QByteArray() << "" << "" << none;
    // Command names are matched with their case: "hello" is not the registered Hello and goes out
    // as a request.
    QTest::newRow("request in other case") << QByteArray("term>node hello\n") << QByteArray() << "ask" << "hello"
                                           << none;
}

// The probe Hello sent after each line gives an answer that is always expected, so a missing reply
// to the tested line shows up as the probe coming first.
void StarsTest::dispatch()
{
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, answer);
    QFETCH(QString, signal);
    QFETCH(QString, cmd);
    QFETCH(QStringList, params);

    Peer peer;
    auto stars = makeStars(peer);
    QVERIFY(handshake(*stars, peer));
    QSignalSpy askSpy(stars.get(), &Stars::anyAsk);
    QSignalSpy eventSpy(stars.get(), &Stars::anyEvent);
    QSignalSpy ansSpy(stars.get(), &Stars::anyAns);
    // Counts outgoing answers: the probe's answer is always one, and the tested line adds a second
    // only when it was answered.
    QSignalSpy sentSpy(stars.get(), &Stars::sendingAnsToStars);

    // A Hello after the line shows that the line itself was not answered.
    peer.send(in + "probe>node Hello\n");
    if (!answer.isEmpty())
        QCOMPARE(peer.line(), answer);
    QCOMPARE(peer.line(), QByteArray("node>probe @Hello Hello! I am node. Nice to meet you!\n"));
    QCOMPARE(sentSpy.count(), answer.isEmpty() ? 1 : 2);

    QCOMPARE(askSpy.count(), signal == "ask" ? 1 : 0);
    QCOMPARE(eventSpy.count(), signal == "event" ? 1 : 0);
    QCOMPARE(ansSpy.count(), signal == "ans" ? 1 : 0);
    if (!signal.isEmpty()) {
        QSignalSpy &spy = signal == "ask" ? askSpy : signal == "event" ? eventSpy : ansSpy;
        const AMsg msg = spy.at(0).at(0).value<AMsg>();
        QCOMPARE(msg.cmd, cmd);
        QCOMPARE(msg.params, params);
    }
}

// Shows that several lines in one packet are each answered, and that a partial line waits for its
// end.
void StarsTest::linesAreTakenWhenComplete()
{
    Peer peer;
    auto stars = makeStars(peer);
    QVERIFY(handshake(*stars, peer));
    // "c>node He" has no line end yet; with "lp\n" it becomes "Help".
    peer.send("a>node Hello\nb>node IsBusy\nc>node He");
    QCOMPARE(peer.line(), QByteArray("node>a @Hello Hello! I am node. Nice to meet you!\n"));
    QCOMPARE(peer.line(), QByteArray("node>b @IsBusy 0\n"));
    // Gives the node time to react, so the check below would catch an answer to the partial line.
    QTest::qWait(50);
    QVERIFY(!peer.conn->canReadLine());
    peer.send("lp\n");
    QCOMPARE(peer.line(), QByteArray("node>c @Help Commands : Hello Help IsBusy\n"));
}

// Before the handshake, send calls still raise their signals but wrap the text in "Stars is not
// ready (...)"; after it, the lines reach the peer.
void StarsTest::sendingWhileConnectedAndNot()
{
    Peer peer;
    auto stars = makeStars(peer);
    QSignalSpy eventSpy(stars.get(), &Stars::sendingEventToStars);
    QSignalSpy askSpy(stars.get(), &Stars::sendingAskToStars);
    QSignalSpy ansSpy(stars.get(), &Stars::sendingAnsToStars);
    QSignalSpy logSpy(stars.get(), &Stars::log);

    // The channel "c1" is joined to the node name as "node.c1", and an event goes to System with a
    // "_" prefix.
    stars->sendEvent("c1", "x");
    QCOMPARE(eventSpy.last().at(0).toString(), QString("Stars is not ready (node.c1>System _x)"));
    AMsg msg;
    msg.parseMessage("term>node Foo");
    stars->sendOk(msg);
    QCOMPARE(ansSpy.last().at(0).toString(), QString("Stars is not ready (node>term @Foo Ok:)"));

    QVERIFY(handshake(*stars, peer));
    stars->setLogSendingMsg(true);
    logSpy.clear();
    stars->sendEvent("c1", "x");
    QCOMPARE(peer.line(), QByteArray("node.c1>System _x\n"));
    QCOMPARE(eventSpy.last().at(0).toString(), QString("node.c1>System _x"));
    QCOMPARE(logSpy.count(), 1);
    QCOMPARE(logSpy.at(0).at(0).toString(), QString("---- Snd node.c1>System _x"));
    // With logging of sent messages on, each outgoing line is logged once with this colour and a
    // "---- Snd " prefix.
    QCOMPARE(logSpy.at(0).at(1).value<QColor>(), QColor(0, 200, 120));

    stars->setLogSendingMsg(false);
    // An empty channel leaves the sender as just "node", and an empty parameter text adds nothing
    // after the command.
    stars->sendCmdV("", "term", "Get", "");
    QCOMPARE(peer.line(), QByteArray("node>term Get\n"));
    stars->sendCmdV("ch", "term", "Set", "3 4");
    QCOMPARE(peer.line(), QByteArray("node.ch>term Set 3 4\n"));
    stars->sendCmd("", "term", "Go");
    QCOMPARE(peer.line(), QByteArray("node>term Go\n"));
    // Each of the three commands raised sendingAskToStars; the log stayed at one line because
    // logging was switched off first.
    QCOMPARE(askSpy.count(), 3);
    QCOMPARE(logSpy.count(), 1);
    stars->sendOk(msg);
    QCOMPARE(peer.line(), QByteArray("node>term @Foo Ok:\n"));

    // A line end inside a text cannot start a second message; text outside
    // Latin-1 goes out as "?".
    stars->sendEvent("", QString("SavedImage /d/a\nterm>node Quit") + QChar(0x3042));
    QCOMPARE(peer.line(), QByteArray("node>System _SavedImage /d/a term>node Quit?\n"));
}

// setBusy raises an event for each change; setting the same value again sends nothing.
void StarsTest::busyEvents()
{
    Peer peer;
    auto stars = makeStars(peer);
    QSignalSpy eventSpy(stars.get(), &Stars::sendingEventToStars);
    // The flag changes even though nothing can be sent.
    stars->setBusy(true); // not connected: the flag changes, the event is lost
    QVERIFY(stars->busy());
    QCOMPARE(eventSpy.count(), 1);
    stars->setBusy(false);
    QVERIFY(handshake(*stars, peer));
    stars->setBusy(true);
    // The repeated true adds no event: the next line read is the reply to IsBusy, which reports 1.
    stars->setBusy(true);
    QCOMPARE(peer.line(), QByteArray("node>System _ChangedIsBusy 1\n"));
    peer.send("t>node IsBusy\n");
    QCOMPARE(peer.line(), QByteArray("node>t @IsBusy 1\n"));
    stars->setBusy(false);
    QCOMPARE(peer.line(), QByteArray("node>System _ChangedIsBusy 0\n"));
    // The four events are true and false before the handshake, then true and false after it.
    QCOMPARE(eventSpy.count(), 4);
}

// ---- connection ----

void StarsTest::noConnectionWhenSwitchedOff()
{
    // Stars built while use is switched off neither connects by call nor by button; setUseStars on
    // a live panel has the same effect.
    Peer peer;
    // Read when the panel is built, so setting the value back straight after does not affect
    // "off".
    configStore.setValue("use_stars", "0");
    auto off = makeStars(peer);
    configStore.setValue("use_stars", "1");
    QVERIFY(!off->useStars());
    off->connectToStars();
    off->connectB->click();
    // A fixed wait, because the test needs to show that no connection arrives.
    QTest::qWait(200);
    QVERIFY(!peer.server.hasPendingConnections());

    auto on = makeStars(peer);
    QVERIFY(on->useStars());
    on->setUseStars(false);
    on->connectToStars();
    QTest::qWait(100);
    QVERIFY(!peer.server.hasPendingConnections());
    on->setUseStars(true);
    on->connectB->click();
    QVERIFY(peer.accept());
}

// Only the low 16 bits of the number are used: a chosen port p written as p + 65536 still reaches
// the peer.
void StarsTest::portTakesLow16Bits()
{
    Peer peer;
    auto stars = makeStars(peer);
    stars->portLE->setText(QString::number(int(peer.port()) + 65536));
    stars->connectToStars();
    QVERIFY(peer.accept());
}

// While the node waits for the challenge, another connect request opens no second socket and
// leaves the first one open.
void StarsTest::secondConnectWhileWaitingDoesNothing()
{
    Peer peer;
    auto stars = makeStars(peer);
    stars->connectToStars();
    QVERIFY(peer.accept());
    // Suppresses Qt messages that the ignored requests may produce.
    MessageCapture quiet;
    stars->connectToStars();
    stars->connectB->click();
    QTest::qWait(100);
    QVERIFY(!peer.server.hasPendingConnections());
    QCOMPARE(stars->state(), 0);
    QCOMPARE(peer.conn->state(), QAbstractSocket::ConnectedState);
}

// When the server hangs up, the node reports that it is no longer ready, shows state 0 and does
// not reconnect by itself.
void StarsTest::droppedAndClosedConnections()
{
    Peer peer;
    auto stars = makeStars(peer);
    QSignalSpy notReady(stars.get(), &Stars::starsIsNotReady);
    QVERIFY(handshake(*stars, peer));
    peer.conn->disconnectFromHost();
    TU_TRY_COMPARE(notReady.count(), 1, WaitMs);
    QCOMPARE(stars->state(), 0);
    QCOMPARE(stars->statusL->text(), QString("Disconnected"));
    QCOMPARE(stars->connectB->text(), QString("Connect"));

    // It stays down until asked again; then it connects anew.
    QTest::qWait(100);
    // handshake calls connectToStars again, which opens a new socket to the same peer.
    QVERIFY(!peer.server.hasPendingConnections());
    QVERIFY(handshake(*stars, peer));
}

void StarsTest::overlongLineCutsTheServerOff()
{
    Peer peer;
    auto stars = makeStars(peer);
    MessageCapture quiet;
    QVERIFY(handshake(*stars, peer));
    // Bytes with no line end, 1024 more than MaxLineBytes; the node closes the connection instead
    // of buffering without limit.
    peer.send(QByteArray(Stars::MaxLineBytes + 1024, 'x'));
    QVERIFY(peer.waitClosed());
    QCOMPARE(stars->state(), 0);
}

// With the peer not reading, the node's queue of unsent bytes grows until it passes
// MaxUnsentBytes, and then the node drops the connection.
void StarsTest::serverThatReadsNothingIsCutOff()
{
    Peer peer;
    auto stars = makeStars(peer);
    QVERIFY(handshake(*stars, peer));
    peer.conn->setReadBufferSize(1); // the rest stays with the system
    QSignalSpy notReady(stars.get(), &Stars::starsIsNotReady);
    QSignalSpy sent(stars.get(), &Stars::sendingEventToStars);
    MessageCapture quiet;

    // Far more than the system buffers between the two ends.
    const QString event = QStringLiteral("SendXafsData ") + QString(64 * 1024, 'x');
    // Largest unsent count seen; it may go past MaxUnsentBytes by at most one event plus a small
    // margin before the cut-off.
    qint64 mostUnsent = 0;
    // At most 2048 events of 64 KiB each, about 128 MiB, are sent; the loop ends at the first
    // disconnect.
    for (int i = 0; i < 2048 && stars->isConnected(); ++i) {
        stars->sendEvent(QString(), event);
        QCoreApplication::processEvents();
        mostUnsent = std::max(mostUnsent, stars->unsentBytes());
    }
    QVERIFY(!stars->isConnected());
    QCOMPARE(notReady.count(), 1);
    // Bounds how far the queue may grow beyond its limit before the node cuts the connection.
    QVERIFY(mostUnsent <= Stars::MaxUnsentBytes + event.size() + 100);
    QVERIFY(sent.last().at(0).toString().startsWith("Stars is not ready (node>System _SendXafsData x"));
    // Exactly one message containing "reads nothing" must be logged, so the cut-off reports itself
    // once and not for every event.
    QCOMPARE(quiet.count("reads nothing"), 1);
    // Lifts the read limit and drains the peer until the close from the node arrives.
    peer.conn->setReadBufferSize(0);
    QVERIFY(TestUtil::waitFor([&] {
        peer.conn->readAll();
        return peer.conn->state() == QAbstractSocket::UnconnectedState;
    }, WaitMs));
}

// Destroying the panel while it is connected must close its socket.
void StarsTest::destroyedWhileConnected()
{
    Peer peer;
    auto stars = makeStars(peer);
    QVERIFY(handshake(*stars, peer));
    stars.reset();
    QVERIFY(peer.waitClosed());
    // Runs any deleteLater still queued, so objects left over from the destruction are deleted
    // before the test ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- history ----

namespace {
QByteArray historyText()
{
    QFile f("SSVHistory.dat");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}
} // namespace

// History is written only when an edit finishes, with "A:" for a host and "P:" for a port, and a
// value equal to the last one of its kind is not written again.
void StarsTest::history()
{
    Stars stars;
    stars.hostLE->setText("");
    emit stars.hostLE->editingFinished();
    // An empty host with no earlier record writes nothing, and the file is not created.
    QCOMPARE(historyText(), QByteArray("<none>")); // both empty

    stars.hostLE->setText("server1"); // set, not edited: nothing recorded
    QCOMPARE(historyText(), QByteArray("<none>"));
    emit stars.hostLE->editingFinished();
    QCOMPARE(historyText(), QByteArray("A: server1\n"));
    // The same host edit again adds no second line.
    emit stars.hostLE->editingFinished();
    QCOMPARE(historyText(), QByteArray("A: server1\n"));
    stars.hostLE->setText("localhost");
    emit stars.hostLE->editingFinished();
    QCOMPARE(historyText(), QByteArray("A: server1\nA: localhost\n"));

    stars.portLE->setText("7000");
    emit stars.portLE->editingFinished();
    QCOMPARE(historyText(), QByteArray("A: server1\nA: localhost\nP: 7000\n"));
    // Both values equal the last record of their kind, so nothing is added.
    emit stars.hostLE->editingFinished();
    emit stars.portLE->editingFinished();
    QCOMPARE(historyText(), QByteArray("A: server1\nA: localhost\nP: 7000\n"));

    QString host = "keep", port = "keep";
    // Returns the last host and the last port recorded, overwriting the values passed in.
    Stars::readHostHistory(host, port);
    QCOMPARE(host, QString("localhost"));
    QCOMPARE(port, QString("7000"));
}

// Record letters are read in any case, only the first word after the colon counts, and records
// with no value or another letter are skipped.
void StarsTest::historyRecordsInAnyCase()
{
    TestUtil::writeTextFile("SSVHistory.dat", "a:    myhost extra\nP:\nX: other\np: 99\n");
    QString host, port;
    Stars::readHostHistory(host, port);
    // "myhost extra" gives "myhost"; "P:" with no value does not clear the port, so the later "p:
    // 99" wins.
    QCOMPARE(host, QString("myhost"));
    QCOMPARE(port, QString("99"));

    Stars stars;
    stars.hostLE->setText("myhost");
    emit stars.hostLE->editingFinished();
    // The host equals the last recorded one, so the file is left unchanged byte for byte.
    QCOMPARE(historyText(), QByteArray("a:    myhost extra\nP:\nX: other\np: 99\n"));

    QFile::remove("SSVHistory.dat");
    host = "given";
    // With no history file the values passed in are kept.
    Stars::readHostHistory(host, port);
    QCOMPARE(host, QString("given"));
}

// A record that can't be added whole leaves the history as it was and the
// panel's log says so, with the system's reason.
void StarsTest::historyKeptWhenTheDiskFills()
{
    // 11 bytes, so the limit below is 14; appending "A: localhost\n" would make 24 bytes and the
    // write fails with EFBIG.
    const QByteArray old("A: server1\n");
    TestUtil::writeTextFile("SSVHistory.dat", old);
    Stars stars;
    QSignalSpy logSpy(&stars, &Stars::log);
    stars.hostLE->setText("localhost");
    {
        // The limit lasts only for this block and is lifted when `full` goes out of scope.
        TestUtil::FileSizeLimit full(old.size() + 3);
        QVERIFY(full.active());
        emit stars.hostLE->editingFinished();
    }
    QCOMPARE(historyText(), old);
    QCOMPARE(logSpy.size(), 1);
    QCOMPARE(logSpy.first().first().toString(),
             "Can't write " + QFileInfo("SSVHistory.dat").absoluteFilePath() + ": " + qt_error_string(EFBIG));
    QFile::remove("SSVHistory.dat");
}

// Creates the application and runs each private slot; the moc include provides the meta-object
// code for a Q_OBJECT class that is declared in this .cpp file.
QTEST_MAIN(StarsTest)
#include "StarsTest.moc"
