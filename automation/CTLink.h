#pragma once

// The TCP command link: an outside controller connects to the command server
// and sends command lines (UTF-8, one per "\n"). Three commands are taken
// over and handed on as batch lines with a display selection:
// load_I1_files, load_I1_files_of_pattern and analyzer_exec_2da. The line
// "myName <name>" names the connection. Everything else is dropped without a
// reply and, for the idle limit of the server, counts as nothing sent. A line
// is taken only once its "\n" has arrived. A continuation mark
// (a backslash) at the end of a line is removed before the line is handed on.
//
// Every connected controller is told "IsBusy 1\n" when a command is taken and
// "IsBusy 0 <command word>\n" when the completion reports have used up the
// batch lines handed on. Reports are counted, not matched to commands. Each
// line handed on is reported once: the interpreter reports also a line it
// refuses; the lines a Stop of the batch window drops are all reported by
// batchesStopped. GUI thread only.

#include "automation/CmdTables.h"
#include "automation/RepeatedNote.h"
#include "automation/TcpServer.h"

#include <QString>
#include <QStringList>

class CTLink : public TcpServer
{
    Q_OBJECT
public:
    explicit CTLink(QObject *parent = nullptr);

    // Batch lines handed on whose completion report has not come yet; >= 0.
    int pendingCount() const { return pending; }
    // The command word of the last command taken, as the controller wrote it.
    QString lastCommand() const { return lastCmd; }

    // Batch lines handed on and not yet reported done (two per command)
    // beyond which a further command is dropped like any line not taken, so
    // that peers cannot queue batches without limit.
    static constexpr int MaxPendingLines = 2000;

signals:
    // The batch lines of one command taken from a controller.
    void askBatchExecRaw(QStringList cmds);
    // Part of the link's interface for the main window; not emitted.
    void askBatchExec(EX_CMD_ID id, QString params);

public slots:
    // A completion report of the main window; the id is not used.
    void finishBatchExecSlot(int id);
    // The batch window's Stop: the interpreter drops every batch, so no line
    // handed on reports any more (one already sent to the executor still
    // may, and is then counted like any report). The link is idle again and,
    // when it was busy, says so.
    void batchesStopped();

    void readyRead(TcpSocket *s) override;

private:
    // Acts on one complete line of the connection s.
    void takeLine(TcpSocket *s, const QByteArray &raw);

    int pending = 0;
    QString lastCmd;
    // Commands dropped for MaxPendingLines, written once per burst.
    RepeatedNote waitingNote;
};
