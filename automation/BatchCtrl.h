#pragma once

#include "automation/CmdLine.h"
#include "frame/TextFile.h"
#include "ui_BatchCtrl.h"

#include <QMainWindow>
#include <QStringList>
#include <memory>

class BatchDispatcher;
class _FileDialog;

// The batch window: an editor of command lines, the progress log, loading and
// saving batch files under BatchRoot, Exec. and Stop. It is the one way into
// the batch interpreter: every batch (the editor's, the start-up batch, lines
// from the TCP link) leaves through doDispatchCmds, queued into the
// interpreter's thread, so the window never waits for it. GUI thread only.
class BatchCtrl : public QMainWindow, public Ui_BatchCtrl
{
    Q_OBJECT
public:
    explicit BatchCtrl(QWidget *parent = nullptr);
    ~BatchCtrl() override;

    // Wires Stop, doDispatchCmds and the interpreter's Log, all queued. Call
    // once; d is not owned and must outlive the window's use of it.
    void setDispatcher(BatchDispatcher *d);

    BatchDispatcher *dispatcher = nullptr;
    // The lines handed over by the last Exec.: the editor's lines and ":end".
    QStringList lastLines;
    std::unique_ptr<_FileDialog> saveDialog;
    std::unique_ptr<_FileDialog> loadDialog;

    static constexpr qsizetype logLineChars = 10000;
    // The largest batch file setBatchFile reads: 16 MiB, a million lines,
    // no line longer than the interpreter runs.
    static constexpr qint64 maxBatchFileBytes = qint64(16) << 20;
    static constexpr qint64 maxBatchFileLines = 1000000;
    static constexpr qsizetype maxBatchLineChars = qsizetype(1) << 20;
    // What TextFile reads of a batch file: its bytes and lines, and lines of
    // up to four bytes a character, which the editor's count then judges.
    static constexpr TextFile::Bounds fileBounds{maxBatchFileBytes, maxBatchFileLines, 4 * maxBatchLineChars};

signals:
    // batch: the sender's token for the batch (BatchDispatcher::doDispatchCmds).
    void doDispatchCmds(QStringList cmdLines, quint64 batch = 0);

public slots:
    // Hands the lines to the interpreter unchanged (they bring their own
    // ":end"), with the sender's token for the batch, 0 for none.
    void dispatchCmds(QStringList lines, quint64 batch = 0);
    // The editor's lines (empty lines kept), then ":end".
    void execCmdsSlot();
    void execBatchSlot();
    // Appends the text at the end of the log as it comes (never over a
    // selection), then moves the log's cursor to the end. The log keeps the
    // last BatchDispatcher::logKeptLines lines and at most logKeptChars
    // characters; older text goes first. A line that would grow beyond
    // logLineChars goes on in a new line, and a line whose beginning went
    // with older text keeps its rest: each such line begins with
    // BatchDispatcher::logGoesOn, so that a line begins unmarked only where
    // the program began one. Held by BatchCtrlTest::longLinesGoOnInMarkedLines.
    void Log(QString LogMsg);
    void clear();
    void clearLog();
    // Writes the editor's lines (UTF-8), each but the last followed by
    // "\n", whole or not at all; a file that could not be written ("Can't
    // write <fname>" in the log) leaves an earlier one as it was.
    void save(QString fname);
    void load(QString fname);
    // Replaces the editor's text by the file's lines, each followed by "\n";
    // the editor keeps its text when the file cannot be opened, and when it
    // holds more than maxBatchFileBytes bytes or maxBatchFileLines lines or a
    // line longer than maxBatchLineChars characters, and when a line holds a
    // character that would start a new line of the editor (a carriage
    // return not before "\n", U+2029, U+FDD0, U+FDD1): a line in the log
    // says which. "\n" and "\r\n" end lines; a line separator (U+2028)
    // stays within its line.
    void setBatchFile(QString fname);
    // "Err: <cleanLine>\n" in the log, for a command the executor cannot carry out.
    void showCmdErr(CmdLine cmd);

protected:
    // The editor's keys: a line break typed with Shift held ends the line
    // as Return does (BatchEditorTypingTest::typedLineBreaksEndLines).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The editor's lines, a line separator within a line kept there (the
    // editor's plain text makes it a line break), a no-break space a blank.
    QStringList editorLines() const;
};
