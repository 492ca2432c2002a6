#pragma once

// A debug line that a peer can make the program repeat without end, such as a
// refusal (a connection over the cap, a command over the waiting limit). The
// repeats of one burst are written as one line with their count and the last
// detail once the burst has ended: quietMs without a repeat, or burstMs after
// its first repeat for a burst that goes on. A burst still open is written
// when the note goes. The thread of its owner, which must run an event loop.

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

class RepeatedNote
{
public:
    explicit RepeatedNote(const QString &text);
    ~RepeatedNote();
    RepeatedNote(const RepeatedNote &) = delete;
    RepeatedNote &operator=(const RepeatedNote &) = delete;

    // One more repeat; detail (a command word, a peer's name) is shown as its
    // lineExcerpt after the text.
    void add(const QString &detail = QString());
    // Writes the burst now, if one is open.
    void flush();

    static constexpr int quietMs = 1000;
    static constexpr int burstMs = 10000;

private:
    QString text;
    QString lastDetail;
    qint64 count = 0;
    QTimer quiet;
    QElapsedTimer sinceFirst;
};
