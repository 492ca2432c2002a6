#include "automation/CTLink.h"

#include "automation/CmdLine.h"
#include "frame/Utils.h"

#include <QTcpSocket>

CTLink::CTLink(QObject *parent)
    : TcpServer(parent)
    , waitingNote(QStringLiteral("CTLink : too many commands waiting, dropped"))
{
}

void CTLink::readyRead(TcpSocket *s)
{
    // A partial line stays in the socket until its line end arrives.
    QByteArray raw;
    while (nextLine(s, raw))
        takeLine(s, raw);
}

void CTLink::takeLine(TcpSocket *s, const QByteArray &raw)
{
    // Parsed without debug lines: a line handed on is parsed again, and
    // noted, by the interpreter; one dropped needs none.
    CmdLine line;
    QuoteTally unused;
    line.rawLine = QString::fromUtf8(raw.simplified());
    parseCmdLine(line, line.rawLine, unused);
    if (ctrlCmdId(line) != ctrl_none)
        return;

    // The interpreter would join a line ending in a continuation mark with
    // the next one of the batch: the display selection or the batch's end,
    // losing a completion report and leaving the link busy for good.
    QString handed = line.cleanLine;
    while (stripContinuation(handed))
        continue;

    const EX_CMD_ID id = exCmdId(line);
    QStringList lines;
    switch (id) {
    case load_I1_files:
    case load_I1_files_of_pattern:
        lines << QStringLiteral("select_disp_image 0") << handed;
        break;
    case analyzer_exec_2da:
        lines << handed << QStringLiteral("select_disp_image 3");
        break;
    case not_ex_cmd:
        if (line.cmd == QLatin1String("myName")) {
            s->name = param(line, 0);
            heard(s);
        }
        return;
    default:
        return;
    }

    if (pending + lines.size() > MaxPendingLines) {
        waitingNote.add(line.cmd);
        return;
    }
    heard(s);
    lastCmd = line.cmd;
    pending += int(lines.size());
    sendAll(QStringLiteral("IsBusy %1\n").arg(1));
    emit askBatchExecRaw(lines);
}

void CTLink::batchesStopped()
{
    if (pending < 1)
        return;
    pending = 0;
    sendAll(QStringLiteral("IsBusy 0 %1\n").arg(lastCmd));
}

void CTLink::finishBatchExecSlot(int id)
{
    Q_UNUSED(id);
    if (pending < 1)
        return;
    --pending;
    if (pending == 0)
        sendAll(QStringLiteral("IsBusy 0 %1\n").arg(lastCmd));
}
