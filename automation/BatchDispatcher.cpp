#include "automation/BatchDispatcher.h"

#include "earlier/Edition.h"
#include "frame/Globals.h"
#include "frame/Logging.h"
#include "frame/Utils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>

namespace {

// Every occurrence of key replaced in one pass; the inserted text is not
// searched again. An empty key replaces nothing. total is the length of the
// whole line and follows the change; false, with text unchanged, when it
// would pass limit.
bool replaceAll(QString &text, const QString &key, const QString &value, qsizetype &total, qsizetype limit)
{
    if (key.isEmpty())
        return true;
    if (value.size() > key.size()) {
        // Counted with overlaps: never fewer than the replacements made.
        const qsizetype n = text.count(key);
        if (n == 0)
            return true;
        const qsizetype growth = value.size() - key.size();
        if (n > (limit - total) / growth)
            return false;
        total += n * growth;
        text.replace(key, value);
        return true;
    }
    const qsizetype before = text.size();
    text.replace(key, value);
    total += text.size() - before;
    return true;
}

} // namespace

BatchDispatcher::BatchDispatcher(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<CmdLine>("CmdLine");
    variables.setValue(QStringLiteral("$DataRoot$"), DataRoot);
    connect(this, &BatchDispatcher::execNextLineSig, this, &BatchDispatcher::execNextLineSlot,
            Qt::DirectConnection);
    if (QCoreApplication *app = QCoreApplication::instance()) {
        pacer = new QTimer;
        pacer->setSingleShot(true);
        pacer->setInterval(0);
        pacer->moveToThread(app->thread());
        connect(this, &BatchDispatcher::slicePausedSig, pacer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
        connect(pacer, &QTimer::timeout, this, &BatchDispatcher::resumeSlice, Qt::QueuedConnection);
    }
}

BatchDispatcher::~BatchDispatcher()
{
    if (pacer)
        pacer->deleteLater();
}

void BatchDispatcher::log(const QString &text)
{
    // A text that left its line open (an echo) is not run into: the next
    // one, whatever it is, starts a line of its own.
    const bool lineOpen = pendingLog.isEmpty() ? logLineOpen : !pendingLog.endsWith(QLatin1Char('\n'));
    if (lineOpen && !text.startsWith(QLatin1Char('\n'))) {
        pendingLog += QLatin1Char('\n');
        ++pendingLines;
    }
    pendingLog += text;
    pendingLines += text.count(QLatin1Char('\n'));
    // Trimmed once twice the kept amount has gathered, so a long run of texts
    // costs linear time.
    if (pendingLines > 2 * logKeptLines) {
        qsizetype cut = 0;
        for (qsizetype drop = pendingLines - logKeptLines; drop > 0; --drop)
            cut = pendingLog.indexOf(QLatin1Char('\n'), cut) + 1;
        pendingLog.remove(0, cut);
        pendingLines = logKeptLines;
    }
    if (pendingLog.size() > 2 * logKeptChars) {
        pendingLines -= dropOldestLogText(pendingLog, pendingLog.size() - logKeptChars);
    }
}

qsizetype BatchDispatcher::dropOldestLogText(QString &text, qsizetype chars)
{
    // A line whose beginning goes says so, or its rest could pass for a
    // line of its own; the mark takes the room of characters dropped.
    qsizetype cut = std::clamp<qsizetype>(chars, 0, text.size());
    const auto midLine = [&text, &cut] {
        return cut > 0 && cut < text.size() && text.at(cut - 1) != QLatin1Char('\n');
    };
    bool marked = midLine();
    if (marked) {
        cut = std::min(cut + logGoesOn.size(), text.size());
        marked = midLine();
    }
    const qsizetype breaks = QStringView(text).left(cut).count(QLatin1Char('\n'));
    text.remove(0, cut);
    if (marked)
        text.prepend(logGoesOn);
    return breaks;
}

void BatchDispatcher::flushLog()
{
    sinceLog.start();
    if (pendingLog.isEmpty())
        return;
    if (pendingLog.size() > logKeptChars)
        dropOldestLogText(pendingLog, pendingLog.size() - logKeptChars);
    logLineOpen = !pendingLog.endsWith(QLatin1Char('\n'));
    emit Log(pendingLog);
    pendingLog.clear();
    pendingLines = 0;
}

void BatchDispatcher::doDispatchCmds(QStringList cmdList, quint64 batch)
{
    if (Edition::isEarlier())
        qCDebug(lcAutomation) << "dispacher :: do dispach cmds" << cmdList.size() << running;
    waiting.append({cmdList, batch});
    if (running)
        return;
    if (!abandoned.isEmpty() && !toldHeld) {
        // Said once per Stop: the batches handed over meanwhile do not start.
        toldHeld = true;
        log(QStringLiteral("waiting for the end of %1, under way at Stop\n")
                .arg(escapedForLine(abandoned.first().word)));
        flushLog();
    }
    startWaiting();
}

void BatchDispatcher::startWaiting()
{
    if (running || !abandoned.isEmpty() || waiting.isEmpty())
        return;
    startBatch(waiting.takeFirst());
    emit execNextLineSig();
}

void BatchDispatcher::finishBatchExec(int, quint64 job)
{
    if (job == 0)
        return;
    for (qsizetype i = 0; i < abandoned.size(); ++i) {
        if (abandoned.at(i).job == job) {
            const quint64 batch = abandoned.takeAt(i).batch;
            if (batch != 0)
                emit batchWorkEnded(batch);
            if (abandoned.isEmpty())
                toldHeld = false;
            startWaiting();
            return;
        }
    }
    if (!running || resumePending || job != inFlight)
        return;
    inFlight = 0;
    emit execNextLineSig();
}

void BatchDispatcher::batchStopSlot()
{
    // The line under way goes on; whoever handed its batch over hears of the
    // batch's end when that line reports, and no batch starts before.
    if (running) {
        if (inFlight != 0)
            abandoned.append({inFlight, batchToken, inFlightWord});
        else if (batchToken != 0)
            emit batchWorkEnded(batchToken);
    }
    for (const Batch &b : std::as_const(waiting)) {
        if (b.token != 0)
            emit batchWorkEnded(b.token);
    }
    index = 0;
    lines.clear();
    waiting.clear();
    batchToken = 0;
    inFlight = 0;
    inFlightWord.clear();
    toldHeld = false;
    running = false;
    inRem = false;
    resumePending = false;
    pendingLog.clear();
    pendingLines = 0;
}

void BatchDispatcher::startBatch(const Batch &batch)
{
    lines = batch.lines;
    batchToken = batch.token;
    inFlight = 0;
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
    // Sent on its own, after everything before it, and on a line of its own,
    // so that the next text (the next batch's first line, say) does not run
    // on after it.
    flushLog();
    log(QStringLiteral("end\n"));
    flushLog();
    // The earlier edition ends a batch without announcing it.
    if (!Edition::isEarlier())
        emit batchExecEndSig();
    // Every line it sent has reported: its work is over.
    if (batchToken != 0)
        emit batchWorkEnded(batchToken);
    batchToken = 0;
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
        if (!running) {
            flushLog();
            return;
        }
        if (index < 0 || index >= lines.size()) {
            batchExecEnd();
            continue;
        }
        if (budget-- <= 0) {
            pauseSlice();
            return;
        }

        CmdLine cmd(joinContinuedLine());
        const bool isCommand = isExCmd(cmd);
        bool refused = false;
        if (!cmd.cmd.isEmpty()) {
            const BATCH_CTRL_ID ctrl = ctrlCmdId(cmd);
            if (ctrl == ctrl_rem_end)
                inRem = false;
            if (ctrl == ctrl_rem_start) {
                inRem = true;
            } else if (!inRem) {
                if (!doControlWord(ctrl, cmd))
                    continue;
                if (isCommand)
                    refused = !logCommand(cmd);
                else if (ctrl == ctrl_none)
                    // A word that names nothing (a misspelt command, a
                    // control word without its colon) does nothing, but
                    // says so.
                    logErr(cmd);
            }
        }
        ++index;
        if (isCommand) {
            sendCommand(cmd, inRem || refused);
            return;
        }
    }
}

void BatchDispatcher::pauseSlice()
{
    resumePending = true;
    // After sending texts, the round trip through the GUI thread lets
    // the window take them before more are made.
    if (pacer && !pendingLog.isEmpty() && (!sinceLog.isValid() || sinceLog.elapsed() >= logInterval)) {
        flushLog();
        emit slicePausedSig();
    } else {
        QMetaObject::invokeMethod(this, &BatchDispatcher::resumeSlice, Qt::QueuedConnection);
    }
}

QString BatchDispatcher::joinContinuedLine()
{
    QString line = lines.at(index);
    while (stripContinuation(line)) {
        if (index + 1 >= lines.size())
            break;
        ++index;
        line += lines.at(index);
    }
    return line;
}

bool BatchDispatcher::doControlWord(BATCH_CTRL_ID ctrl, CmdLine &cmd)
{
    switch (ctrl) {
    case ctrl_for: {
        const LoopRec loop(index, cmd.params.join(QLatin1Char(' ')));
        declareLoop(loop);
        log(QStringLiteral("for %1 : %2 = %3\n")
                .arg(escapedForLine(loop.name), escapedForLine(loop.placeholder), escapedForLine(loop.current)));
        break;
    }
    case ctrl_next: {
        LoopRec shown;
        index = stepLoop(index, param(cmd, 0), shown);
        log(QStringLiteral("next %1 : %2 = %3\n")
                .arg(escapedForLine(shown.name), escapedForLine(shown.placeholder), escapedForLine(shown.current)));
        break;
    }
    case ctrl_echo:
        if (!substituteParams(cmd)) {
            logErr(cmd);
            break;
        }
        if (Edition::isEarlier())
            qCDebug(lcAutomation) << QStringLiteral("echo %1").arg(param(cmd, 0));
        log(QStringLiteral("echo %1").arg(escapedForLine(param(cmd, 0))));
        break;
    case ctrl_end:
        batchExecEnd();
        return false;
    case ctrl_let:
        variables.setValue(QLatin1Char('$') + param(cmd, 0) + QLatin1Char('$'), param(cmd, 1));
        break;
    default:
        break;
    }
    return true;
}

bool BatchDispatcher::logCommand(CmdLine &cmd)
{
    if (substituteParams(cmd)) {
        // The line as it will run, its names (files, tags) escaped: a
        // parameter cannot end the log's line and forge another.
        log(QStringLiteral("%1 : %2\n")
                .arg(escapedForLine(cmd.cmd), escapedForLine(cmd.params.join(QLatin1Char(' ')))));
        return true;
    }
    logErr(cmd);
    return false;
}

void BatchDispatcher::logErr(const CmdLine &cmd)
{
    log(QStringLiteral("Err: %1\n").arg(escapedForLine(cmd.cleanLine)));
}

void BatchDispatcher::sendCommand(CmdLine &cmd, bool skip)
{
    // Its log text reaches the window before anything the executor
    // shows for it. A refused line goes too, to be reported done
    // without being carried out, so that the batch goes on.
    flushLog();
    cmd.job = newJobToken();
    inFlight = cmd.job;
    inFlightWord = cmd.cmd;
    emit execCmdSig(cmd, skip);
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

bool BatchDispatcher::substituteParams(CmdLine &cmd) const
{
    // The exact-case table holds each key once, its value beside it.
    const QStringList &keys = variables.keys();
    const QStringList &values = variables.values();
    QStringList params = cmd.params;
    qsizetype total = 0;
    for (const QString &p : params)
        total += p.size();
    for (QString &p : params) {
        for (const LoopRec &loop : loops) {
            if (!replaceAll(p, loop.placeholder, loop.current, total, maxSubstitutedChars))
                return false;
        }
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (!replaceAll(p, keys.at(i), values.at(i), total, maxSubstitutedChars))
                return false;
        }
    }
    cmd.params = params;
    return true;
}
