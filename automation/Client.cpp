/*
 * Sends text blocks to an outside receiver over one socket. sendData opens the socket on demand,
 * waiting up to ConnectWaitMs, and reuses it while it stays connected. The constructor reads the
 * link's settings once and wires the socket's signals. readData throws away whatever arrives, and
 * disconnected closes the socket so that the next send connects anew. Before writing, a connected
 * receiver that has left too much output untaken is cut off.
 */
#include "automation/Client.h"

#include "automation/PeerOutput.h"
#include "frame/ConfigStore.h"
#include "frame/Logging.h"
#include "frame/Utils.h"

#include <QDebug>

namespace {
constexpr int ConnectWaitMs = 5000;
}

Client::Client(QObject *parent)
    : QObject(parent)
{
    enabled = isFlagOne(configStore.configValue(QStringLiteral("USE_TCP"), QStringLiteral("1")));
    host = configStore.configValue(QStringLiteral("TcpTarget_IP"), QStringLiteral("localhost"));
    port = quint16(configStore.configValue(QStringLiteral("TcpTarget_PORT"), QStringLiteral("6077")).toInt());
    connect(&socket, &QTcpSocket::disconnected, this, &Client::disconnected);
    connect(&socket, &QTcpSocket::readyRead, this, &Client::readData);
}

Client::~Client()
{
    // The socket member outlives this destructor's body; closing it must not
    // call back into a half-destroyed link.
    socket.disconnect(this);
    socket.abort();
}

void Client::sendData(const QByteArray &block)
{
    if (!enabled)
        return;
    if (socket.state() == QAbstractSocket::ConnectedState && leavesOutputUnread(socket, MaxUnsentBytes)) {
        qCDebug(lcAutomation) << "Client : the receiver reads nothing, closing";
        socket.abort();
        return;
    }
    if (socket.state() == QAbstractSocket::UnconnectedState) {
        socket.connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
        if (!socket.waitForConnected(ConnectWaitMs)) {
            // Closing after a failed wait puts the socket back in UnconnectedState, so the next
            // block tries to connect again instead of writing to a half-open socket.
            socket.close();
            return;
        }
    }
    socket.write(block);
}

void Client::readData()
{
    socket.skip(socket.bytesAvailable());
}

void Client::disconnected()
{
    socket.close();
}
