#pragma once

// One parsed command line of the batch language or the TCP command link. A
// plain value, copied into queued signals (registered as "CmdLine").

#include "automation/CmdTables.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

struct QuoteTally;

// The identity of one line's work: the batch interpreter gives every line it
// sends to the command executor a token of its own, and the work the line
// starts reports its end with it (Body::finishBatchExec). 0 is the work no
// line asked for (a panel's button, a direct call). Unique while the program
// runs.
using JobToken = quint64;
// A new token, never 0. Any thread.
JobToken newJobToken();

class CmdLine
{
public:
    CmdLine() = default;
    explicit CmdLine(const QString &line);

    // rawLine := line, then parse it.
    void setLine(const QString &line);

    // True when a command word was found; false for a blank or comment line.
    bool parsed = false;
    // The line as handed to setLine.
    QString rawLine;
    // The line simplified and cut before its first "#" (also one inside
    // quotes); what messages show. (The TCP link hands on handedLine.)
    QString cleanLine;
    // The command word begins with ":".
    bool isCtrl = false;
    // The first item of the raw line.
    QString cmd;
    // The following non-empty items of the raw line, quotes removed, inner
    // blanks kept as written.
    QStringList params;
    // Set by the interpreter on a line it sends; 0 otherwise.
    JobToken job = 0;
};

Q_DECLARE_METATYPE(CmdLine)

// Fills everything but rawLine from line. Items come from the line itself, so
// a "#" ends only cleanLine: after a command word it is a parameter. Odd
// quoting is written to the debug output once for the line (writeQuoteTally).
void parseCmdLine(CmdLine &cmdLine, const QString &line);
// The same, counting odd quoting into tally and writing nothing.
void parseCmdLine(CmdLine &cmdLine, const QString &line, QuoteTally &tally);

// A controller's line as the TCP link hands it on to the interpreter: cut
// before the first "#" that begins a word outside the items in double
// quotes (at the line's start or after whitespace; an item that begins with
// a double quote runs to the next one, or to the line's end, as takeItem
// reads it), every run of ASCII whitespace outside them made one blank,
// those at the line's ends dropped (a blank before the "#" stays). A "#"
// within a word stays, as a batch line keeps it. The quoted items are kept
// as sent, their blanks, tabs, carriage returns and line separators too, so
// the interpreter reads the items the controller sent. A line without
// double quotes, without a "#" within a word and without other whitespace
// than ASCII gives its cleanLine. Costs the line's length.
// Held by CmdLineTest::handedLines and CTLinkTest::lines.
QString handedLine(QStringView line);

// Parameter i, or "" when there is none.
QString param(const CmdLine &cmdLine, int i = 0);

// The control word named by cmd, ctrl_none when none.
BATCH_CTRL_ID ctrlCmdId(const CmdLine &cmdLine);
// Writes the command word and parameters (lineExcerpt of each) to the debug
// output, then tells whether cmd is a control word.
bool isCtrlCmd(const CmdLine &cmdLine);

// The command named by cmd, not_ex_cmd when none.
EX_CMD_ID exCmdId(const CmdLine &cmdLine);
bool isExCmd(const CmdLine &cmdLine);
