#include "automation/BatchCtrl.h"

#include "automation/BatchDispatcher.h"
#include "frame/FieldWidth.h"
#include "frame/Globals.h"
#include "frame/Logging.h"
#include "frame/Utils.h"
#include "frame/WholeFile.h"
#include "frame/WindowPlacement.h"
#include "frame/_FileDialog.h"

#include <QDebug>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextStream>

#include <algorithm>

static_assert(BatchCtrl::maxBatchLineChars == BatchDispatcher::maxSubstitutedChars,
              "a batch file may hold the longest line the interpreter runs");

namespace {

std::unique_ptr<_FileDialog> batchFileDialog(QFileDialog::AcceptMode mode)
{
    auto dialog = std::make_unique<_FileDialog>();
    dialog->setDirectory(BatchRoot);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters({QStringLiteral("Batch File (*.bat)"), QStringLiteral("Any Files (* *.*)")});
    dialog->setAcceptMode(mode);
    return dialog;
}

// Characters within a line that start a new line (block) of the editor all
// the same: a carriage return, a paragraph separator, a frame mark.
bool editorBreak(char16_t u)
{
    return u == u'\r' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

qint64 editorBreaks(const QString &line)
{
    qint64 n = 0;
    for (const QChar c : line)
        n += editorBreak(c.unicode());
    return n;
}

// The first character of a line that would start a new line of the editor,
// -1 when none.
qsizetype firstEditorBreak(const QString &line)
{
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (editorBreak(line.at(i).unicode()))
            return i;
    }
    return -1;
}

} // namespace

BatchCtrl::BatchCtrl(QWidget *parent)
    : QMainWindow(parent)
{
    setupUi(this);
    qRegisterMetaType<CmdLine>("CmdLine");
    // A batch that loops for hours logs a line per pass: only the newest stay.
    BatchLogs->setMaximumBlockCount(BatchDispatcher::logKeptLines);

    connect(Clear, &QPushButton::clicked, this, &BatchCtrl::clear);
    connect(ClearLog, &QPushButton::clicked, this, &BatchCtrl::clearLog);

    saveDialog = batchFileDialog(QFileDialog::AcceptSave);
    loadDialog = batchFileDialog(QFileDialog::AcceptOpen);
    WindowPlacement::showOnClick(Save, saveDialog.get());
    connect(saveDialog.get(), &QFileDialog::fileSelected, this, &BatchCtrl::save);
    WindowPlacement::showOnClick(Load, loadDialog.get());
    connect(loadDialog.get(), &QFileDialog::fileSelected, this, &BatchCtrl::load);
    connect(Exec, &QPushButton::clicked, this, &BatchCtrl::execCmdsSlot);
    BatchCmds->installEventFilter(this);
    FieldWidth::openAtSizeHint(this);
}

bool BatchCtrl::eventFilter(QObject *watched, QEvent *event)
{
    // With Shift the editor would put a line separator there: it shows as
    // a line break, but the two lines would run as one command (a separator
    // stays within its line) and the second would never run.
    if (watched == BatchCmds && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && key->modifiers().testFlag(Qt::ShiftModifier) && !BatchCmds->isReadOnly()) {
            BatchCmds->textCursor().insertBlock();
            BatchCmds->ensureCursorVisible();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

BatchCtrl::~BatchCtrl() = default;

void BatchCtrl::setDispatcher(BatchDispatcher *d)
{
    dispatcher = d;
    connect(Stop, &QPushButton::clicked, d, &BatchDispatcher::batchStopSlot, Qt::QueuedConnection);
    connect(this, &BatchCtrl::doDispatchCmds, d, &BatchDispatcher::doDispatchCmds, Qt::QueuedConnection);
    connect(d, &BatchDispatcher::Log, this, &BatchCtrl::Log, Qt::QueuedConnection);
}

void BatchCtrl::dispatchCmds(QStringList lines, quint64 batch)
{
    emit doDispatchCmds(lines, batch);
}

QStringList BatchCtrl::editorLines() const
{
    // Line by line of the editor, not through its plain text, which turns a
    // line separator within a line into a line break of its own. A no-break
    // space is a blank there, and stays one.
    QStringList lines;
    const QTextDocument *doc = BatchCmds->document();
    lines.reserve(doc->blockCount());
    for (QTextBlock b = doc->firstBlock(); b.isValid(); b = b.next())
        lines << b.text().replace(QChar::Nbsp, QLatin1Char(' '));
    return lines;
}

void BatchCtrl::execCmdsSlot()
{
    lastLines = editorLines();
    lastLines.append(QStringLiteral(":end"));
    emit doDispatchCmds(lastLines);
}

void BatchCtrl::execBatchSlot()
{
    execCmdsSlot();
}

void BatchCtrl::Log(QString LogMsg)
{
    QTextDocument *doc = BatchLogs->document();
    const QStringView goesOn = BatchDispatcher::logGoesOn;
    // Texts without a line break (echo, "end") run on in one line. The editor
    // lays out a changed line whole, so a line of a million characters makes
    // every append slow: a line is broken where it would pass logLineChars,
    // and goes on in a line that begins with the mark, so that the part of
    // a long name that lands at a line's beginning cannot pass for a line of
    // the program's own. A character of two UTF-16 units is never split.
    qsizetype lineChars = doc->lastBlock().length() - 1;
    QString text;
    text.reserve(LogMsg.size() + (LogMsg.size() / (logLineChars - goesOn.size()) + 1) * (goesOn.size() + 1));
    qsizetype pos = 0;
    while (pos < LogMsg.size()) {
        const qsizetype lineEnd = LogMsg.indexOf(QLatin1Char('\n'), pos);
        const qsizetype end = lineEnd < 0 ? LogMsg.size() : lineEnd;
        while (lineChars + (end - pos) > logLineChars) {
            qsizetype take = std::max<qsizetype>(0, logLineChars - lineChars);
            if (take > 0 && LogMsg.at(pos + take - 1).isHighSurrogate())
                --take;
            text += QStringView(LogMsg).mid(pos, take);
            text += QLatin1Char('\n');
            text += goesOn;
            pos += take;
            lineChars = goesOn.size();
        }
        text += QStringView(LogMsg).mid(pos, end - pos);
        lineChars += end - pos;
        pos = end;
        if (lineEnd >= 0) {
            text += QLatin1Char('\n');
            lineChars = 0;
            ++pos;
        }
    }
    const qsizetype keep = BatchDispatcher::logKeptChars;
    if (text.size() > keep)
        BatchDispatcher::dropOldestLogText(text, text.size() - keep);
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    // The line bound alone leaves room for 10,000 long lines. The first line
    // left, when its beginning goes, begins with the mark in its place.
    int excess = doc->characterCount() - 1 - int(keep);
    if (excess > 0) {
        const int last = doc->characterCount() - 1;
        const auto lineStart = [doc](int at) { return doc->findBlock(at).position() == at; };
        bool marked = !lineStart(excess);
        if (marked) {
            excess = std::min(excess + int(goesOn.size()), last);
            marked = excess < last && !lineStart(excess);
        }
        QTextCursor head(doc);
        head.setPosition(excess, QTextCursor::KeepAnchor);
        head.removeSelectedText();
        if (marked)
            head.insertText(goesOn.toString());
    }
    BatchLogs->moveCursor(QTextCursor::End);
}

void BatchCtrl::clear()
{
    BatchCmds->clear();
}

void BatchCtrl::clearLog()
{
    BatchLogs->clear();
}

void BatchCtrl::save(QString fname)
{
    const QString text = editorLines().join(QLatin1Char('\n'));
    QString why;
    if (WholeFile::writeText(fname, [&text](QTextStream &out) { out << text; }, &why))
        return;
    const QString line = why.isEmpty() ? tr("Can't write %1").arg(fname) : tr("Can't write %1: %2").arg(fname, why);
    Log(escapedForLine(line) + QLatin1Char('\n'));
}

void BatchCtrl::load(QString fname)
{
    setBatchFile(fname);
}

void BatchCtrl::setBatchFile(QString fname)
{
    // The editor holds the whole file at many times its size, a hundred
    // bytes and more for every line and far more for a line it lays out: a
    // file larger, longer or wider than any batch needs is refused, and the
    // editor keeps its text; so is a FIFO or a device, whose open or read
    // would hold the window. A carriage return within a line stays in it
    // ("\r\n" ends a line).
    const auto refuse = [this](const QString &line) {
        qCDebug(lcAutomation).noquote() << line;
        Log(escapedForLine(line) + QLatin1Char('\n'));
    };
    TextFile file(fname, fileBounds);
    if (!file.open()) {
        if (file.status() != TextFile::Status::NoName)
            refuse(tr("%1 not loaded: %2").arg(fname, file.reason()));
        return;
    }
    QString text;
    QByteArrayView bytes;
    qint64 lines = 0;  // as the editor would count them
    while (file.readLine(bytes)) {
        const qint64 lineNo = file.lineNumber();
        const QString line = QString::fromUtf8(bytes);
        if (line.size() > maxBatchLineChars) {
            refuse(tr("%1 not loaded: a line longer than %2 characters")
                       .arg(fname, QString::number(maxBatchLineChars)));
            return;
        }
        lines += 1 + editorBreaks(line);
        if (lines > maxBatchFileLines) {
            refuse(tr("%1 not loaded: more than %2 lines").arg(fname, QString::number(maxBatchFileLines)));
            return;
        }
        // The editor would make two lines of it, run as two commands: a
        // batch line stays one line. (A line separator stays within its
        // line; the editor shows it as a break there.)
        const qsizetype split = firstEditorBreak(line);
        if (split >= 0) {
            refuse(tr("%1 not loaded: line %2 holds %3, which would split it in two")
                       .arg(fname, QString::number(lineNo), escapedForLine(line.mid(split, 1))));
            return;
        }
        text += line;
        text += QLatin1Char('\n');
    }
    BatchCmds->setPlainText(text);
}

void BatchCtrl::showCmdErr(CmdLine cmd)
{
    qCDebug(lcAutomation) << "cmd" << lineExcerpt(cmd.cleanLine);
    Log(QStringLiteral("Err: %1\n").arg(escapedForLine(cmd.cleanLine)));
}
