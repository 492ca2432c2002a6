#pragma once

// One message of the Stars message server, parsed from a received line
// "<from>><to> <command> <parameters>". A plain value, carried by value in
// signals (registered as "AMsg"). Sender and addressee are a node name,
// optionally followed by "." and a channel.

#include <QMetaType>
#include <QString>
#include <QStringList>

class AMsg
{
public:
    // Kinds of message, from the first character of the command word.
    enum Kind { Answer = 0, Event = 1, Request = 2, NotParsed = 3 };

    // Fills this record, which must be freshly made, from one received line.
    // Returns valid: the line has a head holding ">" and text after it. The
    // routing fields (fromFull, toFull) are set in every case. Odd quoting is
    // written to the debug output once for the line (writeQuoteTally).
    bool parseMessage(const QString &line);

    bool valid = false;
    QString line;      // the received line without any "\r" or "\n"
    QString head;      // first item: sender ">" addressee
    QString rest;      // the text after head, with the white space that ended it
    QString from;      // head before its first ">"
    QString to;        // head after its first ">"
    QString fromNode;  // from before its first "."
    QString fromCh;    // from after its first "."; empty without one
    QString fromFull;  // fromNode, plus "." and fromCh when there is a channel
    QString toNode;
    QString toCh;
    QString toFull;
    QString cmd;        // command word without its "@" or "_"
    QString firstParam; // params[0], or empty
    QStringList params; // every parameter; quotes removed, may hold empty ones
    QString paramText;  // the text after the command word, as received
    int type = NotParsed;
};

Q_DECLARE_METATYPE(AMsg)
