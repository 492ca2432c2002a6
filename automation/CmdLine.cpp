#include "automation/CmdLine.h"

#include "earlier/Edition.h"
#include "frame/Logging.h"
#include "frame/Utils.h"

#include <QDebug>

#include <atomic>

namespace {

// The parameters joined with blanks as far as lineExcerpt shows them; costs
// no more than that however many there are.
QString paramsExcerpt(const QStringList &params)
{
    QString text;
    for (const QString &p : params) {
        if (text.size() > lineExcerptChars)
            break;
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += QStringView(p).left(lineExcerptChars + 1);
    }
    return lineExcerpt(text);
}

} // namespace

JobToken newJobToken()
{
    static std::atomic<JobToken> last{0};
    return ++last;
}

CmdLine::CmdLine(const QString &line)
{
    setLine(line);
}

void CmdLine::setLine(const QString &line)
{
    rawLine = line;
    parseCmdLine(*this, line);
}

void parseCmdLine(CmdLine &cmdLine, const QString &line)
{
    QuoteTally tally;
    parseCmdLine(cmdLine, line, tally);
    writeQuoteTally(line, tally);
}

void parseCmdLine(CmdLine &cmdLine, const QString &line, QuoteTally &tally)
{
    // A record parsed before must not keep claiming a command for a line
    // without one.
    cmdLine.parsed = false;
    cmdLine.isCtrl = false;
    cmdLine.cmd.clear();
    cmdLine.params.clear();

    cmdLine.cleanLine = line.simplified();
    const qsizetype hash = cmdLine.cleanLine.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        cmdLine.cleanLine.truncate(hash);
    if (cmdLine.cleanLine.isEmpty())
        return;

    // Item by item along the line, never copying what is left of it.
    qsizetype pos = takeItemAt(line, 0, cmdLine.cmd, tally);
    if (cmdLine.cmd.isEmpty())
        return;
    QString item;
    while (pos < line.size()) {
        pos = takeItemAt(line, pos, item, tally);
        if (!item.isEmpty())
            cmdLine.params.append(item);
    }
    cmdLine.isCtrl = cmdLine.cmd.startsWith(QLatin1Char(':'));
    cmdLine.parsed = true;
}

QString handedLine(QStringView line)
{
    QString out;
    out.reserve(line.size());
    const qsizetype n = line.size();
    bool blank = false;  // whitespace met since the last item
    qsizetype i = 0;
    while (i < n) {
        const QChar c = line.at(i);
        if (isAsciiSpace(c)) {
            blank = true;
            ++i;
            continue;
        }
        // A word begins at the line's start or after a blank; one that
        // begins with "#" begins the comment. Within a word (a folder
        // "run#3", a filter "I1_*#1.tif") it is a character of the name,
        // as a batch line reads it.
        const bool wordStart = blank || out.isEmpty();
        if (blank && !out.isEmpty())
            out += QLatin1Char(' ');
        blank = false;
        if (wordStart && c == QLatin1Char('#'))
            return out;
        qsizetype end = i;
        if (c == QLatin1Char('"')) {
            const qsizetype close = line.indexOf(QLatin1Char('"'), i + 1);
            end = close < 0 ? n : close + 1;
        } else {
            while (end < n && !isAsciiSpace(line.at(end)))
                ++end;
        }
        out += line.mid(i, end - i);
        i = end;
    }
    return out;
}

QString param(const CmdLine &cmdLine, int i)
{
    if (i < 0 || i >= cmdLine.params.size())
        return QString();
    return cmdLine.params.at(i);
}

BATCH_CTRL_ID ctrlCmdId(const CmdLine &cmdLine)
{
    return batchCtrlIdOf(cmdLine.cmd);
}

bool isCtrlCmd(const CmdLine &cmdLine)
{
    // The earlier edition tests without a trace.
    if (!Edition::isEarlier())
        qCDebug(lcAutomation) << "isCtrlCmd" << lineExcerpt(cmdLine.cmd) << paramsExcerpt(cmdLine.params);
    return ctrlCmdId(cmdLine) != ctrl_none;
}

EX_CMD_ID exCmdId(const CmdLine &cmdLine)
{
    return exCmdIdOf(cmdLine.cmd);
}

bool isExCmd(const CmdLine &cmdLine)
{
    return exCmdId(cmdLine) != not_ex_cmd;
}
