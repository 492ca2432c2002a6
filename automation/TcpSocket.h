#pragma once

// The record of one connection accepted by TcpServer, owned by the server's
// connection list.

#include <QByteArray>
#include <QString>

class QTcpSocket;

struct TcpSocket
{
    // The accepted connection, a child of the listening server; scheduled for
    // deletion when it disconnects. Not owned by the record.
    QTcpSocket *socket = nullptr;
    QByteArray buffer;  // unused; partial lines wait in the socket itself
    QString name;       // what the peer called itself with "myName"; empty until then
};
