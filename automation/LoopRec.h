#pragma once

// One ":for" loop of a running batch. Every value is kept as the text the
// batch wrote (or the counter text of the running pass), so a counter keeps
// the leading zeros of its start value. Numbers are read from these texts as
// decimal 32-bit integers; a text that is not one counts as 0. The loop counts
// with its own number (`count`), never by reading its counter text back: a
// padded text such as "0-2" would read as 0 and the loop would never end.
// Stepping is done in 64 bits, and a step of 0 or a non-number counts as 1,
// so a loop always moves towards its end and ends.

#include <QString>

class LoopRec
{
public:
    LoopRec() = default;
    // The first five items of paramText (takeItem) are name, placeholder,
    // start, end and step; missing ones are empty. current := start, count :=
    // the number of start.
    // forLine is the index of the ":for" line (its last physical line).
    LoopRec(int forLine, const QString &paramText);

    // Steps the counter: forLine when the loop goes on (count holds the new
    // value, current its text), nextLine when it has ended (both keep the
    // last value).
    int advance(int nextLine);
    // The text of a counter value, padded from the start text's leading
    // zeros: with start "001", 2 gives "002" and 100 gives "100".
    QString counterText(qint64 n) const;

    QString name;
    int forLine = 0;
    QString placeholder;
    QString start;
    QString end;
    QString current;
    QString step;
    // The number of the running pass; current is only its text.
    qint64 count = 0;
};
