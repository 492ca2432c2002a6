#include "automation/BatchDispatcher.h"

#include "earlier/Edition.h"
#include "frame/Globals.h"
#include "frame/Utils.h"

#include <QDebug>
#include <QMetaObject>

namespace {

// Every occurrence of key replaced in one pass; the inserted text is not
// searched again. An empty key replaces nothing.
void replaceAll(QString &text, const QString &key, const QString &value)
{
    if (!key.isEmpty())
        text.replace(key, value);
}

} // namespace

BatchDispatcher::BatchDispatcher(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<CmdLine>("CmdLine");
    variables.setValue(QStringLiteral("$DataRoot$"), DataRoot);
    connect(this, &BatchDispatcher::execNextLineSig, this, &BatchDispatcher::execNextLineSlot,
            Qt::DirectConnection);
}

BatchDispatcher::~BatchDispatcher() = default;

void BatchDispatcher::doDispatchCmds(QStringList cmdList)
{
    if (Edition::isEarlier())
        qDebug() << "dispacher :: do dispach cmds" << cmdList.size() << running;
    if (running) {
        waiting.append(cmdList);
        return;
    }
    startBatch(cmdList);
    emit execNextLineSig();
}

void BatchDispatcher::finishBatchExec(int)
{
    if (running && !resumePending)
        emit execNextLineSig();
}

void BatchDispatcher::batchStopSlot()
{
    index = 0;
    lines.clear();
    waiting.clear();
    running = false;
    inRem = false;
    resumePending = false;
}

void BatchDispatcher::startBatch(const QStringList &cmdList)
{
    lines = cmdList;
    running = true;
    index = 0;
    loops.clear();
    // A comment block left open by an earlier batch must not swallow (and
    // report as done) the commands of this one.
    inRem = false;
}

void BatchDispatcher::batchExecEnd()
{
    index = 0;
    lines.clear();
    running = false;
    emit Log(QStringLiteral("end"));
    // The earlier edition ends a batch without announcing it.
    if (!Edition::isEarlier())
        emit batchExecEndSig();
    if (!waiting.isEmpty())
        startBatch(waiting.takeFirst());
}

void BatchDispatcher::resumeSlice()
{
    if (!resumePending)
        return;
    resumePending = false;
    execNextLineSlot();
}

void BatchDispatcher::execNextLineSlot()
{
    int budget = linesPerSlice;
    for (;;) {
        if (!running)
            return;
        if (index < 0 || index >= lines.size()) {
            batchExecEnd();
            continue;
        }
        if (budget-- <= 0) {
            resumePending = true;
            QMetaObject::invokeMethod(this, &BatchDispatcher::resumeSlice, Qt::QueuedConnection);
            return;
        }

        QString line = lines.at(index);
        while (stripContinuation(line)) {
            if (index + 1 >= lines.size())
                break;
            ++index;
            line += lines.at(index);
        }

        CmdLine cmd(line);
        const bool isCommand = isExCmd(cmd);
        if (!cmd.cmd.isEmpty()) {
            const BATCH_CTRL_ID ctrl = ctrlCmdId(cmd);
            if (ctrl == ctrl_rem_end)
                inRem = false;
            if (ctrl == ctrl_rem_start) {
                inRem = true;
            } else if (!inRem) {
                switch (ctrl) {
                case ctrl_for: {
                    const LoopRec loop(index, cmd.params.join(QLatin1Char(' ')));
                    declareLoop(loop);
                    emit Log(QStringLiteral("for %1 : %2 = %3\n").arg(loop.name, loop.placeholder, loop.current));
                    break;
                }
                case ctrl_next: {
                    LoopRec shown;
                    index = stepLoop(index, param(cmd, 0), shown);
                    emit Log(QStringLiteral("next %1 : %2 = %3\n").arg(shown.name, shown.placeholder, shown.current));
                    break;
                }
                case ctrl_echo:
                    substituteParams(cmd);
                    if (Edition::isEarlier())
                        qDebug() << QStringLiteral("echo %1").arg(param(cmd, 0));
                    emit Log(QStringLiteral("echo %1").arg(param(cmd, 0)));
                    break;
                case ctrl_end:
                    batchExecEnd();
                    continue;
                case ctrl_let:
                    variables.setValue(QLatin1Char('$') + param(cmd, 0) + QLatin1Char('$'), param(cmd, 1));
                    break;
                default:
                    break;
                }
                if (isCommand) {
                    substituteParams(cmd);
                    emit Log(QStringLiteral("%1 : %2\n").arg(cmd.cmd, cmd.params.join(QLatin1Char(' '))));
                }
            }
        }
        ++index;
        if (isCommand) {
            emit execCmdSig(cmd, inRem);
            return;
        }
    }
}

void BatchDispatcher::declareLoop(const LoopRec &loop)
{
    for (qsizetype i = 0; i < loops.size(); ++i) {
        if (loops.at(i).name == loop.name) {
            loops.removeAt(i);
            break;
        }
    }
    loops.append(loop);
}

int BatchDispatcher::stepLoop(int nextLine, const QString &name, LoopRec &shown)
{
    for (LoopRec &loop : loops) {
        if (loop.name == name) {
            const int result = loop.advance(nextLine);
            shown = loop;
            return result;
        }
    }
    return nextLine;
}

void BatchDispatcher::substituteParams(CmdLine &cmd) const
{
    // The exact-case table holds each key once, its value beside it.
    const QStringList &keys = variables.keys();
    const QStringList &values = variables.values();
    for (QString &p : cmd.params) {
        for (const LoopRec &loop : loops)
            replaceAll(p, loop.placeholder, loop.current);
        for (qsizetype i = 0; i < keys.size(); ++i)
            replaceAll(p, keys.at(i), values.at(i));
    }
}
