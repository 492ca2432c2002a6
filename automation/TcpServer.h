#pragma once

// A small line server: listens for TCP connections, keeps one record per
// connection, hands readable connections to readyRead and writes one text to
// every connected peer.
//
// Settings (any case): USE_SERVER (listen only for the integer 1, default
// "1"), TcpServer_IP (the address to listen on, default "127.0.0.1" so that
// only programs on this machine can connect; "0.0.0.0" or "::" opens it to
// the network), TcpServer_PORT (default "6078"; the low 16 bits of the
// number, 0 for a text that is not one, which lets the system pick a port).
// A port that is taken or an address that does not parse leaves the program
// without the server and with a debug line only. GUI thread only.

#include "automation/RepeatedNote.h"
#include "automation/TcpSocket.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

class TcpServer : public QObject
{
    Q_OBJECT
public:
    explicit TcpServer(QObject *parent = nullptr);
    ~TcpServer() override;

    bool isListening() const { return server.isListening(); }
    QHostAddress listenAddress() const { return server.serverAddress(); }
    // The port listened on (the system's choice for port 0); 0 when not listening.
    quint16 listenPort() const { return server.serverPort(); }
    // Open connections in the order of acceptance.
    const QList<TcpSocket *> &connectionList() const { return connections; }
    // The idle limit in ms (IdleLimitMs unless set); >= 0.
    qint64 idleLimit() const { return idleLimitMs; }
    void setIdleLimit(qint64 ms) { idleLimitMs = qMax<qint64>(0, ms); }
    // Stops listening and cuts every peer off at once, as the program ends:
    // the port is free for another program from then on, and nothing more
    // is taken or sent.
    void shutDown();

    // Limits that keep what peers can make the server hold bounded, far above
    // what a controller needs (a command line, one reply per command):
    // - open connections; when all are taken, a further one replaces the peer
    //   that has sent no line the server takes for longest, if that is at
    //   least the idle limit, and is otherwise closed as soon as it is
    //   accepted (so idle peers cannot lock controllers out; lines not
    //   taken, empty ones above all, cost a peer nothing and keep none). A
    //   peer with a command in flight (TcpSocket::inFlight) is not idle: it
    //   waits for its report, and its idle time starts anew with it;
    static constexpr int MaxConnections = 32;
    static constexpr qint64 IdleLimitMs = 60000;
    // - bytes of one line, its line end included; a longer line is thrown
    //   away unread up to its line end, and the connection stays;
    static constexpr qint64 MaxLineBytes = 1 << 20;
    // - bytes written to a peer that it has not taken yet; a peer that leaves
    //   more unread is cut off.
    static constexpr qint64 MaxUnsentBytes = 64 << 10;

signals:
    void connectedASocket(QTcpSocket *sc);
    void disconnectedASocket(QTcpSocket *sc);

public slots:
    // Writes msg as Latin-1 to every connected peer, in list order; does not
    // wait for the bytes to leave.
    virtual void sendAll(QString msg);
    // Writes msg as Latin-1 to the peer of qs, a record of connectionList(),
    // when it is connected; does not wait for the bytes to leave.
    void sendTo(TcpSocket *qs, const QString &msg);
    virtual void readyRead0();
    // The base version writes every complete line to the debug log and
    // takes those that are not blank.
    virtual void readyRead(TcpSocket *qs);

    void newConnection();
    void disconnected();

protected:
    // Takes the next complete line of the peer into line (line end
    // included); false when none has arrived yet or the peer is being cut
    // off. Throws a line longer than MaxLineBytes away.
    bool nextLine(TcpSocket *qs, QByteArray &line);

    // bytes to the peer of qs when it is connected, handed to the system at
    // once (CTLinkTest::busyLeavesBeforeTheCommandRuns); a peer that leaves
    // more than MaxUnsentBytes unread is cut off.
    void write(TcpSocket *qs, const QByteArray &bytes);
    // Cuts the peer off on the next turn of the event loop, so that the
    // record stays valid for a caller that is still reading its lines.
    void dropLater(TcpSocket *qs);
    // The peer has sent a line the server takes: it is not idle.
    void heard(TcpSocket *qs);
    // Takes record i out of the list and frees it; its socket goes on the
    // next turn of the event loop.
    void forget(qsizetype i);
    // Makes room for a new connection when all are taken: cuts off the peer
    // idle longest (since it was heard, accepted or told of its last
    // command's end; none with a command in flight) if it has been idle for
    // the idle limit. False when none has.
    bool replaceIdlePeer();

    bool useServer = true;
    quint16 port = 0;
    QTcpServer server;
    QList<TcpSocket *> connections;
    qint64 idleLimitMs = IdleLimitMs;
    // New connections closed for MaxConnections, written once per burst.
    RepeatedNote refusedNote;
};
