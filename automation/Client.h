#pragma once

// The outgoing TCP link: sends spectrum text blocks, bytes unchanged, to an
// outside receiver over one connection that the first send opens and later
// sends reuse. The receiver is expected to answer nothing; whatever it sends
// is read and thrown away so it cannot pile up.
//
// Settings (any case): USE_TCP (the link is on only for the integer 1),
// TcpTarget_IP (host name or address, default "localhost"), TcpTarget_PORT
// (default "6077"; the low 16 bits of the number, 0 for a text that is not
// one). GUI thread only.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>

class Client : public QObject
{
    Q_OBJECT
public:
    explicit Client(QObject *parent = nullptr);
    ~Client() override;

    // Sends one block. When not connected, connects first and waits up to
    // 5000 ms (blocking the calling thread); a block that finds no receiver
    // is dropped without a message. Nothing happens while the link is off.
    // A receiver that has left more than MaxUnsentBytes untaken is cut off
    // and the block dropped; the next send connects anew.
    void sendData(const QByteArray &block);

    static constexpr qint64 MaxUnsentBytes = 8 << 20;

    bool isEnabled() const { return enabled; }
    QString targetHost() const { return host; }
    quint16 targetPort() const { return port; }
    QAbstractSocket::SocketState socketState() const { return socket.state(); }
    // Bytes written that the receiver has not taken yet.
    qint64 unsentBytes() const { return socket.bytesToWrite(); }
    // Bytes of the receiver still held by the socket (0 once readData ran).
    qint64 unreadBytes() const { return socket.bytesAvailable(); }

private slots:
    // Discards what the receiver sent.
    void readData();
    // Closes the socket so that the next send connects anew.
    void disconnected();

private:
    bool enabled = true;
    QTcpSocket socket;
    QString host;
    quint16 port = 0;
};
