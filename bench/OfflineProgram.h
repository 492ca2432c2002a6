#pragma once

#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"

#include <QString>

// The tables a main window needs, with none of its links to the outside
// (command server, outgoing link, Stars): a benchmark times the program's
// own work, never a connection attempt.
inline void setUpOfflineProgram()
{
    initGlobalDefaults();
    buildColorTables();
    configStore.setValue(QStringLiteral("USE_SERVER"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_TCP"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_STARS"), QStringLiteral("0"));
}
