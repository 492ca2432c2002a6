#pragma once

// The program's client node of a Stars message server, and the window of its
// settings (node name, key file, host, port). The node connects over TCP,
// answers the server's challenge with a line of the key file, answers the
// built-in requests Hello, Help and IsBusy itself, hands every other message
// on as a signal, and sends events for the main window.
//
// The connection state lives in connectStat: Disconnected until the server's
// first line (the challenge) has been answered, Connecting until the server
// accepts the node, then Connected. No timer, no time-out and no automatic
// reconnection: a lost or refused connection stays down until connectToStars
// is called again. The setting USE_STARS (any case; on only for the integer 1,
// default "1") is read at construction: while it is off the client never
// connects. The key line travels to the server only; it is never logged,
// shown or emitted. GUI thread only.

#include "automation/AMsg.h"
#include "automation/ConnectStat.h"
#include "automation/StarsCommand.h"
#include "ui_Stars.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QStringList>

class QTcpSocket;

class Stars : public QFrame, public Ui_Stars
{
    Q_OBJECT
public:
    explicit Stars(QWidget *parent = nullptr);
    ~Stars() override;

    // The connection state (CONNECT_STATE).
    int state() const;
    bool useStars() const { return useStarsFlag; }
    // Bytes written that the server has not taken yet.
    qint64 unsentBytes() const;
    // Switches connecting on or off; an existing connection stays.
    void setUseStars(bool f) { useStarsFlag = f; }

    // The history of typed hosts and ports, "SSVHistory.dat" in the working
    // directory, lines "A: <host>" and "P: <port>". Reading sets host and port
    // to the last record of each kind (empty when there is none); when the
    // file cannot be read both are left as given.
    static void readHostHistory(QString &host, QString &port);
    // Appends the text; false, with the file as it was, when it could not
    // be read or written, and why, when given, gets the system's reason
    // (the panel's log then says "Can't write <path>: <why>").
    static bool appendHostHistory(const QString &text, QString *why = nullptr);

    // Longest line, in bytes, the server may send; a server that sends more
    // without a line end is cut off.
    static constexpr qint64 MaxLineBytes = 4 << 20;
    // Bytes written that the server has not taken yet; a server that leaves
    // more unread is cut off (the state becomes Disconnected) before the next
    // line is written, so that its unread answers cannot pile up here.
    static constexpr qint64 MaxUnsentBytes = 8 << 20;

signals:
    void starsIsReady();
    void starsIsNotReady();
    void anyAns(AMsg amsg);
    void anyEvent(AMsg amsg);
    void anyAsk(AMsg amsg);
    void anyMsg(AMsg amsg);
    void notice(const QString &msg, int timeout = 2000, bool warn = false);
    void log(const QString &msg, const QColor &c = QColor(Qt::black));
    void vlog(const QString &msg, const QColor &c = QColor(Qt::black));
    void sendingAnsToStars(const QString &ans);
    void sendingEventToStars(const QString &msg);
    void sendingAskToStars(const QString &msg);

private slots:
    void connectedToStars();
    void disconnectedFromStars();
    void closeConnection();
    // Handles every complete line the socket holds.
    void receive();
    void newHost();
    void newPort();

public slots:
    // Closes the connection when Connected; otherwise starts connecting to
    // hostLE and portLE (the low 16 bits of the number; 0 for a text that is
    // not a 32-bit integer), unless the socket is busy connecting or connected
    // already or Stars is switched off.
    void connectToStars();
    // Sends the event "ChangedIsBusy 0|1" when the flag changes.
    void setBusy(bool f);
    bool busy() const { return busyFlag; }
    void setLogSendingMsg(bool f) { logSendingMsg = f; }
    void sendOk(AMsg aMsg);
    // Answers the message: from its addressee to its sender, "@<cmd> <ans>".
    void sendAns(AMsg aMsg, QString ans);
    // "_<event>" from this node (channel fromCh when not empty) to "System".
    void sendEvent(QString fromCh, QString event);
    void sendCmd(QString fromCh, QString to, QString cmd);
    // "<cmd> <val>" (just "<cmd>" for an empty val) from this node to to.
    void sendCmdV(QString fromCh, QString to, QString cmd, QString val);
    bool isConnected() const { return state() == Connected; }

public:
    // The command registry; filled once by the constructor.
    void addCommand(int id, const QString &name, const QString &help);
    int commandId(const QString &name) const;
    QString commandHelp(const QString &name) const;
    QString commandList() const;
    const QList<StarsCommand> &commandRegistry() const { return commands; }

private:
    void addBuiltinCommands();
    // Answers a built-in request or hands the message on by its kind.
    void dispatchMessage(const QString &line);
    void answerHelp(AMsg msg);
    // The lines of the key file, simplified; empty when it cannot be read.
    void loadKeys();
    // Writes "<node> <key line>\n" for the challenge number in line.
    void answerChallenge(const QString &line);
    bool isAcceptance(const QString &line) const;
    // Writes "<node[.ch]>><to> <text>\n" when Connected and returns the line;
    // otherwise writes nothing and returns "Stars is not ready (<line>)".
    QString sendLine(const QString &node, const QString &ch, const QString &to, const QString &text);
    QString sendLineAsNode(const QString &ch, const QString &to, const QString &text);
    void setState(int s);
    // appendHostHistory, or the log's line on why not.
    void addToHistory(const QString &text);

    QColor sendLogColour = QColor(0, 200, 120);
    QStringList keys;
    QTcpSocket *socket = nullptr;
    ConnectStat *connectStat = nullptr;
    bool busyFlag = false;
    QList<StarsCommand> commands;
    bool logSendingMsg = false;
    bool useStarsFlag = true;
};
