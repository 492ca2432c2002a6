/*
 * Checks the command-line model of the automation layer: the name tables and the id lookups built
 * on them, how CmdLine splits a raw line into a command word and parameters, the clean line, and
 * the line handed on to the interpreter. It also checks how much debug output parsing writes.
 * initTestCase builds the tables that the later slots rely on. Most slots are data driven: a _data
 * method lists rows, and its partner fetches each row and compares CmdLine fields or free
 * functions against it. MessageCapture either silences or collects the parser's messages, and the
 * last slot copies a CmdLine through a queued signal.
 */
#include "automation/CmdLine.h"
#include "common/TestUtil.h"

#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using TestUtil::MessageCapture;

class CmdLineTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void tablesAreComplete();
    void namesToIds_data();
    void namesToIds();
    void idsToNames_data();
    void idsToNames();
    void everyNameRoundTrips();
    void parse_data();
    void parse();
    void reparseForgetsTheOldLine();
    void megabyteLine();
    void param_data();
    void param();
    void handedLines_data();
    void handedLines();
    void isCtrlCmdWritesOneDebugLine();
    void debugOutputPerLine_data();
    void debugOutputPerLine();
    void travelsThroughQueuedSignals();
};

void CmdLineTest::initTestCase()
{
    // Fills batchCtrlTable and exCmdTable before any slot runs; the fixed counts in
    // tablesAreComplete would grow if the second call appended.
    initCmdTables();
    initCmdTables(); // a second call must not add entries
}

void CmdLineTest::tablesAreComplete()
{
    // There are seven control words and 163 command names. Each exCmdTable entry's id must equal
    // its position, so the table can be indexed by id. Names must stay distinct even when folded
    // to upper case, because lookup ignores case.
    QCOMPARE(batchCtrlTable.size(), 7);
    QCOMPARE(exCmdTable.size(), 163);
    QSet<QString> upper;
    for (int i = 0; i < exCmdTable.size(); ++i) {
        QCOMPARE(int(exCmdTable.at(i).id), i);
        upper.insert(exCmdTable.at(i).name.toUpper());
    }
    QCOMPARE(upper.size(), 163);
}

void CmdLineTest::namesToIds_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<int>("exId");
    QTest::addColumn<int>("ctrlId");

    // Each row gives a word, the command id it must map to and the control id it must map to. 162
    // is not_ex_cmd, and 7, one past the seven control words, means no control word. Lookup is
    // whole-word and ignores case, so a prefix, a longer word or an empty word all give 162.
    QTest::newRow("exact") << "load_I1_files" << 4 << 7;
    QTest::newRow("lower") << "load_i1_files" << 4 << 7;
    QTest::newRow("upper") << "LOAD_I1_FILES" << 4 << 7;
    QTest::newRow("mixed") << "LoAd_i1_FiLeS" << 4 << 7;
    QTest::newRow("prefix") << "load" << 162 << 7;
    QTest::newRow("longer") << "load_I1_files_" << 162 << 7;
    QTest::newRow("empty") << "" << 162 << 7;
    QTest::newRow("first") << "clear_I1_files" << 0 << 7;
    // Table spellings are matched as written; the respelled form two rows below is unknown.
    QTest::newRow("typo kept") << "XAFS_VIEW_ENERUGY_CORRECTION" << 78 << 7;
    QTest::newRow("typo kept 2") << "analzyer_dEdge_comp_w_file" << 106 << 7;
    QTest::newRow("corrected typo is unknown") << "analyzer_dEdge_comp_w_file" << 162 << 7;
    QTest::newRow("quit") << "Quit" << 161 << 7;
    QTest::newRow("not ex cmd name") << "not ex cmd" << 162 << 7;
    // Control words need the leading colon and ignore case: ":FOR" gives 0, while "for" and the
    // unknown ":loop" give 7.
    QTest::newRow("for in capitals") << ":FOR" << 162 << 0;
    QTest::newRow("next") << ":next" << 162 << 1;
    QTest::newRow("echo") << ":Echo" << 162 << 2;
    QTest::newRow("rem_start") << ":rem_start" << 162 << 3;
    QTest::newRow("rem_end") << ":REM_END" << 162 << 4;
    QTest::newRow("end") << ":end" << 162 << 5;
    QTest::newRow("let") << ":let" << 162 << 6;
    QTest::newRow("control word without colon") << "for" << 162 << 7;
    QTest::newRow("unknown colon word") << ":loop" << 162 << 7;
}

void CmdLineTest::namesToIds()
{
    QFETCH(QString, word);
    QFETCH(int, exId);
    QFETCH(int, ctrlId);
    CmdLine line;
    line.cmd = word;
    QCOMPARE(int(exCmdId(line)), exId);
    // isExCmd must agree with exCmdId: it is true for every id except 162.
    QCOMPARE(isExCmd(line), exId != 162);
    QCOMPARE(int(ctrlCmdId(line)), ctrlId);
}

void CmdLineTest::idsToNames_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::newRow("4") << 4 << "load_I1_files";
    QTest::newRow("5") << 5 << "load_I0_files";
    QTest::newRow("100") << 100 << "analyzer_exec_2da";
    QTest::newRow("116") << 116 << "analyzer_exec_LCF";
    QTest::newRow("134") << 134 << "analyzer_exec_elems";
    QTest::newRow("137") << 137 << "analyzer_exec_ra";
    QTest::newRow("142") << 142 << "calib_load_map";
    QTest::newRow("161") << 161 << "quit";
    // 162 has its own name, and any id outside 0..162, including 163 and -1, gives the fallback
    // text.
    QTest::newRow("162") << 162 << "not ex cmd";
    QTest::newRow("200") << 200 << "UnKnow ExCMD id";
    QTest::newRow("163") << 163 << "UnKnow ExCMD id";
    QTest::newRow("-1") << -1 << "UnKnow ExCMD id";
}

void CmdLineTest::idsToNames()
{
    QFETCH(int, id);
    QFETCH(QString, name);
    QCOMPARE(exCmdName(EX_CMD_ID(id)), name);
}

void CmdLineTest::everyNameRoundTrips()
{
    // The enum constants must equal the table positions that tablesAreComplete checks.
    QCOMPARE(int(load_I1_files), 4);
    QCOMPARE(int(analyzer_exec_LCF), 116);
    QCOMPARE(int(calib_load_map), 142);
    QCOMPARE(int(not_ex_cmd), 162);
    // Every real id 0..161 is turned into its name, lower-cased and parsed by the CmdLine
    // constructor, and must come back as the same id.
    for (int i = 0; i < 162; ++i) {
        CmdLine line(exCmdName(EX_CMD_ID(i)).toLower());
        QCOMPARE(int(exCmdId(line)), i);
    }
}

void CmdLineTest::parse_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QString>("cleanLine");
    QTest::addColumn<bool>("isCtrl");
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QStringList>("params");

    // The blank, whitespace-only and comment-only lines do not parse and leave every derived field
    // empty.
    QTest::newRow("empty") << "" << false << "" << false << "" << QStringList{};
    QTest::newRow("blanks") << "  \t  " << false << "" << false << "" << QStringList{};
    QTest::newRow("comment line") << "  # load_I1_files a" << false << "" << false << "" << QStringList{};
    QTest::newRow("plain") << "  save_image   a.png  " << true << "save_image a.png" << false << "save_image"
                           << QStringList{"a.png"};
    // A "#" after the command word is not a comment here: it and what follows become parameters.
    // The clean line, however, is cut at the "#" and keeps the blank before it.
    QTest::newRow("hash after a parameter")
        << "seek_image 3 # later" << true << "seek_image 3 " << false << "seek_image"
        << QStringList{"3", "#", "later"};
    // Quotes keep inner blanks in the parameter, but the clean line collapses them to one blank
    // and keeps the quote marks.
    QTest::newRow("quoted blanks kept") << "save_data \"a  b.txt\" x" << true << "save_data \"a b.txt\" x" << false
                                        << "save_data" << QStringList{"a  b.txt", "x"};
    // Empty quoted items are dropped from params, yet the clean line keeps them.
    QTest::newRow("empty quotes dropped") << "cmd \"\" y \"\"" << true << "cmd \"\" y \"\"" << false << "cmd"
                                          << QStringList{"y"};
    QTest::newRow("unclosed quote runs to the end")
        << "cmd \"a b c" << true << "cmd \"a b c" << false << "cmd" << QStringList{"a b c"};
    // Empty quotes in the command word's place leave the line unparsed, although its clean line is
    // still set.
    QTest::newRow("line begins with empty quotes")
        << "\"\" load_I1_files" << false << "\"\" load_I1_files" << false << "" << QStringList{};
    QTest::newRow("for line") << ":for i $i$ 1 10 1" << true << ":for i $i$ 1 10 1" << true << ":for"
                              << QStringList{"i", "$i$", "1", "10", "1"};
    // A quoted first item becomes the command word without its quotes, so a word holding blanks,
    // such as "not ex cmd", can be given.
    QTest::newRow("quoted command word")
        << "\"not ex cmd\" 1" << true << "\"not ex cmd\" 1" << false << "not ex cmd" << QStringList{"1"};
    // The clean line is cut at the first "#" even inside quotes, while the parameter keeps "a#b"
    // whole.
    QTest::newRow("hash inside quotes cuts the clean line")
        << "cmd \"a#b\"" << true << "cmd \"a" << false << "cmd" << QStringList{"a#b"};
    // Tab and carriage return count as blanks and vanish from the clean line.
    QTest::newRow("tabs and CR") << "cmd\ta\r" << true << "cmd a" << false << "cmd" << QStringList{"a"};
}

void CmdLineTest::parse()
{
    QFETCH(QString, line);
    QFETCH(bool, parsed);
    QFETCH(QString, cleanLine);
    QFETCH(bool, isCtrl);
    QFETCH(QString, cmd);
    QFETCH(QStringList, params);

    // Keeps parser messages out of the test log.
    MessageCapture quiet;
    const CmdLine c(line);
    // rawLine is stored exactly as given, including for lines that do not parse.
    QCOMPARE(c.rawLine, line);
    QCOMPARE(c.parsed, parsed);
    QCOMPARE(c.cleanLine, cleanLine);
    QCOMPARE(c.isCtrl, isCtrl);
    QCOMPARE(c.cmd, cmd);
    QCOMPARE(c.params, params);
}

void CmdLineTest::reparseForgetsTheOldLine()
{
    CmdLine c(":for i $i$ 1 2");
    QVERIFY(c.parsed && c.isCtrl);
    // setLine must reset every derived field, not only the ones the new line sets, so a blank line
    // clears what the ":for" line had filled in.
    c.setLine("   ");
    QCOMPARE(c.rawLine, QStringLiteral("   "));
    QVERIFY(!c.parsed);
    QVERIFY(!c.isCtrl);
    QVERIFY(c.cmd.isEmpty());
    QVERIFY(c.params.isEmpty());
    QVERIFY(c.cleanLine.isEmpty());
}

// A line of about 1 MB (as a peer of the command link could send): every
// item comes back in order, quoted ones included.
void CmdLineTest::megabyteLine()
{
    QString line = QStringLiteral("  load_I1_files");
    QStringList expected;
    // Appends items until the line passes 2^20 characters. Every seventh item, from k = 3 (3, 10,
    // 17, ...), is "a b k" in quotes and the rest are "pk" after a tab; so k = 0 adds "\tp0" and k
    // = 3 adds " \"a b 3\"".
    for (int k = 0; line.size() < (1 << 20); ++k) {
        const QString item = (k % 7 == 3) ? QStringLiteral("a b %1").arg(k) : QStringLiteral("p%1").arg(k);
        expected.append(item);
        line += (k % 7 == 3) ? QStringLiteral(" \"%1\"").arg(item) : QStringLiteral("\t") + item;
    }
    // The trailing blanks must not add an empty parameter.
    line += QStringLiteral("   ");
    const CmdLine c(line);
    QVERIFY(c.parsed);
    QCOMPARE(c.cmd, QStringLiteral("load_I1_files"));
    QCOMPARE(c.params.size(), expected.size());
    QCOMPARE(c.params, expected);
}

void CmdLineTest::param_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("value");
    // The line "cmd a b" has two parameters, so ::param gives an empty string for any index
    // outside 0..1, negative ones included.
    QTest::newRow("first") << 0 << "a";
    QTest::newRow("last") << 1 << "b";
    QTest::newRow("one past") << 2 << "";
    QTest::newRow("negative") << -1 << "";
}

void CmdLineTest::param()
{
    QFETCH(int, index);
    QFETCH(QString, value);
    const CmdLine c("cmd a b");
    QCOMPARE(::param(c, index), value);
    // Without an index ::param gives the first parameter, and on a default CmdLine it gives an
    // empty string.
    QCOMPARE(::param(c), QStringLiteral("a"));
    QCOMPARE(::param(CmdLine()), QString());
}

// A controller's line handed on: the items the interpreter reads from it are
// the ones sent, up to a comment outside double quotes; without quotes it is
// the clean line.
void CmdLineTest::handedLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("handed");
    QTest::addColumn<QStringList>("params"); // as the interpreter reads the handed line
    // The line holds no comment: the batch's interpreter reads the same
    // parameters from the line as sent.
    QTest::addColumn<bool>("asInABatch");

    // handedLine drops a comment that begins a word outside quotes but keeps the blank before it.
    // Such rows are not asInABatch, because CmdLine(line) would read "#" and "note" as parameters.
    QTest::newRow("comment after a command") << "analyzer_exec_2da run7 # note" << "analyzer_exec_2da run7 "
                                             << QStringList{"run7"} << false;
    QTest::newRow("comment after a tab") << "analyzer_exec_2da run7\t#note" << "analyzer_exec_2da run7 "
                                         << QStringList{"run7"} << false;
    // Runs of blanks, tabs and the vertical tab outside quotes become one space, and leading and
    // trailing blanks are removed.
    QTest::newRow("blanks outside quotes made one")
        << "  load_I1_files \t NEW\t\t a.tif \v " << "load_I1_files NEW a.tif" << QStringList{"NEW", "a.tif"} << true;
    // A line that is only a comment hands on an empty string and yields no parameters.
    QTest::newRow("whole line a comment") << "  # load_I1_files a" << "" << QStringList{} << false;
    QTest::newRow("whole line a comment, no blank") << "#load_I1_files a" << "" << QStringList{} << false;
    // A "#" within a word is part of the name, as in a batch line.
    QTest::newRow("a \"#\" in an unquoted folder") << "load_I1_files_of_pattern NEW /data/run#3/ *.tif"
                                                  << "load_I1_files_of_pattern NEW /data/run#3/ *.tif"
                                                  << QStringList{"NEW", "/data/run#3/", "*.tif"} << true;
    QTest::newRow("a \"#\" in a filter") << "load_I1_files_of_pattern NEW /data/hx/ I1_*#1.tif"
                                        << "load_I1_files_of_pattern NEW /data/hx/ I1_*#1.tif"
                                        << QStringList{"NEW", "/data/hx/", "I1_*#1.tif"} << true;
    QTest::newRow("a \"#\" in one of three names") << "load_I1_files NEW a.tif I1_9010_0#1.tif c.tif"
                                                  << "load_I1_files NEW a.tif I1_9010_0#1.tif c.tif"
                                                  << QStringList{"NEW", "a.tif", "I1_9010_0#1.tif", "c.tif"} << true;
    QTest::newRow("a word ending in \"#\", then a comment") << "analyzer_exec_2da run# # note"
                                                           << "analyzer_exec_2da run# " << QStringList{"run#"}
                                                           << false;
    // Text inside quotes is handed on untouched, double blanks included.
    QTest::newRow("two blanks in a quoted folder")
        << "load_I1_files_of_pattern NEW \"/data/sp  two/\" *.tif"
        << "load_I1_files_of_pattern NEW \"/data/sp  two/\" *.tif" << QStringList{"NEW", "/data/sp  two/", "*.tif"}
        << true;
    QTest::newRow("a \"#\" in a quoted folder, a comment after it")
        << "load_I1_files_of_pattern NEW \"/data/run#3/\"  *.tif # c"
        << "load_I1_files_of_pattern NEW \"/data/run#3/\" *.tif " << QStringList{"NEW", "/data/run#3/", "*.tif"}
        << false;
    // A filter that begins with "#" is a comment on the link unless quoted.
    QTest::newRow("an unquoted filter beginning with \"#\"") << "load_I1_files_of_pattern NEW /d/ #1*.tif"
                                                             << "load_I1_files_of_pattern NEW /d/ "
                                                             << QStringList{"NEW", "/d/"} << false;
    QTest::newRow("a quoted filter beginning with \"#\"") << "load_I1_files_of_pattern NEW /d/ \"#1*.tif\""
                                                           << "load_I1_files_of_pattern NEW /d/ \"#1*.tif\""
                                                           << QStringList{"NEW", "/d/", "#1*.tif"} << true;
    // U+2028 is added as data. Inside quotes, a tab, a carriage return and it all pass through
    // unchanged.
    const QString ls(QChar(0x2028));
    QTest::newRow("tab, carriage return and line separator in quotes")
        << "load_I1_files NEW \"/d/a\tb\rc" + ls + "d.tif\"" << "load_I1_files NEW \"/d/a\tb\rc" + ls + "d.tif\""
        << QStringList{"NEW", "/d/a\tb\rc" + ls + "d.tif"} << true;
    // Not a blank to the interpreter, which splits at ASCII whitespace only.
    QTest::newRow("line separator outside quotes") << "load_I1_files NEW a" + ls + "b.tif"
                                                   << "load_I1_files NEW a" + ls + "b.tif"
                                                   << QStringList{"NEW", "a" + ls + "b.tif"} << true;
    // Quotes count where an item begins, as the interpreter reads them.
    QTest::newRow("quote within an unquoted item") << "load_I1_files NEW a\"b # c\""
                                                   << "load_I1_files NEW a\"b " << QStringList{"NEW", "a\"b"} << false;
    // No blank before it: the "#" begins no word, the interpreter's item
    // after the quoted one.
    QTest::newRow("item right after a closing quote") << "load_I1_files NEW \"a  b\"#c"
                                                      << "load_I1_files NEW \"a  b\"#c"
                                                      << QStringList{"NEW", "a  b", "#c"} << true;
    // An unclosed quote runs to the end of the line, so the "#" and the trailing blank stay both
    // in the handed line and in its one parameter.
    QTest::newRow("unclosed quote") << "load_I1_files NEW \"/d/a  #b " << "load_I1_files NEW \"/d/a  #b "
                                    << QStringList{"NEW", "/d/a  #b "} << true;
}

void CmdLineTest::handedLines()
{
    QFETCH(QString, line);
    QFETCH(QString, handed);
    QFETCH(QStringList, params);
    QFETCH(bool, asInABatch);
    MessageCapture quiet;
    // Each row is checked on the handed text and on what a CmdLine reads from it. For asInABatch
    // rows, the original line must also read the same parameters.
    QCOMPARE(handedLine(line), handed);
    QCOMPARE(CmdLine(handed).params, params);
    if (asInABatch)
        QCOMPARE(CmdLine(line).params, params);
    // What messages show of a plain line (no quotes, no "#" within a word)
    // is the line as handed.
    const bool hashInAWord = line.contains(QRegularExpression(QStringLiteral("\\S#")));
    if (!line.contains(QLatin1Char('"')) && !line.contains(QChar(0x2028)) && !hashInAWord)
        QCOMPARE(handed, CmdLine(line).cleanLine);
}

void CmdLineTest::isCtrlCmdWritesOneDebugLine()
{
    MessageCapture capture;
    QVERIFY(isCtrlCmd(CmdLine(":echo hello")));
    QVERIFY(!isCtrlCmd(CmdLine("load_I1_files x")));
    // Each call writes exactly one message, for a control word or not; the first names the command
    // and its parameter.
    QCOMPARE(capture.messages().size(), 2);
    QVERIFY(capture.messages().first().contains(QStringLiteral(":echo")));
    QVERIFY(capture.messages().first().contains(QStringLiteral("hello")));
}

void CmdLineTest::debugOutputPerLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("said"); // a text the debug output must hold

    // Each row is a line built to be huge (20000 items or a 2^20-character word) paired with a
    // text the captured output must hold. The slot then bounds how much was written.
    const int n = 20000;
    // The output must show the first items as written, quotes included, while the size bound keeps
    // it an excerpt.
    QTest::newRow("items ending in a quote")
        << QStringLiteral("load_I1_files NEW ") + QStringLiteral("a\" ").repeated(n)
        << QStringLiteral("load_I1_files NEW a\" a\" a\"");
    // The number of items is reported as "(20000 items)" instead of the items themselves.
    QTest::newRow("count of those items") << QStringLiteral("x ") + QStringLiteral("a\" ").repeated(n)
                                          << QStringLiteral("(%1 items)").arg(n);
    // An unclosed quote after many items is reported with a fixed phrase.
    QTest::newRow("unclosed quote after many items")
        << QStringLiteral(":echo ") + QStringLiteral("b ").repeated(n) + QStringLiteral("\"open")
        << QStringLiteral("not ended by quote");
    // A command word of 2^20 characters still yields a short line naming isCtrlCmd.
    QTest::newRow("long command word") << QString(1 << 20, QLatin1Char('w')) << QStringLiteral("isCtrlCmd");
    QTest::newRow("many parameters") << QStringLiteral("no_such_cmd ") + QStringLiteral("p ").repeated(n)
                                     << QStringLiteral("no_such_cmd");
    QTest::newRow("long parameters")
        << QStringLiteral("no_such_cmd ") + QString(1 << 20, QLatin1Char('q')) + QStringLiteral(" r")
        << QStringLiteral("qqq");
}

// Parsing a line and testing it for a control word (what the executor does
// with a word it cannot carry out) write a few short lines whatever the line
// holds, not a line or an excerpt per item.
void CmdLineTest::debugOutputPerLine()
{
    QFETCH(QString, line);
    QFETCH(QString, said);
    MessageCapture capture;
    const CmdLine c(line);
    (void)isCtrlCmd(c);
    // Adds one per message for the newline in the join. With at most three messages the total must
    // stay within 600 characters, so a megabyte line can appear only cut short.
    qsizetype written = 0;
    for (const QString &m : capture.messages())
        written += m.size() + 1;
    QVERIFY2(capture.messages().size() <= 3, qPrintable(QString::number(capture.messages().size())));
    QVERIFY2(written <= 600, qPrintable(QString::number(written)));
    QVERIFY(capture.messages().join(QLatin1Char('\n')).contains(said));
}

// Only a signal source: a queued connection from it must copy the CmdLine and EX_CMD_ID arguments
// into the event queue.
class CmdLineCarrier : public QObject
{
    Q_OBJECT
signals:
    void send(CmdLine line, EX_CMD_ID id);
};

void CmdLineTest::travelsThroughQueuedSignals()
{
    // Queued connections need both argument types registered with Qt's meta-type system to copy
    // them.
    qRegisterMetaType<CmdLine>("CmdLine");
    qRegisterMetaType<EX_CMD_ID>("EX_CMD_ID");
    CmdLineCarrier carrier;
    CmdLine got;
    EX_CMD_ID gotId = not_ex_cmd;
    connect(
        &carrier, &CmdLineCarrier::send, this,
        [&](const CmdLine &l, EX_CMD_ID id) {
            got = l;
            gotId = id;
        },
        Qt::QueuedConnection);
    emit carrier.send(CmdLine("save_image \"x y\""), save_image);
    // The lambda runs only once the event loop delivers the call; TU_TRY_COMPARE waits for it,
    // with 5000 as its limit.
    TU_TRY_COMPARE(gotId, save_image, 5000);
    // The quoted parameter must survive the copy with its inner blank.
    QCOMPARE(got.params, QStringList{"x y"});
}

QTEST_GUILESS_MAIN(CmdLineTest)
#include "CmdLineTest.moc"
