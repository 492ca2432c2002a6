#pragma once

// The command registry of the Stars client: the command words it answers
// itself, each with a number and one line of help. Names compare exactly
// (case-sensitive). GUI thread only, like the client that owns the registry.

#include <QList>
#include <QString>

struct StarsCommand
{
    int id = 0;
    QString name;
    QString help;
};

// The number that stands for a word the registry does not hold.
constexpr int StarsCommandUnknown = 4;

// Appends an entry unless the id or the name is taken already; a refused
// registration writes the debug line "Duplicated id" or "Duplicated msg".
void addCommand(QList<StarsCommand> &commands, int id, const QString &name, const QString &help);
// The id of the first entry with that name; StarsCommandUnknown when none.
int commandId(const QList<StarsCommand> &commands, const QString &name);
// The help of the first entry with that name; empty when none.
QString commandHelp(const QList<StarsCommand> &commands, const QString &name);
// The names that are neither empty nor begin with "@" or "_", in registry
// order, joined by one blank.
QString commandList(const QList<StarsCommand> &commands);
