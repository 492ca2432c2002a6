/*
 * Parses the items of a ":for" line into a loop record and steps its counter, deciding on each
 * pass whether control jumps back to the loop line or goes on past the loop.
 */
#include "automation/LoopRec.h"

#include "frame/Utils.h"

#include <limits>

namespace {

qint64 numberOf(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    return ok ? n : 0;
}

} // namespace

LoopRec::LoopRec(int forLine, const QString &paramText)
    : forLine(forLine)
{
    QString *fields[] = {&name, &placeholder, &start, &end, &step};
    QString rest = paramText;
    for (QString *field : fields)
        rest = takeItem(rest, *field);
    current = start;
    count = numberOf(start);
}

int LoopRec::advance(int nextLine)
{
    const qint64 s = numberOf(start);
    const qint64 e = numberOf(end);
    const qint64 c = count;
    // The direction comes from start against end, not from the sign of step, so only its size
    // counts: start 5, end 1, step -2 counts 5, 3, 1, then -1 fails next >= e.
    qint64 by = step.isEmpty() ? 1 : numberOf(step);
    if (by == 0)
        by = 1;
    if (by < 0)
        by = -by;

    qint64 next;
    bool goesOn;
    if (s < e) {
        next = c + by;
        goesOn = next <= e;
    } else {
        next = c - by;
        goesOn = next >= e;
    }
    // A counter leaving the 32-bit range ends the loop rather than storing a count that start and
    // end could never state.
    if (next < std::numeric_limits<qint32>::min() || next > std::numeric_limits<qint32>::max())
        goesOn = false;
    if (!goesOn)
        return nextLine;
    count = next;
    current = counterText(next);
    return forLine;
}

QString LoopRec::counterText(qint64 n) const
{
    const QString number = QString::number(n);
    if (start.size() >= 2 && start.startsWith(QLatin1Char('0')) && number.size() < start.size())
        return start.left(start.size() - number.size()) + number;
    return number;
}
