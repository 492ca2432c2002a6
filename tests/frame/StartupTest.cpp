/*
 * Tests that startup code resets the globals to defaults, merges command-line options with a
 * settings file, finds that file and installs a translator. Each settings row resets the globals
 * with initGlobalDefaults, parses its arguments into a ConfigStore, then hands that store and a
 * temporary folder, passed as the program's folder, to Startup::readSettings. The ConfigStore must
 * be filled by parseArgs before readSettings or prepare reads it, and the globals must be reset
 * first because they keep their values from earlier rows.
 */
#include "automation/CmdTables.h"
#include "common/TestUtil.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "frame/Startup.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

using TestUtil::MessageCapture;

class StartupTest : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void settings_data();
    void settings();
    void settingsFileBesideProgramIsCanonical();
    void translation_data();
    void translation();
};

void StartupTest::defaults()
{
    // The globals are first set to other values so the check proves that initGlobalDefaults
    // overwrites them.
    DataRoot = "x";
    BatchRoot = "y";
    ShowAnalyzer2Button = true;
    initGlobalDefaults();
    QCOMPARE(DataRoot, QStringLiteral("C:/Data"));
    QCOMPARE(BatchRoot, QStringLiteral("C:/Data"));
    QVERIFY(!ShowAnalyzer2Button);
    // These counts pin the command tables' sizes; adding or removing an entry means changing them
    // here.
    QCOMPARE(exCmdTable.size(), 163);
    QCOMPARE(batchCtrlTable.size(), 7);
}

// "%D" in an argument or a settings line stands for the folder of the
// settings files, which also plays the program's folder.
void StartupTest::settings_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("beside"); // config.cfg beside the program; null: none
    QTest::addColumn<QString>("dataRoot");
    QTest::addColumn<QString>("batchRoot");
    QTest::addColumn<bool>("showA2B");
    QTest::addColumn<bool>("noTranslation");
    QTest::addColumn<QString>("batchFile");
    QTest::addColumn<bool>("runBatch");

    const QString dflt = QStringLiteral("C:/Data");
    // With no arguments and no file the defaults stay, and the missing file is reported (checked
    // below).
    QTest::newRow("nothing") << QStringList{} << QByteArray() << dflt << dflt << false << false << "" << false;
    QTest::newRow("settings beside the program")
        << QStringList{} << QByteArray("DataRoot D:/Scans\nBatchRoot D:/Bat\nShowAnalyzer2Button 1\n")
        << "D:/Scans" << "D:/Bat" << true << false << "" << false;
    // a.cfg holds "DataRoot A", so the result "A" rather than "beside" shows the file beside the
    // program went unread.
    QTest::newRow("-c replaces the file beside")
        << QStringList{"-c", "%D/a.cfg"} << QByteArray("DataRoot beside\n") << "A" << dflt << false << false << ""
        << false;
    // Only b.cfg is read: BatchRoot becomes B while DataRoot keeps the default that a.cfg would
    // have changed.
    QTest::newRow("-config wins over -c")
        << QStringList{"-c", "%D/a.cfg", "-config", "%D/b.cfg"} << QByteArray() << dflt << "B" << false << false
        << "" << false;
    // A bare -c reads no settings file at all, not even the one beside the program.
    QTest::newRow("-c naming no file") << QStringList{"-c"} << QByteArray("DataRoot beside\n") << dflt << dflt
                                       << false << false << "" << false;
    QTest::newRow("-d wins over the key")
        << QStringList{"-d", "E:/Other"} << QByteArray("DataRoot D:/Scans\n") << "E:/Other" << dflt << false
        << false << "" << false;
    QTest::newRow("-br wins over the key")
        << QStringList{"-br", "E:/B"} << QByteArray("BatchRoot D:/B\n") << dflt << "E:/B" << false << false << ""
        << false;
    // Keys are matched case-sensitively; wrongly cased keys change nothing.
    QTest::newRow("key in other case ignored")
        << QStringList{} << QByteArray("dataroot D:/Scans\nBATCHROOT x\nshowanalyzer2button 1\n") << dflt << dflt
        << false << false << "" << false;
    QTest::newRow("-showA2B 0 wins over the key")
        << QStringList{"-showA2B", "0"} << QByteArray("ShowAnalyzer2Button 1\n") << dflt << dflt << false << false
        << "" << false;
    // -showA2B with no value still overrides the key's 1, leaving the flag false.
    QTest::newRow("-showA2B without value")
        << QStringList{"-showA2B"} << QByteArray("ShowAnalyzer2Button 1\n") << dflt << dflt << false << false << ""
        << false;
    QTest::newRow("-showA2B 1") << QStringList{"-showA2B", "1"} << QByteArray() << dflt << dflt << true << false
                                << "" << false;
    // 4294967297 is 2^32 + 1, so a reading cut to 32 bits would give 1; the flag must stay false.
    QTest::newRow("flag beyond 32 bits")
        << QStringList{} << QByteArray("ShowAnalyzer2Button 4294967297\n") << dflt << dflt << false << false << ""
        << false;
    // The following -e is not taken as the folder: DataRoot becomes empty and -e still turns
    // translation off.
    QTest::newRow("-d without value empties the folder")
        << QStringList{"-d", "-e"} << QByteArray("DataRoot D:/Scans\n") << "" << dflt << false << true << ""
        << false;
    // Lines of the settings file may carry options, which act as they would on the command line.
    QTest::newRow("options as settings keys")
        << QStringList{} << QByteArray("-e\n-d F:/d\n-b job.bat\n-x\n") << "F:/d" << dflt << false << true
        << "job.bat" << true;
    // Settings-file options inside the file are ignored: neither a.cfg's nor b.cfg's values
    // appear.
    QTest::newRow("settings file cannot choose the settings file")
        << QStringList{} << QByteArray("-config %D/b.cfg\n-c %D/a.cfg\n") << dflt << dflt << false << false << ""
        << false;
    // -x sets runBatch on its own, with no batch file named.
    QTest::newRow("-x without -b") << QStringList{"-x"} << QByteArray() << dflt << dflt << false << false << ""
                                   << true;
    QTest::newRow("-b and -x") << QStringList{"-b", "run.bat", "-x"} << QByteArray() << dflt << dflt << false
                               << false << "run.bat" << true;
    QTest::newRow("-b without value") << QStringList{"-b", "-x"} << QByteArray() << dflt << dflt << false << false
                                      << "" << true;
}

void StartupTest::settings()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, beside);
    QFETCH(QString, dataRoot);
    QFETCH(QString, batchRoot);
    QFETCH(bool, showA2B);
    QFETCH(bool, noTranslation);
    QFETCH(QString, batchFile);
    QFETCH(bool, runBatch);

    // The folder holds a.cfg and b.cfg for the -c and -config rows, plus config.cfg when a row
    // gives one; "%D" is replaced by the folder's path.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray d = dir.path().toUtf8();
    QVERIFY(TestUtil::writeTextFile(dir.filePath("a.cfg"), "DataRoot A\n"));
    QVERIFY(TestUtil::writeTextFile(dir.filePath("b.cfg"), "BatchRoot B\n"));
    if (!beside.isNull())
        QVERIFY(TestUtil::writeTextFile(dir.filePath("config.cfg"), QByteArray(beside).replace("%D", d)));

    // argv[0] is the program name, so the options proper begin after it.
    QStringList argv{"lumetra"};
    for (const QString &a : args)
        argv.append(QString(a).replace("%D", dir.path()));

    initGlobalDefaults();
    ConfigStore store;
    store.parseArgs(argv);
    // Captures messages so the missing-file warning neither prints nor goes unchecked.
    MessageCapture quiet;
    const Startup s = Startup::readSettings(store, dir.path());

    QCOMPARE(DataRoot, dataRoot);
    QCOMPARE(BatchRoot, batchRoot);
    QCOMPARE(ShowAnalyzer2Button, showA2B);
    QCOMPARE(s.noTranslation, noTranslation);
    QCOMPARE(s.batchFile, batchFile);
    QCOMPARE(s.runBatch, runBatch);
    // With no file and no arguments the settings file name is empty, so the message has nothing
    // after its colon.
    if (beside.isNull() && args.isEmpty()) {
        QVERIFY(s.settingsFile.isEmpty());
        QCOMPARE(quiet.messages(), QStringList{"Can't open config file : "});
    }
}

// Reached through a symbolic link, the file beside the program is named by its canonical path;
// "real/.." names the temporary folder, which holds no config.cfg, giving an empty name.
void StartupTest::settingsFileBesideProgramIsCanonical()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir("real"));
    QVERIFY(TestUtil::writeTextFile(dir.filePath("real/config.cfg"), "DataRoot R\n"));
    QVERIFY(QFile::link(dir.filePath("real"), dir.filePath("link")));
    ConfigStore store;
    const QString expected = QFileInfo(dir.filePath("real/config.cfg")).canonicalFilePath();
    QCOMPARE(Startup::settingsFileName(store, dir.filePath("link")), expected);
    QCOMPARE(Startup::settingsFileName(store, dir.filePath("real/..")), QString());
}

void StartupTest::translation_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("installed");
    // The translator is filled and installed by default; -e leaves it empty and sets
    // noTranslation.
    QTest::newRow("installed by default") << QStringList{"lumetra"} << true;
    QTest::newRow("-e keeps English") << QStringList{"lumetra", "-e"} << false;
}

void StartupTest::translation()
{
    QFETCH(QStringList, args);
    QFETCH(bool, installed);

    QTemporaryDir dir;
    ConfigStore store;
    store.parseArgs(args);
    QTranslator translator;
    MessageCapture quiet;
    const Startup s = Startup::prepare(store, translator, dir.path());
    QCOMPARE(s.noTranslation, !installed);
    QCOMPARE(!translator.isEmpty(), installed);
    // Installing sends a LanguageChange event to the application; removing
    // succeeds only for an installed translator.
    QCOMPARE(QCoreApplication::removeTranslator(&translator), installed);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(StartupTest)
#include "StartupTest.moc"
