#include "automation/AMsg.h"

#include "frame/Utils.h"

namespace {

// "node.channel" -> node and channel; the whole text is the node when it has
// no ".".
void splitAddress(const QString &address, QString &node, QString &channel)
{
    const qsizetype dot = address.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        node = address;
        channel.clear();
    } else {
        node = address.left(dot);
        channel = address.mid(dot + 1);
    }
}

QString fullAddress(const QString &node, const QString &channel)
{
    return channel.isEmpty() ? node : node + QLatin1Char('.') + channel;
}

} // namespace

bool AMsg::parseMessage(const QString &received)
{
    valid = false;
    line = received;
    line.remove(QLatin1Char('\n'));
    line.remove(QLatin1Char('\r'));

    // Items are taken by their position in the line: copying what is left
    // after each item would make a line of many items cost the square of its
    // length.
    const qsizetype n = line.size();
    QuoteTally tally;
    qsizetype pos = takeItemAt(line, 0, head, tally);
    rest = line.mid(pos);
    const qsizetype gt = head.indexOf(QLatin1Char('>'));
    if (pos < n && gt >= 0) {
        from = head.left(gt);
        to = head.mid(gt + 1);
        splitAddress(from, fromNode, fromCh);
        splitAddress(to, toNode, toCh);

        pos = takeItemAt(line, pos, cmd, tally);
        paramText = line.mid(pos);
        QString item;
        while (pos < n) {
            pos = takeItemAt(line, pos, item, tally);
            params.append(item);
        }
        if (!params.isEmpty())
            firstParam = params.first();

        if (cmd.startsWith(QLatin1Char('@'))) {
            cmd.remove(0, 1);
            type = Answer;
        } else if (cmd.startsWith(QLatin1Char('_'))) {
            cmd.remove(0, 1);
            type = Event;
        } else {
            type = Request;
        }
        valid = true;
    }

    writeQuoteTally(line, tally);

    fromFull = fullAddress(fromNode, fromCh);
    toFull = fullAddress(toNode, toCh);
    return valid;
}
