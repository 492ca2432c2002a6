/*
 * Turns a store holding the command line into a start-up record. It picks the settings file from
 * the command line, reads that file into the same store, then sets the globals and collects the
 * options, and finally installs the translation. Each option is looked up after its settings key,
 * so that where it is present it replaces the key's value.
 */
#include "frame/Startup.h"

#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "frame/Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTranslator>

QString Startup::settingsFileName(const ConfigStore &store, const QString &appDir)
{
    // canonicalFilePath gives the empty text when config.cfg does not exist, so no file is named
    // then.
    QString name = QFileInfo(QDir(appDir).filePath(QStringLiteral("config.cfg"))).canonicalFilePath();
    if (store.containsExact(QStringLiteral("-c")))
        name = store.configValueExact(QStringLiteral("-c"), QString());
    // Checked after "-c", so "-config" wins where both are given.
    if (store.containsExact(QStringLiteral("-config")))
        name = store.configValueExact(QStringLiteral("-config"), QString());
    return name;
}

Startup Startup::readSettings(ConfigStore &store, const QString &appDir)
{
    Startup s;
    s.settingsFile = settingsFileName(store, appDir);
    store.readConfigFile(s.settingsFile);

    // Each option, when present, wins over its settings key; an option
    // without a value gives the empty text.
    const auto option = [&store](const char *key, QString &target) {
        const QString k = QString::fromLatin1(key);
        if (store.containsExact(k))
            target = store.configValueExact(k, QString());
    };

    DataRoot = store.configValueExact(QStringLiteral("DataRoot"), DataRoot);
    option("-d", DataRoot);
    BatchRoot = store.configValueExact(QStringLiteral("BatchRoot"), BatchRoot);
    option("-br", BatchRoot);
    QString showA2B = store.configValueExact(QStringLiteral("ShowAnalyzer2Button"), QStringLiteral("0"));
    option("-showA2B", showA2B);
    ShowAnalyzer2Button = isFlagOne(showA2B);

    // "-e" and "-x" count by their presence alone; any value they carry is ignored.
    s.noTranslation = store.containsExact(QStringLiteral("-e"));
    option("-b", s.batchFile);
    s.runBatch = store.containsExact(QStringLiteral("-x"));
    return s;
}

bool Startup::installTranslation(QTranslator &translator, const QString &appDir)
{
    if (!translator.load(QStringLiteral(":Lumetra_ja_JP"), appDir))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

Startup Startup::prepare(ConfigStore &store, QTranslator &translator, const QString &appDir)
{
    const Startup s = readSettings(store, appDir);
    // A catalogue that does not load is not treated as an error; start-up goes on with the texts
    // as built.
    if (!s.noTranslation)
        installTranslation(translator, appDir);
    return s;
}
