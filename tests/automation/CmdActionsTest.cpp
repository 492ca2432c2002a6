/*
 * Exercises the free functions of CmdActions: listing a folder by wildcard filters, building load
 * requests from command parameters, turning two corners into a rectangle, looking up an edge
 * energy in victoreenTable, and assembling batches that end with ":end". initTestCase runs before
 * every other slot. It loads the tables and fills a temporary folder that the listing and
 * pattern-request slots share. Listings are compared as full paths: the folder text with its
 * closing "/" followed by each name.
 */
#include "automation/CmdActions.h"
#include "common/TestUtil.h"
#include "frame/ConfigStore.h"
#include "frame/VictoreenTable.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

class CmdActionsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void folderListing_data();
    void folderListing();
    void listingOfTheWorkingDirectoryGivesBareNames();
    void filtersThatMakeRegularExpressionsBacktrack();
    void entriesNoReaderTakesAreCounted_data();
    void entriesNoReaderTakesAreCounted();
    void loadRequests_data();
    void loadRequests();
    void patternRequestListsTheFolder();
    void regions_data();
    void regions();
    void suggestedEdgeEnergy_data();
    void suggestedEdgeEnergy();
    void startupBatchRunsEveryBatchLineInOrder();
    void remoteBatchesEndWithEnd();

private:
    QTemporaryDir tmp;
    // Names are appended to this text directly, so its slash is all that separates folder and
    // name.
    QString folder; // with its closing "/"
};

void CmdActionsTest::initTestCase()
{
    initCmdTables();
    // suggestedEdgeEnergy reads this table, so it is loaded before any slot runs.
    loadVictoreenTable();
    QVERIFY(tmp.isValid());
    folder = tmp.path() + QLatin1Char('/');
    // Mixed-case names, a hidden file, a sub-folder whose name matches the
    // filters and a file inside it, and names equal but for case.
    for (const char *name : {"b_0002.tif", "A_0003.TIF", "a_0001.tif", "c_0004.Tif", "notes.txt", ".hidden.tif",
                             "B_0002.tif"})
        QVERIFY(TestUtil::writeTextFile(folder + QLatin1String(name), "x"));
    // sub.tif is a folder matching "*.tif", yet no row lists it or inner.tif, and none lists
    // .hidden.tif: listings hold only the folder's own files that are not hidden.
    QVERIFY(QDir(tmp.path()).mkdir(QStringLiteral("sub.tif")));
    QVERIFY(TestUtil::writeTextFile(folder + QLatin1String("sub.tif/inner.tif"), "x"));
}

void CmdActionsTest::folderListing_data()
{
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<QStringList>("names");

    // Order is by name with case ignored, and names equal but for case put upper case first:
    // B_0002.tif before b_0002.tif, as 'B' (0x42) sorts below 'b' (0x62).
    const QStringList allTifs{"a_0001.tif", "A_0003.TIF", "B_0002.tif", "b_0002.tif", "c_0004.Tif"};
    QTest::newRow("lower-case filter matches any case") << QStringList{"*.tif"} << allTifs;
    QTest::newRow("upper-case filter matches any case") << QStringList{"*.TIF"} << allTifs;
    QTest::newRow("no filter lists every file")
        << QStringList{} << QStringList{"a_0001.tif", "A_0003.TIF", "B_0002.tif", "b_0002.tif", "c_0004.Tif",
                                        "notes.txt"};
    // Several filters give one sorted union: "a*" takes a_0001.tif and A_0003.TIF regardless of
    // case, and "*.txt" takes notes.txt.
    QTest::newRow("two filters") << QStringList{"a*", "*.txt"} << QStringList{"a_0001.tif", "A_0003.TIF", "notes.txt"};
    QTest::newRow("no match") << QStringList{"*.img"} << QStringList{};
}

void CmdActionsTest::folderListing()
{
    QFETCH(QStringList, filters);
    QFETCH(QStringList, names);
    QStringList expected;
    for (const QString &n : names)
        expected << folder + n;
    QCOMPARE(filesOfPattern(folder, filters), expected);
}

void CmdActionsTest::listingOfTheWorkingDirectoryGivesBareNames()
{
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tmp.path()));
    // An empty folder text lists the working directory and gives names with no prefix.
    const QStringList got = filesOfPattern(QString(), {QStringLiteral("*.txt")});
    // Restored before the compare, since a failing QCOMPARE returns at once and would leave later
    // slots inside tmp.
    QDir::setCurrent(before);
    QCOMPARE(got, QStringList{QStringLiteral("notes.txt")});
}

// Filters whose regular expressions backtrack: "*?" twelve times before a
// set over names of a scan, and one where PCRE2 gives up before it finds
// the match (its first star must stay empty; every other choice fails after
// millions of steps). Matched exactly, each name in one sweep.
void CmdActionsTest::filtersThatMakeRegularExpressionsBacktrack()
{
    QTemporaryDir scans;
    QVERIFY(scans.isValid());
    const QString at = scans.path() + QLatin1Char('/');
    QStringList expected;
    for (int k = 0; k < 40; ++k) {
        // Forty names ending in "eV.tif"; none ends in x or z, so neither filter may take any of
        // them.
        const QString name = QStringLiteral("sample_scan_%1_%2eV.tif").arg(k, 4, 10, QLatin1Char('0')).arg(8979.5 + k);
        QVERIFY(TestUtil::writeTextFile(at + name, "x"));
    }
    for (const QString &name : {QStringLiteral("sample_scan_0001_box"), QStringLiteral("sample_scan_0002_fiz")}) {
        QVERIFY(TestUtil::writeTextFile(at + name, "x"));
        expected << at + name;
    }
    const QString late = "A" + QString(20, 'c') + "Bx" + "A" + QString(30, 'c');
    QVERIFY(TestUtil::writeTextFile(at + late, "x"));
    // The name starts with "A", which sorts before "s" when case is ignored, so it leads the list.
    expected.prepend(at + late);

    QString giveUp = QStringLiteral("*A");
    for (int k = 0; k < 12; ++k)
        giveUp += QStringLiteral("*?");
    giveUp += QStringLiteral("B[xz]*");
    // Both filters go into one call; the result must hold exactly these three names, as full paths
    // in name order.
    QCOMPARE(filesOfPattern(at, {QStringLiteral("*?*?*?*?*?*?*?*?*?*?*?*?[xz]"), giveUp}), expected);
}

// Entries whose names match but that no reader can take are not listed, and
// not left out without a word: a FIFO (whose opening would block), a link
// to nothing, a name that is not UTF-8 (QDir does not list it; no path made
// from its text opens it) are counted, the first in name order named with
// its reason. Entries: "f" a regular file, "p" a FIFO, "l" a link to
// nothing, "d" a folder, "L" a link to "p.tif", then ":" and the name's
// bytes.
void CmdActionsTest::entriesNoReaderTakesAreCounted_data()
{
    QTest::addColumn<QList<QByteArray>>("entries");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<int>("refused");
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("reason");
    using R = PatternRefusals;
    // a.tif and b.tif are listed, while the FIFO c.tif between them is counted as NotRegular.
    QTest::newRow("a FIFO") << QList<QByteArray>{"f:a.tif", "p:c.tif", "f:b.tif"} << QStringList{"a.tif", "b.tif"} << 1
                            << "c.tif" << int(R::NotRegular);
    QTest::newRow("a link to nothing") << QList<QByteArray>{"f:a.tif", "l:b.tif"} << QStringList{"a.tif"} << 1
                                       << "b.tif" << int(R::LinkToNothing);
    // Listed, as QDir lists it: its reader refuses it without opening it.
    QTest::newRow("a link to a FIFO") << QList<QByteArray>{"p:p.tif", "L:a.tif"} << QStringList{"a.tif"} << 1
                                      << "p.tif" << int(R::NotRegular);
    // The refused name is reported with its stray byte written as "\x" and two hex digits; the
    // rest stays as text.
    QTest::newRow("a Latin-1 name") << QList<QByteArray>{"f:s_8950.tif", "f:s_\xb5_8960.tif", "f:s_8970.tif"}
                                    << QStringList{"s_8950.tif", "s_8970.tif"} << 1 << "s_\\xb5_8960.tif"
                                    << int(R::NameNotUtf8);
    // The leading bytes form a valid UTF-8 sequence and stay as text; each later byte that starts
    // no valid sequence is escaped, while "(" stays as it is.
    QTest::newRow("bytes of no sequence beside UTF-8") << QList<QByteArray>{"f:\xe6\x97\xa5\xff\xc3(\xed\xa0\x80.tif"}
                                                       << QStringList{} << 1
                                                       << QString::fromUtf8("\xe6\x97\xa5") + "\\xff\\xc3(\\xed\\xa0\\x80.tif"
                                                       << int(R::NameNotUtf8);
    // Three refusals: z.tif a FIFO, B\xb5.tif not UTF-8, m.tif a link to nothing; with case
    // ignored B comes before m and z, so B\xb5.tif is named, with NameNotUtf8.
    QTest::newRow("the first in name order, case ignored")
        << QList<QByteArray>{"p:z.tif", "f:B\xb5.tif", "l:m.tif", "f:a.tif"} << QStringList{"a.tif"} << 3
        << "B\\xb5.tif" << int(R::NameNotUtf8);
    // Entries the filters do not match are neither listed nor counted, so count is 0, first is
    // empty and the reason column is not checked.
    QTest::newRow("names the filters do not match")
        << QList<QByteArray>{"f:a.tif", "p:c.txt", "f:d\xb5.txt", "l:e.txt"} << QStringList{"a.tif"} << 0 << ""
        << int(R::NotRegular);
    // Hidden entries and folders are neither listed nor counted, even a hidden FIFO or a hidden
    // name or folder name that is not UTF-8.
    QTest::newRow("hidden entries and folders")
        << QList<QByteArray>{"p:.c.tif", "f:.d\xb5.tif", "d:s\xb5.tif", "d:t.tif", "f:a.tif"} << QStringList{"a.tif"}
        << 0 << "" << int(R::NotRegular);
}

void CmdActionsTest::entriesNoReaderTakesAreCounted()
{
#ifdef Q_OS_UNIX
    QFETCH(QList<QByteArray>, entries);
    QFETCH(QStringList, listed);
    QFETCH(int, refused);
    QFETCH(QString, first);
    QFETCH(int, reason);
    QTemporaryDir at;
    QVERIFY(at.isValid());
    // The path stays in bytes so that names not valid UTF-8 can be made with POSIX calls; mid(2)
    // drops the type letter and ":".
    const QByteArray base = QFile::encodeName(at.path()) + '/';
    for (const QByteArray &e : entries) {
        const QByteArray path = base + e.mid(2);
        switch (e.at(0)) {
        case 'f': {
            // Through its bytes: a name that is not UTF-8 has no text.
            const int fd = ::open(path.constData(), O_CREAT | O_EXCL | O_WRONLY, 0600);
            QVERIFY(fd >= 0);
            QVERIFY(::write(fd, "x", 1) == 1 && ::close(fd) == 0);
            break;
        }
        case 'p':
            QVERIFY(::mkfifo(path.constData(), 0600) == 0);
            break;
        case 'l':
            QVERIFY(::symlink("nowhere.tif", path.constData()) == 0);
            break;
        case 'L':
            QVERIFY(::symlink("p.tif", path.constData()) == 0);
            break;
        case 'd':
            QVERIFY(::mkdir(path.constData(), 0700) == 0);
            break;
        }
    }
    const QString folder = at.path() + QLatin1Char('/');
    QStringList expected;
    for (const QString &n : listed)
        expected << folder + n;
    PatternRefusals r;
    // Starting at 99 shows that filesOfPattern sets the count instead of adding to it.
    r.count = 99;
    QCOMPARE(filesOfPattern(folder, {QStringLiteral("*.tif")}, &r), expected);
    QCOMPARE(int(r.count), refused);
    // first holds the full path, folder plus name, and is empty when nothing was refused.
    QCOMPARE(r.first, refused > 0 ? folder + first : QString());
    if (refused > 0)
        QCOMPARE(int(r.firstReason), reason);
    // The request of a pattern load carries them.
    const CmdLoadRequest request = loadRequestOfPattern({QStringLiteral("NEW"), folder, QStringLiteral("*.tif")});
    QCOMPARE(request.files, expected);
    QCOMPARE(int(request.refused.count), refused);
#else
    QSKIP("FIFOs, links and names of bytes are the POSIX file system's");
#endif
}

void CmdActionsTest::loadRequests_data()
{
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<bool>("made");
    QTest::addColumn<bool>("newStack");
    QTest::addColumn<QStringList>("files");

    // The mode word is read without case: only NEW starts a new stack, while add or any other
    // word, such as NEWER, adds; files keep the order given.
    QTest::newRow("new in any case") << QStringList{"nEw", "a.tif"} << true << true << QStringList{"a.tif"};
    QTest::newRow("add keeps order") << QStringList{"add", "b.tif", "a.tif"} << true << false
                                     << QStringList{"b.tif", "a.tif"};
    QTest::newRow("any other mode adds") << QStringList{"NEWER", "a.tif"} << true << false << QStringList{"a.tif"};
    // With fewer than two parameters no request is made.
    QTest::newRow("mode alone loads nothing") << QStringList{"NEW"} << false << false << QStringList{};
    QTest::newRow("no parameter loads nothing") << QStringList{} << false << false << QStringList{};
}

void CmdActionsTest::loadRequests()
{
    QFETCH(QStringList, params);
    QFETCH(bool, made);
    QFETCH(bool, newStack);
    QFETCH(QStringList, files);
    const CmdLoadRequest r = loadRequestOfFiles(params);
    QCOMPARE(r.made, made);
    QCOMPARE(r.newStack, newStack);
    QCOMPARE(r.files, files);
}

void CmdActionsTest::patternRequestListsTheFolder()
{
    CmdLoadRequest r = loadRequestOfPattern({QStringLiteral("new"), folder, QStringLiteral("a*.tif")});
    QVERIFY(r.made);
    QVERIFY(r.newStack);
    // "a*.tif" takes both a_0001.tif and A_0003.TIF, in name order with case ignored.
    QCOMPARE(r.files, QStringList({folder + "a_0001.tif", folder + "A_0003.TIF"}));

    // Without the closing "/" the names run on from the folder text and do
    // not name the files; the request is made all the same.
    r = loadRequestOfPattern({QStringLiteral("add"), tmp.path(), QStringLiteral("a_0001.tif")});
    QVERIFY(r.made);
    QVERIFY(!r.newStack);
    QCOMPARE(r.files, QStringList{tmp.path() + "a_0001.tif"});
    QVERIFY(!QFileInfo::exists(r.files.at(0)));

    // A folder that does not exist: an empty request, still made.
    r = loadRequestOfPattern({QStringLiteral("NEW"), folder + "missing/", QStringLiteral("*.tif")});
    QVERIFY(r.made);
    QVERIFY(r.files.isEmpty());
}

void CmdActionsTest::regions_data()
{
    QTest::addColumn<QList<int>>("corners");
    QTest::addColumn<QRectF>("rect");

    // Corners may come in any order; the smaller x and y give the origin and the differences give
    // width and height, which stay non-negative.
    QTest::newRow("in order") << QList<int>{10, 20, 110, 70} << QRectF(10, 20, 100, 50);
    QTest::newRow("reversed corners") << QList<int>{110, 70, 10, 20} << QRectF(10, 20, 100, 50);
    QTest::newRow("reversed x only") << QList<int>{110, 20, 10, 70} << QRectF(10, 20, 100, 50);
    QTest::newRow("one point") << QList<int>{5, 5, 5, 5} << QRectF(5, 5, 0, 0);
    // Corners (-4, 3) and (-10, -3) give left -10, top -3, width -4 - (-10) = 6 and height 3 -
    // (-3) = 6.
    QTest::newRow("negative corners") << QList<int>{-4, 3, -10, -3} << QRectF(-10, -3, 6, 6);
    // Width 2147483647 - (-2147483648) = 4294967295 lies beyond int, so this row passes only if
    // the difference is not taken in int.
    QTest::newRow("full 32-bit span does not overflow")
        << QList<int>{2147483647, 0, int(-2147483647 - 1), 1} << QRectF(-2147483648.0, 0, 4294967295.0, 1);
}

void CmdActionsTest::regions()
{
    QFETCH(QList<int>, corners);
    QFETCH(QRectF, rect);
    const QRectF r = regionOfCorners(corners[0], corners[1], corners[2], corners[3]);
    QCOMPARE(r, rect);
    QVERIFY(r.width() >= 0 && r.height() >= 0);
}

void CmdActionsTest::suggestedEdgeEnergy_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<int>("edge");
    QTest::addColumn<QString>("text");

    // The energies of the program's own edge table, in eV.
    QTest::newRow("Fe K") << "Fe" << 0 << "7113.26";
    // Edge index 0 is K and 3 is L3; a whole energy comes back without a decimal part, as "935"
    // shows.
    QTest::newRow("Cu K") << "Cu" << 0 << "8984.36";
    QTest::newRow("Cu L3") << "Cu" << 3 << "935";
    // The lookup gives an empty string for a symbol in the wrong case, an unknown or empty symbol,
    // an edge index outside 0 to 3, or an element the table does not reach.
    QTest::newRow("symbols are exact case") << "cu" << 0 << QString();
    QTest::newRow("no element") << "Xx" << 0 << QString();
    QTest::newRow("empty symbol") << "" << 0 << QString();
    QTest::newRow("edge index below the list") << "Cu" << -1 << QString();
    QTest::newRow("edge index beyond L3") << "Cu" << 4 << QString();
    QTest::newRow("element beyond the edge table") << "Mt" << 0 << QString();
}

void CmdActionsTest::suggestedEdgeEnergy()
{
    QFETCH(QString, symbol);
    QFETCH(int, edge);
    QFETCH(QString, text);
    QCOMPARE(suggestedEdgeEnergyText(symbol, edge, victoreenTable), text);
}

void CmdActionsTest::startupBatchRunsEveryBatchLineInOrder()
{
    ConfigStore none;
    // A store with nothing read yields just the closing ":end".
    QCOMPARE(startupBatch(none), QStringList{QStringLiteral(":end")});

    // Lines of an included file run in place; a later "batch" line does not
    // replace an earlier one.
    QTemporaryDir cfgDir;
    const QString cfg = cfgDir.path() + QLatin1Char('/');
    // BATCH, batch, Batch and INCLUDE are all matched without regard to case; "other 2" is not a
    // batch line and adds nothing.
    QVERIFY(TestUtil::writeTextFile(cfg + "inner.cfg", "BATCH Use_I0 1\nother 2\n"));
    QVERIFY(TestUtil::writeTextFile(cfg + "outer.cfg",
                                    QStringLiteral("batch clear_I1_files\nINCLUDE \"%1inner.cfg\"\n"
                                                   "Batch load_I1_files NEW \"a b.tif\"\n")
                                        .arg(cfg)
                                        .toUtf8()));
    ConfigStore config;
    QVERIFY(config.readConfigFile(cfg + "outer.cfg"));
    const QStringList batch = startupBatch(config);
    // Three batch lines plus ":end": the outer file's first line, then the included file's line in
    // its place, then the outer file's last line.
    QCOMPARE(batch.size(), 4);
    QCOMPARE(batch.last(), QStringLiteral(":end"));
    // Compared after simplified(), so only the words and their order count, the quotes around "a
    // b.tif" included.
    QCOMPARE(batch.at(0).simplified(), QStringLiteral("clear_I1_files"));
    QCOMPARE(batch.at(1).simplified(), QStringLiteral("Use_I0 1"));
    QCOMPARE(batch.at(2).simplified(), QStringLiteral("load_I1_files NEW \"a b.tif\""));
}

void CmdActionsTest::remoteBatchesEndWithEnd()
{
    // A command becomes its name, a space and its text, followed by ":end".
    QCOMPARE(batchOfCommand(load_I1_files, QStringLiteral("a b")),
             QStringList({QStringLiteral("load_I1_files a b"), QStringLiteral(":end")}));
    // An id with no name gives the "UnKnow ExCMD id" line with the text appended.
    QCOMPARE(batchOfCommand(EX_CMD_ID(200), QStringLiteral("x")),
             QStringList({QStringLiteral("UnKnow ExCMD id x"), QStringLiteral(":end")}));
    // Lines are kept as given with ":end" added; an empty list gives ":end" alone.
    QCOMPARE(batchOfLines({QStringLiteral("analyzer_exec_2da t"), QStringLiteral("myName")}),
             QStringList({QStringLiteral("analyzer_exec_2da t"), QStringLiteral("myName"), QStringLiteral(":end")}));
    QCOMPARE(batchOfLines({}), QStringList{QStringLiteral(":end")});
}

QTEST_GUILESS_MAIN(CmdActionsTest)
#include "CmdActionsTest.moc"
