#pragma once

// The window-free parts of the command actions: what a command line asks the
// main window to do, worked out from its parameters alone, so the command
// executor only applies the result to its widgets and operations.

#include "automation/CmdTables.h"

#include <QRectF>
#include <QString>
#include <QStringList>

class ConfigStore;
struct VictoreenTable;

// The entries of a pattern load's folder whose names match its filters but
// that are not in its list, since no reader can take them: not a regular
// file (a FIFO, which would block the reader that opened it, a socket, a
// device), a link to nothing, or a name that is not valid UTF-8 (the
// program's paths cannot name it: it cannot be opened). Sub-folders and
// hidden entries are not counted.
struct PatternRefusals
{
    enum Reason { NotRegular, LinkToNothing, NameNotUtf8 };
    qsizetype count = 0;
    // The first in name order (case ignored): the folder text and the name,
    // a byte that is not UTF-8 shown as \xNN.
    QString first;
    Reason firstReason = NotRegular;
};

// A load request of load_I1_files / load_I0_files and of their "_of_pattern"
// forms: the stack is emptied first when newStack is set; files in load order.
struct CmdLoadRequest
{
    bool made = false;     // false: the command loads nothing and reports at once
    bool newStack = false; // the mode parameter upper-cased is "NEW"
    QStringList files;
    qsizetype filters = 0; // name filters given (pattern loads)
    PatternRefusals refused; // pattern loads: matching entries not listed
};

// The most name filters one pattern load takes: every listed file is matched
// against each filter, so a line of thousands of filters would cost the GUI
// thread minutes. No one types more than a handful.
constexpr qsizetype kMaxNameFilters = 256;

// load_I1_files mode file...: a request only with a mode and at least one
// file name; any mode other than "NEW" (in any case) adds to the stack.
CmdLoadRequest loadRequestOfFiles(const QStringList &params);

// load_I1_files_of_pattern mode folder filter...: a request, also with an
// empty list (filesOfPattern), unless more than kMaxNameFilters filters are
// given: then no request, and the stack is left as it is.
CmdLoadRequest loadRequestOfPattern(const QStringList &params);

// The regular files of folder whose names match one of the wildcard filters
// (case ignored; every file when there is none), sub-folders and hidden files
// left out, sorted by name with case ignored (names equal but for case keep
// their case-sensitive order). Each entry is the folder text followed directly
// by the name: the folder is given with its closing "/". An empty folder text
// lists the working directory and gives bare names. A folder that does not
// exist gives an empty list. The other entries whose names match are counted
// into refused, when given. Held by CmdActionsTest::folderListing and
// CmdActionsTest::entriesNoReaderTakesAreCounted.
QStringList filesOfPattern(const QString &folder, const QStringList &filters, PatternRefusals *refused = nullptr);

// select_region x0 y0 x1 y1: the rectangle in image pixels between the two
// corners, whichever way round they are given, so width and height are never
// negative (a dark area taken from it always averages at least one pixel).
// The corners are taken as the full 32-bit values; their difference cannot
// overflow.
QRectF regionOfCorners(int x0, int y0, int x1, int y1);

// The suggested-edge energy text for SuggestingEeV: the edge energy in eV of
// the element symbol (exact case) and edge index (0 K, 1 L1, 2 L2, 3 L3) as
// 'g' with 6 significant digits. Empty when the symbol names no element of
// the table or the index is outside 0-3: the field is then left as it is.
QString suggestedEdgeEnergyText(const QString &symbol, int edgeIndex, const VictoreenTable &table);

// The batches the main window hands to the batch window. Each ends with
// ":end", so the batch ends there and the next waiting one can start.

// The start-up batch: the text after the key of every settings line whose key
// is "batch" in any case, in the order the files were read (INCLUDE in
// place), then ":end"; only ":end" without such a line.
QStringList startupBatch(const ConfigStore &config);

// A command asked for by the TCP link: "name params" (the name exCmdName
// gives for id, "UnKnow ExCMD id" outside the table, which the interpreter
// passes over), then ":end".
QStringList batchOfCommand(EX_CMD_ID id, const QString &params);

// Command lines asked for by the TCP link as they are, then ":end".
QStringList batchOfLines(const QStringList &lines);
