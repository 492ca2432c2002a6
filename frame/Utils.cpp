/*
 * Shared helpers for the program's line formats: splitting a line into blank-separated or
 * double-quoted items, cutting comments and continuations, matching keywords, escaping text for
 * one log line, and number, padding and file-name formatting. Both takeItemAt overloads go through
 * takeItemCounted, which either counts odd quoting into a QuoteTally or writes a debug line at
 * once. itemsAfterKeyword walks a line with a tally and reports it once through writeQuoteTally,
 * and matchKeywordArgs builds on it. No state is shared between calls other than the lcFrame
 * logging category.
 */
#include "frame/Utils.h"

#include "frame/Logging.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

bool isAsciiSpace(QChar c)
{
    switch (c.unicode()) {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
        return true;
    default:
        return false;
    }
}

QString lineExcerpt(QStringView text)
{
    if (text.size() <= lineExcerptChars)
        return text.toString();
    return text.left(lineExcerptChars).toString() + QStringLiteral("...");
}

namespace {

bool escapedInLine(char16_t u)
{
    if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
        return true;
    // Every code point escaped beyond the control ranges is U+061C or above, so one comparison
    // keeps all common text.
    if (u < 0x61c)
        return false;
    // Writing-direction marks, embeddings, overrides and isolates reorder
    // the text that follows them on screen; the byte order mark is unseen.
    return u == 0x61c || u == 0x200e || u == 0x200f || (u >= 0x2028 && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069)
           || u == 0xfdd0 || u == 0xfdd1 || u == 0xfeff;
}

} // namespace

QString escapedForLine(QStringView text)
{
    qsizetype first = 0;
    while (first < text.size() && !escapedInLine(text.at(first).unicode()))
        ++first;
    // A text with nothing to escape is returned as a copy, without building a new string.
    if (first == text.size())
        return text.toString();
    QString out;
    out.reserve(text.size() + 8);
    out += text.left(first);
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (!escapedInLine(u)) {
            out += QChar(u);
            continue;
        }
        switch (u) {
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            out += u < 0x100 ? QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'))
                             : QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
            break;
        }
    }
    return out;
}

namespace {

// The debug lines of odd quoting, showing lineExcerpt of text.
QString unclosedQuoteNote(QStringView text)
{
    return QStringLiteral("In a line [%1] item is started from quote but not ended by quote").arg(lineExcerpt(text));
}

QString endsInQuoteNote(QStringView text)
{
    return QStringLiteral("In a line [%1] item is started from not quote but ended by quote").arg(lineExcerpt(text));
}

// takeItemAt; odd quoting is counted into tally, or written at once without one.
qsizetype takeItemCounted(QStringView line, qsizetype from, QString &item, QuoteTally *tally)
{
    item.clear();
    const qsizetype n = line.size();
    // Clamping from keeps a negative or too-large start inside the line; a start at or past the
    // end gives n and an empty item.
    qsizetype f = qBound(qsizetype(0), from, n);
    // start is taken before the whitespace is skipped, so the debug note shows the line from
    // there.
    const qsizetype start = f;
    while (f < n && isAsciiSpace(line.at(f)))
        ++f;
    if (f >= n)
        return n;

    if (line.at(f) == QLatin1Char('"')) {
        const qsizetype p = line.indexOf(QLatin1Char('"'), f + 1);
        if (p < 0) {
            if (tally)
                ++tally->unclosed;
            else
                qCDebug(lcFrame).noquote() << unclosedQuoteNote(line.mid(start));
            item = line.mid(f + 1).toString();
            return n;
        }
        item = line.mid(f + 1, p - f - 1).toString();
        // Nothing after the closing quote has to be whitespace: on "ab"cd this returns 4 with item
        // ab, and the next call gives cd. The pair "" gives an empty item.
        return p + 1;
    }

    // The character at f is known not to be whitespace, so each call that finds an item moves past
    // at least one character.
    qsizetype w = f + 1;
    while (w < n && !isAsciiSpace(line.at(w)))
        ++w;
    item = line.mid(f, w - f).toString();
    // Only a trailing quote is reported; an unquoted item such as a"b passes without a note.
    if (item.endsWith(QLatin1Char('"'))) {
        if (tally)
            ++tally->endsInQuote;
        else
            qCDebug(lcFrame).noquote() << endsInQuoteNote(line.mid(start));
    }
    return w;
}

} // namespace

qsizetype takeItemAt(QStringView line, qsizetype from, QString &item)
{
    return takeItemCounted(line, from, item, nullptr);
}

qsizetype takeItemAt(QStringView line, qsizetype from, QString &item, QuoteTally &tally)
{
    return takeItemCounted(line, from, item, &tally);
}

void writeQuoteTally(QStringView line, const QuoteTally &tally)
{
    if (tally.endsInQuote > 0) {
        QString text = endsInQuoteNote(line);
        if (tally.endsInQuote > 1)
            text += QStringLiteral(" (%1 items)").arg(tally.endsInQuote);
        qCDebug(lcFrame).noquote() << text;
    }
    if (tally.unclosed > 0)
        qCDebug(lcFrame).noquote() << unclosedQuoteNote(line);
}

QString takeItem(const QString &line, QString &item)
{
    const qsizetype next = takeItemAt(line, 0, item);
    // The rest keeps the whitespace after the item, so "a b" gives item a and rest " b".
    return next < line.size() ? line.mid(next) : QString();
}

namespace {

// Where the comment of line begins: its first "#" outside quotes, or its end.
template<typename Line>
qsizetype commentStart(const Line &line)
{
    // One flag covers both quote marks, so in a'b"#c the double quote closes what the apostrophe
    // opened, and the "#" at index 4 starts the comment.
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        // auto lets the same scan run over QChar and over char, and both compare with the char
        // literals.
        const auto c = line.at(i);
        if (c == '\'' || c == '"')
            inQuotes = !inQuotes;
        else if (c == '#' && !inQuotes)
            return i;
    }
    return line.size();
}

} // namespace

QString stripComment(const QString &line)
{
    return line.left(commentStart(line));
}

QByteArrayView stripComment(QByteArrayView line)
{
    return line.first(commentStart(line));
}

bool isBlankLine(const QString &line)
{
    // A line that holds only a comment counts as blank.
    const QString text = stripComment(line);
    for (const QChar c : text) {
        if (!isAsciiSpace(c))
            return false;
    }
    return true;
}

bool stripContinuation(QString &line)
{
    qsizetype last = line.size() - 1;
    while (last >= 0 && isAsciiSpace(line.at(last)))
        --last;
    if (last < 0 || line.at(last) != QLatin1Char('\\'))
        return false;
    line.truncate(last);
    return true;
}

bool beginsWithKeyword(const QString &line, const QString &keyword)
{
    if (line.size() < keyword.size())
        return false;
    return QStringView(line).left(keyword.size()) == QStringView(keyword);
}

QStringList itemsAfterKeyword(const QString &line, const QString &keyword)
{
    QStringList items;
    QString item;
    QuoteTally tally;
    // The keyword itself is not checked here. With keyword "k", the line "k a " gives a and then
    // an empty item, and "k" alone gives an empty list.
    qsizetype pos = keyword.size();
    while (pos < line.size()) {
        pos = takeItemAt(line, pos, item, tally);
        items.append(item);
    }
    writeQuoteTally(line, tally);
    return items;
}

bool matchKeywordArgs(const QString &line, QStringList &args, int n, const QString &keyword)
{
    if (!beginsWithKeyword(line, keyword))
        return false;
    args = itemsAfterKeyword(line, keyword);
    // args is replaced even when it gets fewer than n items.
    return args.size() >= n;
}

QString withThousandsSeparators(const QString &number)
{
    qsizetype start = 0;
    if (start < number.size() && (number.at(start) == QLatin1Char('-') || number.at(start) == QLatin1Char('+')))
        ++start;
    qsizetype end = start;
    // The check against 128 limits the run to ASCII digits, because QChar::isDigit also accepts
    // digits of other scripts.
    while (end < number.size() && number.at(end).isDigit() && number.at(end).unicode() < 128)
        ++end;
    const qsizetype digits = end - start;
    // This also covers a text with no digits after the sign.
    if (digits <= 3)
        return number;

    QString out = number.left(start);
    out.reserve(number.size() + digits / 3);
    for (qsizetype i = start; i < end; ++i) {
        // A comma goes where the digits left form a multiple of three. For "-1234567.8", start 1
        // and end 8 put commas before indices 2 and 5, giving "-1,234,567.8".
        if (i > start && (end - i) % 3 == 0)
            out.append(QLatin1Char(','));
        out.append(number.at(i));
    }
    out.append(QStringView(number).mid(end));
    return out;
}

QString leftPadded(const QString &text, int width, QChar fill)
{
    if (text.size() >= width)
        return text;
    // A width at or below the length, a negative one included, leaves the text unchanged.
    return QString(width - text.size(), fill) + text;
}

static QString inDirOf(const QFileInfo &file, const QString &name, bool absolute)
{
    if (!absolute)
        return name;
    return QDir(file.absolutePath()).filePath(name);
}

QString withSuffix(const QString &fileName, const QString &suffix, bool keepSuffix, bool absolute)
{
    const QFileInfo fi(fileName);
    const QString own = fi.suffix();
    // For "d/a.tar.gz", completeBaseName is "a.tar". With keepSuffix set this gives "a.tar.gz",
    // and without it, for suffix txt, "a.tar.txt".
    const QString used = (keepSuffix && !own.isEmpty()) ? own : suffix;
    return inDirOf(fi, fi.completeBaseName() + QLatin1Char('.') + used, absolute);
}

QString withTag(const QString &fileName, const QString &tag, bool absolute)
{
    const QFileInfo fi(fileName);
    // "d/a.tar.gz" with tag x gives "a.tar-x.gz".
    return inDirOf(fi, fi.completeBaseName() + QLatin1Char('-') + tag + QLatin1Char('.') + fi.suffix(), absolute);
}

void debugLog(const QString &message)
{
    qCDebug(lcFrame).noquote() << message << QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd hh:mm:ss.zzz"));
}

QString headerValue(const QByteArray &header, const QString &key, char delimiter, const QString &defaultValue)
{
    const QByteArray k = key.toLatin1();
    // The first match anywhere counts. In "ab=1;b=2", the key "b=" is found at 1 inside "ab=", so
    // the value is "1".
    const qsizetype at = header.indexOf(k);
    if (at < 0)
        return defaultValue;
    const qsizetype from = at + k.size();
    qsizetype to = header.indexOf(delimiter, from);
    if (to < 0)
        to = header.size();
    // A key at the very end gives an empty string, not the default.
    return QString::fromUtf8(header.mid(from, to - from));
}

bool isFlagOne(const QString &text)
{
    bool ok = false;
    // toInt gives 0 when it fails, so a result of 1 already means the text was read. "01" also
    // reads as 1.
    return text.toInt(&ok, 10) == 1 && ok;
}
