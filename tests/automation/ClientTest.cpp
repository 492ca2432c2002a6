/*
 * Checks a Client that sends text blocks over TCP to a host and port it reads from configStore,
 * with USE_TCP switching it on or off. Each test writes those settings first and only then
 * constructs the Client. It sends with sendData, and a Receiver listening on loopback plays the
 * other end. A test sends first and accepts afterwards, so the connection waits in the server's
 * queue until accept() polls for it. read() then gathers bytes up to the expected count, while
 * socketState, unsentBytes and unreadBytes show when the Client connects, drops and reconnects.
 */
#include "automation/Client.h"
#include "common/TestUtil.h"
#include "frame/ConfigStore.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Ceiling in milliseconds, three minutes, for each waitFor and TU_TRY check here; the short 100 ms
// pauses use qWait instead.
constexpr int WaitMs = 180000;

// A stand-in receiver of spectrum blocks on a loopback port the system picks.
class Receiver
{
public:
    // Port 0 lets the system pick a free port, which port() then reports for setTarget; a given
    // port serves a test that needs a receiver on a port it already knows.
    explicit Receiver(quint16 port = 0) { server.listen(QHostAddress::LocalHost, port); }

    quint16 port() const { return server.serverPort(); }

    QTcpSocket *accept()
    {
        // Gives nullptr when no connection shows up within WaitMs, which callers catch with
        // QVERIFY; callers hold the socket in a unique_ptr declared after the Receiver, so it is
        // deleted before its parent server.
        if (!TestUtil::waitFor([&] { return server.hasPendingConnections(); }, WaitMs))
            return nullptr;
        QTcpSocket *s = server.nextPendingConnection();
        return s;
    }

    // Reads from s until n bytes have arrived.
    static QByteArray read(QTcpSocket *s, qsizetype n)
    {
        // Whatever has arrived is returned even on timeout, fewer or more than n bytes, so the
        // caller's QCOMPARE shows the actual bytes.
        QByteArray got;
        (void)TestUtil::waitFor([&] {
            got += s->readAll();
            return got.size() >= n;
        }, WaitMs);
        return got;
    }

    QTcpServer server;
};

void setTarget(const QString &useTcp, const QString &host, quint16 port)
{
    configStore.setValue("USE_TCP", useTcp);
    configStore.setValue("TcpTarget_IP", host);
    configStore.setValue("TcpTarget_PORT", QString::number(port));
}

} // namespace

class ClientTest : public QObject
{
    Q_OBJECT
private slots:
    void settings_data();
    void settings();
    void switchedOffSendsNothing();
    void twoSendsShareOneConnection();
    void reconnectsAfterTheReceiverCloses();
    void noReceiverDropsTheBlock();
    void receiverBytesAreDiscarded();
    void receiverThatReadsNothingIsCutOff();
    void destroyedWhileConnected();
};

void ClientTest::settings_data()
{
    QTest::addColumn<QString>("useTcp");
    QTest::addColumn<QString>("portText");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("port");

    // Only "1" switches the client on; a port that is not a number reads as 0, and 70000 keeps its
    // low 16 bits: 70000 - 65536 = 4464.
    QTest::newRow("on") << "1" << "6077" << true << 6077;
    QTest::newRow("off") << "0" << "6077" << false << 6077;
    QTest::newRow("not a one") << "yes" << "6077" << false << 6077;
    QTest::newRow("port not a number") << "1" << "abc" << true << 0;
    QTest::newRow("port low 16 bits") << "1" << "70000" << true << 4464;
}

void ClientTest::settings()
{
    QFETCH(QString, useTcp);
    QFETCH(QString, portText);
    QFETCH(bool, enabled);
    QFETCH(int, port);
    // These keys differ in case from those setTarget writes, so the expected values hold only if
    // configStore matches keys without regard to case.
    configStore.setValue("use_tcp", useTcp);
    configStore.setValue("tcptarget_ip", "receiver.example");
    configStore.setValue("TCPTARGET_PORT", portText);
    Client client;
    QCOMPARE(client.isEnabled(), enabled);
    QCOMPARE(client.targetHost(), QString("receiver.example"));
    QCOMPARE(int(client.targetPort()), port);
    QCOMPARE(client.socketState(), QAbstractSocket::UnconnectedState);
}

void ClientTest::switchedOffSendsNothing()
{
    Receiver receiver;
    setTarget("0", "127.0.0.1", receiver.port());
    Client client;
    client.sendData("block\n---\n");
    QTest::qWait(100);
    QVERIFY(!receiver.server.hasPendingConnections());
    QCOMPARE(client.socketState(), QAbstractSocket::UnconnectedState);
}

void ClientTest::twoSendsShareOneConnection()
{
    Receiver receiver;
    setTarget("1", "127.0.0.1", receiver.port());
    Client client;
    const QByteArray a = "# I1      : a.tif\n1 2\n---\n";
    // b carries two bytes above 0x7F, so the compare checks that bytes go out unchanged.
    const QByteArray b = QByteArray("# I1      : b.tif\n3 4\xc3\xa9\n---\n");
    client.sendData(a);
    client.sendData(b);
    // Both blocks were sent before the accept, yet they arrive on this one connection, in sending
    // order.
    std::unique_ptr<QTcpSocket> conn(receiver.accept());
    QVERIFY(conn);
    QCOMPARE(Receiver::read(conn.get(), a.size() + b.size()), a + b);
    QVERIFY(!receiver.server.hasPendingConnections());
    QCOMPARE(client.socketState(), QAbstractSocket::ConnectedState);
}

void ClientTest::reconnectsAfterTheReceiverCloses()
{
    Receiver receiver;
    setTarget("1", "127.0.0.1", receiver.port());
    Client client;
    client.sendData("one\n---\n");
    std::unique_ptr<QTcpSocket> first(receiver.accept());
    QVERIFY(first);
    QCOMPARE(Receiver::read(first.get(), 8), QByteArray("one\n---\n"));
    // Closing from the receiver's side must bring the Client back to unconnected; 8 is the length
    // of "one\n---\n".
    first->disconnectFromHost();
    TU_TRY_COMPARE(client.socketState(), QAbstractSocket::UnconnectedState, WaitMs);

    client.sendData("two\n---\n");
    std::unique_ptr<QTcpSocket> second(receiver.accept());
    QVERIFY(second);
    QCOMPARE(Receiver::read(second.get(), 8), QByteArray("two\n---\n"));
}

void ClientTest::noReceiverDropsTheBlock()
{
    // The probe takes a free port and releases it when its scope ends, leaving a port with no
    // listener that a later Receiver can still take.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    setTarget("1", "127.0.0.1", closedPort);
    Client client;
    client.sendData("lost\n---\n");
    // The failed attempt is settled inside sendData itself, with no event loop in between, and the
    // block is dropped.
    QCOMPARE(client.socketState(), QAbstractSocket::UnconnectedState);
    client.sendData("lost again\n---\n"); // tries again, no harm
    QCOMPARE(client.socketState(), QAbstractSocket::UnconnectedState);

    // A receiver that comes up later gets the next block, and only that one.
    Receiver late(closedPort);
    QVERIFY(late.server.isListening());
    const QByteArray kept = "kept\n---\n";
    // Had either lost block been kept, it would arrive ahead of kept and the compare of the first
    // 9 bytes would fail.
    client.sendData(kept);
    std::unique_ptr<QTcpSocket> conn(late.accept());
    QVERIFY(conn);
    QCOMPARE(Receiver::read(conn.get(), kept.size()), kept);
    QCOMPARE(client.socketState(), QAbstractSocket::ConnectedState);
}

void ClientTest::receiverBytesAreDiscarded()
{
    Receiver receiver;
    setTarget("1", "127.0.0.1", receiver.port());
    Client client;
    client.sendData("x\n---\n");
    std::unique_ptr<QTcpSocket> conn(receiver.accept());
    QVERIFY(conn);
    // 1 << 20 bytes the Client never asked for; once the receiver has flushed them and 100 ms have
    // passed, unreadBytes must be 0, so the Client reads and drops them.
    const QByteArray chatter(1 << 20, 'z');
    conn->write(chatter);
    TU_TRY_VERIFY(conn->bytesToWrite() == 0, WaitMs);
    QTest::qWait(100);
    QCOMPARE(client.unreadBytes(), 0);
    // The link still works after the chatter.
    client.sendData("y\n---\n");
    QCOMPARE(Receiver::read(conn.get(), 12), QByteArray("x\n---\ny\n---\n"));
}

void ClientTest::receiverThatReadsNothingIsCutOff()
{
    Receiver receiver;
    setTarget("1", "127.0.0.1", receiver.port());
    Client client;
    client.sendData("x\n---\n");
    std::unique_ptr<QTcpSocket> deaf(receiver.accept());
    QVERIFY(deaf);
    // With a one-byte read buffer Qt stops draining the system's buffers, so they fill and the
    // Client's unsent bytes grow.
    deaf->setReadBufferSize(1); // the rest stays with the system

    // Far more than the system buffers between the two ends.
    const QByteArray block = QByteArray(256 * 1024, 'b') + "\n---\n";
    qint64 mostUnsent = 0;
    for (int i = 0; i < 1024 && client.socketState() == QAbstractSocket::ConnectedState; ++i) {
        client.sendData(block);
        QCoreApplication::processEvents();
        mostUnsent = std::max(mostUnsent, client.unsentBytes());
    }
    QCOMPARE(client.socketState(), QAbstractSocket::UnconnectedState);
    // The Client must cut the link before its backlog passes MaxUnsentBytes by more than the one
    // block that tipped it over.
    QVERIFY(mostUnsent <= Client::MaxUnsentBytes + block.size());
    // Size 0 lifts the limit; reading everything lets the deaf end reach the close.
    deaf->setReadBufferSize(0);
    QVERIFY(TestUtil::waitFor([&] {
        deaf->readAll();
        return deaf->state() == QAbstractSocket::UnconnectedState;
    }, WaitMs));

    // The next block connects anew.
    client.sendData("y\n---\n");
    std::unique_ptr<QTcpSocket> next(receiver.accept());
    QVERIFY(next);
    QCOMPARE(Receiver::read(next.get(), 6), QByteArray("y\n---\n"));
}

void ClientTest::destroyedWhileConnected()
{
    Receiver receiver;
    setTarget("1", "127.0.0.1", receiver.port());
    auto client = std::make_unique<Client>();
    client->sendData("x\n---\n");
    std::unique_ptr<QTcpSocket> conn(receiver.accept());
    QVERIFY(conn);
    // Destroying the Client must close its connection, which the receiver sees as unconnected.
    client.reset();
    TU_TRY_COMPARE(conn->state(), QAbstractSocket::UnconnectedState, WaitMs);
}

QTEST_GUILESS_MAIN(ClientTest)
#include "ClientTest.moc"
