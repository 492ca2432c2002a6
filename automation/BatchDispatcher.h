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
// executor with execCmdSig, one at a time, each with a job token of its own
// (CmdLine::job): after sending it waits for the report of that line's work
// (finishBatchExec with the line's token) before going on; a report of other
// work (a panel's, or of a line that Stop abandoned) moves nothing. A command
// line it refuses is sent too, to be reported without being carried out, so
// every command line of a batch that runs to its end gets one report.
//
// A batch may come with a token of its own (its sender's, e.g. the TCP link):
// batchWorkEnded tells that sender when the batch's work is over: its last
// line reported; or, dropped by Stop, at once when none of its lines was
// under way, else when the report of the line under way has come.
//
// Stop stops no work: the line under way when Stop drops its batch goes on.
// Until its report has come, no batch starts (from whatever origin: the
// batch window, the start-up batch, the TCP link): they wait, and the first
// of them starts with that report, so that no line meets the work of a line
// Stop dropped (a scan that a start request would toggle off, a load whose
// stack a "New" load would replace).
//
// Progress texts leave through Log; the texts of a run of control
// lines go out together, at most every logInterval ms ("end" always on its
// own, and everything before a command ahead of it), so a long loop does not
// send the window one signal per pass, nor more lines than it keeps. A text
// that leaves its line open (an echo) gets a line break before the next
// text, so no text runs on after it. A line whose word names neither a
// command nor a control word is logged as "Err: <line>" and passed over.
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
    // The token of the line sent whose report is awaited; 0 when none.
    JobToken lineInFlight() const { return inFlight; }
    // Lines of batches dropped by Stop whose work has not reported its end;
    // while there are any, no batch starts.
    int abandonedCount() const { return int(abandoned.size()); }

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
    // What begins a line of the log that goes on from the line before (a
    // line broken for its length) or whose beginning went with older text:
    // only the program's own texts begin a line unmarked, so no name in a
    // long line can pass for one of them. Held by
    // BatchCtrlTest::longLinesGoOnInMarkedLines and
    // BatchCtrlTest::lineWhoseBeginningWentIsMarked (the window's log).
    static constexpr QStringView logGoesOn = u"\u21aa ";
    // Drops at least the oldest chars characters of a log text (all when it
    // is shorter); a line cut there begins with logGoesOn, in the room of
    // characters dropped, so the text is never longer than before less
    // chars. Returns the line breaks dropped. Held by
    // BatchDispatcherTest::lineWhoseBeginningWentIsMarked (the texts the
    // interpreter holds back) and BatchCtrlTest::lineWhoseBeginningWentIsMarked.
    static qsizetype dropOldestLogText(QString &text, qsizetype chars);
    static constexpr int logInterval = 50;

signals:
    void execNextLineSig();
    // One command for the executor, one per command line met, so each is
    // reported once. skip: to be reported done without being carried out; the
    // line stands inside a comment block, or its substitution was refused.
    void execCmdSig(CmdLine cmd, bool skip);
    void Log(QString Log);
    void batchExecEndSig();
    // The work of the batch handed over with this token (never 0) has ended:
    // every line it sent has reported, or it was dropped by Stop and the line
    // it had under way has reported.
    void batchWorkEnded(quint64 batch);
    // A step was cut short; it goes on once the GUI thread has passed this on
    // (after the log texts sent before it), so texts cannot heap up there.
    void slicePausedSig();

public slots:
    // One batch: starts at once when idle and no work Stop left running is
    // under way, otherwise waits behind the running batch and those already
    // waiting. batch: the sender's token, told back through batchWorkEnded; 0
    // for none.
    void doDispatchCmds(QStringList cmdList, quint64 batch = 0);
    // The work started with the token job has ended (id: the command's; not
    // used). The line in flight, when it is job's, is done and the batch goes
    // on; a line abandoned by Stop ends its batch's work and, the last of
    // them, lets the first waiting batch start; any other report is ignored.
    void finishBatchExec(int id, quint64 job);
    // Drops the running and the waiting batches. The line under way, if any,
    // is not stopped: its report, when it comes, ends its batch's work; the
    // batches handed over meanwhile wait for it.
    void batchStopSlot();
    void execNextLineSlot();

private slots:
    void resumeSlice();

private:
    struct Batch
    {
        QStringList lines;
        quint64 token = 0;
    };
    void startBatch(const Batch &batch);
    void batchExecEnd();
    // Starts the first waiting batch when nothing holds it back.
    void startWaiting();
    // The steps of execNextLineSlot, which interprets lines until it has
    // sent a command, the batch has ended or the slice's budget is spent.
    // Pacing: the budget is spent; the step goes on from the event loop
    // (resumeSlice), after the GUI thread when texts were sent.
    void pauseSlice();
    // Continuation: the line at index with the lines that continue it (a
    // trailing backslash) joined on; index ends on the last line taken.
    QString joinContinuedLine();
    // Control words: carries out ctrl (ctrl_none does nothing), outside a
    // comment block; false when ":end" has ended the batch, so the line is
    // done with and index not moved on.
    bool doControlWord(BATCH_CTRL_ID ctrl, CmdLine &cmd);
    // Substitutes a command line's parameters and logs it; false, with
    // "Err: <line>" logged, when the substitution is refused.
    bool logCommand(CmdLine &cmd);
    // "Err: <line>" for a line that is not carried out.
    void logErr(const CmdLine &cmd);
    // Hands the command to the executor with a new job token and awaits
    // its report; skip: to be reported without being carried out.
    void sendCommand(CmdLine &cmd, bool skip);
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
    QList<Batch> waiting;
    quint64 batchToken = 0;  // of the running batch
    JobToken inFlight = 0;
    QString inFlightWord;  // the command word of the line in flight
    // A line under way when Stop dropped its batch: the line's token, its
    // batch's (0 for a batch without one) and its command word. At most one
    // per Stop, and gone when the line reports.
    struct Abandoned
    {
        JobToken job = 0;
        quint64 batch = 0;
        QString word;
    };
    QList<Abandoned> abandoned;
    // The log was told that batches wait for abandoned work, since the last
    // Stop.
    bool toldHeld = false;
    // A step was cut short and its continuation is queued; until it runs no
    // other step may start, or two commands could be in flight.
    bool resumePending = false;
    // The last log text sent ends inside a line (an echo): the next one
    // starts with a line break.
    bool logLineOpen = false;
    // Log texts not yet sent, and their line breaks.
    QString pendingLog;
    qsizetype pendingLines = 0;
    QElapsedTimer sinceLog;
    // A zero single-shot timer in the GUI thread: started by slicePausedSig,
    // its timeout runs resumeSlice. None without an application object. Not
    // owned by a parent (threads differ); released with deleteLater.
    QTimer *pacer = nullptr;
};
