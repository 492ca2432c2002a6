/*
 * Keeps the registry as a plain list, searched linearly in registration order by every function.
 */
#include "automation/StarsCommand.h"

#include "frame/Logging.h"

#include <QDebug>
#include <QStringList>

void addCommand(QList<StarsCommand> &commands, int id, const QString &name, const QString &help)
{
    for (const StarsCommand &c : commands) {
        // Each entry is tested for its id before its name, so the first clashing entry decides
        // which debug line appears.
        if (c.id == id) {
            qCDebug(lcAutomation) << "Duplicated id" << id << name << help;
            return;
        }
        if (c.name == name) {
            qCDebug(lcAutomation) << "Duplicated msg" << id << name << help;
            return;
        }
    }
    commands.append(StarsCommand{id, name, help});
}

int commandId(const QList<StarsCommand> &commands, const QString &name)
{
    for (const StarsCommand &c : commands) {
        if (c.name == name)
            return c.id;
    }
    // Also returned for an empty registry.
    return StarsCommandUnknown;
}

QString commandHelp(const QList<StarsCommand> &commands, const QString &name)
{
    for (const StarsCommand &c : commands) {
        if (c.name == name)
            return c.help;
    }
    return QString();
}

QString commandList(const QList<StarsCommand> &commands)
{
    QStringList names;
    for (const StarsCommand &c : commands) {
        // Names beginning "@" or "_", the prefixes Stars gives answers and events, are left out;
        // Hello, Help and IsBusy give "Hello Help IsBusy".
        if (!c.name.isEmpty() && !c.name.startsWith(QLatin1Char('@')) && !c.name.startsWith(QLatin1Char('_')))
            names.append(c.name);
    }
    return names.join(QLatin1Char(' '));
}
