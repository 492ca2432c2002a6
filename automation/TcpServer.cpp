#include "automation/TcpServer.h"

#include "earlier/Edition.h"
#include "frame/ConfigStore.h"
#include "frame/Utils.h"

#include <QDebug>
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
        qDebug() << "TcpServer : not listening, no address" << addressText;
        return;
    }
    if (!server.listen(address, port))
        qDebug() << "TcpServer : can not listen on" << addressText << port << server.errorString();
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

void TcpServer::sendAll(QString msg)
{
    const QByteArray bytes = msg.toLatin1();
    for (TcpSocket *qs : std::as_const(connections)) {
        if (qs->socket->state() == QAbstractSocket::ConnectedState)
            qs->socket->write(bytes);
    }
}

void TcpServer::readyRead0()
{
    for (TcpSocket *qs : std::as_const(connections)) {
        if (qs->socket == sender()) {
            readyRead(qs);
            return;
        }
    }
}

void TcpServer::readyRead(TcpSocket *qs)
{
    while (qs->socket->canReadLine())
        qDebug() << "TcpServer ::" << QString::fromUtf8(qs->socket->readLine());
    dropOverlongLine(qs);
}

bool TcpServer::dropOverlongLine(TcpSocket *qs)
{
    if (qs->socket->bytesAvailable() <= MaxLineBytes || qs->socket->canReadLine())
        return false;
    qDebug() << "tcpServer : line too long, closing" << qs->name;
    // abort() reports disconnected at once, which frees the record.
    qs->socket->abort();
    return true;
}

void TcpServer::newConnection()
{
    while (QTcpSocket *socket = server.nextPendingConnection()) {
        auto *qs = new TcpSocket;
        qs->socket = socket;
        connect(socket, &QTcpSocket::readyRead, this, &TcpServer::readyRead0);
        connect(socket, &QTcpSocket::disconnected, this, &TcpServer::disconnected);
        emit connectedASocket(socket);
        connections.append(qs);
    }
}

void TcpServer::disconnected()
{
    for (qsizetype i = 0; i < connections.size(); ++i) {
        TcpSocket *qs = connections.at(i);
        if (qs->socket != sender())
            continue;
        connections.removeAt(i);
        qDebug() << "tcpServer : disconnecting" << qs->name;
        emit disconnectedASocket(qs->socket);
        qs->socket->disconnect(this);
        qs->socket->deleteLater();
        delete qs;
        return;
    }
}
