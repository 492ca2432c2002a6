#pragma once

// Settings that start-up owns and every part of the program may read. They
// are written only while main starts up (initGlobalDefaults, then the
// settings file and the options) and are read-only once windows exist.

#include <QString>

// Start folder of the file dialogs and the batch variable "$DataRoot$".
extern QString DataRoot;
// Start folder of the batch window's load and save dialogs.
extern QString BatchRoot;
// Whether the main window offers the button that opens the Analyzer2 panel.
extern bool ShowAnalyzer2Button;

// Gives the globals their defaults ("C:/Data", "C:/Data", false) and builds the
// constant tables (command names). Called first thing in main; calling it
// again restores the defaults.
void initGlobalDefaults();
