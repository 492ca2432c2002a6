#pragma once

// The start-up steps of main that need no window: choosing and reading the
// settings file, the global settings (DataRoot, BatchRoot,
// ShowAnalyzer2Button), the options "-e", "-b" and "-x", and the translation.

#include <QString>

class ConfigStore;
class QTranslator;

class Startup
{
public:
    // The settings file that was read; empty when none was found or named.
    QString settingsFile;
    // "-e": keep the built-in English texts.
    bool noTranslation = false;
    // "-b": the batch file for the batch window; empty when not given.
    QString batchFile;
    // "-x": run the batch window's commands once the main window is shown.
    bool runBatch = false;

    // "config.cfg" in appDir (links resolved; empty when there is none),
    // replaced by the value of "-c", which "-config" replaces in turn.
    static QString settingsFileName(const ConfigStore &store, const QString &appDir);

    // On a store that holds the command line: reads the settings file into
    // it, then sets the global settings and collects the options. Settings
    // keys and options are matched with exact case; an option written as a
    // key in the settings file acts like one on the command line (but cannot
    // choose the settings file, which is already open by then).
    static Startup readSettings(ConfigStore &store, const QString &appDir);

    // Loads the embedded Japanese catalogue and installs it in the running
    // application; false (nothing installed) when it does not load. The
    // translator must outlive the windows that use it.
    static bool installTranslation(QTranslator &translator, const QString &appDir);

    // readSettings, then installTranslation unless "-e" is given: every step
    // of start-up before the main window is built.
    static Startup prepare(ConfigStore &store, QTranslator &translator, const QString &appDir);
};
