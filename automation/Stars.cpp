/*
 * Implements the Stars client node: the connection and its handshake, the handling of incoming
 * lines, sending, and the host history. Incoming lines come through receive, which reads complete
 * lines while connected and routes each by the state in connectStat: the first line to
 * answerChallenge, the second to isAcceptance, and later ones to dispatchMessage. Every outgoing
 * line passes through sendLine, which blanks line ends, cuts off a server that leaves too much
 * unread and writes only while Connected. The history functions are static and touch only the
 * history file, which each append rewrites whole.
 */
#include "automation/Stars.h"

#include "automation/PeerOutput.h"
#include "frame/ConfigStore.h"
#include "frame/Logging.h"
#include "frame/TextFile.h"
#include "frame/Utils.h"
#include "frame/WholeFile.h"

#include <QDebug>
#include <QFileInfo>
#include <QTcpSocket>

namespace {
// A relative name, so it resolves against the working directory at each use.
const QString HistoryFile = QStringLiteral("SSVHistory.dat");
// Far above any key file or history of typed hosts.
constexpr TextFile::Bounds keyFileBounds{qint64(1) << 20, 65536, 65536};
constexpr TextFile::Bounds historyBounds{qint64(16) << 20, 1000000, 65536};
}

Stars::Stars(QWidget *parent)
    : QFrame(parent)
{
    // Lets AMsg values travel through queued signal connections, as the any* signals carry them by
    // value.
    qRegisterMetaType<AMsg>("AMsg");
    setupUi(this);
    // Read once here; setUseStars changes the flag later without touching the setting.
    useStarsFlag = isFlagOne(configStore.configValue(QStringLiteral("USE_STARS"), QStringLiteral("1")));
    addBuiltinCommands();

    connectStat = new ConnectStat;
    connectStat->attach(statusL, connectB);
    connectStat->setState(Disconnected);
    // Both requests go to the one slot, which closes when Connected and connects otherwise.
    connect(connectStat, &ConnectStat::askConnect, this, &Stars::connectToStars);
    connect(connectStat, &ConnectStat::askDisconnect, this, &Stars::connectToStars);

    // No parent: the destructor disposes of it by deleteLater, together with connectStat.
    socket = new QTcpSocket;
    connect(socket, &QTcpSocket::connected, this, &Stars::connectedToStars);
    connect(socket, &QTcpSocket::disconnected, this, &Stars::disconnectedFromStars);
    connect(socket, &QTcpSocket::readyRead, this, &Stars::receive);

    connect(hostLE, &QLineEdit::editingFinished, this, &Stars::newHost);
    connect(portLE, &QLineEdit::editingFinished, this, &Stars::newPort);

    // busyFlag is already false, so no ChangedIsBusy event is sent here.
    setBusy(false);
}

Stars::~Stars()
{
    // The socket and the state object outlive this object until their
    // deferred deletion; neither may call back into it meanwhile.
    socket->disconnect(this);
    connectStat->disconnect(this);
    socket->close();
    socket->deleteLater();
    connectStat->deleteLater();
}

int Stars::state() const
{
    return connectStat->getState();
}

qint64 Stars::unsentBytes() const
{
    return socket->bytesToWrite();
}

void Stars::setState(int s)
{
    connectStat->setState(s);
}

// ---- connection and handshake ----

void Stars::connectedToStars()
{
    // The handshake begins with the server's first line.
}

void Stars::disconnectedFromStars()
{
    // Resets the handshake, so the next connection starts again from the challenge.
    setState(Disconnected);
    emit starsIsNotReady();
}

void Stars::closeConnection()
{
    socket->close();
}

void Stars::connectToStars()
{
    // When Connected this closes instead of connecting, which makes the one button a toggle; the
    // state resets once the socket reports disconnected.
    if (state() == Connected) {
        socket->close();
        return;
    }
    // A socket still looking up, connecting or connected, as during the handshake, is left alone.
    if (!useStarsFlag || socket->state() != QAbstractSocket::UnconnectedState)
        return;
    // "70000" gives 70000 - 65536 = 4464; a text that is not a number gives 0.
    const quint16 port = quint16(portLE->text().toInt());
    socket->connectToHost(hostLE->text(), port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void Stars::receive()
{
    // Lines left in the socket after the connection was dropped are not
    // handled: they would be taken for a new challenge.
    while (socket->state() == QAbstractSocket::ConnectedState && socket->canReadLine()) {
        // The line keeps its line end; answerChallenge trims it before reading the number.
        const QString line = QString::fromUtf8(socket->readLine());
        emit vlog(QStringLiteral("msg from stars[%1]").arg(line.simplified()), QColor(Qt::black));
        switch (state()) {
        case Disconnected:
            // The state moves to Connecting whether or not a key was written, so the next line is
            // taken as the server's verdict.
            answerChallenge(line);
            setState(Connecting);
            break;
        case Connecting:
            if (isAcceptance(line)) {
                setState(Connected);
                emit starsIsReady();
                emit log(QStringLiteral("Connected To Stars"), QColor(Qt::black));
            } else {
                // Any other second line is a refusal: the node leaves, and disconnected resets the
                // state.
                socket->disconnectFromHost();
            }
            break;
        case Connected:
            dispatchMessage(line);
            break;
        default:
            break;
        }
    }
    // With no complete line, more than MaxLineBytes waiting means a line longer than allowed, and
    // the whole connection is dropped with it.
    if (socket->bytesAvailable() > MaxLineBytes && !socket->canReadLine()) {
        qCDebug(lcAutomation) << "Stars : line from the server too long, closing";
        socket->abort();
    }
}

void Stars::loadKeys()
{
    // Cleared first, so a failed read leaves no key and answerChallenge writes nothing.
    keys.clear();
    const QString path = QFileInfo(keyFileLE->text()).absoluteFilePath();
    emit log(QStringLiteral("opening key file [%1]").arg(path), QColor(Qt::black));
    // A FIFO named as the key file would hold the window at every challenge.
    TextFile f(keyFileLE->text(), keyFileBounds);
    if (!f.open()) {
        emit log(QStringLiteral("Can't open key file [%1]").arg(path), QColor(Qt::black));
        // Why, where the system did not refuse it: a file it would not read.
        if (f.status() != TextFile::Status::CannotOpen && f.status() != TextFile::Status::NoName)
            emit log(f.reason(), QColor(Qt::black));
        return;
    }
    QByteArrayView keyLine;
    // Blank lines stay as empty keys and count toward the choice of key in answerChallenge.
    while (f.readLine(keyLine))
        keys.append(QString::fromUtf8(keyLine).simplified());
}

void Stars::answerChallenge(const QString &line)
{
    // Read afresh at every challenge, so an edited key file counts from the next connection on.
    loadKeys();
    if (keys.isEmpty()) {
        emit log(QStringLiteral("I have no key to exchange with Stars."), QColor(Qt::black));
        return;
    }
    const int n = line.trimmed().toInt(); // 0 when not a 32-bit number
    const int count = int(keys.size());
    // Keeps the index in range for a negative number: n = -7 with 3 keys gives -7 % 3 = -1, then
    // (-1 + 3) % 3 = 2.
    const int index = ((n % count) + count) % count;
    // Written directly: the key line never goes through the logging path.
    const QString answer = QStringLiteral("%1 %2\n").arg(nameOnStarsLE->text(), keys.at(index));
    // toLatin1 turns characters outside Latin-1 into '?'.
    socket->write(answer.toLatin1());
}

bool Stars::isAcceptance(const QString &line) const
{
    // Acceptance is a line beginning "System><node> Ok:", the node being the name in the window at
    // this moment.
    return line.startsWith(QStringLiteral("System>%1 Ok:").arg(nameOnStarsLE->text()));
}

// ---- messages ----

void Stars::addBuiltinCommands()
{
    // These ids must match the cases dispatchMessage answers itself; none of them equals
    // StarsCommandUnknown.
    addCommand(0, QStringLiteral("Hello"), QStringLiteral("Answer greeting message"));
    addCommand(1, QStringLiteral("Help"), QStringLiteral("Show help message"));
    addCommand(2, QStringLiteral("IsBusy"), QStringLiteral("Answer if Lumetra is busy"));
}

// The leading :: picks the free registry function of the same name, not this member.
void Stars::addCommand(int id, const QString &name, const QString &help)
{
    ::addCommand(commands, id, name, help);
}

int Stars::commandId(const QString &name) const
{
    return ::commandId(commands, name);
}

QString Stars::commandHelp(const QString &name) const
{
    return ::commandHelp(commands, name);
}

QString Stars::commandList() const
{
    return ::commandList(commands);
}

void Stars::dispatchMessage(const QString &line)
{
    AMsg msg;
    msg.parseMessage(line);
    // Looked up before the validity check, but an invalid message goes no further.
    const int id = commandId(msg.cmd);
    if (!msg.valid)
        return;
    // Only requests are answered: answering an answer or an event could set
    // two nodes answering each other without end.
    if (msg.type == AMsg::Request) {
        // Only the built-in ids end here; an unknown word falls through and is handed on as a
        // request.
        switch (id) {
        case 0:
            sendAns(msg, QStringLiteral("Hello! I am %1. Nice to meet you!").arg(nameOnStarsLE->text()));
            return;
        case 1:
            answerHelp(msg);
            return;
        case 2:
            // The answer reads "@IsBusy 1" or "@IsBusy 0".
            sendAns(msg, QString::number(busyFlag ? 1 : 0));
            return;
        default:
            break;
        }
    }
    // A request reaching here is one the node does not answer itself.
    switch (msg.type) {
    case AMsg::Request:
        emit anyAsk(msg);
        break;
    case AMsg::Event:
        emit anyEvent(msg);
        break;
    case AMsg::Answer:
        emit anyAns(msg);
        break;
    default:
        break;
    }
}

void Stars::answerHelp(AMsg msg)
{
    // With no parameter the answer lists the commands, as "@Help Commands : Hello Help IsBusy";
    // with one, it gives that command's help or an error naming it.
    if (msg.params.isEmpty())
        sendAns(msg, QStringLiteral("Commands : ") + commandList());
    else if (commandId(msg.firstParam) == StarsCommandUnknown)
        sendAns(msg, QStringLiteral("Er: Command [%1] not found.").arg(msg.firstParam));
    else
        sendAns(msg, QStringLiteral(": ") + commandHelp(msg.firstParam));
}

// ---- sending ----

QString Stars::sendLine(const QString &node, const QString &ch, const QString &to, const QString &text)
{
    // Node "N", channel "c", addressee "T" and text "x" give "N.c>T x"; an empty channel gives
    // "N>T x".
    const QString from = ch.isEmpty() ? node : node + QLatin1Char('.') + ch;
    QString line = QStringLiteral("%1>%2 %3").arg(from, to, text);
    // A line end inside the text would split it into two messages.
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Checked only when Connected and before writing: a server over the limit is cut off, and this
    // line is then not sent.
    if (state() == Connected && leavesOutputUnread(*socket, MaxUnsentBytes)) {
        qCDebug(lcAutomation) << "Stars : the server reads nothing, closing";
        // Reports disconnected at once: the state is Disconnected below.
        socket->abort();
    }
    // The state is read again because the abort above changes it.
    if (state() != Connected)
        return QStringLiteral("Stars is not ready (") + line + QLatin1Char(')');
    // Each line ends with a single '\n'; characters outside Latin-1 become '?'.
    socket->write(line.toLatin1() + '\n');
    if (logSendingMsg)
        emit log(QStringLiteral("---- Snd %1").arg(line), sendLogColour);
    return line;
}

QString Stars::sendLineAsNode(const QString &ch, const QString &to, const QString &text)
{
    return sendLine(nameOnStarsLE->text(), ch, to, text);
}

void Stars::setBusy(bool f)
{
    // The event goes out before busyFlag changes; when not connected nothing is written, yet the
    // flag still changes.
    if (f != busyFlag)
        sendEvent(QString(), QStringLiteral("ChangedIsBusy %1").arg(f ? 1 : 0));
    busyFlag = f;
}

void Stars::sendOk(AMsg aMsg)
{
    sendAns(aMsg, QStringLiteral("Ok:"));
}

void Stars::sendAns(AMsg aMsg, QString ans)
{
    // The reply goes from the message's addressee, node and channel, back to its sender.
    const QString result = sendLine(aMsg.toNode, aMsg.toCh, aMsg.from,
                                    QStringLiteral("@%1 %2").arg(aMsg.cmd, ans));
    // Emitted even when nothing was written, then with the "Stars is not ready (...)" text.
    emit sendingAnsToStars(result);
}

void Stars::sendEvent(QString fromCh, QString event)
{
    // The event "ChangedIsBusy 1" becomes "<node>>System _ChangedIsBusy 1".
    const QString result = sendLineAsNode(fromCh, QStringLiteral("System"), QStringLiteral("_%1").arg(event));
    emit sendingEventToStars(result);
}

void Stars::sendCmd(QString fromCh, QString to, QString cmd)
{
    sendCmdV(fromCh, to, cmd, QString());
}

void Stars::sendCmdV(QString fromCh, QString to, QString cmd, QString val)
{
    const QString text = val.isEmpty() ? cmd : cmd + QLatin1Char(' ') + val;
    const QString result = sendLineAsNode(fromCh, to, text);
    emit sendingAskToStars(result);
}

// ---- host and port history ----

void Stars::readHostHistory(QString &host, QString &port)
{
    // Both stay as given when the file cannot be opened; they are cleared only once it is.
    TextFile f(HistoryFile, historyBounds);
    if (!f.open())
        return;
    host.clear();
    port.clear();
    QByteArrayView line;
    while (f.readLine(line)) {
        // "a:  h1  extra" yields the kind "A:" after toUpper and the host "h1"; a later record of
        // a kind overrides an earlier one.
        const QStringList items = QString::fromUtf8(line).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (items.size() < 2)
            continue;
        const QString kind = items.at(0).toUpper();
        if (kind == QLatin1String("A:"))
            host = items.at(1);
        else if (kind == QLatin1String("P:"))
            port = items.at(1);
    }
}

bool Stars::appendHostHistory(const QString &text, QString *why)
{
    // The history is rewritten whole with the line added, so a failed write
    // never cuts the records already there.
    QByteArray bytes;
    // With no file yet, the history starts with this text alone.
    if (QFileInfo::exists(HistoryFile)) {
        TextFile old(HistoryFile, historyBounds);
        // An existing file that cannot be read stops the append and stays untouched.
        if (!old.open()) {
            if (why)
                *why = old.reason();
            return false;
        }
        QByteArrayView line;
        while (old.readLine(line)) {
            // Each line read gets its '\n' back, so a last line without one is ended before the
            // new text.
            bytes += line;
            bytes += '\n';
        }
    }
    // Appended as given; newHost and newPort end the text with '\n'.
    bytes += text.toUtf8();
    return WholeFile::writeBytes(HistoryFile, bytes, true, why);
}

void Stars::addToHistory(const QString &text)
{
    QString why;
    if (appendHostHistory(text, &why))
        return;
    const QString path = QFileInfo(HistoryFile).absoluteFilePath();
    emit log(why.isEmpty() ? QStringLiteral("Can't write %1").arg(path)
                           : QStringLiteral("Can't write %1: %2").arg(path, why));
}

void Stars::newHost()
{
    QString host, port;
    readHostHistory(host, port);
    // Compared with the last host recorded, so finishing an edit without a change adds no record.
    if (host != hostLE->text())
        addToHistory(QStringLiteral("A: %1\n").arg(hostLE->text()));
}

void Stars::newPort()
{
    QString host, port;
    readHostHistory(host, port);
    // As for the host: a record only when the port differs from the last one kept.
    if (port != portLE->text())
        addToHistory(QStringLiteral("P: %1\n").arg(portLE->text()));
}
