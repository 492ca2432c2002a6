#include "automation/BatchDispatcher.h"

#include "common/TestUtil.h"
#include "earlier/Edition.h"
#include "frame/Globals.h"

#include <QtTest>

namespace {

// The interpreter driven in the test's own thread (its slots run directly),
// so its debug lines reach the capture from this thread. Every command is
// answered at once through a queued report, as the main window answers.
struct Rig : QObject
{
    Rig()
    {
        connect(&dispatcher, &BatchDispatcher::execCmdSig, this, [this](const CmdLine &cmd, bool) {
            commands.append(cmd.cmd);
            QMetaObject::invokeMethod(&dispatcher, "finishBatchExec", Qt::QueuedConnection, Q_ARG(int, 0),
                                      Q_ARG(quint64, cmd.job));
        });
        connect(&dispatcher, &BatchDispatcher::Log, this, [this](const QString &t) { log.append(t); });
        connect(&dispatcher, &BatchDispatcher::batchExecEndSig, this, [this] { ++endSignals; });
    }
    void runUntilIdle()
    {
        TU_TRY_VERIFY(!dispatcher.isRunning(), 180000);
    }

    BatchDispatcher dispatcher;
    QStringList commands;
    QStringList log;
    int endSignals = 0;
};

} // namespace

class EarlierBatchDispatcherTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void endsInPlace_data();
    void endsInPlace();
    void echoAndHandOverLines();
    void waitingBatchStartsAfterTheEnd();
    void controlWordTestIsSilent();
};

void EarlierBatchDispatcherTest::initTestCase()
{
    initGlobalDefaults();
    Edition::set(Edition::Earlier);
}

void EarlierBatchDispatcherTest::cleanupTestCase()
{
    Edition::set(Edition::Main);
}

void EarlierBatchDispatcherTest::endsInPlace_data()
{
    QTest::addColumn<QStringList>("batch");
    QTest::addColumn<QStringList>("commands");
    QTest::newRow(":end") << QStringList{"seek_image 1", ":end", "seek_image 2"} << QStringList{"seek_image"};
    QTest::newRow("last line, no :end") << QStringList{"seek_image 1", "seek_image 2"}
                                        << QStringList{"seek_image", "seek_image"};
    QTest::newRow(":end taken in as a continuation") << QStringList{"seek_image 1\\", ":end"}
                                                     << QStringList{"seek_image"};
    QTest::newRow("empty list") << QStringList() << QStringList();
}

// The batch ends where the main edition calls its end slot, with the same
// work and without the end signal; the interpreter is idle afterwards.
void EarlierBatchDispatcherTest::endsInPlace()
{
    QFETCH(QStringList, batch);
    QFETCH(QStringList, commands);
    Rig rig;
    rig.dispatcher.doDispatchCmds(batch);
    rig.runUntilIdle();
    QCOMPARE(rig.commands, commands);
    QCOMPARE(rig.log.count(QStringLiteral("end\n")), 1);
    QCOMPARE(rig.log.last(), QStringLiteral("end\n"));
    QCOMPARE(rig.endSignals, 0);

    // The main edition announces the same end.
    Edition::set(Edition::Main);
    Rig main;
    main.dispatcher.doDispatchCmds(batch);
    main.runUntilIdle();
    Edition::set(Edition::Earlier);
    QCOMPARE(main.commands, commands);
    QCOMPARE(main.endSignals, 1);
}

void EarlierBatchDispatcherTest::echoAndHandOverLines()
{
    Rig rig;
    TestUtil::MessageCapture capture;
    rig.dispatcher.doDispatchCmds({":echo hello"});
    rig.runUntilIdle();
    const QStringList &m = capture.messages();
    QVERIFY(m.contains(QStringLiteral("dispacher :: do dispach cmds 1 false")));
    QVERIFY(m.contains(QStringLiteral("\"echo hello\"")));
    QVERIFY(rig.log.contains(QStringLiteral("echo hello")));

    // No parameter: the empty text.
    rig.dispatcher.doDispatchCmds({":echo"});
    rig.runUntilIdle();
    QVERIFY(capture.messages().contains(QStringLiteral("\"echo \"")));
}

void EarlierBatchDispatcherTest::waitingBatchStartsAfterTheEnd()
{
    Rig rig;
    TestUtil::MessageCapture capture;
    // The first waits for its command's report, so the second is handed over
    // while it runs.
    rig.dispatcher.doDispatchCmds({"seek_image 1", "seek_image 2"});
    rig.dispatcher.doDispatchCmds({"seek_image 3"});
    QVERIFY(capture.messages().contains(QStringLiteral("dispacher :: do dispach cmds 1 true")));
    rig.runUntilIdle();
    QCOMPARE(rig.commands, (QStringList{"seek_image", "seek_image", "seek_image"}));
    QCOMPARE(rig.log.count(QStringLiteral("end\n")), 2);
    QCOMPARE(rig.endSignals, 0);
}

// The executor's test for a control word leaves no trace in this edition.
void EarlierBatchDispatcherTest::controlWordTestIsSilent()
{
    TestUtil::MessageCapture capture;
    QVERIFY(isCtrlCmd(CmdLine(QStringLiteral(":echo hello"))));
    QVERIFY(!isCtrlCmd(CmdLine(QStringLiteral("load_I1_files x"))));
    QVERIFY(capture.messages().isEmpty());
}

QTEST_GUILESS_MAIN(EarlierBatchDispatcherTest)
#include "EarlierBatchDispatcherTest.moc"
