/*
 * Defines the start-up settings; initGlobalDefaults resets them, then calls the colour and command
 * table builders.
 */
#include "frame/Globals.h"

#include "automation/CmdTables.h"
#include "display/ColorTables.h"

QString DataRoot;
QString BatchRoot;
bool ShowAnalyzer2Button = false;

void initGlobalDefaults()
{
    BatchRoot = QStringLiteral("C:/Data");
    DataRoot = QStringLiteral("C:/Data");
    ShowAnalyzer2Button = false;
    buildColorTables();
    initCmdTables();
}
