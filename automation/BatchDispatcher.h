#pragma once

#include "automation/CmdLine.h"
#include "automation/LoopRec.h"
#include "frame/ConfigStore.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>

class QTimer;

// The batch interpreter. It takes batches (lists of command lines), handles
// the control words of the batch language itself (":for", ":next", ":echo",
// ":let", ":rem_start", ":rem_end", ":end", continuation lines ending in a
// backslash) and sends every line that names a command to the command
// executor with execCmdSig, one at a time: after sending it waits for a
// completion report (finishBatchExec, whose id is not matched) before going
// on. A command line it refuses is sent too, to be reported without being
// carried out, so every command line of a batch that runs to its end gets one
// report. Progress texts leave through Log; the texts of a run of control
// lines go out together, at most every logInterval ms ("end" always on its
// own, and everything before a command ahead of it), so a long loop does not
// send the window one signal per pass, nor more lines than it keeps.
//
// Lives in a thread of its own; every slot must run in that thread and is
// reached through queued connections. Fields are touched only there, so there
// is no lock.
class BatchDispatcher : public QObject
{
    Q_OBJECT
public:
    explicit BatchDispatcher(QObject *parent = nullptr);
    ~BatchDispatcher() override;

    // The batch variables ("$name$" -> text), in the order of first definition;
    // "$DataRoot$" first. Shared by every batch for the interpreter's life.
    const ConfigStore &variableStore() const { return variables; }
    bool isRunning() const { return running; }
    bool isInRem() const { return inRem; }
    int waitingCount() const { return waiting.size(); }

    // How many lines one step interprets without sending a command before it
    // lets the event loop run (so Stop and new batches are seen during a long
    // loop of control lines).
    static constexpr int linesPerSlice = 1000;
    // The longest text (in UTF-16 characters) that substituting one line's
    // parameters may produce; a line that would grow beyond it is refused with
    // "Err: <line>\n" in the log (a command line is sent to be skipped).
    // Variables that name later ones double the text with every level, so
    // without a bound a few lines take all memory.
    static constexpr qsizetype maxSubstitutedChars = 1 << 20;
    // The most lines and characters of log texts that are held back for one
    // Log: the window keeps no more than that (older text goes first).
    static constexpr int logKeptLines = 10000;
    static constexpr qsizetype logKeptChars = 2000000;
    static constexpr int logInterval = 50;

signals:
    void execNextLineSig();
    // One command for the executor, one per command line met, so each is
    // reported once. skip: to be reported done without being carried out; the
    // line stands inside a comment block, or its substitution was refused.
    void execCmdSig(CmdLine cmd, bool skip);
    void Log(QString Log);
    void batchExecEndSig();
    // A step was cut short; it goes on once the GUI thread has passed this on
    // (after the log texts sent before it), so texts cannot heap up there.
    void slicePausedSig();

public slots:
    // One batch: starts at once when idle, otherwise waits behind the
    // running batch and those already waiting.
    void doDispatchCmds(QStringList cmdList);
    // The command sent last has completed; ignored when idle and while a step
    // that was cut short waits to go on (no command is in flight then).
    void finishBatchExec(int id);
    // Drops the running and the waiting batches; a completion that arrives
    // afterwards is ignored.
    void batchStopSlot();
    void execNextLineSlot();

private slots:
    void resumeSlice();

private:
    void startBatch(const QStringList &cmdList);
    void batchExecEnd();
    void declareLoop(const LoopRec &loop);
    int stepLoop(int nextLine, const QString &name, LoopRec &shown);
    // False, with the parameters unchanged, when the line would grow beyond
    // maxSubstitutedChars.
    bool substituteParams(CmdLine &cmd) const;
    void log(const QString &text);
    void flushLog();

    bool running = false;
    bool inRem = false;
    QStringList lines;
    int index = 0;
    // No history: a ":let" in a loop of a million passes must not keep a
    // million entries.
    ConfigStore variables{ConfigStore::NoHistory};
    QList<LoopRec> loops;
    QList<QStringList> waiting;
    // A step was cut short and its continuation is queued; until it runs no
    // other step may start, or two commands could be in flight.
    bool resumePending = false;
    // Log texts not yet sent, and their line breaks.
    QString pendingLog;
    qsizetype pendingLines = 0;
    QElapsedTimer sinceLog;
    // A zero single-shot timer in the GUI thread: started by slicePausedSig,
    // its timeout runs resumeSlice. None without an application object. Not
    // owned by a parent (threads differ); released with deleteLater.
    QTimer *pacer = nullptr;
};
