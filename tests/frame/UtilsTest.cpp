/*
 * Table-driven checks of the line-parsing and formatting helpers from frame/Utils.h: each _data
 * slot lists rows of input and expected result, and the slot of the same name without _data
 * fetches one row and compares. The parsing helpers form a chain: takeItem splits one item off a
 * line, and the keyword helpers build their item lists from repeated items, so the debug lines
 * about odd quoting are counted through a MessageCapture. The remaining slots check digit
 * grouping, padding, file-name building, linear interpolation, header lookup, flag parsing, the
 * time stamp on debug lines and the escaping of characters that could break a shown line.
 */
#include "common/TestUtil.h"
#include "frame/Utils.h"

#include <QDir>
#include <QtTest>
#include <cmath>

using TestUtil::MessageCapture;

// QtTest pairs each slot with the slot of the same name plus _data by name, and runs the private
// slots in the order they are declared.
class UtilsTest : public QObject
{
    Q_OBJECT
private slots:
    void takeItem_data();
    void takeItem();
    void takeItemWalksAnyTextToTheEnd_data();
    void takeItemWalksAnyTextToTheEnd();
    void stripComment_data();
    void stripComment();
    void stripContinuation_data();
    void stripContinuation();
    void keywords_data();
    void keywords();
    void matchKeywordArgsLeavesArgsOnMismatch();
    void keywordItemsNoteOddQuotingOnce();
    void thousands_data();
    void thousands();
    void leftPadded_data();
    void leftPadded();
    void fileNames_data();
    void fileNames();
    void interpolateLinear_data();
    void interpolateLinear();
    void headerValue_data();
    void headerValue();
    void isFlagOne_data();
    void isFlagOne();
    void debugLogCarriesTime();
    void escapedForLine_data();
    void escapedForLine();
};

// The rest keeps whatever follows the item, leading blank included: "  abc def" gives item "abc"
// and rest " def". Only the whitespace before an item is consumed. debugLines is the number of
// debug messages takeItem is expected to write for the row.
void UtilsTest::takeItem_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("rest");
    QTest::addColumn<int>("debugLines");

    QTest::newRow("empty") << "" << "" << "" << 0;
    // These six characters are the whitespace that separates items. A line made only of them
    // yields neither an item nor a rest.
    QTest::newRow("only whitespace") << " \t\r\n\v\f" << "" << "" << 0;
    QTest::newRow("plain") << "  abc def" << "abc" << " def" << 0;
    QTest::newRow("plain to the end") << "\tabc" << "abc" << "" << 0;
    QTest::newRow("quoted with blanks") << "  \"a b\" x" << "a b" << " x" << 0;
    // The closing quote ends the item even without a blank after it, so the rest starts at "b".
    QTest::newRow("quoted, rest glued on") << "\"a\"b c" << "a" << "b c" << 0;
    // A pair of quotes gives an empty item that is still consumed, so the rest starts after both
    // quotes.
    QTest::newRow("empty quotes") << "\"\" x" << "" << " x" << 0;
    // Without a closing quote the item runs to the end of the line, and a single debug line is
    // written about it.
    QTest::newRow("unclosed quote") << "\"abc def" << "abc def" << "" << 1;
    // Only an unquoted item that ends in a quote is reported; one inside is ordinary text.
    QTest::newRow("quote inside unquoted item") << "ab\"c d" << "ab\"c" << " d" << 0;
    // An unquoted item whose last character is a quote is suspect, so it writes a debug line; the
    // quote still stays in the item.
    QTest::newRow("unquoted item ends in quote") << "ab\" d" << "ab\"" << " d" << 1;
    QTest::newRow("unquoted item ends in quote at end") << "ab\"" << "ab\"" << "" << 1;
    // U+00A0 is not in the ASCII whitespace set, so it stays inside the item.
    QTest::newRow("non-ASCII space is not whitespace") << QString::fromUtf8("a\u00a0b c") << QString::fromUtf8("a\u00a0b") << " c" << 0;
}

void UtilsTest::takeItem()
{
    QFETCH(QString, line);
    QFETCH(QString, item);
    QFETCH(QString, rest);
    QFETCH(int, debugLines);

    MessageCapture capture;
    // got starts as "stale", so the comparison below also proves that takeItem overwrites its
    // output when the item is empty.
    QString got = QStringLiteral("stale");
    QCOMPARE(::takeItem(line, got), rest);
    QCOMPARE(got, item);
    QCOMPARE(capture.messages().size(), debugLines);
    // The debug message quotes the whole input line in brackets, so it can be traced back to the
    // text that caused it.
    if (debugLines == 1)
        QVERIFY(capture.messages().first().startsWith(QStringLiteral("In a line [%1] item is started from").arg(line)));
}

void UtilsTest::takeItemWalksAnyTextToTheEnd_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("quotes everywhere") << "\"\"\"\" \"a\"\"b\" \" \"";
    QTest::newRow("trailing blanks") << "a b   ";
    QTest::newRow("lone quote") << "\"";
}

// Every call must strictly shorten the text, so a caller that loops until the text is empty always
// ends.
void UtilsTest::takeItemWalksAnyTextToTheEnd()
{
    QFETCH(QString, line);
    // This capture only keeps the debug lines written about odd quoting out of the test output.
    MessageCapture quiet;
    QString text = line;
    QString item;
    int steps = 0;
    while (!text.isEmpty()) {
        const QString rest = ::takeItem(text, item);
        QVERIFY(rest.size() < text.size());
        text = rest;
        // Each step removes at least one character, so the number of steps can never exceed the
        // line's length. This bound is a second guard against a loop that does not end.
        QVERIFY(++steps <= line.size());
    }
}

// A '#' starts a comment unless it is inside quotes. The text before the comment is kept with its
// trailing blank. isBlankLine is true for an empty line, a line of only whitespace, or a line of
// only a comment.
void UtilsTest::stripComment_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("stripped");
    QTest::addColumn<bool>("blank");

    QTest::newRow("no comment") << "key value" << "key value" << false;
    QTest::newRow("comment") << "key value # note" << "key value " << false;
    QTest::newRow("hash in double quotes") << "key \"a#b\" # c" << "key \"a#b\" " << false;
    // The lone apostrophe opens a quote that never closes, so the '#' counts as quoted and the
    // line is kept whole.
    QTest::newRow("hash after lone apostrophe") << "it's #1" << "it's #1" << false;
    QTest::newRow("apostrophe closes quote") << "'a' # c" << "'a' " << false;
    QTest::newRow("comment line") << "   # all comment" << "   " << true;
    QTest::newRow("empty") << "" << "" << true;
    QTest::newRow("whitespace") << " \t " << " \t " << true;
}

void UtilsTest::stripComment()
{
    QFETCH(QString, line);
    QFETCH(QString, stripped);
    QFETCH(bool, blank);
    QCOMPARE(::stripComment(line), stripped);
    QCOMPARE(isBlankLine(line), blank);
}

// stripContinuation edits the line in place. When the last non-blank character is a backslash, it
// drops that backslash and the blanks after it, keeps the blanks before it, and returns true.
// Otherwise the line is left as it was.
void UtilsTest::stripContinuation_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("result");

    QTest::newRow("backslash then blanks") << "cmd a \\  \t" << "cmd a " << true;
    QTest::newRow("backslash at end") << "cmd\\" << "cmd" << true;
    QTest::newRow("backslash not last") << "a\\b" << "a\\b" << false;
    QTest::newRow("empty") << "" << "" << false;
    QTest::newRow("whitespace only") << "   " << "   " << false;
    QTest::newRow("only a backslash") << " \\ " << " " << true;
}

void UtilsTest::stripContinuation()
{
    QFETCH(QString, line);
    QFETCH(QString, after);
    QFETCH(bool, result);
    QCOMPARE(::stripContinuation(line), result);
    // The line was changed through its reference, so it is compared only after the call.
    QCOMPARE(line, after);
}

// begins is what beginsWithKeyword returns, items is what itemsAfterKeyword returns, and matches
// is whether matchKeywordArgs finds at least n items. Three items against n = 2 still match, while
// one item does not.
void UtilsTest::keywords_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("begins");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("matches");

    // The trailing blank yields a third, empty item, and two required items still match.
    QTest::newRow("size with trailing blank")
        << "# Size 640 480 " << "# Size" << true << QStringList{"640", "480", ""} << 2 << true;
    // The keyword check is a prefix check, so "# Sizes" begins with "# Size" and the glued "s"
    // becomes the first item.
    QTest::newRow("letters glued to keyword")
        << "# Sizes 1" << "# Size" << true << QStringList{"s", "1"} << 2 << true;
    QTest::newRow("too few items") << "# Size 640" << "# Size" << true << QStringList{"640"} << 2 << false;
    // The comparison is case-sensitive, so begins is false. Yet itemsAfterKeyword still skips the
    // keyword's length and returns "1" and "2".
    QTest::newRow("other case") << "# size 1 2" << "# Size" << false << QStringList{"1", "2"} << 2 << false;
    QTest::newRow("shorter than keyword") << "# Si" << "# Size" << false << QStringList{} << 0 << false;
    // An empty keyword begins every line, so the whole line is split into items, the empty quotes
    // giving an empty item.
    QTest::newRow("empty keyword") << "a \"\" b" << "" << true << QStringList{"a", "", "b"} << 3 << true;
}

void UtilsTest::keywords()
{
    QFETCH(QString, line);
    QFETCH(QString, keyword);
    QFETCH(bool, begins);
    QFETCH(QStringList, items);
    QFETCH(int, n);
    QFETCH(bool, matches);

    QCOMPARE(beginsWithKeyword(line, keyword), begins);
    QCOMPARE(itemsAfterKeyword(line, keyword), items);
    QStringList args;
    QCOMPARE(matchKeywordArgs(line, args, n, keyword), matches);
    // The args are compared only when the keyword begins the line, because on a mismatch they keep
    // their earlier contents.
    if (begins)
        QCOMPARE(args, items);
}

void UtilsTest::matchKeywordArgsLeavesArgsOnMismatch()
{
    QStringList args{"keep"};
    // The line does not begin with the keyword, so the match fails even with n = 0 and args keeps
    // "keep".
    QVERIFY(!matchKeywordArgs("1 2", args, 0, "# Size"));
    QCOMPARE(args, QStringList{"keep"});
}

// A header line of many items ending in a quote writes one short debug line.
void UtilsTest::keywordItemsNoteOddQuotingOnce()
{
    MessageCapture capture;
    // The line holds 20000 items that each end in a quote, about 60000 characters in all. The
    // checks below require a single summary message of fewer than 200 characters, not one message
    // per item.
    const QString line = QStringLiteral("# Size") + QStringLiteral(" 1\"").repeated(20000);
    QCOMPARE(itemsAfterKeyword(line, QStringLiteral("# Size")).size(), 20000);
    QCOMPARE(capture.messages().size(), 1);
    QVERIFY(capture.messages().first().startsWith(QStringLiteral("In a line [# Size 1\" 1\"")));
    QVERIFY(capture.messages().first().endsWith(QStringLiteral("ended by quote (20000 items)")));
    QVERIFY(capture.messages().first().size() < 200);
}

// Commas group only the digits before the point or exponent. The sign stays outside the first
// group: "-123456" becomes "-123,456". Fractions, exponents, empty text and non-numbers pass
// through unchanged.
void UtilsTest::thousands_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("123") << "123" << "123";
    QTest::newRow("123.456") << "123.456" << "123.456";
    QTest::newRow("1234") << "1234" << "1,234";
    QTest::newRow("-123") << "-123" << "-123";
    QTest::newRow("-1234") << "-1234" << "-1,234";
    QTest::newRow("-123456") << "-123456" << "-123,456";
    QTest::newRow("8984.36029") << "8984.36029" << "8,984.36029";
    QTest::newRow("1234567.1234") << "1234567.1234" << "1,234,567.1234";
    QTest::newRow("exponent") << "1.5e+06" << "1.5e+06";
    QTest::newRow("exponent without point") << "1234e+06" << "1,234e+06";
    QTest::newRow("0.0001") << "0.0001" << "0.0001";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("not a number") << "nan" << "nan";
}

void UtilsTest::thousands()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(withThousandsSeparators(in), out);
}

// The text is filled on the left with the given character up to the width and is never shortened.
// A negative width returns it unchanged.
void UtilsTest::leftPadded_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("out");
    QTest::newRow("padded") << "12" << 5 << "00012";
    QTest::newRow("exact") << "12345" << 5 << "12345";
    QTest::newRow("longer") << "123456" << 5 << "123456";
    QTest::newRow("negative width") << "1" << -3 << "1";
}

void UtilsTest::leftPadded()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, out);
    QCOMPARE(::leftPadded(text, width, QLatin1Char('0')), out);
}

// kind chooses withSuffix or withTag. keep keeps a suffix the name already has. absolute chooses
// between the full path and the bare file name. Only the last suffix is replaced: "a.b.tif" with
// "dat" gives "a.b.dat". withTag inserts "-" and the tag before the last suffix, and leaves a bare
// dot when there is no suffix.
void UtilsTest::fileNames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("arg");
    QTest::addColumn<bool>("keep");
    QTest::addColumn<bool>("absolute");
    QTest::addColumn<QString>("out");

    QTest::newRow("suffix replaced") << "suffix" << "/d/a.tif" << "png" << false << true << "/d/a.png";
    QTest::newRow("suffix kept") << "suffix" << "/d/a.tif" << "png" << true << true << "/d/a.tif";
    QTest::newRow("no own suffix to keep") << "suffix" << "/d/a" << "png" << true << true << "/d/a.png";
    QTest::newRow("only last suffix goes") << "suffix" << "/d/a.b.tif" << "dat" << false << false << "a.b.dat";
    QTest::newRow("in root") << "suffix" << "/a.tif" << "png" << false << true << "/a.png";
    // A relative name is made absolute against the current directory, the same one QDir::current()
    // gives here.
    QTest::newRow("relative made absolute") << "suffix" << "x/a.tif" << "png" << false << true
                                            << QDir::current().filePath("x/a.png");
    QTest::newRow("tag") << "tag" << "/d/a.b.tif" << "I0" << false << false << "a.b-I0.tif";
    QTest::newRow("tag absolute") << "tag" << "/d/a.b.tif" << "I0" << false << true << "/d/a.b-I0.tif";
    QTest::newRow("tag without suffix") << "tag" << "/d/a" << "I1" << false << true << "/d/a-I1.";
}

void UtilsTest::fileNames()
{
    QFETCH(QString, kind);
    QFETCH(QString, fileName);
    QFETCH(QString, arg);
    QFETCH(bool, keep);
    QFETCH(bool, absolute);
    QFETCH(QString, out);
    if (kind == QLatin1String("suffix"))
        QCOMPARE(withSuffix(fileName, arg, keep, absolute), out);
    else
        QCOMPARE(withTag(fileName, arg, absolute), out);
}

// Rows trace the formula y0 + (x - x0) * (y1 - y0) / (x1 - x0). For example, x = 1.5 between (1,
// 10) and (2, 20) gives 10 + 0.5 * 10 / 1 = 15. An x outside the span is extrapolated, not
// clamped: 3 gives 30. When x1 equals x0 the result is the mean of y0 and y1, here (1 + 4) / 2 =
// 2.5, whatever x is.
void UtilsTest::interpolateLinear_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("x0");
    QTest::addColumn<double>("y0");
    QTest::addColumn<double>("x1");
    QTest::addColumn<double>("y1");
    QTest::addColumn<double>("y");
    QTest::newRow("inside") << 1.5 << 1.0 << 10.0 << 2.0 << 20.0 << 15.0;
    QTest::newRow("extrapolated") << 3.0 << 1.0 << 10.0 << 2.0 << 20.0 << 30.0;
    QTest::newRow("equal x gives mean") << 99.0 << 2.0 << 1.0 << 2.0 << 4.0 << 2.5;
    // The utility's own order, y0 + (x - x0) * (y1 - y0) / (x1 - x0); the
    // spectrum's interpolation gives 0.560499999999835 on the same line.
    QTest::newRow("product of the differences first")
        << 8980.2625 << 8980.0 << 0.62 << 8980.75 << 0.45 << 0.5604999999998351;
}

void UtilsTest::interpolateLinear()
{
    QFETCH(double, x);
    QFETCH(double, x0);
    QFETCH(double, y0);
    QFETCH(double, x1);
    QFETCH(double, y1);
    QFETCH(double, y);
    QCOMPARE(::interpolateLinear(x, x0, y0, x1, y1), y);
    // QCOMPARE on doubles tolerates tiny differences, so this exact == holds the result to the
    // order of operations down to the last bit.
    QVERIFY(::interpolateLinear(x, x0, y0, x1, y1) == y); // bit for bit
    // A NaN among the inputs comes out as NaN, not as a number.
    QVERIFY(std::isnan(::interpolateLinear(1.0, std::nan(""), 1.0, 2.0, 3.0)));
}

// The key is searched as plain bytes, so it is found even inside a longer word, and the search is
// case-sensitive. The first occurrence wins. The value runs up to the next separator or to the
// end, untrimmed. An empty value stays empty instead of taking the default, and only a missing key
// gives the default.
void UtilsTest::headerValue_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("first of two")
        << QByteArray("BytesPerPixel=2,x,BytesPerPixel=4,") << "BytesPerPixel=" << "2";
    QTest::newRow("to the end, untrimmed") << QByteArray("a,ExposureTime= 0.5 ") << "ExposureTime=" << " 0.5 ";
    QTest::newRow("inside a word") << QByteArray("XExposureTime=3,") << "ExposureTime=" << "3";
    QTest::newRow("case-sensitive") << QByteArray("exposuretime=3,") << "ExposureTime=" << "dflt";
    QTest::newRow("absent") << QByteArray() << "ExposureTime=" << "dflt";
    QTest::newRow("empty value") << QByteArray("ExposureTime=,") << "ExposureTime=" << "";
    QTest::newRow("utf-8 value") << QByteArray("k=\xc3\xa9,") << "k=" << QString::fromUtf8("\u00e9");
}

void UtilsTest::headerValue()
{
    QFETCH(QByteArray, header);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QCOMPARE(::headerValue(header, key, ',', QStringLiteral("dflt")), value);
}

// Only text that parses as the integer 1 is true, so "01" counts but "1.0" does not. 4294967297 is
// 2^32 + 1, so a parse that wrapped to 32 bits would read it as 1; the row requires false.
void UtilsTest::isFlagOne_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("on");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("01") << "01" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("2") << "2" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("text") << "yes" << false;
    QTest::newRow("1.0") << "1.0" << false;
    QTest::newRow("beyond 32 bits") << "4294967297" << false;
}

void UtilsTest::isFlagOne()
{
    QFETCH(QString, text);
    QFETCH(bool, on);
    QCOMPARE(::isFlagOne(text), on);
}

void UtilsTest::debugLogCarriesTime()
{
    MessageCapture capture;
    debugLog(QStringLiteral("calib step"));
    QCOMPARE(capture.messages().size(), 1);
    // The message must be the given text, a space, six digits, a space and a time of hours,
    // minutes, seconds and milliseconds, with nothing after it.
    const QRegularExpression re(QStringLiteral("^calib step \\d{6} \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"));
    QVERIFY2(re.match(capture.messages().first()).hasMatch(), qPrintable(capture.messages().first()));
}

void UtilsTest::escapedForLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain name") << "/data/s_8950.tif" << "/data/s_8950.tif";
    QTest::newRow("Japanese, a backslash and a percent sign kept")
        << QString::fromUtf8("/データ/a\\n%1.tif") << QString::fromUtf8("/データ/a\\n%1.tif");
    // The embedded line feeds stay escaped, so text that imitates a log line cannot start a line
    // of its own.
    QTest::newRow("line feed") << "a\nI1 load: all 10 images loaded\nend" << "a\\nI1 load: all 10 images loaded\\nend";
    QTest::newRow("carriage return and tab") << "a\rb\tc" << "a\\rb\\tc";
    QTest::newRow("other C0 controls and DEL")
        << QString(QChar(0)) + "\x01\x1b[2J\x0b\x0c\x1f\x7f" << "\\x00\\x01\\x1b[2J\\x0b\\x0c\\x1f\\x7f";
    QTest::newRow("C1 controls, next line among them")
        << QString(QChar(0x80)) + QChar(0x85) + QChar(0x9f) + QChar(0xa0) << QString("\\x80\\x85\\x9f") + QChar(0xa0);
    QTest::newRow("line and paragraph separators")
        << QString("a") + QChar(0x2028) + "end" + QChar(0x2029) << "a\\u2028end\\u2029";
    QTest::newRow("the editor's frame marks") << QString(QChar(0xfdd0)) + "x" + QChar(0xfdd1) << "\\ufdd0x\\ufdd1";
    // A right-to-left override makes "fit.tif" of "fi\u202eFIT.tif" read on
    // screen as another name; an isolate's text reads apart from the line.
    QTest::newRow("direction overrides and embeddings")
        << QString("a") + QChar(0x202a) + QChar(0x202b) + QChar(0x202c) + QChar(0x202d) + QChar(0x202e) + "b"
        << "a\\u202a\\u202b\\u202c\\u202d\\u202eb";
    QTest::newRow("direction isolates")
        << QString(QChar(0x2066)) + QChar(0x2067) + "x" + QChar(0x2068) + QChar(0x2069)
        << "\\u2066\\u2067x\\u2068\\u2069";
    QTest::newRow("direction marks and the byte order mark")
        << QString(QChar(0x200e)) + QChar(0x200f) + QChar(0x061c) + "k" + QChar(0xfeff)
        << "\\u200e\\u200f\\u061ck\\ufeff";
    // Their neighbours are ordinary text: Arabic, a zero-width joiner, the
    // narrow no-break space, the word joiner, the replacement character.
    QTest::newRow("neighbours of the marks kept")
        << QString(QChar(0x061b)) + QChar(0x061d) + QChar(0x200d) + QChar(0x202f) + QChar(0x2060) + QChar(0x206a)
               + QChar(0xfffd) + QChar(0x2027)
        << QString(QChar(0x061b)) + QChar(0x061d) + QChar(0x200d) + QChar(0x202f) + QChar(0x2060) + QChar(0x206a)
               + QChar(0xfffd) + QChar(0x2027);
    QTest::newRow("empty") << "" << "";
}

// A name shown in a line of the batch log or on the status bar can end no
// line and begin none: the characters that would are written as escapes.
void UtilsTest::escapedForLine()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(::escapedForLine(text), shown);
}

QTEST_GUILESS_MAIN(UtilsTest)
#include "UtilsTest.moc"
