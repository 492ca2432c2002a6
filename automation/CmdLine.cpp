#include "automation/CmdLine.h"

#include "earlier/Edition.h"
#include "frame/Utils.h"

#include <QDebug>

CmdLine::CmdLine(const QString &line)
{
    setLine(line);
}

void CmdLine::setLine(const QString &line)
{
    rawLine = line;
    parseCmdLine(*this, line);
}

void parseCmdLine(CmdLine &cmdLine, const QString &line)
{
    // A record parsed before must not keep claiming a command for a line
    // without one.
    cmdLine.parsed = false;
    cmdLine.isCtrl = false;
    cmdLine.cmd.clear();
    cmdLine.params.clear();

    cmdLine.cleanLine = line.simplified();
    const qsizetype hash = cmdLine.cleanLine.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        cmdLine.cleanLine.truncate(hash);
    if (cmdLine.cleanLine.isEmpty())
        return;

    // Item by item along the line, never copying what is left of it.
    qsizetype pos = takeItemAt(line, 0, cmdLine.cmd);
    if (cmdLine.cmd.isEmpty())
        return;
    QString item;
    while (pos < line.size()) {
        pos = takeItemAt(line, pos, item);
        if (!item.isEmpty())
            cmdLine.params.append(item);
    }
    cmdLine.isCtrl = cmdLine.cmd.startsWith(QLatin1Char(':'));
    cmdLine.parsed = true;
}

QString param(const CmdLine &cmdLine, int i)
{
    if (i < 0 || i >= cmdLine.params.size())
        return QString();
    return cmdLine.params.at(i);
}

BATCH_CTRL_ID ctrlCmdId(const CmdLine &cmdLine)
{
    return batchCtrlIdOf(cmdLine.cmd);
}

bool isCtrlCmd(const CmdLine &cmdLine)
{
    // The earlier edition tests without a trace.
    if (!Edition::isEarlier())
        qDebug() << "isCtrlCmd" << cmdLine.cmd << cmdLine.params;
    return ctrlCmdId(cmdLine) != ctrl_none;
}

EX_CMD_ID exCmdId(const CmdLine &cmdLine)
{
    return exCmdIdOf(cmdLine.cmd);
}

bool isExCmd(const CmdLine &cmdLine)
{
    return exCmdId(cmdLine) != not_ex_cmd;
}
