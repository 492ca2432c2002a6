/*
 * Tests ConfigStore: reading settings files into the key, value, rest and comment tables plus a
 * history of every setting, exact and any-case lookups, INCLUDE handling with its bounds on
 * cycles, files, characters and line length, command-line parsing, and setValue. Each test writes
 * its fixtures into one shared temporary directory through writeFile and reads them with a fresh
 * store. MessageCapture collects the warnings the store prints, so their text and number can be
 * checked.
 */
#include "common/TestUtil.h"
#include "frame/ConfigStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using TestUtil::MessageCapture;

class ConfigStoreTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void lookups_data();
    void lookups();
    void lineParts_data();
    void lineParts();
    void everyLineOfAKeyInOrder();
    void includeTakesItsPlace();
    void includeCycleStops_data();
    void includeCycleStops();
    void sameFileIncludedTwiceIsRead();
    void missingFileReportsAndContinues();
    void includeNamesThatCannotBeRead_data();
    void includeNamesThatCannotBeRead();
    void filesOfOneReadAreBounded();
    void charactersOfOneReadAreBounded();
    void historyIsBounded();
    void longLinesArePassedOver();
    void commandLine_data();
    void commandLine();
    void setValueKeepsPlaceAndComment();
    void storeWithoutHistory();
    void manyKeys();
    void globalStoresStartEmpty();

private:
    QString writeFile(const QString &name, const QByteArray &content);
    // Made once for the test object and shared by every test, so a fixture name such as c.cfg is
    // overwritten by the next test that writes it; init checks the directory before each one.
    QTemporaryDir m_dir;
};

void ConfigStoreTest::init()
{
    QVERIFY(m_dir.isValid());
}

QString ConfigStoreTest::writeFile(const QString &name, const QByteArray &content)
{
    const QString path = m_dir.filePath(name);
    // qFatal ends the whole run, as no test can go on without its fixture.
    if (!TestUtil::writeTextFile(path, content))
        qFatal("cannot write fixture %s", qPrintable(path));
    return path;
}

void ConfigStoreTest::lookups_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QString>("value");

    QTest::newRow("plain") << QByteArray("DataRoot D:/Scans\n") << "DataRoot" << true << "D:/Scans";
    QTest::newRow("any case finds other case") << QByteArray("dataroot D:/x\n") << "DATAROOT" << false << "D:/x";
    QTest::newRow("exact misses other case") << QByteArray("dataroot D:/x\n") << "DataRoot" << true << "dflt";
    // For a key set twice the later line wins. With two cases of one key, the exact lookup keeps
    // its own line (A) and the any-case lookup returns the later one (B).
    QTest::newRow("later line wins") << QByteArray("k 1\nk 2\n") << "k" << true << "2";
    QTest::newRow("exact keeps its own line")
        << QByteArray("DataRoot A\nDATAROOT B\n") << "DataRoot" << true << "A";
    QTest::newRow("any case gives the later of two cases")
        << QByteArray("DataRoot A\nDATAROOT B\n") << "DataRoot" << false << "B";
    QTest::newRow("quoted value with blanks") << QByteArray("k \"a  b\" c\n") << "k" << true << "a  b";
    // A hash begins a comment only outside double quotes and, as the next row shows, not right
    // after an apostrophe within a word.
    QTest::newRow("hash in quotes is text") << QByteArray("k \"a#b\" # c\n") << "k" << true << "a#b";
    QTest::newRow("hash after apostrophe is text") << QByteArray("k it's#1\n") << "k" << true << "it's#1";
    QTest::newRow("comment cut") << QByteArray("k v#c\n") << "k" << true << "v";
    // A key with no value gives the empty string, not the default, so set-but-empty can be told
    // from unset.
    QTest::newRow("empty value is not the default") << QByteArray("k\n") << "k" << true << "";
    QTest::newRow("empty value, any case") << QByteArray("k # only a key\n") << "K" << false << "";
    QTest::newRow("comment and blank lines skipped")
        << QByteArray("# k 1\n\n  \t\nk 2\n") << "k" << true << "2";
    QTest::newRow("CRLF line ends") << QByteArray("k v\r\nj w\r\n") << "k" << true << "v";
    QTest::newRow("network switch is an ordinary key") << QByteArray("USE_SERVER 0\n") << "use_server" << false << "0";
    QTest::newRow("unset key") << QByteArray("k v\n") << "other" << false << "dflt";
    QTest::newRow("no final line feed") << QByteArray("k v") << "k" << true << "v";
}

void ConfigStoreTest::lookups()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, key);
    QFETCH(bool, exact);
    QFETCH(QString, value);

    ConfigStore store;
    QVERIFY(store.readConfigFile(writeFile("c.cfg", content)));
    // The default differs from every expected value, so a missed lookup shows as dflt.
    const QString dflt = QStringLiteral("dflt");
    QCOMPARE(exact ? store.configValueExact(key, dflt) : store.configValue(key, dflt), value);
}

void ConfigStoreTest::lineParts_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("rest");

    // The value has its blanks and quotes removed. The rest is everything after the key up to the
    // comment, with blanks and quotes kept. An unclosed quote makes the rest of the line the key,
    // with value and rest both empty.
    QTest::newRow("blanks around value, comment cut")
        << QByteArray("DataRoot  D:/Scans  # the scans\n") << "DataRoot" << "D:/Scans" << "  D:/Scans  ";
    QTest::newRow("quotes stay in the rest") << QByteArray("batch \"a b\" c\n") << "batch" << "a b" << " \"a b\" c";
    QTest::newRow("unclosed quote in key")
        << QByteArray("\"open key rest\n") << "open key rest" << "" << "";
    QTest::newRow("quoted key") << QByteArray("\"my key\" v\n") << "my key" << "v" << " v";
}

void ConfigStoreTest::lineParts()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, rest);

    // Captures messages so that anything these rows print stays off the test output.
    MessageCapture quiet;
    ConfigStore store;
    QVERIFY(store.readConfigFile(writeFile("c.cfg", line)));
    QCOMPARE(store.keys(), QStringList{key});
    QCOMPARE(store.values(), QStringList{value});
    QCOMPARE(store.rests(), QStringList{rest});
    // The first row has a comment, yet comments() holds an empty string: text after a hash is not
    // kept in this table.
    QCOMPARE(store.comments(), QStringList{QString()});
}

void ConfigStoreTest::everyLineOfAKeyInOrder()
{
    ConfigStore store;
    QVERIFY(store.readConfigFile(writeFile("c.cfg", "batch load_I1_files a\nBATCH quit\nother 1\nbatch  x\n")));
    QCOMPARE(store.configValue("batch", ""), QStringLiteral("x"));
    const QStringList expected{" load_I1_files a", " quit", "  x"};
    // configValues gives the rest of every line of the key in file order, any case, with leading
    // blanks kept, while configValue gives only the last value, x.
    QCOMPARE(store.configValues("batch"), expected);
    QCOMPARE(store.configValues("BATCH", store.historyUpperKeys(), store.historyRests()), expected);
    // Passed the case-sensitive history keys, only the two lowercase batch lines match.
    QCOMPARE(store.configValues("batch", store.historyKeys(), store.historyRests()),
             (QStringList{" load_I1_files a", "  x"}));
    QCOMPARE(store.configValues("none"), QStringList());
}

void ConfigStoreTest::includeTakesItsPlace()
{
    writeFile("inner.cfg", "a inner\nb inner\nbatch two\n");
    const QString outer = writeFile("outer.cfg",
                                    QStringLiteral("a outer\nbatch one\ninclude %1\nb outer\nbatch three\n")
                                        .arg(m_dir.filePath("inner.cfg"))
                                        .toUtf8());
    ConfigStore store;
    QVERIFY(store.readConfigFile(outer));
    // The inner file's lines take the INCLUDE line's place: a inner comes after a outer and wins,
    // b outer comes after b inner and wins, and the batch lines run one, two, three. The INCLUDE
    // line itself is never stored as a key.
    QCOMPARE(store.configValue("a", ""), QStringLiteral("inner"));
    QCOMPARE(store.configValue("b", ""), QStringLiteral("outer"));
    QCOMPARE(store.configValues("batch"), (QStringList{" one", " two", " three"}));
    QVERIFY(!store.containsExact("include"));
    QVERIFY(!store.historyUpperKeys().contains("INCLUDE"));
}

void ConfigStoreTest::includeCycleStops_data()
{
    QTest::addColumn<bool>("throughOther");
    QTest::newRow("file includes itself") << false;
    QTest::newRow("two files include each other") << true;
}

void ConfigStoreTest::includeCycleStops()
{
    QFETCH(bool, throughOther);
    const QString a = m_dir.filePath("a.cfg");
    const QString b = m_dir.filePath("b.cfg");
    // a.cfg includes itself, or includes b.cfg, which includes a.cfg back; in both cases the
    // second opening of a.cfg is refused.
    writeFile("a.cfg", QStringLiteral("x 1\nINCLUDE %1\ny 2\n").arg(throughOther ? b : a).toUtf8());
    writeFile("b.cfg", QStringLiteral("z 3\nInclude %1\n").arg(a).toUtf8());

    MessageCapture capture;
    ConfigStore store;
    QVERIFY(store.readConfigFile(a));
    // The cycle is reported once and reading goes on, so y from after the INCLUDE line is still
    // set.
    QCOMPARE(capture.count(QStringLiteral("Can't open config file : ") + a), 1);
    QCOMPARE(store.configValue("y", ""), QStringLiteral("2"));
    // Through the other file, z from b.cfg falls between x and y, where its INCLUDE line stood.
    QCOMPARE(store.historyKeys(), throughOther ? (QStringList{"x", "z", "y"}) : (QStringList{"x", "y"}));
}

void ConfigStoreTest::sameFileIncludedTwiceIsRead()
{
    writeFile("inner.cfg", "batch inner\n");
    const QString inner = m_dir.filePath("inner.cfg");
    const QString outer = writeFile("outer.cfg", QStringLiteral("include %1\nINCLUDE %1\n").arg(inner).toUtf8());
    ConfigStore store;
    QVERIFY(store.readConfigFile(outer));
    // Only a cycle is refused: the same file included twice in a row is read twice.
    QCOMPARE(store.configValues("batch"), (QStringList{" inner", " inner"}));
}

void ConfigStoreTest::missingFileReportsAndContinues()
{
    const QString outer = writeFile("outer.cfg", "a 1\nINCLUDE no-such.cfg\nb 2\n");
    MessageCapture capture;
    ConfigStore store;
    // A missing file, an empty name and a directory each make readConfigFile return false and
    // print the message with the name as given.
    QVERIFY(!store.readConfigFile(m_dir.filePath("absent.cfg")));
    QVERIFY(!store.readConfigFile(QString()));
    QVERIFY(!store.readConfigFile(m_dir.path()));
    QVERIFY(store.readConfigFile(outer));
    // The messages come in call order, the last from the INCLUDE inside outer.cfg, after which b 2
    // is still read.
    QCOMPARE(capture.messages(),
             (QStringList{"Can't open config file : " + m_dir.filePath("absent.cfg"), "Can't open config file : ",
                          "Can't open config file : " + m_dir.path(), "Can't open config file : no-such.cfg"}));
    QCOMPARE(store.keys(), (QStringList{"a", "b"}));
}

// Names that cannot name a readable settings file get the "Can't open"
// handling and the rest of the file is read: a zero character (the system
// would see the name cut before it, another alias of a file being read), a
// device that never ends and a pipe that would block.
void ConfigStoreTest::includeNamesThatCannotBeRead_data()
{
    QTest::addColumn<QString>("name");
    const QString self = m_dir.filePath("a.cfg");
    // The name is this file's own path, a zero character, then k.
    QTest::newRow("zero character after the own name") << self + QChar(0) + QStringLiteral("k");
    QTest::newRow("device") << QStringLiteral("/dev/zero");
    QTest::newRow("pipe") << m_dir.filePath("fifo");
}

void ConfigStoreTest::includeNamesThatCannotBeRead()
{
    QFETCH(QString, name);
    // The directory is shared, so the pipe from an earlier row is removed and made again; mkfifo
    // gives 0 on success.
    QFile::remove(m_dir.filePath("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(m_dir.filePath("fifo")).constData(), 0600), 0);
    // Included twice: before the cut an alias with a zero character opened
    // the same file again, nine such lines took minutes.
    const QString a = writeFile("a.cfg", (QStringLiteral("x 1\nINCLUDE ") + name + QStringLiteral("\nINCLUDE ") + name
                                          + QStringLiteral("\ny 2\n"))
                                             .toUtf8());
    MessageCapture capture;
    ConfigStore store;
    QVERIFY(store.readConfigFile(a));
    // Each of the two INCLUDE lines is reported once, and y after them is still read.
    QCOMPARE(capture.messages(), (QStringList{"Can't open config file : " + name, "Can't open config file : " + name}));
    QCOMPARE(store.historyKeys(), (QStringList{"x", "y"}));
    // Named directly instead of through INCLUDE, the same name also fails to read.
    QVERIFY(!store.readConfigFile(name));
}

// Every file includes the next one twice: 2^13 - 1 reads without a bound.
void ConfigStoreTest::filesOfOneReadAreBounded()
{
    // File k includes file k+1 twice, so unbounded there would be 1 + 2 + 4 + … + 4096 = 8191 file
    // reads. Each file adds one key, so the history counts the files actually read.
    const int depth = 13;
    for (int k = 0; k < depth; ++k) {
        QByteArray text = "k" + QByteArray::number(k) + " v\n";
        if (k + 1 < depth) {
            const QByteArray next = m_dir.filePath(QStringLiteral("t%1.cfg").arg(k + 1)).toUtf8();
            text += "INCLUDE " + next + "\nINCLUDE " + next + "\n";
        }
        writeFile(QStringLiteral("t%1.cfg").arg(k), text);
    }
    MessageCapture capture;
    ConfigStore store;
    QVERIFY(store.readConfigFile(m_dir.filePath("t0.cfg")));
    QCOMPARE(store.historyKeys().size(), ConfigStore::maxFilesPerRead);
    const QString refused = QStringLiteral("Too many config files (%1), not read : ").arg(ConfigStore::maxFilesPerRead);
    QVERIFY(!capture.messages().filter(refused).isEmpty());
    // The bound is per read: a second read opens as many again.
    QVERIFY(store.readConfigFile(m_dir.filePath("t0.cfg")));
    // The bound is counted per call, so a second read adds as many files again.
    QCOMPARE(store.historyKeys().size(), 2 * ConfigStore::maxFilesPerRead);
}

// One file of 64,000 characters included a hundred times: the read stops
// where the bound is passed, the settings before it kept, nothing after it
// read, one line said.
void ConfigStoreTest::charactersOfOneReadAreBounded()
{
    // 1000 lines of 63 characters plus a line feed make 64,000 characters; 100 INCLUDE lines would
    // ask for 6.4 million.
    QByteArray inc;
    for (int k = 0; k < 1000; ++k)
        inc += QByteArray("k" + QByteArray::number(k) + " ").leftJustified(63, 'v') + "\n";
    const QByteArray incName = writeFile("inc.cfg", inc).toUtf8();
    QByteArray top = "first 1\n";
    for (int k = 0; k < 100; ++k)
        top += "INCLUDE " + incName + "\n";
    top += "last 1\n";
    MessageCapture capture;
    ConfigStore store;
    const QString name = writeFile("top.cfg", top);
    QVERIFY(store.readConfigFile(name));
    QCOMPARE(store.configValue("first", "-"), QStringLiteral("1"));
    // The value of k999 is the 63-character line less the five characters of "k999 ", that is 58
    // v's.
    QCOMPARE(store.configValue("k999", "-").size(), 63 - 5);
    QCOMPARE(store.configValue("last", "-"), QStringLiteral("-"));
    const qsizetype read = store.historyKeys().size();
    // At 64 characters a line, about maxCharsPerRead / 64 settings are read; the allowance of 100
    // covers the line cut at the bound and the top file's own lines.
    QVERIFY2(read <= ConfigStore::maxCharsPerRead / 64 + 1 && read > ConfigStore::maxCharsPerRead / 64 - 100,
             qPrintable(QString::number(read)));
    QCOMPARE(capture.count(QStringLiteral("Config read stopped after %1 characters in : %2")
                               .arg(ConfigStore::maxCharsPerRead)
                               .arg(QString::fromUtf8(incName))),
             1);
    // The bound is per read.
    QVERIFY(store.readConfigFile(writeFile("small.cfg", "again 2\n")));
    QCOMPARE(store.configValue("again", "-"), QStringLiteral("2"));
}

// The history keeps the first maxHistoryEntries settings; the tables go on.
void ConfigStoreTest::historyIsBounded()
{
    MessageCapture capture;
    ConfigStore store;
    const qsizetype most = ConfigStore::maxHistoryEntries;
    for (qsizetype k = 0; k < most + 10; ++k)
        store.setValue(k % 2 ? QStringLiteral("batch") : QStringLiteral("other"), QString(), QString::number(k));
    QCOMPARE(store.historyKeys().size(), most);
    QCOMPARE(store.historyRests().size(), most);
    // The history stops at the first most entries, so its last rest is most - 1.
    QCOMPARE(store.historyRests().last(), QString::number(most - 1));
    // configValues reads the history, so it sees only the batch entries kept there, half of them.
    QCOMPARE(store.configValues("batch").size(), most / 2);
    // The tables still take every call: batch, at place 1, holds the value of the last call, k =
    // most + 9.
    QCOMPARE(store.rests().at(1), QString::number(most + 9));
    QCOMPARE(capture.count(QStringLiteral("Settings history full")), 1);
}

void ConfigStoreTest::longLinesArePassedOver()
{
    const int most = int(ConfigStore::maxLineChars);
    const QByteArray longest = "d " + QByteArray(most - 2, 'd');
    // b is one character too long and f far too long; the carriage return does not shorten f. d is
    // exactly maxLineChars long and kept, and g, without a final line feed, is too long as well,
    // making three passed-over lines.
    const QByteArray text = "a 1\nb " + QByteArray(most - 1, 'b') + "\nc 3\n" + longest + "\nf "
                            + QByteArray(3 * most, 'f') + "\r\ne 5\n" + "g " + QByteArray(most, 'g');
    MessageCapture capture;
    ConfigStore store;
    const QString name = writeFile("long.cfg", text);
    QVERIFY(store.readConfigFile(name));
    QCOMPARE(store.keys(), (QStringList{"a", "c", "d", "e"}));
    QCOMPARE(store.configValue("d", ""), QString::fromLatin1(longest.mid(2)));
    QCOMPARE(store.configValue("e", ""), QStringLiteral("5"));
    QCOMPARE(capture.count(QStringLiteral("Config line longer than %1 characters passed over in : %2")
                               .arg(most)
                               .arg(name)),
             3);
}

void ConfigStoreTest::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("rests");

    // argv[0] is skipped. Each item beginning with a dash is a key, and the first plain item after
    // it is its value. The rest holds every plain item up to the next key, joined with blanks: -c
    // gets my.cfg and the rest my.cfg extra.
    QTest::newRow("value and extra items")
        << QStringList{"prog", "-c", "my.cfg", "extra", "-x"} << QStringList{"-c", "-x"}
        << QStringList{"my.cfg", ""} << QStringList{"my.cfg extra", ""};
    // An item beginning with a dash never becomes a value, so -d is left with an empty value.
    QTest::newRow("value beginning with dash becomes a key")
        << QStringList{"prog", "-d", "-e"} << QStringList{"-d", "-e"} << QStringList{"", ""}
        << QStringList{"", ""};
    QTest::newRow("lone dash is a key") << QStringList{"prog", "-", "v"} << QStringList{"-"} << QStringList{"v"}
                                        << QStringList{"v"};
    QTest::newRow("items before the first option skipped")
        << QStringList{"prog", "a", "b", "-b", "x.bat"} << QStringList{"-b"} << QStringList{"x.bat"}
        << QStringList{"x.bat"};
    QTest::newRow("no options") << QStringList{"prog"} << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("repeated option, later wins")
        << QStringList{"prog", "-d", "a", "-d", "b"} << QStringList{"-d"} << QStringList{"b"} << QStringList{"b"};
}

void ConfigStoreTest::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, values);
    QFETCH(QStringList, rests);

    // bytes owns the UTF-8 copies and must outlive parseArgs, since argv holds only pointers into
    // them.
    QList<QByteArray> bytes;
    QList<char *> argv;
    for (const QString &a : args)
        bytes.append(a.toUtf8());
    for (QByteArray &b : bytes)
        argv.append(b.data());

    ConfigStore store;
    store.parseArgs(int(argv.size()), argv.data());
    QCOMPARE(store.keys(), keys);
    QCOMPARE(store.values(), values);
    QCOMPARE(store.rests(), rests);
}

void ConfigStoreTest::setValueKeepsPlaceAndComment()
{
    ConfigStore store;
    store.setValue("$a$", "1", "r1", "c1");
    store.setValue("$b$", "2");
    // Setting $a$ again keeps its first place and takes the new value and rest, but the table
    // keeps the first comment, c1. The history records every call, comments included.
    store.setValue("$a$", "3", "r3", "c3");
    QCOMPARE(store.keys(), (QStringList{"$a$", "$b$"}));
    QCOMPARE(store.values(), (QStringList{"3", "2"}));
    QCOMPARE(store.rests(), (QStringList{"r3", ""}));
    QCOMPARE(store.comments(), (QStringList{"c1", ""}));
    QCOMPARE(store.historyValues(), (QStringList{"1", "2", "3"}));
    QCOMPARE(store.historyComments(), (QStringList{"c1", "", "c3"}));
}

// The batch variables' store: the tables as always, no history.
void ConfigStoreTest::storeWithoutHistory()
{
    // Without history, the tables behave as usual while every history list stays empty, however
    // many calls are made.
    ConfigStore store(ConfigStore::NoHistory);
    for (int k = 0; k < 1000; ++k) {
        store.setValue("$a$", QString::number(k));
        store.setValue("$B$", "b");
    }
    QCOMPARE(store.keys(), (QStringList{"$a$", "$B$"}));
    QCOMPARE(store.values(), (QStringList{"999", "b"}));
    // The any-case lookup finds $B$ from $b$.
    QCOMPARE(store.configValue("$b$", ""), QStringLiteral("b"));
    QVERIFY(store.historyKeys().isEmpty());
    QVERIFY(store.historyUpperKeys().isEmpty());
    QVERIFY(store.historyValues().isEmpty());
    QVERIFY(store.historyRests().isEmpty());
    QVERIFY(store.historyComments().isEmpty());
}

// A settings file of many keys (each also set again in other case): every
// lookup and the tables' order are those of the key-by-key rules.
void ConfigStoreTest::manyKeys()
{
    const int n = 20000;
    QByteArray text;
    // 20000 keys, then the even half set again in upper case. The exact-key table keeps 30000
    // entries, the upper-case table 20000.
    for (int k = 0; k < n; ++k)
        text += "Key" + QByteArray::number(k) + " v" + QByteArray::number(k) + "\n";
    for (int k = 0; k < n; k += 2)
        text += "KEY" + QByteArray::number(k) + " w" + QByteArray::number(k) + "\n";
    ConfigStore store;
    QVERIFY(store.readConfigFile(writeFile("many.cfg", text)));
    QCOMPARE(store.keys().size(), n + n / 2);
    QCOMPARE(store.upperKeys().size(), n);
    QCOMPARE(store.historyKeys().size(), n + n / 2);
    for (int k = 0; k < n; k += 997) {
        const QString key = QStringLiteral("Key%1").arg(k);
        QCOMPARE(store.configValueExact(key, "-"), QStringLiteral("v%1").arg(k));
        // Any case, even keys give the later w value and odd keys v, which was never set again.
        QCOMPARE(store.configValue(key.toLower(), "-"),
                 QStringLiteral("%1%2").arg(k % 2 ? "v" : "w").arg(k));
        QVERIFY(store.containsExact(key));
        QCOMPARE(store.keys().at(k), key);
    }
    QVERIFY(!store.containsExact("key1"));
    // Keys are matched whole, so Key matches none of Key0 to Key19999.
    QCOMPARE(store.configValue("Key", "-"), QStringLiteral("-"));
}

void ConfigStoreTest::globalStoresStartEmpty()
{
    QVERIFY(configStore.keys().isEmpty());
    QVERIFY(secondConfigStore.keys().isEmpty());
    // secondConfigStore is empty, so the default is returned.
    QCOMPARE(secondConfigStore.configValue("USE_STARS", "1"), QStringLiteral("1"));
}

QTEST_GUILESS_MAIN(ConfigStoreTest)
#include "ConfigStoreTest.moc"
