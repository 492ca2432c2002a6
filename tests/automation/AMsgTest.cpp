/*
 * Tests AMsg, the record for one line of the Stars protocol, and the command registry helpers in
 * StarsCommand. parseMessage splits a "from>to command params" line into sender and receiver with
 * their node and channel parts, and a command. It gives type 0 for an "@" command, type 1 for "_",
 * type 2 for a plain request and 3 for a line it could not parse. The parameters are split on
 * blanks, tabs and quotes. Further slots check that long or oddly quoted lines log only a short
 * warning, that addCommand refuses repeated ids and names, and that an AMsg arrives whole through
 * a queued signal.
 */
#include "automation/AMsg.h"
#include "automation/StarsCommand.h"
#include "common/TestUtil.h"

#include <QtTest>

using TestUtil::MessageCapture;

class AMsgTest : public QObject
{
    Q_OBJECT
private slots:
    void freshRecordIsEmpty();
    void parse_data();
    void parse();
    void routing_data();
    void routing();
    void lineOfManyItems();
    void oddQuotingWritesOneLine_data();
    void oddQuotingWritesOneLine();
    void registry();
    void duplicatesAreRefused();
    void travelsThroughQueuedSignals();
};

void AMsgTest::freshRecordIsEmpty()
{
    AMsg m;
    QVERIFY(!m.valid);
    // Type 3 marks a record not yet parsed, the same type a failed parse leaves.
    QCOMPARE(m.type, 3);
    QVERIFY(m.line.isEmpty() && m.cmd.isEmpty() && m.params.isEmpty());
}

void AMsgTest::parse_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QString>("paramText");

    // CR and LF are stripped before splitting, and a line without parameters gives an empty list
    // and an empty paramText.
    QTest::newRow("request") << "term>node Hello\n" << true << 2 << "Hello" << QStringList() << "";
    QTest::newRow("crlf removed") << "term>node Hello\r\n" << true << 2 << "Hello" << QStringList() << "";
    // paramText keeps the blank after the command, so it holds " x" and not "x".
    QTest::newRow("answer prefix") << "term>node @Hello x" << true << 0 << "Hello" << QStringList{"x"} << " x";
    QTest::newRow("event prefix") << "System>node _Saved /a/b.txt" << true << 1 << "Saved"
                                  << QStringList{"/a/b.txt"} << " /a/b.txt";
    QTest::newRow("answer without params") << "a>b @Foo" << true << 0 << "Foo" << QStringList() << "";
    // A lone "@" still parses as an answer, with an empty command.
    QTest::newRow("lone at") << "a>b @" << true << 0 << "" << QStringList() << "";
    QTest::newRow("quoted parameter") << "term>node Foo 1 \"a b\"" << true << 2 << "Foo"
                                      << QStringList{"1", "a b"} << " 1 \"a b\"";
    // A trailing blank yields one empty parameter, yet blanks after the head with no command yield
    // none.
    QTest::newRow("trailing blank gives empty param") << "term>node Help " << true << 2 << "Help"
                                                      << QStringList{""} << " ";
    // With nothing after the head the line is invalid and the record stays at type 3.
    QTest::newRow("nothing after head") << "term>node" << false << 3 << "" << QStringList() << "";
    QTest::newRow("only blanks after head") << "term>node   " << true << 2 << "" << QStringList() << "";
    // The ">" is required, but an empty sender before it is accepted.
    QTest::newRow("head without gt") << "term node Hello" << false << 3 << "" << QStringList() << "";
    QTest::newRow("empty line") << "" << false << 3 << "" << QStringList() << "";
    QTest::newRow("head begins with gt") << ">node Hello" << true << 2 << "Hello" << QStringList() << "";
}

void AMsgTest::parse()
{
    QFETCH(QString, line);
    QFETCH(bool, valid);
    QFETCH(int, type);
    QFETCH(QString, cmd);
    QFETCH(QStringList, params);
    QFETCH(QString, paramText);

    AMsg m;
    QCOMPARE(m.parseMessage(line), valid);
    QCOMPARE(m.valid, valid);
    QCOMPARE(m.type, type);
    QCOMPARE(m.cmd, cmd);
    QCOMPARE(m.params, params);
    // firstParam holds the first parameter, or stays empty when there is none.
    QCOMPARE(m.firstParam, params.isEmpty() ? QString() : params.first());
    QCOMPARE(m.paramText, paramText);
    // The stored line keeps no CR or LF.
    QVERIFY(!m.line.contains('\n') && !m.line.contains('\r'));
}

void AMsgTest::routing_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("expected"); // from, fromNode, fromCh, fromFull, to, toNode, toCh, toFull

    QTest::newRow("plain nodes") << "term>node Hello"
                                 << QStringList{"term", "term", "", "term", "node", "node", "", "node"};
    QTest::newRow("channels") << "term.ch1>node.ch2 IsBusy"
                              << QStringList{"term.ch1", "term", "ch1", "term.ch1", "node.ch2", "node", "ch2", "node.ch2"};
    // Only the first dot splits node from channel, so "a.b.c" is node "a" with channel "b.c".
    QTest::newRow("two dots") << "a.b.c>n x"
                              << QStringList{"a.b.c", "a", "b.c", "a.b.c", "n", "n", "", "n"};
    QTest::newRow("empty sender") << ">node x" << QStringList{"", "", "", "", "node", "node", "", "node"};
    // Only the first ">" splits sender from receiver, and any later one stays in the receiver and
    // its node.
    QTest::newRow("second gt stays in to") << "a>b>c x" << QStringList{"a", "a", "", "a", "b>c", "b>c", "", "b>c"};
}

void AMsgTest::routing()
{
    QFETCH(QString, line);
    QFETCH(QStringList, expected);
    AMsg m;
    QVERIFY(m.parseMessage(line));
    QCOMPARE((QStringList{m.from, m.fromNode, m.fromCh, m.fromFull, m.to, m.toNode, m.toCh, m.toFull}), expected);
}

void AMsgTest::lineOfManyItems()
{
    // Plain items, quoted ones holding runs of blanks, tabs between items,
    // and a last quote left open.
    QString text;
    QStringList expected;
    // Every fifth item from k = 2 is quoted with a double blank inside, and the other items follow
    // a tab when k is a multiple of 7, or a blank otherwise: k = 7 gives a tab then "p7", and k =
    // 2 gives the quoted "a  b 2".
    for (int k = 0; k < 30000; ++k) {
        if (k % 5 == 2) {
            text += QStringLiteral(" \"a  b %1\"").arg(k);
            expected << QStringLiteral("a  b %1").arg(k);
        } else {
            text += (k % 7 == 0 ? QStringLiteral("\t") : QStringLiteral(" ")) + QStringLiteral("p%1").arg(k);
            expected << QStringLiteral("p%1").arg(k);
        }
    }
    // The last quote never closes, yet the text up to the end still becomes the last item.
    text += QStringLiteral(" \"open end");
    expected << QStringLiteral("open end");

    // The capture collects the warning the open quote logs, keeping the test output quiet.
    MessageCapture quiet;
    AMsg m;
    QVERIFY(m.parseMessage(QStringLiteral("term.c>node Set") + text + QStringLiteral("\r\n")));
    QCOMPARE(m.type, 2);
    QCOMPARE(m.fromFull, QString("term.c"));
    QCOMPARE(m.cmd, QString("Set"));
    QCOMPARE(m.params, expected);
    QCOMPARE(m.firstParam, QString("p0"));
    QCOMPARE(m.paramText, text);
    // rest is everything after the head, from the blank before the command.
    QCOMPARE(m.rest, QStringLiteral(" Set") + text);
    // Thirty thousand items with one open quote log the warning only once.
    QCOMPARE(quiet.count("not ended by quote"), 1);
}

void AMsgTest::oddQuotingWritesOneLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("said");

    const int n = 20000;
    // n items that each end in a stray quote should log one summary with the item count, not n
    // lines.
    QTest::newRow("parameters ending in a quote")
        << QStringLiteral("term>node Set ") + QStringLiteral("a\" ").repeated(n) << QStringLiteral("(%1 items)").arg(n);
    // An unclosed quote added before 1,048,576 "z" characters must still give only the short "not
    // ended by quote" message.
    QTest::newRow("and an unclosed one") << QStringLiteral("term>node Set ") + QStringLiteral("a\" ").repeated(n)
                                                + QStringLiteral("\"") + QString(1 << 20, QLatin1Char('z'))
                                         << QStringLiteral("not ended by quote");
    // A quote at the end of the head is logged with the whole head in brackets.
    QTest::newRow("head ending in a quote") << QStringLiteral("term>node\"") << QStringLiteral("[term>node\"]");
}

// A Stars line writes its odd quoting once, with a short excerpt, however
// many items show it.
void AMsgTest::oddQuotingWritesOneLine()
{
    QFETCH(QString, line);
    QFETCH(QString, said);
    MessageCapture capture;
    AMsg m;
    (void)m.parseMessage(line);
    // Every message counts with one extra character for its line break; at most two messages and
    // 400 characters may be logged, however long the line.
    qsizetype written = 0;
    for (const QString &msg : capture.messages())
        written += msg.size() + 1;
    QVERIFY2(capture.messages().size() <= 2, qPrintable(QString::number(capture.messages().size())));
    QVERIFY2(written <= 400, qPrintable(QString::number(written)));
    QVERIFY(capture.messages().join(QLatin1Char('\n')).contains(said));
}

void AMsgTest::registry()
{
    QList<StarsCommand> commands;
    addCommand(commands, 0, "Hello", "Answer greeting message");
    addCommand(commands, 1, "Help", "Show help message");
    addCommand(commands, 2, "IsBusy", "Answer if Lumetra is busy");
    // Names starting with "@" and empty names are registered but left out of commandList.
    addCommand(commands, 5, "@Hidden", "not listed");
    addCommand(commands, 6, "", "not listed");

    QCOMPARE(commandId(commands, "Help"), 1);
    // commandId matches case exactly and returns 4 for any name it does not know, while the empty
    // name finds id 6.
    QCOMPARE(commandId(commands, "help"), 4); // exact case only
    QCOMPARE(commandId(commands, "Foo"), 4);
    QCOMPARE(commandId(commands, ""), 6);
    QCOMPARE(commandHelp(commands, "IsBusy"), QString("Answer if Lumetra is busy"));
    // commandHelp gives an empty string for a name it does not know.
    QCOMPARE(commandHelp(commands, "Foo"), QString());
    // commandList joins the listed names with single blanks, in the order they were added.
    QCOMPARE(commandList(commands), QString("Hello Help IsBusy"));
}

void AMsgTest::duplicatesAreRefused()
{
    QList<StarsCommand> commands;
    addCommand(commands, 0, "Hello", "h");
    MessageCapture capture;
    // An entry that repeats an existing id or an existing name is dropped with a warning, and the
    // first entry stays.
    addCommand(commands, 0, "Other", "o");
    addCommand(commands, 1, "Hello", "again");
    QCOMPARE(commands.size(), 1);
    QCOMPARE(commands.first().help, QString("h"));
    QCOMPARE(capture.count("Duplicated id"), 1);
    QCOMPARE(capture.count("Duplicated msg"), 1);
}

// Signals carry the record by value across threads.
class AMsgSender : public QObject
{
    Q_OBJECT
signals:
    void sent(AMsg m);
};

void AMsgTest::travelsThroughQueuedSignals()
{
    // Registering the type lets a queued connection copy an AMsg into its event.
    qRegisterMetaType<AMsg>("AMsg");
    AMsgSender sender;
    AMsg received;
    QObject context;
    // The lambda runs only once the event loop delivers the signal, so the check below waits for
    // it with TU_TRY_COMPARE.
    connect(&sender, &AMsgSender::sent, &context, [&](AMsg m) { received = m; }, Qt::QueuedConnection);
    AMsg m;
    m.parseMessage("a.b>c Foo 1 2");
    emit sender.sent(m);
    TU_TRY_COMPARE(received.cmd, QString("Foo"), 5000);
    QCOMPARE(received.params, (QStringList{"1", "2"}));
    QCOMPARE(received.fromCh, QString("b"));
}

// A core application without widgets is enough, and its event loop carries the queued signal.
QTEST_GUILESS_MAIN(AMsgTest)
#include "AMsgTest.moc"
