#include "automation/CmdExecutor.h"

#include "analysis/Analyzer.h"
#include "automation/BatchCtrl.h"
#include "automation/CmdExecutorFixtures.h"
#include "common/TestUtil.h"
#include "frame/MemoryBudget.h"
#include "input/LoadTiff.h"
#include "input/SelectDataFiles.h"
#include "input/TiffData.h"

#include <QScopeGuard>
#include <QStatusBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace CmdExecutorFixtures;

// Load lines, also in the command link's batches: each reports once, when
// its loader has finished, and says what it refused or left out and where
// the memory ended.
class CmdExecutorLoadsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void loads_data();
    void loads();
    void remoteBatchesEndWithEnd();
    void tooManyNameFiltersLoadNothing_data();
    void tooManyNameFiltersLoadNothing();
    void refusedFilesSaidOncePerLoad();
    void patternLoadSaysWhatItLeavesOut();
    void loadStopsWhereTheMemoryEnds();
    void newLoadCountsTheStackItReplaces_data();
    void newLoadCountsTheStackItReplaces();
    void stacksOfOtherSizesGiveNoSpectrum();
    void imagesOfAnotherSizeThanTheStackNotTaken_data();
    void imagesOfAnotherSizeThanTheStackNotTaken();

private:
    std::unique_ptr<Body> body;
    QTemporaryDir tmp;
    QString dir; // with its closing "/"
};

void CmdExecutorLoadsTest::initTestCase()
{
    defaultsWithLinksOff();
    dir = writeLineFiles(tmp);
    QVERIFY(!dir.isEmpty());
    body = std::make_unique<Body>();
}

void CmdExecutorLoadsTest::cleanupTestCase()
{
    body.reset();
}

void CmdExecutorLoadsTest::loads_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("i1Count");
    QTest::addColumn<int>("i0Count");

    // $D is the fixture folder with its closing "/", $P the same without it.
    QTest::newRow("new in any case") << QStringList{"LOAD_i1_FILES new $Da.tif"} << 1 << 0;
    QTest::newRow("any other mode adds") << QStringList{"load_I0_files NEW $Da.tif", "load_I0_files add $Db.tif $Dc.tif"}
                                         << 0 << 3;
    QTest::newRow("new replaces") << QStringList{"load_I1_files NEW $Da.tif $Db.tif", "load_I1_files NEW $Dc.tif"} << 1
                                  << 0;
    QTest::newRow("folder of a pattern") << QStringList{"load_I1_files_of_pattern NEW $D *.TIF"} << 3 << 0;
    QTest::newRow("folder without its slash names no file")
        << QStringList{"load_I1_files_of_pattern NEW $P *.tif"} << 0 << 0;
}

// Each load reports once, when its loader has finished the job.
void CmdExecutorLoadsTest::loads()
{
    QFETCH(QStringList, lines);
    QFETCH(int, i1Count);
    QFETCH(int, i0Count);
    Body &b = *body;
    b.clearI1Files();
    b.clearI0Files();
    for (const char *line : {"cut_f_i1 0", "cut_l_i1 0", "skip_i1 1", "cut_f_i0 0", "cut_l_i0 0", "skip_i0 1"})
        exec(b, QLatin1String(line));
    for (QString line : lines) {
        line.replace(QLatin1String("$D"), dir).replace(QLatin1String("$P"), tmp.path());
        QSignalSpy spy(&b, &Body::finishBatchExec);
        exec(b, line);
        TU_TRY_COMPARE(spy.size(), 1, 180000);
        QTest::qWait(50);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toInt(), line.contains(QLatin1String("I0")) ? 5 : 4);
    }
    QCOMPARE(int(b.i1Data.size()), i1Count);
    QCOMPARE(int(b.i0Data.size()), i0Count);
}

void CmdExecutorLoadsTest::tooManyNameFiltersLoadNothing_data()
{
    QTest::addColumn<int>("filters");
    QTest::addColumn<QList<int>>("reports");
    QTest::addColumn<int>("images");
    QTest::newRow("256 filters load") << 256 << QList<int>{4} << 1;
    QTest::newRow("257 filters are refused") << 257 << QList<int>{6} << 4;
}

// A pattern load with more name filters than anyone types is refused with a
// line in the batch log; the stack, which "NEW" would have emptied, stays.
void CmdExecutorLoadsTest::tooManyNameFiltersLoadNothing()
{
    QFETCH(int, filters);
    QFETCH(QList<int>, reports);
    QFETCH(int, images);
    Body b;
    addStack(b);
    QStringList items{QStringLiteral("load_I1_files_of_pattern NEW"), dir, QStringLiteral("a.tif")};
    for (int k = 1; k < filters; ++k)
        items << QStringLiteral("*x%1*").arg(k);
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, items.join(QLatin1Char(' ')));
    TU_TRY_COMPARE(spy.size(), 1, 180000);
    QTest::qWait(50);
    QCOMPARE(idsOf(spy), reports);
    QCOMPARE(int(b.i1Data.size()), images);
    const QString refusal =
        QStringLiteral("load_I1_files_of_pattern: %1 name filters, at most 256 taken; no files loaded\n").arg(filters);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText().contains(refusal), filters > 256);
}

// The command link's batches run one after the other, each closed by its
// ":end", and every line of them is carried out.
void CmdExecutorLoadsTest::remoteBatchesEndWithEnd()
{
    Body &b = *body;
    b.batchCtrl->BatchLogs->clear();
    QSignalSpy batches(b.batchCtrl, &BatchCtrl::doDispatchCmds);
    QSignalSpy reports(&b, &Body::finishBatchExec);
    const QString a = dir + QStringLiteral("a.tif");
    b.askedBatchExecRaw({QStringLiteral("select_disp_image 1"), QStringLiteral("load_I1_files NEW ") + a}, 0);
    b.askedBatchExec(load_I1_files, QStringLiteral("add ") + a);
    QCOMPARE(batches.size(), 2);
    QCOMPARE(batches.at(0).first().toStringList(),
             QStringList({"select_disp_image 1", "load_I1_files NEW " + a, ":end"}));
    QCOMPARE(batches.at(1).first().toStringList(), QStringList({"load_I1_files add " + a, ":end"}));
    TU_TRY_COMPARE(b.batchCtrl->BatchLogs->toPlainText().count(QLatin1String("\nend")), 2, 180000);
    QTest::qWait(50);
    QCOMPARE(idsOf(reports), QList<int>({58, 4, 4}));
    // The I1 loads after the display's choice show the stack they load.
    QVERIFY(b.ShowData->isChecked());
    QCOMPARE(b.i1Data.size(), 2);
}

// A load whose readers refuse files says so once, with the count and the
// first file's reason: in the batch window's log (as the panel's when the
// user, not a command, asked for it) and on the status bar. A load without
// refusals says nothing.
void CmdExecutorLoadsTest::refusedFilesSaidOncePerLoad()
{
    QTemporaryDir other;
    QVERIFY(other.isValid());
    const QString junk = other.filePath(QStringLiteral("junk.tif"));
    QVERIFY(TestUtil::writeTextFile(junk, "not an image at all"));
    const QString missing = other.filePath(QStringLiteral("missing.tif"));
    const QString said = QStringLiteral("I1 load: 2 of 3 files refused; the first, %1: not a TIFF, IMG or ZBRQ image")
                             .arg(junk);
    Body b;
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, QStringLiteral("load_I1_files NEW %1a.tif %2 %3").arg(dir, junk, missing));
    TU_TRY_COMPARE(spy.size(), 1, 180000);
    QTest::qWait(50);
    QCOMPARE(b.i1Data.size(), 1);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText().split(QLatin1Char('\n')).filter(QLatin1String("load")),
             QStringList{said});
    QCOMPARE(b.statusBar()->currentMessage(), said);

    // The same files from the panel, then good ones only.
    spy.clear();
    emit b.SelectI1Files->filesSelected({dir + QStringLiteral("a.tif"), junk, missing}, true);
    emit b.SelectI1Files->filesSelected({dir + QStringLiteral("b.tif")}, false);
    TU_TRY_COMPARE(spy.size(), 2, 180000);
    QTest::qWait(50);
    QCOMPARE(b.i1Data.size(), 2);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText().split(QLatin1Char('\n')).filter(QLatin1String("load")),
             QStringList({said, "Panel: " + said}));
    QCOMPARE(b.statusBar()->currentMessage(), said);
}

// A pattern load lists no entry its readers cannot take, and says so: a FIFO
// (whose opening would block the reader for good) and a file whose name is
// not UTF-8 (which no path of the program can open) are counted, the first
// named; the stack holds the other images and the line reports once.
void CmdExecutorLoadsTest::patternLoadSaysWhatItLeavesOut()
{
#ifdef Q_OS_UNIX
    QTemporaryDir other;
    QVERIFY(other.isValid());
    const QString folder = other.path() + QLatin1Char('/');
    for (const char *name : {"s_8950.tif", "s_8970.tif"})
        QVERIFY(writeFlatTiff(folder + QLatin1String(name), 4, 3, 1000));
    QVERIFY(writeFlatTiff(folder + QStringLiteral("latin.tif"), 4, 3, 1000));
    const QByteArray at = QFile::encodeName(folder);
    QVERIFY(::rename((at + "latin.tif").constData(), (at + "s_\xb5_8960.tif").constData()) == 0);
    QVERIFY(::mkfifo((at + "s_8980.tif").constData(), 0600) == 0);
    Body b;
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, QStringLiteral("load_I1_files_of_pattern NEW %1 s_*.tif").arg(folder));
    TU_TRY_COMPARE(spy.size(), 1, 180000);
    // A name that is not UTF-8 sorts as its text, a U+FFFD for the byte; a
    // "?" takes that byte.
    exec(b, QStringLiteral("load_I1_files_of_pattern ADD %1 s_?_8960.tif").arg(folder));
    TU_TRY_COMPARE(spy.size(), 2, 180000);
    QTest::qWait(50);
    QCOMPARE(idsOf(spy), (QList<int>{4, 4}));
    QCOMPARE(b.i1Data.size(), 2);
    const QString first = QStringLiteral("load_I1_files_of_pattern: 2 of 4 matching files not loaded; the first, "
                                         "%1s_8980.tif: not a regular file")
                              .arg(folder);
    const QString second = QStringLiteral("load_I1_files_of_pattern: 1 of 1 matching files not loaded; the first, "
                                          "%1s_\\xb5_8960.tif: its name is not UTF-8, so it cannot be opened")
                               .arg(folder);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText().split(QLatin1Char('\n')).filter(QLatin1String("load")),
             (QStringList{first, second}));
#else
    QSKIP("FIFOs and names of bytes are the POSIX file system's");
#endif
}

// A file named many times in one load (or images that together need more
// memory than the machine has) stops the load at the first image the memory
// cannot hold: the images before it stay, the line says where it stopped
// and how much the image needs, and the command reports once.
void CmdExecutorLoadsTest::loadStopsWhereTheMemoryEnds()
{
    QTemporaryDir other;
    QVERIFY(other.isValid());
    const QString big = other.filePath(QStringLiteral("big.tif"));
    // 2 MiB of pixels and 1 MiB of picture.
    QVERIFY(writeFlatTiff(big, 1024, 1024, 1000));
    const int threads = LoadTiff::readThreads;
    LoadTiff::readThreads = 1;  // images claim their memory in list order
    const auto restore = qScopeGuard([threads] {
        LoadTiff::readThreads = threads;
        MemoryBudget::setTestBudget(-1);
    });
    Body b;
    MemoryBudget::setTestBudget((qint64(21) << 20) / 2);
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, QStringLiteral("load_I1_files NEW") + QStringLiteral(" %1").arg(big).repeated(6));
    TU_TRY_COMPARE(spy.size(), 1, 180000);
    QTest::qWait(100);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(b.i1Data.size(), 3);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText().split(QLatin1Char('\n')).filter(QLatin1String("load")),
             QStringList{QStringLiteral("I1 load stopped at %1: not enough memory (the image needs 3 MB, 1 MB "
                                        "left); 3 images loaded, 2 files not read")
                             .arg(big)});
}

// A "New" load counts the memory of the stack it replaces as its own, so a
// stack that fitted once fits again; not while a 2D analysis or a
// calibration reads that stack, whose images outlive the replacement.
void CmdExecutorLoadsTest::newLoadCountsTheStackItReplaces_data()
{
    QTest::addColumn<bool>("scanReads");
    QTest::addColumn<bool>("calibrationReads");
    QTest::addColumn<int>("images");
    QTest::addColumn<QStringList>("said");
    const QStringList notLent{
        QStringLiteral("I1 load stopped at %1: not enough memory (the image needs 3 MB, 1 MB left); "
                       "0 images loaded, 3 files not read"),
        QStringLiteral("I1 load: no image loaded; the stack of 4 images is kept")};
    QTest::newRow("no scan: fits again") << false << false << 4 << QStringList();
    QTest::newRow("a scan reads the stack: not lent") << true << false << 4 << notLent;
    QTest::newRow("a calibration reads the stack: not lent") << false << true << 4 << notLent;
}

void CmdExecutorLoadsTest::newLoadCountsTheStackItReplaces()
{
    QFETCH(bool, scanReads);
    QFETCH(bool, calibrationReads);
    QFETCH(int, images);
    QFETCH(QStringList, said);
    QTemporaryDir other;
    QVERIFY(other.isValid());
    const QString big = other.filePath(QStringLiteral("big.tif"));
    // 2 MiB of pixels and 1 MiB of picture.
    QVERIFY(writeFlatTiff(big, 1024, 1024, 1000));
    const auto restore = qScopeGuard([] { MemoryBudget::setTestBudget(-1); });
    Body b;
    // Four images and half of one more.
    MemoryBudget::setTestBudget((qint64(27) << 20) / 2);
    const QString line = QStringLiteral("load_I1_files NEW") + QStringLiteral(" %1").arg(big).repeated(4);
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, line);
    TU_TRY_COMPARE(spy.size(), 1, 180000);
    QCOMPARE(b.i1Data.size(), 4);
    b.batchCtrl->BatchLogs->clear();
    // The stand-in scan below must not take a late answer to the spectrum
    // analysed when the stack arrived as one of its blocks (and end itself).
    QObject::disconnect(b.analyzer, &Analyzer::finished, &b, &Body::analyzeASpectrumFinished);
    b.analyzing = scanReads;
    b.calibrating = calibrationReads;
    exec(b, line);
    TU_TRY_COMPARE(spy.size(), 2, 180000);
    QTest::qWait(100);
    b.analyzing = false;
    b.calibrating = false;
    QCOMPARE(idsOf(spy), (QList<int>{4, 4}));
    QCOMPARE(b.i1Data.size(), images);
    QStringList lines = b.batchCtrl->BatchLogs->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &l : said)
        l = l.arg(big);
    QCOMPARE(lines, said);
    // The stack's memory is lent only until the load ends.
    QCOMPARE(MemoryBudget::available(), (qint64(27) << 20) / 2 - 4 * (qint64(3) << 20));
}

// With Use I0 on, I1 and I0 images of different sizes give no spectrum: the
// load that brings the difference says so, a 2D analysis, a calibration and
// the spectra of an area are refused with one line naming both sizes (each
// line reporting once), the spectrum under the pointer and the I1 cross
// sections are empty. Without Use I0 the spectra are read.
void CmdExecutorLoadsTest::stacksOfOtherSizesGiveNoSpectrum()
{
    QTemporaryDir d;
    QVERIFY(d.isValid());
    QStringList i0Files, i1Files;
    for (int k = 0; k < 3; ++k) {
        i0Files << d.filePath(QStringLiteral("i0_%1.tif").arg(k));
        QVERIFY(writeFlatTiff(i0Files.last(), 4, 3, 1000));
        i1Files << d.filePath(QStringLiteral("i1_%1.tif").arg(k));
        QVERIFY(writeFlatTiff(i1Files.last(), 6, 5, 500));
    }
    Body b;
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, QStringLiteral("load_I0_files NEW ") + i0Files.join(QLatin1Char(' ')));
    TU_TRY_COMPARE(spy.size(), 1, 180000);
    b.batchCtrl->BatchLogs->clear();
    exec(b, QStringLiteral("load_I1_files NEW ") + i1Files.join(QLatin1Char(' ')));
    TU_TRY_COMPARE(spy.size(), 2, 180000);
    QTest::qWait(50);
    const QString sizes = QStringLiteral("I1 images 6 x 5 and I0 images 4 x 3 differ in size (Use I0 is on)");
    auto log = [&b] { return b.batchCtrl->BatchLogs->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts); };
    QCOMPARE(log(), QStringList{sizes + QStringLiteral(": no spectrum is read until they match or Use I0 is off")});
    QVERIFY(b.rawXafsAt(1, 1, 0, 0).points.isEmpty());
    QVERIFY(b.rowProfile(1, 1, 0, true).points.isEmpty());

    exec(b, QStringLiteral("select_region 0 0 6 5"));
    b.analyzer->Sel2DA->setChecked(true);
    b.analyzer->Sel2DADEdgeA->setChecked(true);
    for (const QString &line : {QStringLiteral("analyzer_exec_2da"), QStringLiteral("calib_exec")}) {
        b.batchCtrl->BatchLogs->clear();
        const qsizetype before = spy.size();
        exec(b, line);
        QCOMPARE(spy.size(), before + 1);
        QVERIFY(!b.analyzing && !b.calibrating);
        QCOMPARE(log(), QStringList{(line == QLatin1String("calib_exec") ? QStringLiteral("Calibration not started: ")
                                                                         : QStringLiteral("2D analysis not started: "))
                                    + sizes});
    }
    // The analyzer panel's start: on the status bar too.
    b.batchCtrl->BatchLogs->clear();
    b.start2DAnalysis0();
    QVERIFY(!b.analyzing);
    QCOMPARE(b.statusBar()->currentMessage(), QStringLiteral("2D analysis not started: ") + sizes);
    b.batchCtrl->BatchLogs->clear();
    const QString area = d.filePath(QStringLiteral("area"));
    b.saveEachRawXafsSpectrum(area);
    QCOMPARE(log().size(), 1);
    QVERIFY(log().first().endsWith(QStringLiteral(" not saved: ") + sizes));
    QVERIFY(QDir(d.path()).entryList({QStringLiteral("area*")}).isEmpty());

    b.batchCtrl->BatchLogs->clear();
    exec(b, QStringLiteral("Use_I0 0"));
    QCOMPARE(b.rawXafsAt(1, 1, 0, 0).points.size(), 3);
    exec(b, QStringLiteral("Use_I0 1"));
    QVERIFY(b.rawXafsAt(1, 1, 0, 0).points.isEmpty());
    QCOMPARE(log(), QStringList{sizes + QStringLiteral(": no spectrum is read until they match or Use I0 is off")});
}

void CmdExecutorLoadsTest::imagesOfAnotherSizeThanTheStackNotTaken_data()
{
    // Files: "L" 6 x 5, "s" 4 x 3, "m" missing. A row's loads run one after
    // the other into one stack; the last is the one whose line is checked.
    QTest::addColumn<bool>("i1");
    QTest::addColumn<QStringList>("loads");
    QTest::addColumn<bool>("fromPanel");  // the last load from the stack's panel
    QTest::addColumn<int>("images");
    QTest::addColumn<QString>("told");    // $F: the first file refused
    const QString notTaken = QStringLiteral("its image is 4 x 3, not 6 x 5 as the stack's");
    QTest::newRow("I1 ADD of another size")
        << true << QStringList{"NEW L L", "ADD s s s"} << false << 2
        << "I1 load: 3 of 3 files refused; the first, $F: " + notTaken;
    QTest::newRow("I0 ADD of another size")
        << false << QStringList{"NEW L L", "ADD s s s"} << false << 2
        << "I0 load: 3 of 3 files refused; the first, $F: " + notTaken;
    QTest::newRow("New load of two sizes, with a missing file after")
        << true << QStringList{"NEW L s L m"} << false << 2
        << "I1 load: 2 of 4 files refused; the first, $F: " + notTaken;
    QTest::newRow("missing file first")
        << true << QStringList{"NEW L", "ADD m s L"} << false << 2
        << "I1 load: 2 of 3 files refused; the first, $F: no such file";
    QTest::newRow("ADD onto an empty stack: its first image sets the size")
        << false << QStringList{"ADD L s L s"} << false << 2
        << "I0 load: 2 of 4 files refused; the first, $F: " + notTaken;
    QTest::newRow("ADD from the panel") << true << QStringList{"NEW L L", "ADD L s"} << true << 3
                                         << "I1 load: 1 of 2 files refused; the first, $F: " + notTaken;
}

// A stack holds images of one size: a spectrum reads one pixel of each, and
// an image of another size would put another place's values among them.
// Such images are not taken; the load counts them with its refused files.
void CmdExecutorLoadsTest::imagesOfAnotherSizeThanTheStackNotTaken()
{
    QFETCH(bool, i1);
    QFETCH(QStringList, loads);
    QFETCH(bool, fromPanel);
    QFETCH(int, images);
    QFETCH(QString, told);
    QTemporaryDir d;
    QVERIFY(d.isValid());
    // Each name a file of its own, so the first refused is told apart.
    int made = 0;
    QString firstRefused;
    const auto filesOf = [&](const QString &load, bool last) {
        QStringList files;
        for (const QString &code : load.split(QLatin1Char(' ')).mid(1)) {
            files << d.filePath(QStringLiteral("%1_%2.tif").arg(code).arg(made++));
            if (code == QLatin1String("L"))
                writeFlatTiff(files.last(), 6, 5, 500);
            else if (code == QLatin1String("s"))
                writeFlatTiff(files.last(), 4, 3, 1000);
            if (code != QLatin1String("L") && firstRefused.isEmpty() && last)
                firstRefused = files.last();
        }
        return files;
    };
    Body &b = *body;
    b.clearI1Files();
    b.clearI0Files();
    const auto restore = qScopeGuard([&b] { exec(b, QStringLiteral("Use_I0 1")); });
    exec(b, QStringLiteral("Use_I0 0"));
    QSignalSpy spy(&b, &Body::finishBatchExec);
    for (qsizetype k = 0; k < loads.size(); ++k) {
        const bool last = k + 1 == loads.size();
        const QStringList files = filesOf(loads.at(k), last);
        const bool newStack = loads.at(k).startsWith(QLatin1String("NEW"));
        if (last) {
            TU_TRY_COMPARE(spy.size(), k, 180000);
            QTest::qWait(50);
            b.batchCtrl->BatchLogs->clear();
            b.statusBar()->clearMessage();
        }
        if (last && fromPanel)
            emit(i1 ? b.SelectI1Files : b.SelectI0Files)->filesSelected(files, newStack);
        else
            exec(b, QStringLiteral("%1 %2 %3")
                        .arg(i1 ? QStringLiteral("load_I1_files") : QStringLiteral("load_I0_files"),
                             loads.at(k).left(3), files.join(QLatin1Char(' '))));
    }
    TU_TRY_COMPARE(spy.size(), loads.size(), 180000);
    QTest::qWait(50);
    const QList<TiffData *> &stack = i1 ? b.i1Data : b.i0Data;
    QCOMPARE(stack.size(), qsizetype(images));
    for (const TiffData *image : stack)
        QCOMPARE(QSize(image->width, image->height), QSize(6, 5));
    told.replace(QLatin1String("$F"), firstRefused);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), (fromPanel ? "Panel: " + told : told) + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), told);
    // One point per image of the stack, all read at the same place.
    if (i1)
        QCOMPARE(b.rawXafsAt(1, 1, 0, 0).points.size(), qsizetype(images));
}

QTEST_MAIN(CmdExecutorLoadsTest)
#include "CmdExecutorLoadsTest.moc"
