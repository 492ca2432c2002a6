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
    // The line as sent, without its line end and its comment: the quoted
    // items keep their blanks, tabs, carriage returns and "#", as a batch
    // line holds them.
    QByteArrayView sent(raw);
    if (sent.endsWith('\n'))
        sent.chop(1);
    if (sent.endsWith('\r'))
        sent.chop(1);
    QString handed = handedLine(QString::fromUtf8(sent));
    // The interpreter would join a line ending in a continuation mark with
    // the next one of the batch: the display selection or the batch's end,
    // losing a completion report and leaving the link busy for good.
    while (stripContinuation(handed))
        continue;

    CmdLine line;
    QuoteTally unused;
    line.rawLine = handed;
    parseCmdLine(line, line.rawLine, unused);
    if (ctrlCmdId(line) != ctrl_none)
        return;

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
    ++s->inFlight;
    lastCmd = line.cmd;
    const quint64 batch = newJobToken();
    open.append({batch, line.cmd, s->socket, int(lines.size())});
    pending += int(lines.size());
    tell(s->socket, QStringLiteral("IsBusy %1\n").arg(1));
    emit askBatchExecRaw(lines, batch);
}

void CTLink::batchWorkEnded(quint64 batch)
{
    for (qsizetype i = 0; i < open.size(); ++i) {
        if (open.at(i).batch != batch)
            continue;
        const Command c = open.takeAt(i);
        pending -= c.lines;
        if (TcpSocket *qs = recordOf(c.peer)) {
            // Idle from now on, not since it sent the command.
            --qs->inFlight;
            heard(qs);
            sendTo(qs, QStringLiteral("IsBusy 0 %1\n").arg(c.word));
        }
        return;
    }
}

TcpSocket *CTLink::recordOf(const QPointer<QTcpSocket> &peer) const
{
    if (peer.isNull())
        return nullptr;
    for (TcpSocket *qs : std::as_const(connections)) {
        if (qs->socket == peer)
            return qs;
    }
    return nullptr;
}

void CTLink::tell(const QPointer<QTcpSocket> &peer, const QString &msg)
{
    if (TcpSocket *qs = recordOf(peer))
        sendTo(qs, msg);
}
