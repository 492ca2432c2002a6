#pragma once

// The TCP command link: an outside controller connects to the command server
// and sends command lines (UTF-8, one per "\n"). Three commands are taken
// over and handed on as batch lines with a display selection:
// load_I1_files, load_I1_files_of_pattern and analyzer_exec_2da. The line
// "myName <name>" names the connection. Everything else is dropped without a
// reply and, for the idle limit of the server, counts as nothing sent. A line
// is taken only once its "\n" has arrived. It is handed on as sent
// (handedLine): without its line end ("\n" or "\r\n") and its comment (from
// a "#" outside double quotes), blanks outside quotes made one, the quoted
// items as they were, so the interpreter reads the names the controller
// sent. A continuation mark (a backslash) at the end of a line is removed
// before the line is handed on.
//
// Each command taken becomes one batch with a token of its own. The
// controller that sent it is told "IsBusy 1\n" when it is taken and
// "IsBusy 0 <command word>\n" when the work of that batch has ended, as the
// batch interpreter tells through batchWorkEnded: both its lines have
// reported the end of their own work; or the batch window's Stop dropped it
// and the line it had under way has reported. Work started elsewhere (a
// panel, the batch window, another controller) ends no command of the link.
// A controller that has left hears nothing; its commands still run. A
// controller waiting for a command's end is not idle: the server does not
// close it to make room, and its idle time starts with its last report. GUI
// thread only.

#include "automation/CmdTables.h"
#include "automation/RepeatedNote.h"
#include "automation/TcpServer.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QTcpSocket;

class CTLink : public TcpServer
{
    Q_OBJECT
public:
    explicit CTLink(QObject *parent = nullptr);

    // Batch lines of the commands whose work has not ended; >= 0.
    int pendingCount() const { return pending; }
    // The command word of the last command taken, as the controller wrote it.
    QString lastCommand() const { return lastCmd; }

    // Batch lines of commands whose work has not ended (two per command)
    // beyond which a further command is dropped like any line not taken, so
    // that peers cannot queue batches without limit.
    static constexpr int MaxPendingLines = 2000;

signals:
    // The batch lines of one command taken from a controller, and the
    // batch's token, which batchWorkEnded gives back.
    void askBatchExecRaw(QStringList cmds, quint64 batch);
    // Part of the link's interface for the main window; not emitted.
    void askBatchExec(EX_CMD_ID id, QString params);

public slots:
    // The work of the batch with this token has ended; a token the link did
    // not hand on is ignored.
    void batchWorkEnded(quint64 batch);

    void readyRead(TcpSocket *s) override;

private:
    // A command handed on whose work has not ended.
    struct Command
    {
        quint64 batch = 0;
        QString word;               // as the controller wrote it
        QPointer<QTcpSocket> peer;  // the connection it came from
        int lines = 0;
    };

    // Acts on one complete line of the connection s.
    void takeLine(TcpSocket *s, const QByteArray &raw);
    // The record of peer's connection; null once it has closed.
    TcpSocket *recordOf(const QPointer<QTcpSocket> &peer) const;
    // Writes msg to the connection of peer while it is open.
    void tell(const QPointer<QTcpSocket> &peer, const QString &msg);

    QList<Command> open;  // in the order taken
    int pending = 0;
    QString lastCmd;
    // Commands dropped for MaxPendingLines, written once per burst.
    RepeatedNote waitingNote;
};
