#pragma once

// The record of one connection accepted by TcpServer, owned by the server's
// connection list.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

class QTcpSocket;

struct TcpSocket
{
    // The accepted connection, a child of the listening server; scheduled for
    // deletion when it disconnects. Not owned by the record.
    QTcpSocket *socket = nullptr;
    QByteArray buffer;  // unused; partial lines wait in the socket itself
    QString name;       // what the peer called itself with "myName"; empty until then
    // The bytes up to the next line end belong to a line that was too long;
    // they are thrown away as they arrive.
    bool skippingLine = false;
    // The peer leaves its replies unread and is being cut off: nothing more
    // is written to it or read from it.
    bool dropping = false;
    // Since the peer last sent a line the server took, or since it was
    // accepted, or since the end of one of its commands was reported to it.
    QElapsedTimer lastHeard;
    // Commands of the peer whose work has not ended (CTLink): a peer that
    // waits for a report is not idle.
    int inFlight = 0;
};
