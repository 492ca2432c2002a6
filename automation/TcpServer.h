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

    // Longest line, in bytes, a peer may send; a peer that sends more without
    // a line end is cut off, so it cannot make the server buffer without limit.
    static constexpr qint64 MaxLineBytes = 1 << 20;

signals:
    void connectedASocket(QTcpSocket *sc);
    void disconnectedASocket(QTcpSocket *sc);

public slots:
    // Writes msg as Latin-1 to every connected peer, in list order; does not
    // wait for the bytes to leave.
    virtual void sendAll(QString msg);
    virtual void readyRead0();
    // The base version writes every complete line to the debug log.
    virtual void readyRead(TcpSocket *qs);

    void newConnection();
    void disconnected();

protected:
    // Cuts off a peer whose unread bytes hold no line end within
    // MaxLineBytes. True when the connection was closed: the record is gone
    // then and must not be used.
    bool dropOverlongLine(TcpSocket *qs);

    bool useServer = true;
    quint16 port = 0;
    QTcpServer server;
    QList<TcpSocket *> connections;
};
