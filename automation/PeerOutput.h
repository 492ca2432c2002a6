#pragma once

#include <QtGlobal>

class QAbstractSocket;

// Whether the peer of a connected socket leaves more than `limit` bytes of
// our output unread. What the system takes without waiting (a flush) is not
// held against the peer. GUI thread, like the sockets it is used on.
bool leavesOutputUnread(QAbstractSocket &socket, qint64 limit);
