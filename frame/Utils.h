#pragma once

// Stateless text, number and file-name helpers shared by the program's
// line-oriented formats (settings file, batch and command lines, error-points
// files, text images, map headers). Every function is reentrant and may be
// called from any thread.

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

// LinearPlace and interpolateLinear.
#include "frame/Formulas.h"

// True for the ASCII whitespace characters: blank, tab, line feed, vertical
// tab, form feed and carriage return.
bool isAsciiSpace(QChar c);

// Takes the first item off a text and returns what follows it. An item is a
// run of non-whitespace characters, or the text between a double quote and
// the next one (no escapes). An empty or all-whitespace text gives an empty
// item and an empty rest. Every call on a non-empty text consumes at least one
// character, so feeding the rest back in always ends.
// Writes a debug line for an unclosed quote and for an unquoted item that
// ends in a quote, showing lineExcerpt of the text from the item on; the item
// is returned all the same.
QString takeItem(const QString &line, QString &item);
// takeItem on line.mid(from) without copying the rest: the same item and
// debug lines; returns the position in line where the rest begins
// (line.size() when the rest is empty). Costs the length of what it passes
// over, so walking a line item by item is linear in the line.
qsizetype takeItemAt(QStringView line, qsizetype from, QString &item);

// Odd quoting met while a line is walked item by item: counted rather than
// written item by item, so that a line of many odd items (a peer's line can
// hold a million) costs one debug line, not one per item.
struct QuoteTally
{
    qsizetype unclosed = 0;    // items begun with a quote that nothing closes
    qsizetype endsInQuote = 0; // unquoted items whose last character is a quote
};
// takeItemAt counting its odd quoting into tally instead of writing it.
qsizetype takeItemAt(QStringView line, qsizetype from, QString &item, QuoteTally &tally);
// The debug lines of takeItem once for a whole line walked with tally: at
// most one of each kind, showing lineExcerpt of the line and, when several
// items ended in a quote, their count.
void writeQuoteTally(QStringView line, const QuoteTally &tally);

// What a debug line shows of a text that may come from a file or a peer: its
// first lineExcerptChars characters, followed by "..." when it goes on.
constexpr qsizetype lineExcerptChars = 80;
QString lineExcerpt(QStringView text);

// A text for one line of the batch log or the status bar, with the names in
// it (of files, from commands, from peers) shown so that none can end the
// line or begin another, nor turn the order in which the rest of the line
// reads: every control character (U+0000-U+001F, U+007F, U+0080-U+009F),
// the line and paragraph separators U+2028 and U+2029, the text editor's
// frame marks U+FDD0 and U+FDD1, the marks and controls of writing
// direction (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) and the
// byte order mark U+FEFF are written as an escape: \n, \r and \t, \xNN
// below U+0100, \uNNNN above (hexadecimal, lower case). Everything else, a
// backslash too, is kept as it is. Held by UtilsTest::escapedForLine.
QString escapedForLine(QStringView text);

// The text before the first "#" outside quotes. One flag, flipped by every
// apostrophe and every double quote, decides what is inside quotes.
QString stripComment(const QString &line);
// The same for a line of UTF-8 bytes (the marks are ASCII, never part of
// another character's bytes).
QByteArrayView stripComment(QByteArrayView line);

// True when the line without its comment is empty or only whitespace.
bool isBlankLine(const QString &line);

// When the last non-whitespace character is a backslash, cuts the line just
// before it and returns true; otherwise leaves the line and returns false.
bool stripContinuation(QString &line);

// True when the line starts with the keyword, case included. Nothing needs to
// follow the keyword; an empty keyword always matches.
bool beginsWithKeyword(const QString &line, const QString &keyword);

// The items (takeItem) of the line after the keyword's length. Every item is
// kept, also an empty one (trailing whitespace gives an empty last item).
// Odd quoting is written once for the line (writeQuoteTally).
QStringList itemsAfterKeyword(const QString &line, const QString &keyword);

// When the line begins with the keyword: args := its items after the keyword
// and the result tells whether there are at least n. Otherwise false and args
// is left unchanged.
bool matchKeywordArgs(const QString &line, QStringList &args, int n, const QString &keyword);

// "1234.5" -> "1,234.5": a "," between every three digits of the integer part
// (the digit run after an optional sign). Fraction and exponent are untouched.
QString withThousandsSeparators(const QString &number);

// The text preceded by as many fill characters as it lacks to be width long.
QString leftPadded(const QString &text, int width, QChar fill);

// The file's complete base name with "." and a suffix, in the file's absolute
// directory: its own suffix when keepSuffix is set and it has one, else the
// given suffix. The absolute path when absolute is set, else the bare name.
QString withSuffix(const QString &fileName, const QString &suffix, bool keepSuffix, bool absolute);

// "dir/base.ext" -> "base-tag.ext" (or its absolute path). A name without a
// suffix gives a name ending in ".".
QString withTag(const QString &fileName, const QString &tag, bool absolute);

// One debug-output line: the message and the local time "yyMMdd hh:mm:ss.zzz".
void debugLog(const QString &message);

// The bytes after the first occurrence of key (Latin-1, case-sensitive, also
// inside a longer word) up to the next delimiter or the end of the header,
// decoded as UTF-8 and not trimmed; the default when the key is absent.
QString headerValue(const QByteArray &header, const QString &key, char delimiter, const QString &defaultValue);

// True only when the text reads as the decimal 32-bit integer 1: the rule for
// every on/off switch given as text (settings, options, command parameters).
bool isFlagOne(const QString &text);
