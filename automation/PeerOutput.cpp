/*
 * Measures a peer's unread backlog, flushing first so only what the system refuses counts.
 */
#include "automation/PeerOutput.h"

#include <QAbstractSocket>

bool leavesOutputUnread(QAbstractSocket &socket, qint64 limit)
{
    if (socket.bytesToWrite() <= limit)
        return false;
    socket.flush();
    return socket.bytesToWrite() > limit;
}
