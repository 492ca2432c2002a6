#include "common/TestUtil.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Both programs built from the sources start, headless, with a settings file
// that switches every network link off, and a batch that asks them to quit.
class EditionsStartTest : public QObject
{
    Q_OBJECT
private slots:
    void starts_data();
    void starts();
};

void EditionsStartTest::starts_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<bool>("earlier");
    QTest::newRow("Lumetra") << QStringLiteral(LUMETRA_PROGRAM) << false;
    QTest::newRow("earlier edition") << QStringLiteral(LUMETRA_EARLIER_PROGRAM) << true;
}

void EditionsStartTest::starts()
{
    QFETCH(QString, program);
    QFETCH(bool, earlier);
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("config.cfg"));
    const QString batch = dir.filePath(QStringLiteral("quit.bat"));
    QVERIFY(TestUtil::writeTextFile(config, "USE_STARS 0\nUSE_TCP 0\nUSE_SERVER 0\n"));
    QVERIFY(TestUtil::writeTextFile(batch, "quit\n"));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(program, {"-c", config, "-e", "-d", dir.path(), "-br", dir.path(), "-b", batch, "-x"});
    QVERIFY2(p.waitForStarted(20000), qPrintable(p.errorString()));
    // Start-up under the sanitizers on a loaded machine takes seconds.
    QVERIFY2(p.waitForFinished(120000), "the program did not quit");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    // Only the earlier edition lists its start-up batch on the debug log.
    const QByteArray log = p.readAllStandardError();
    QCOMPARE(log.contains("=========== Batchs in Config =============="), earlier);
}

QTEST_GUILESS_MAIN(EditionsStartTest)
#include "EditionsStartTest.moc"
