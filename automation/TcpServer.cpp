#include "automation/TcpServer.h"

#include "automation/PeerOutput.h"
#include "earlier/Edition.h"
#include "frame/ConfigStore.h"
#include "frame/Logging.h"
#include "frame/Utils.h"

#include <QDebug>
#include <QMetaObject>
#include <QTcpSocket>

namespace {

// The listen address from its setting; "localhost" in any case means the
// loopback address. False for a text that names no address.
bool listenAddressOf(const QString &text, QHostAddress &address)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        address = QHostAddress(QHostAddress::LocalHost);
        return true;
    }
    return address.setAddress(t);
}

} // namespace

TcpServer::TcpServer(QObject *parent)
    : QObject(parent)
    , refusedNote(QStringLiteral("tcpServer : too many connections, closing a new one"))
{
    // The earlier edition has no command server: it reads none of its
    // settings and listens nowhere.
    if (Edition::isEarlier()) {
        useServer = false;
        return;
    }
    useServer = isFlagOne(configStore.configValue(QStringLiteral("USE_SERVER"), QStringLiteral("1")));
    port = quint16(configStore.configValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("6078")).toInt());
    connect(&server, &QTcpServer::newConnection, this, &TcpServer::newConnection);
    if (!useServer)
        return;

    const QString addressText = configStore.configValue(QStringLiteral("TcpServer_IP"), QStringLiteral("127.0.0.1"));
    QHostAddress address;
    if (!listenAddressOf(addressText, address)) {
        qCDebug(lcAutomation) << "TcpServer : not listening, no address" << addressText;
        return;
    }
    if (!server.listen(address, port))
        qCDebug(lcAutomation) << "TcpServer : can not listen on" << addressText << port << server.errorString();
}

TcpServer::~TcpServer()
{
    // The sockets are children of the listening server, which is destroyed
    // after this body; their closing must not reach this half-destroyed
    // object (nor a derived one already gone).
    for (TcpSocket *qs : std::as_const(connections))
        qs->socket->disconnect(this);
    qDeleteAll(connections);
    connections.clear();
    server.disconnect(this);
    server.close();
}

void TcpServer::shutDown()
{
    server.close();
    while (!connections.isEmpty()) {
        QTcpSocket *socket = connections.last()->socket;
        forget(connections.size() - 1);
        socket->abort();
    }
}

void TcpServer::sendAll(QString msg)
{
    const QByteArray bytes = msg.toLatin1();
    for (TcpSocket *qs : std::as_const(connections))
        write(qs, bytes);
}

void TcpServer::sendTo(TcpSocket *qs, const QString &msg)
{
    write(qs, msg.toLatin1());
}

void TcpServer::write(TcpSocket *qs, const QByteArray &bytes)
{
    QTcpSocket *socket = qs->socket;
    if (qs->dropping || socket->state() != QAbstractSocket::ConnectedState)
        return;
    socket->write(bytes);
    // On its way now, not at the event loop's next turn: what the window's
    // thread does first (a command the line started, a scan laying its
    // maps) would hold the answer back.
    socket->flush();
    if (leavesOutputUnread(*socket, MaxUnsentBytes)) {
        qCDebug(lcAutomation) << "tcpServer : peer reads nothing, closing" << qs->name;
        dropLater(qs);
    }
}

void TcpServer::readyRead0()
{
    for (TcpSocket *qs : std::as_const(connections)) {
        if (qs->socket == sender()) {
            if (!qs->dropping)
                readyRead(qs);
            return;
        }
    }
}

void TcpServer::readyRead(TcpSocket *qs)
{
    QByteArray line;
    while (nextLine(qs, line)) {
        qCDebug(lcAutomation) << "TcpServer ::" << QString::fromUtf8(line);
        if (!line.trimmed().isEmpty())
            heard(qs);
    }
}

void TcpServer::heard(TcpSocket *qs)
{
    qs->lastHeard.start();
}

bool TcpServer::nextLine(TcpSocket *qs, QByteArray &line)
{
    QTcpSocket *socket = qs->socket;
    if (qs->dropping)
        return false;
    if (qs->skippingLine) {
        if (!socket->canReadLine()) {
            socket->skip(socket->bytesAvailable());
            return false;
        }
        socket->readLine(); // the end of the line thrown away
        qs->skippingLine = false;
    }
    if (socket->canReadLine()) {
        line = socket->readLine();
        return true;
    }
    // The read buffer holds at most MaxLineBytes: full without a line end
    // means the line is longer than that.
    if (socket->bytesAvailable() >= MaxLineBytes) {
        qCDebug(lcAutomation) << "tcpServer : line too long, dropped" << qs->name;
        socket->skip(socket->bytesAvailable());
        qs->skippingLine = true;
    }
    return false;
}

void TcpServer::dropLater(TcpSocket *qs)
{
    qs->dropping = true;
    QTcpSocket *socket = qs->socket;
    // abort() reports disconnected at once, which frees the record; queued on
    // the socket, the call is dropped if the socket goes first.
    QMetaObject::invokeMethod(socket, [socket] { socket->abort(); }, Qt::QueuedConnection);
}

void TcpServer::newConnection()
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        if (connections.size() >= MaxConnections && !replaceIdlePeer()) {
            refusedNote.add();
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Bytes beyond the longest line stay with the system until a line has
        // been taken, so a peer cannot make the socket buffer without limit.
        socket->setReadBufferSize(MaxLineBytes);
        auto *qs = new TcpSocket;
        qs->socket = socket;
        qs->lastHeard.start();
        connect(socket, &QTcpSocket::readyRead, this, &TcpServer::readyRead0);
        connect(socket, &QTcpSocket::disconnected, this, &TcpServer::disconnected);
        emit connectedASocket(socket);
        connections.append(qs);
    }
}

bool TcpServer::replaceIdlePeer()
{
    qsizetype idlest = -1;
    qint64 longest = -1;
    for (qsizetype i = 0; i < connections.size(); ++i) {
        if (connections.at(i)->inFlight > 0)
            continue;
        const qint64 idle = connections.at(i)->lastHeard.elapsed();
        if (idle > longest) {
            longest = idle;
            idlest = i;
        }
    }
    if (idlest < 0 || longest < idleLimitMs)
        return false;
    TcpSocket *qs = connections.at(idlest);
    qCDebug(lcAutomation) << "tcpServer : full, closing the peer idle longest" << qs->name << longest / 1000 << "s";
    // The record goes here, whether or not the socket reports its closing.
    QTcpSocket *socket = qs->socket;
    forget(idlest);
    socket->abort();
    return true;
}

void TcpServer::forget(qsizetype i)
{
    TcpSocket *qs = connections.takeAt(i);
    qCDebug(lcAutomation) << "tcpServer : disconnecting" << qs->name;
    emit disconnectedASocket(qs->socket);
    qs->socket->disconnect(this);
    qs->socket->deleteLater();
    delete qs;
}

void TcpServer::disconnected()
{
    for (qsizetype i = 0; i < connections.size(); ++i) {
        if (connections.at(i)->socket == sender()) {
            forget(i);
            return;
        }
    }
}
