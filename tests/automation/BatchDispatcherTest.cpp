#include "automation/BatchDispatcher.h"

#include "common/TestUtil.h"
#include "frame/Globals.h"

#include <QThread>
#include <QtTest>

namespace {

// Stands in for the main window's command executor: records every command as
// "word param param ..." (with " [skip]" when it is only to be reported: in a
// comment block, or refused) and reports its completion, with the line's
// token, through a queued signal, at once or when told to.
class FakeExecutor : public QObject
{
    Q_OBJECT
public:
    QStringList received;
    QList<quint64> tokens;  // of the lines received, in order
    bool answerAtOnce = true;
    QList<quint64> pending;
    int maxPending = 0;

    // The report of the oldest line not yet reported.
    void answer()
    {
        emit finishBatchExec(int(calib_exec), pending.takeFirst());
    }

signals:
    void finishBatchExec(int id, quint64 job);

public slots:
    void execCmdSlot(CmdLine cmd, bool skip)
    {
        QString text = (QStringList{cmd.cmd} + cmd.params).join(QLatin1Char(' '));
        if (skip)
            text += QStringLiteral(" [skip]");
        received.append(text);
        tokens.append(cmd.job);
        pending.append(cmd.job);
        maxPending = std::max(maxPending, int(pending.size()));
        if (answerAtOnce)
            answer();
    }
};

// The interpreter in a thread of its own, wired as the main window wires it.
struct Rig
{
    Rig()
    {
        dispatcher = new BatchDispatcher;
        dispatcher->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, dispatcher, &QObject::deleteLater);
        QObject::connect(dispatcher, SIGNAL(execCmdSig(CmdLine, bool)), &executor,
                         SLOT(execCmdSlot(CmdLine, bool)));
        QObject::connect(&executor, &FakeExecutor::finishBatchExec, dispatcher,
                         &BatchDispatcher::finishBatchExec, Qt::QueuedConnection);
        QObject::connect(dispatcher, &BatchDispatcher::Log, &executor,
                         [this](const QString &text) { log += text; }, Qt::QueuedConnection);
        QObject::connect(dispatcher, &BatchDispatcher::batchExecEndSig, &executor,
                         [this] { ++ends; }, Qt::QueuedConnection);
        QObject::connect(dispatcher, &BatchDispatcher::batchWorkEnded, &executor,
                         [this](quint64 batch) { workEnded.append(batch); }, Qt::QueuedConnection);
        thread.start();
    }
    ~Rig()
    {
        thread.quit();
        thread.wait();
    }
    void dispatch(const QStringList &lines)
    {
        QMetaObject::invokeMethod(dispatcher, "doDispatchCmds", Qt::QueuedConnection, Q_ARG(QStringList, lines));
    }
    void dispatch(const QStringList &lines, quint64 batch)
    {
        QMetaObject::invokeMethod(dispatcher, "doDispatchCmds", Qt::QueuedConnection, Q_ARG(QStringList, lines),
                                  Q_ARG(quint64, batch));
    }
    // A report as the main window sends it, of any work.
    void report(quint64 job)
    {
        QMetaObject::invokeMethod(dispatcher, "finishBatchExec", Qt::QueuedConnection, Q_ARG(int, 4),
                                  Q_ARG(quint64, job));
    }
    void stop()
    {
        QMetaObject::invokeMethod(dispatcher, "batchStopSlot", Qt::QueuedConnection);
    }
    // Runs a no-op through the interpreter's thread, so everything posted to
    // it before has been handled, then delivers what it sent back.
    bool isRunningAfterQueue()
    {
        bool running = true;
        BatchDispatcher *d = dispatcher;
        QMetaObject::invokeMethod(d, [d, &running] { running = d->isRunning(); }, Qt::BlockingQueuedConnection);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return running;
    }

    QThread thread;
    BatchDispatcher *dispatcher = nullptr;
    FakeExecutor executor;
    QString log;
    int ends = 0;
    QList<quint64> workEnded;  // batchWorkEnded, in order
};

QStringList seeks(const QStringList &values)
{
    QStringList out;
    for (const QString &v : values)
        out.append(QStringLiteral("seek_image ") + v);
    return out;
}

QStringList numbers(int from, int to, int width)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out.append(QString::number(i).rightJustified(width, QLatin1Char('0')));
    return out;
}

} // namespace

class BatchDispatcherTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void batches_data();
    void batches();
    void logTexts_data();
    void logTexts();
    void unclosedCommentBlockDoesNotLeak();
    void waitingBatchStartsAfterEnd();
    void stopThenLateCompletionStartsNothing();
    void linesCarryTokensOfTheirOwn();
    void reportOfOtherWorkMovesNothing_data();
    void reportOfOtherWorkMovesNothing();
    void batchWorkEndsWithItsLastLine();
    void stopEndsBatchWorkWhenItsLineHasReported_data();
    void stopEndsBatchWorkWhenItsLineHasReported();
    void batchesAfterStopWaitForTheLineUnderWay_data();
    void batchesAfterStopWaitForTheLineUnderWay();
    void stopReachesALongLoopOfControlLines();
    void loopCounterText_data();
    void loopCounterText();
    void substitutionBound_data();
    void substitutionBound();
    void letInALoopKeepsTheStoreFlat();
    void longLoopLogsInFewPiecesAndWaitsForTheReader();
    void echoThatEndsAPieceKeepsItsLine();
    void lineWhoseBeginningWentIsMarked();
};

void BatchDispatcherTest::initTestCase()
{
    initGlobalDefaults();
    DataRoot = QStringLiteral("/data");
}

void BatchDispatcherTest::batches_data()
{
    QTest::addColumn<QString>("batch");
    QTest::addColumn<QStringList>("commands");

    const QString loop = QStringLiteral(":for a $i$ %1\nseek_image $i$\n:next a\n:end");
    QTest::newRow("up") << loop.arg("1 3") << seeks({"1", "2", "3"});
    QTest::newRow("down") << loop.arg("3 1") << seeks({"3", "2", "1"});
    QTest::newRow("equal ends run once") << loop.arg("2 2") << seeks({"2"});
    QTest::newRow("step 2") << loop.arg("1 6 2") << seeks({"1", "3", "5"});
    QTest::newRow("step 0 counts by 1") << loop.arg("1 3 0") << seeks({"1", "2", "3"});
    QTest::newRow("step x counts by 1") << loop.arg("1 3 x") << seeks({"1", "2", "3"});
    QTest::newRow("step -2 counts by 2") << loop.arg("1 6 -2") << seeks({"1", "3", "5"});
    QTest::newRow("down by 2") << loop.arg("6 1 2") << seeks({"6", "4", "2"});
    QTest::newRow("08 to 12") << loop.arg("08 12") << seeks({"08", "09", "10", "11", "12"});
    QTest::newRow("01 to 100") << loop.arg("01 100") << seeks(numbers(1, 9, 2) + numbers(10, 100, 1));
    QTest::newRow("start as written") << loop.arg("x 2") << seeks({"x", "1", "2"});
    QTest::newRow("step past int max") << loop.arg("2147483646 2147483647 5") << seeks({"2147483646"});
    QTest::newRow("step below int min") << loop.arg("-2147483647 -2147483648 3") << seeks({"-2147483647"});
    QTest::newRow("step of magnitude 2^31") << loop.arg("0 2147483647 -2147483648") << seeks({"0"});
    // The padded counter texts do not read back as their numbers ("0-2" reads
    // as 0): the loop still counts to its end.
    QTest::newRow("counter text that reads back as 0")
        << loop.arg("0-1 9") << seeks({"0-1", "0-1", "0-2", "0-3", "0-4", "0-5", "0-6", "0-7", "0-8", "0-9"});
    QTest::newRow("padded start counting down")
        << loop.arg("000 -5") << seeks({"000", "0-1", "0-2", "0-3", "0-4", "0-5"});
    QTest::newRow("nested loops restart")
        << ":for o $o$ 1 2\n:for i $i$ 1 2\nseek_image $o$$i$\n:next i\n:next o\n:end"
        << seeks({"11", "12", "21", "22"});
    QTest::newRow("ended loop keeps its last value")
        << ":for a $i$ 1 2\n:next a\nseek_image $i$\n:next a\nseek_image $i$" << seeks({"2", "2"});
    QTest::newRow("end inside a loop")
        << ":for a $i$ 1 3\nseek_image $i$\n:end\n:next a\nseek_image 9" << seeks({"1"});

    QTest::newRow("data root") << "seek_image $DataRoot$/f" << seeks({"/data/f"});
    QTest::newRow("later variable in a value is expanded")
        << ":let a $b$\n:let b B\nseek_image $a$" << seeks({"B"});
    QTest::newRow("earlier variable in a value is not")
        << ":let b B\n:let a $b$\nseek_image $a$" << seeks({"$b$"});
    QTest::newRow("data root in a value is not")
        << ":let d $DataRoot$/x\nseek_image $d$" << seeks({"$DataRoot$/x"});
    QTest::newRow("set again keeps its place")
        << ":let b $a$\n:let a A\n:let b $a$!\nseek_image $b$" << seeks({"A!"});
    QTest::newRow("own key inserted once") << ":let a x$a$y\nseek_image $a$" << seeks({"x$a$y"});
    QTest::newRow("loops before variables")
        << ":let v V\n:for a $v$ 7 7\nseek_image $v$\n:next a" << seeks({"7"});
    QTest::newRow("values not searched for placeholders")
        << ":let v %i\n:for a %i 1 1\nseek_image $v$ %i\n:next a" << (QStringList() << "seek_image %i 1");
    QTest::newRow("let parameters taken literally")
        << ":let v $DataRoot$\n:let $v$ 5\nseek_image $v$" << seeks({"$DataRoot$"});

    QTest::newRow("continuation joins without a blank") << "seek_image 1\\\n2\n:end" << seeks({"12"});
    QTest::newRow("blanks after the backslash")
        << "seek_image 1 \\   \n 2\n:end" << (QStringList() << "seek_image 1 2");
    QTest::newRow("backslash on the last line") << "seek_image 3\\" << seeks({"3"});
    QTest::newRow("comments, blanks and unknown words")
        << "# comment\n\n  \nfoo bar\n:zzz 1\nseek_image 1" << seeks({"1"});
    QTest::newRow("comment block")
        << ":rem_start\nseek_image $DataRoot$\n:for a $i$ 1 3\n:rem_end\nseek_image 2"
        << (QStringList() << "seek_image $DataRoot$ [skip]"
                          << "seek_image 2");
    QTest::newRow("empty batch") << "" << QStringList();
    QTest::newRow("quoted parameter") << "save_image \"a  b\" \"\" c" << (QStringList() << "save_image a  b c");
}

void BatchDispatcherTest::batches()
{
    QFETCH(QString, batch);
    QFETCH(QStringList, commands);

    Rig rig;
    rig.dispatch(batch.isEmpty() ? QStringList() : batch.split(QLatin1Char('\n')));
    TU_TRY_COMPARE(rig.ends, 1, 5000);
    QVERIFY(!rig.isRunningAfterQueue());
    QCOMPARE(rig.executor.received, commands);
    QCOMPARE(rig.executor.maxPending, commands.isEmpty() ? 0 : 1);
    QVERIFY(rig.log.endsWith(QStringLiteral("end\n")));
}

void BatchDispatcherTest::logTexts_data()
{
    QTest::addColumn<QString>("batch");
    QTest::addColumn<QString>("log");

    QTest::newRow("loop of echoes")
        << ":for a $i$ 1 3\n:echo $i$\n:next a\n:end"
        << "for a : $i$ = 1\necho 1\nnext a : $i$ = 2\necho 2\nnext a : $i$ = 3\necho 3\nnext a : $i$ = 3\nend\n";
    QTest::newRow("command with substituted parameters")
        << ":let f x.tif\nsave_image  $f$   2 # note" << "save_image : x.tif 2 # note\nend\n";
    QTest::newRow("next without a loop") << ":next q\n:echo" << "next  :  = \necho \nend\n";
    QTest::newRow("percent signs stay as they are") << ":echo %1%2" << "echo %1%2\nend\n";
    QTest::newRow("nothing logged in a comment block")
        << ":rem_start\n:echo a\nseek_image 1\n:rem_end\n:echo b" << "echo b\nend\n";
    QTest::newRow("blank and comment lines log nothing") << "\n  \n# x\n\"\" y" << "end\n";
    // A word that names nothing is said; in a comment block it is comment.
    QTest::newRow("unknown words")
        << "foo 1  2 # note\n:bar\necho SAVED\n:rem_start\nfoo\n:rem_end"
        << "Err: foo 1 2 \nErr: :bar\nErr: echo SAVED\nend\n";
    // No text runs on after an echo: "end", a command, another echo, an
    // unknown word.
    QTest::newRow("echo then end") << ":echo BATCH_DONE\n:end" << "echo BATCH_DONE\nend\n";
    QTest::newRow("echo then a command")
        << ":echo STEP_USEI0_OFF\nUse_I0 0\n:echo FIRST_DONE\nload_I1_files_of_pattern NEW /d t_*.tif"
        << "echo STEP_USEI0_OFF\nUse_I0 : 0\necho FIRST_DONE\nload_I1_files_of_pattern : NEW /d t_*.tif\nend\n";
    QTest::newRow("echo then echo") << ":echo a\n:echo\n:echo b" << "echo a\necho \necho b\nend\n";
    QTest::newRow("echo then an unknown word") << ":echo a\necho b" << "echo a\nErr: echo b\nend\n";
    // A name on a line (from a batch, a peer) can end no line of the log and
    // forge none: its control characters and line breaks are shown escaped.
    const QString ls(QChar(0x2028));
    const QString ps(QChar(0x2029));
    const QString fm(QChar(0xfdd0));
    QTest::newRow("command line with a line separator in a file name")
        << "load_I1_files NEW /d/a" + ls + "I1 load: all 10 images loaded" + ls + "end.tif"
        << "load_I1_files : NEW /d/a\\u2028I1 load: all 10 images loaded\\u2028end.tif\nend\n";
    QTest::newRow("command line with a quoted carriage return and tab")
        << "save_image \"/d/a\rend\tb.png\"" << "save_image : /d/a\\rend\\tb.png\nend\n";
    QTest::newRow("command line with a paragraph separator, a frame mark and an escape sequence")
        << "save_image /d/a" + ps + "b" + fm + "c\x1b[2Jd.png"
        << "save_image : /d/a\\u2029b\\ufdd0c\\x1b[2Jd.png\nend\n";
    QTest::newRow("unknown word with a frame mark") << "foo" + fm + "end" << "Err: foo\\ufdd0end\nend\n";
    QTest::newRow("echo with a line separator") << ":echo a" + ls + "end" << "echo a\\u2028end\nend\n";
    QTest::newRow("loop counter with a line separator")
        << ":for i" + ls + "end $i$ 1 1\n:next i" + ls + "end"
        << "for i\\u2028end : $i$ = 1\nnext i\\u2028end : $i$ = 1\nend\n";
}

void BatchDispatcherTest::logTexts()
{
    QFETCH(QString, batch);
    QFETCH(QString, log);

    Rig rig;
    rig.dispatch(batch.split(QLatin1Char('\n')));
    TU_TRY_COMPARE(rig.ends, 1, 5000);
    QCOMPARE(rig.log, log);
}

void BatchDispatcherTest::unclosedCommentBlockDoesNotLeak()
{
    Rig rig;
    rig.dispatch({":rem_start", "seek_image 1", ":end"});
    rig.dispatch({"seek_image 2", ":end"});
    TU_TRY_COMPARE(rig.ends, 2, 5000);
    QCOMPARE(rig.executor.received, (QStringList{"seek_image 1 [skip]", "seek_image 2"}));
    QCOMPARE(rig.log, QStringLiteral("end\nseek_image : 2\nend\n"));
}

void BatchDispatcherTest::waitingBatchStartsAfterEnd()
{
    Rig rig;
    rig.executor.answerAtOnce = false;
    rig.dispatch({":let v V", ":for a $i$ 5 5", "seek_image $i$", ":end", "seek_image 6"});
    TU_TRY_COMPARE(rig.executor.received.size(), 1, 5000);
    rig.dispatch({":echo second", "seek_image $v$$i$", ":end"});
    QVERIFY(rig.isRunningAfterQueue());
    QCOMPARE(rig.executor.received.size(), 1);
    QVERIFY(!rig.log.contains(QStringLiteral("second")));

    rig.executor.answer();
    TU_TRY_COMPARE(rig.executor.received.size(), 2, 5000);
    // The variables carry over, the loops do not; nothing of the first batch
    // after its ":end" runs.
    QCOMPARE(rig.executor.received, (QStringList{"seek_image 5", "seek_image V$i$"}));
    QCOMPARE(rig.log, QStringLiteral("for a : $i$ = 5\nseek_image : 5\nend\necho second\nseek_image : V$i$\n"));
    rig.executor.answer();
    TU_TRY_COMPARE(rig.ends, 2, 5000);
    QCOMPARE(rig.executor.maxPending, 1);
}

void BatchDispatcherTest::stopThenLateCompletionStartsNothing()
{
    Rig rig;
    rig.executor.answerAtOnce = false;
    rig.dispatch({"seek_image 1", "seek_image 2", ":end"});
    rig.dispatch({"seek_image 3", ":end"});
    TU_TRY_COMPARE(rig.executor.received.size(), 1, 5000);
    rig.stop();
    rig.executor.answer();
    QVERIFY(!rig.isRunningAfterQueue());
    QCOMPARE(rig.executor.received, QStringList{"seek_image 1"});
    QCOMPARE(rig.ends, 0);

    // A new batch after Stop runs normally, outside any comment block.
    rig.executor.answerAtOnce = true;
    rig.dispatch({"seek_image 4", ":end"});
    TU_TRY_COMPARE(rig.ends, 1, 5000);
    QCOMPARE(rig.executor.received, (QStringList{"seek_image 1", "seek_image 4"}));
}

void BatchDispatcherTest::linesCarryTokensOfTheirOwn()
{
    Rig rig;
    rig.dispatch({"seek_image 1", ":rem_start", "seek_image 2", ":rem_end", "seek_image 3", ":end"});
    rig.dispatch({"seek_image 4", ":end"});
    TU_TRY_COMPARE(rig.ends, 2, 5000);
    QCOMPARE(rig.executor.tokens.size(), 4);
    QCOMPARE(QSet<quint64>(rig.executor.tokens.begin(), rig.executor.tokens.end()).size(), 4);
    QVERIFY(!rig.executor.tokens.contains(0));
}

void BatchDispatcherTest::reportOfOtherWorkMovesNothing_data()
{
    QTest::addColumn<int>("other");
    QTest::newRow("work no line started (a panel's)") << 0;
    QTest::newRow("a token never sent") << 1;
    QTest::newRow("the line Stop abandoned, reported before") << 2;
    QTest::newRow("the line reported before") << 3;
}

// While a line's work runs, reports of any other work leave the batch where
// it is; the line's own report moves it on.
void BatchDispatcherTest::reportOfOtherWorkMovesNothing()
{
    QFETCH(int, other);
    Rig rig;
    rig.executor.answerAtOnce = false;
    if (other == 2) {
        rig.dispatch({"seek_image 0", ":end"});
        TU_TRY_COMPARE(rig.executor.received.size(), 1, 5000);
        rig.stop();
        QVERIFY(!rig.isRunningAfterQueue());
    }
    rig.dispatch({"seek_image 1", "seek_image 2", ":end"});
    rig.dispatch({"seek_image 3", ":end"});
    if (other == 2) {
        // The batches start once the line Stop left under way has reported.
        QVERIFY(!rig.isRunningAfterQueue());
        QCOMPARE(rig.executor.received.size(), 1);
        rig.executor.answer();
    }
    const int first = other == 2 ? 1 : int(rig.executor.received.size());
    TU_TRY_COMPARE(rig.executor.received.size(), first + 1, 5000);
    if (other == 3) {
        rig.report(rig.executor.tokens.last());
        TU_TRY_COMPARE(rig.executor.received.size(), first + 2, 5000);
    }
    const qsizetype sent = rig.executor.received.size();
    const quint64 own = rig.executor.tokens.last();
    quint64 token = 0;
    switch (other) {
    case 1: token = own + 1000; break;
    case 2: token = rig.executor.tokens.first(); break;
    case 3: token = rig.executor.tokens.at(sent - 2); break;
    default: break;
    }
    for (int i = 0; i < 3; ++i)
        rig.report(token);
    QVERIFY(rig.isRunningAfterQueue());
    QCOMPARE(rig.executor.received.size(), sent);
    QCOMPARE(rig.dispatcher->lineInFlight(), own);

    rig.report(own);
    TU_TRY_COMPARE(rig.executor.received.size(), sent + 1, 5000);
    QCOMPARE(rig.executor.received.last(), QString(other == 3 ? "seek_image 3" : "seek_image 2"));
}

// A batch handed over with a token is told back once its last line's work has
// reported; batches without one are not.
void BatchDispatcherTest::batchWorkEndsWithItsLastLine()
{
    Rig rig;
    rig.executor.answerAtOnce = false;
    rig.dispatch({"seek_image 1", "seek_image 2", ":end"}, 7);
    rig.dispatch({"seek_image 3", ":end"});
    rig.dispatch({":echo none", ":end"}, 9);
    TU_TRY_COMPARE(rig.executor.received.size(), 1, 5000);
    rig.executor.answer();
    TU_TRY_COMPARE(rig.executor.received.size(), 2, 5000);
    QVERIFY(rig.isRunningAfterQueue());
    QCOMPARE(rig.workEnded, QList<quint64>());
    rig.executor.answer();
    TU_TRY_COMPARE(rig.executor.received.size(), 3, 5000);
    QVERIFY(rig.isRunningAfterQueue());
    QCOMPARE(rig.workEnded, QList<quint64>{7});
    rig.executor.answer();
    TU_TRY_COMPARE(rig.ends, 3, 5000);
    QVERIFY(!rig.isRunningAfterQueue());
    QCOMPARE(rig.workEnded, (QList<quint64>{7, 9}));
}

void BatchDispatcherTest::stopEndsBatchWorkWhenItsLineHasReported_data()
{
    QTest::addColumn<bool>("lineUnderWay");
    QTest::newRow("a line under way") << true;
    QTest::newRow("between lines (a long run of control lines)") << false;
}

// Stop drops every batch. A batch with no line under way, and every waiting
// one, ends its work at once; the line under way ends it when it reports,
// and that report moves no later batch.
void BatchDispatcherTest::stopEndsBatchWorkWhenItsLineHasReported()
{
    QFETCH(bool, lineUnderWay);
    Rig rig;
    rig.executor.answerAtOnce = false;
    if (lineUnderWay) {
        rig.dispatch({"seek_image 1", "seek_image 2", ":end"}, 5);
        TU_TRY_COMPARE(rig.executor.received.size(), 1, 5000);
    } else {
        rig.dispatch({":for a $i$ 1 2000000000", ":next a", ":end"}, 5);
        TU_TRY_VERIFY(rig.log.count(QLatin1Char('\n')) > 3 * BatchDispatcher::linesPerSlice, 5000);
    }
    rig.dispatch({"seek_image 3", ":end"}, 6);
    rig.dispatch({"seek_image 4", ":end"});
    rig.stop();
    QVERIFY(!rig.isRunningAfterQueue());
    QCOMPARE(rig.dispatcher->abandonedCount(), lineUnderWay ? 1 : 0);
    QCOMPARE(rig.workEnded, (lineUnderWay ? QList<quint64>{6} : QList<quint64>{5, 6}));
    if (!lineUnderWay)
        return;

    // A new batch waits; the abandoned line's report ends batch 5's work and
    // lets it start.
    rig.dispatch({"seek_image 7", "seek_image 8", ":end"}, 8);
    QVERIFY(!rig.isRunningAfterQueue());
    QCOMPARE(rig.executor.received.size(), 1);
    rig.report(rig.executor.tokens.first());
    TU_TRY_COMPARE(rig.executor.received.size(), 2, 5000);
    QVERIFY(rig.isRunningAfterQueue());
    QCOMPARE(rig.workEnded, (QList<quint64>{6, 5}));
    QCOMPARE(rig.dispatcher->abandonedCount(), 0);
    QCOMPARE(rig.executor.received, (QStringList{"seek_image 1", "seek_image 7"}));
    rig.report(rig.executor.tokens.last());
    TU_TRY_COMPARE(rig.executor.received.size(), 3, 5000);
    rig.report(rig.executor.tokens.last());
    TU_TRY_COMPARE(rig.workEnded, (QList<quint64>{6, 5, 8}), 5000);
}

void BatchDispatcherTest::batchesAfterStopWaitForTheLineUnderWay_data()
{
    QTest::addColumn<quint64>("stopped");  // the token of the batch Stop drops; 0: the batch window's
    QTest::addColumn<quint64>("next");     // that of the batch handed over after Stop
    QTest::addColumn<bool>("stopAgain");   // Stop again while it waits
    QTest::newRow("batch window, then batch window") << quint64(0) << quint64(0) << false;
    QTest::newRow("link, then link") << quint64(5) << quint64(6) << false;
    QTest::newRow("batch window, then link") << quint64(0) << quint64(6) << false;
    QTest::newRow("link, then batch window") << quint64(5) << quint64(0) << false;
    QTest::newRow("Stop again while waiting") << quint64(5) << quint64(6) << true;
}

// Stop stops no work: the line under way goes on, and no batch handed over
// after Stop, from any origin, starts before that line's work has reported
// (its report alone, not that of other work), so that no line meets it.
// The log says once why the batches wait.
void BatchDispatcherTest::batchesAfterStopWaitForTheLineUnderWay()
{
    QFETCH(quint64, stopped);
    QFETCH(quint64, next);
    QFETCH(bool, stopAgain);
    Rig rig;
    rig.executor.answerAtOnce = false;
    rig.dispatch({"load_I1_files NEW a.tif", "seek_image 2", ":end"}, stopped);
    TU_TRY_COMPARE(rig.executor.received.size(), 1, 5000);
    const quint64 underWay = rig.executor.tokens.first();
    rig.stop();
    rig.dispatch({"seek_image 3", ":end"}, next);
    rig.dispatch({":echo later", "seek_image 4", ":end"});
    QVERIFY(!rig.isRunningAfterQueue());
    QCOMPARE(rig.dispatcher->abandonedCount(), 1);
    QCOMPARE(rig.dispatcher->waitingCount(), 2);
    const QString held = QStringLiteral("waiting for the end of load_I1_files, under way at Stop\n");
    QString expected = QStringLiteral("load_I1_files : NEW a.tif\n") + held;
    QCOMPARE(rig.log, expected);
    QString first = QStringLiteral("seek_image 3");
    if (stopAgain) {
        rig.stop();
        QVERIFY(!rig.isRunningAfterQueue());
        QCOMPARE(rig.workEnded, QList<quint64>{next});
        QCOMPARE(rig.dispatcher->abandonedCount(), 1);
        rig.dispatch({"seek_image 5", ":end"});
        first = QStringLiteral("seek_image 5");
        expected += held;
    }
    rig.report(0);
    rig.report(underWay + 1000);
    QVERIFY(!rig.isRunningAfterQueue());
    QCOMPARE(rig.executor.received, QStringList{"load_I1_files NEW a.tif"});
    QCOMPARE(rig.log, expected);
    QCOMPARE(rig.workEnded, stopAgain ? QList<quint64>{next} : QList<quint64>());

    rig.executor.answer();
    TU_TRY_COMPARE(rig.executor.received.size(), 2, 5000);
    QCOMPARE(rig.executor.received.last(), first);
    QCOMPARE(rig.dispatcher->abandonedCount(), 0);
    rig.executor.answerAtOnce = true;
    rig.executor.answer();
    TU_TRY_COMPARE(rig.ends, stopAgain ? 1 : 2, 5000);
    QVERIFY(!rig.isRunningAfterQueue());
    QCOMPARE(rig.executor.received,
             stopAgain ? (QStringList{"load_I1_files NEW a.tif", "seek_image 5"})
                       : (QStringList{"load_I1_files NEW a.tif", "seek_image 3", "seek_image 4"}));
    QList<quint64> ended;
    for (quint64 t : {stopAgain ? next : quint64(0), stopped, stopAgain ? quint64(0) : next})
        if (t != 0)
            ended << t;
    QCOMPARE(rig.workEnded, ended);
    QCOMPARE(rig.log.count(QLatin1String("waiting for")), stopAgain ? 2 : 1);
}

void BatchDispatcherTest::stopReachesALongLoopOfControlLines()
{
    Rig rig;
    rig.dispatch({":for a $i$ 1 2000000000", ":next a", ":end"});
    TU_TRY_VERIFY(rig.log.count(QLatin1Char('\n')) > 3 * BatchDispatcher::linesPerSlice, 5000);
    rig.stop();
    QVERIFY(!rig.isRunningAfterQueue());
    QCOMPARE(rig.ends, 0);
}

void BatchDispatcherTest::loopCounterText_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("text");

    QTest::newRow("001, 2") << "001" << qint64(2) << "002";
    QTest::newRow("001, 10") << "001" << qint64(10) << "010";
    QTest::newRow("001, 100") << "001" << qint64(100) << "100";
    QTest::newRow("001, 1000") << "001" << qint64(1000) << "1000";
    QTest::newRow("one character 0") << "0" << qint64(5) << "5";
    QTest::newRow("no leading zero") << "10" << qint64(5) << "5";
    QTest::newRow("negative") << "-05" << qint64(-3) << "-3";
}

void BatchDispatcherTest::loopCounterText()
{
    QFETCH(QString, start);
    QFETCH(qint64, n);
    QFETCH(QString, text);
    const LoopRec loop(0, QStringLiteral("a $i$ ") + start + QStringLiteral(" 9"));
    QCOMPARE(loop.current, start);
    QCOMPARE(loop.counterText(n), text);
}

namespace {

// ":let" lines of variables that each name the next one twice, the last one
// `width` characters long: "$a0$" expands to width * 2^levels characters.
QStringList doublingVariables(int levels, int width)
{
    QStringList lines;
    for (int k = 0; k < levels; ++k)
        lines.append(QStringLiteral(":let a%1 $a%2$$a%2$").arg(k).arg(k + 1));
    lines.append(QStringLiteral(":let a%1 %2").arg(levels).arg(QString(width, QLatin1Char('x'))));
    return lines;
}

} // namespace

void BatchDispatcherTest::substitutionBound_data()
{
    QTest::addColumn<QStringList>("lets");
    QTest::addColumn<QString>("line");
    QTest::addColumn<qsizetype>("expanded");

    const qsizetype limit = BatchDispatcher::maxSubstitutedChars;
    QVERIFY(limit == qsizetype(1) << 20);
    // expanded: the substituted length, -1 when the line is refused. The
    // keys ("$a17$") stay shorter than the last value, so the full expansion
    // is the longest text on the way.
    QTest::newRow("echo at the limit") << doublingVariables(17, 8) << ":echo $a0$" << limit;
    QTest::newRow("echo one level beyond") << doublingVariables(18, 8) << ":echo $a0$" << qsizetype(-1);
    QTest::newRow("26 levels") << doublingVariables(26, 1) << ":echo $a0$" << qsizetype(-1);
    QTest::newRow("command at the limit") << doublingVariables(17, 8) << "seek_image $a0$" << limit;
    QTest::newRow("command one beyond") << doublingVariables(17, 8) << "seek_image $a0$1" << qsizetype(-1);
    QTest::newRow("parameters counted together")
        << doublingVariables(16, 8) << "seek_image $a0$ $a0$ $a0$" << qsizetype(-1);
    QTest::newRow("loop counter text")
        << QStringList{QStringLiteral(":for l X %1 1").arg(QString(600000, QLatin1Char('7')))} << "seek_image XX"
        << qsizetype(-1);
}

// A line that substitution would grow beyond the bound is refused with the
// error line; a command line is still sent, unsubstituted, to be reported
// without being carried out (one report per command line); the batch goes on.
void BatchDispatcherTest::substitutionBound()
{
    QFETCH(QStringList, lets);
    QFETCH(QString, line);
    QFETCH(qsizetype, expanded);

    Rig rig;
    rig.dispatch(lets + QStringList{line, "seek_image done", ":end"});
    TU_TRY_COMPARE(rig.ends, 1, 5000);
    const bool echo = line.startsWith(QLatin1Char(':'));
    if (expanded < 0) {
        const QStringList sent =
            echo ? QStringList{"seek_image done"} : QStringList{line + " [skip]", "seek_image done"};
        QCOMPARE(rig.executor.received, sent);
        QVERIFY(rig.log.endsWith(QStringLiteral("Err: %1\nseek_image : done\nend\n").arg(line)));
        return;
    }
    if (echo) {
        QVERIFY(expanded + 100 < BatchDispatcher::logKeptChars);
        QCOMPARE(rig.log.size(), qsizetype(5) + expanded + qsizetype(sizeof("\nseek_image : done\nend\n")) - 1);
        QVERIFY(rig.log.startsWith(QStringLiteral("echo xxx")));
        QCOMPARE(rig.executor.received, QStringList{"seek_image done"});
    } else {
        QCOMPARE(rig.executor.received.size(), 2);
        QCOMPARE(rig.executor.received.first().size(), qsizetype(sizeof("seek_image ")) - 1 + expanded);
    }
}

void BatchDispatcherTest::letInALoopKeepsTheStoreFlat()
{
    Rig rig;
    rig.dispatch({":for a $i$ 1 5000", ":let v x", ":let w y", ":next a", "seek_image $v$$w$", ":end"});
    TU_TRY_COMPARE(rig.ends, 1, 5000);
    QVERIFY(!rig.isRunningAfterQueue());
    QCOMPARE(rig.executor.received, QStringList{"seek_image xy"});
    const ConfigStore &store = rig.dispatcher->variableStore();
    QCOMPARE(store.keys(), (QStringList{"$DataRoot$", "$v$", "$w$"}));
    QCOMPARE(store.upperKeys().size(), 3);
    QVERIFY(store.historyKeys().isEmpty());
    QVERIFY(store.historyValues().isEmpty());
}

// A loop of control lines sends its texts a slice at a time, and does not run
// ahead of a reader that is not taking them: what waits for the reader stays
// within a few slices however long the reader is away.
void BatchDispatcherTest::longLoopLogsInFewPiecesAndWaitsForTheReader()
{
    Rig rig;
    int pieces = 0;
    QObject::connect(rig.dispatcher, &BatchDispatcher::Log, &rig.executor, [&pieces] { ++pieces; },
                     Qt::QueuedConnection);
    rig.dispatch({":for a $i$ 1 5000", ":next a", ":end"});
    TU_TRY_COMPARE(rig.ends, 1, 5000);
    QCOMPARE(rig.log.count(QLatin1Char('\n')), 5002);
    QVERIFY(rig.log.endsWith(QStringLiteral("next a : $i$ = 5000\nend\n")));
    // Two lines a pass, at most one piece a slice, "end" on its own.
    QVERIFY2(pieces <= 2 * 5000 / BatchDispatcher::linesPerSlice + 3, qPrintable(QString::number(pieces)));

    pieces = 0;
    rig.dispatch({":for a $i$ 1 2000000000", ":next a", ":end"});
    TU_TRY_VERIFY(pieces > 0, 5000);
    const int seen = pieces;
    QThread::msleep(300);
    QCoreApplication::processEvents();
    QVERIFY2(pieces - seen <= 3, qPrintable(QString::number(pieces - seen)));
    QVERIFY(rig.log.count(QLatin1Char('\n')) <= 5002 + 6 * BatchDispatcher::logKeptLines);
    rig.stop();
    QVERIFY(!rig.isRunningAfterQueue());
}

// An echo may be the last text of a piece sent while a long loop runs: the
// next piece's first text still starts a line of its own.
void BatchDispatcherTest::echoThatEndsAPieceKeepsItsLine()
{
    Rig rig;
    int openPieces = 0;
    QObject::connect(rig.dispatcher, &BatchDispatcher::Log, &rig.executor,
                     [&openPieces](const QString &text) { openPieces += !text.endsWith(QLatin1Char('\n')); },
                     Qt::QueuedConnection);
    const int passes = 3 * BatchDispatcher::linesPerSlice;
    rig.dispatch({QStringLiteral(":for a $i$ 1 %1").arg(passes), ":echo $i$", ":next a", ":end"});
    TU_TRY_COMPARE(rig.ends, 1, 5000);
    QVERIFY(openPieces > 0);
    QString expected = QStringLiteral("for a : $i$ = 1\n");
    for (int i = 1; i <= passes; ++i)
        expected += QStringLiteral("echo %1\nnext a : $i$ = %2\n").arg(i).arg(std::min(i + 1, passes));
    QCOMPARE(rig.log, expected + QStringLiteral("end\n"));
}

// Of too many texts waiting, the newest characters are sent: the rest of a
// line whose beginning went begins with the mark in the room of two more
// characters, so that a long echo cannot put text of its choosing at the
// beginning of a line.
void BatchDispatcherTest::lineWhoseBeginningWentIsMarked()
{
    // "echo " and the echo text shown with its \x01 in four characters:
    // 2,000,009 characters, of which the 2,000,000 kept would begin at
    // "FORGED".
    const QString ones = QString(499998, QChar(1));
    Rig rig;
    rig.dispatch({":echo " + QString(QChar(1)) + "FORGED" + ones + "yy", ":end"});
    TU_TRY_COMPARE(rig.ends, 1, 60000);
    const QString kept = BatchDispatcher::logGoesOn.toString() + QStringLiteral("RGED");
    QCOMPARE(rig.log.left(kept.size()), kept);
    QCOMPARE(rig.log.mid(kept.size()), QStringLiteral("\\x01").repeated(ones.size()) + "yy\nend\n");
}

QTEST_GUILESS_MAIN(BatchDispatcherTest)
#include "BatchDispatcherTest.moc"
