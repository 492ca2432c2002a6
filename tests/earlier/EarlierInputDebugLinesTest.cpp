/*
 * Checks that the earlier edition writes extra debug lines while text range images load, spectrum
 * files are read and live images are skipped, and that the main edition writes none of them. Each
 * test slot takes its rows from editions_data, sets the edition from the "earlier" column, writes
 * its input files into the one temporary directory the slots share, and collects debug messages
 * with a MessageCapture around only the calls under test. cleanup puts the main edition back after
 * every row.
 */
#include "common/TestUtil.h"
#include "earlier/Edition.h"
#include "input/ImageFixtures.h"
#include "input/LoadTiff.h"
#include "input/TiffData.h"
#include "input/TiffWriter.h"
#include "spectra/XafsSpectrum.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// The earlier edition's extra debug lines while images load and spectrum
// files are read; the main edition writes none of them.
class EarlierInputDebugLinesTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void editions_data();
    void zbrqHeader_data();
    void zbrqHeader();
    void spectrumFile_data();
    void spectrumFile();
    void liveImagesIgnored_data();
    void liveImagesIgnored();

private:
    QTemporaryDir dir;
};

// This runs after each data row, also after a failed one, so a row left in the earlier edition
// cannot change the rows and slots that follow.
void EarlierInputDebugLinesTest::cleanup()
{
    Edition::set(Edition::Main);
}

void EarlierInputDebugLinesTest::editions_data()
{
    QTest::addColumn<bool>("earlier");
    QTest::newRow("earlier") << true;
    QTest::newRow("main") << false;
}

// Each _data slot reuses the shared "earlier" column so that every test runs once per edition.
void EarlierInputDebugLinesTest::zbrqHeader_data()
{
    editions_data();
}

// Four range lines and the format line: five "ksv" lines, then one "rrr"
// line, also for an empty range whose image is rejected.
void EarlierInputDebugLinesTest::zbrqHeader()
{
    QFETCH(bool, earlier);
    Edition::set(earlier ? Edition::Earlier : Edition::Main);
    const QString good = dir.filePath("good.txt");
    const QString empty = dir.filePath("empty.txt");
    QVERIFY(TestUtil::writeTextFile(good, ImageFixtures::zbrqBytes(1, 3, 0, 1, {"5", "6"})));
    QVERIFY(TestUtil::writeTextFile(empty, ImageFixtures::zbrqBytes(4, 4, 2, 7, {})));

    TestUtil::MessageCapture capture;
    TiffData image;
    QVERIFY(image.openImageFile(good, nullptr));
    // This message count splits the good file's lines from the rejected file's lines that follow.
    const int afterGood = int(capture.messages().size());
    TiffData rejected;
    QVERIFY(!rejected.openImageFile(empty, nullptr));

    const QStringList &m = capture.messages();
    if (!earlier) {
        QCOMPARE(capture.count("ksv"), 0);
        QCOMPARE(capture.count("rrr"), 0);
        return;
    }
    // In each "rrr" line the last two fields match the spans of the ranges: 3-1=2 and 1-0=1 here,
    // and 4-4=0 and 7-2=5 for the rejected file.
    const QStringList expectGood{"ksv \"1.0\" \"\" \"\"",          "ksv \"RANGE_X0\" \"=\" \"1\"",
                                 "ksv \"range_x1\" \"=\" \"3\"",   "ksv \"RANGE_Y0\" \"=\" \"0\"",
                                 "ksv \"RANGE_Y1\" \"=\" \"1\"",   "rrr 1 3 0 1 2 1"};
    // The good file's six lines must come first, before anything from the rejected file.
    QVERIFY2(afterGood >= 6, qPrintable(m.join('\n')));
    QCOMPARE(m.mid(0, 6), expectGood);
    // Ten "ksv" lines in all: five for each file, including the rejected one.
    QCOMPARE(capture.count("ksv"), 10);
    QVERIFY(m.mid(afterGood).contains(QStringLiteral("rrr 4 4 2 7 0 5")));
}

void EarlierInputDebugLinesTest::spectrumFile_data()
{
    editions_data();
}

void EarlierInputDebugLinesTest::spectrumFile()
{
    QFETCH(bool, earlier);
    Edition::set(earlier ? Edition::Earlier : Edition::Main);
    const QString twoColumns = dir.filePath("two.dat");
    QVERIFY(TestUtil::writeTextFile(twoColumns, "8900 0.1\n9000 0.5\n9100 1.0\n"));
    const QString old = dir.filePath("old.dat");
    QVERIFY(TestUtil::writeTextFile(old, "  9809     KEK-PF\n"));

    TestUtil::MessageCapture capture;
    XafsSpectrum s;
    QVERIFY(s.readXafsFile(twoColumns));
    // Only the debug lines of this read are checked, not whether it succeeds.
    s.readXafsFile(old);
    if (!earlier) {
        QCOMPARE(capture.count("xafs spectrum"), 0);
        return;
    }
    const QStringList &m = capture.messages();
    // Each file writes a loading line with its path and then one line read from its content.
    QVERIFY2(m.size() >= 4, qPrintable(m.join('\n')));
    QCOMPARE(m.at(0), QStringLiteral("loading in xafs spectrum \"%1\"").arg(twoColumns));
    QCOMPARE(m.at(1), QStringLiteral("mute"));
    QCOMPARE(m.at(2), QStringLiteral("loading in xafs spectrum \"%1\"").arg(old));
    QCOMPARE(m.at(3), QStringLiteral("9809"));
}

void EarlierInputDebugLinesTest::liveImagesIgnored_data()
{
    editions_data();
}

// One "ignoe" line for each file skipped for its name; none for the others
// nor when live images are not ignored.
void EarlierInputDebugLinesTest::liveImagesIgnored()
{
    QFETCH(bool, earlier);
    Edition::set(earlier ? Edition::Earlier : Edition::Main);
    QVERIFY(QDir(dir.path()).mkpath("Live"));
    const QStringList files{dir.filePath("Live/a.tif"), dir.filePath("b.tif"), dir.filePath("cLive.tif"),
                            dir.filePath("live.tif")};
    // A 2 x 2 image, one value for each pixel.
    const quint16 px[4] = {1, 2, 3, 4};
    for (const QString &f : files)
        QVERIFY(TiffWriter().writeTiff16(f, 2, 2, px));

    // Both settings run in the same row, each with its own loader, counters and capture.
    for (const bool ignoreLive : {true, false}) {
        // The loader runs its steps in this thread, so its lines reach the capture here.
        LoadTiff loader;
        int loaded = 0;
        bool done = false;
        connect(&loader, &LoadTiff::loaded, this, [&loaded](TiffData *d, int, int) {
            ++loaded;
            delete d;
        });
        connect(&loader, &LoadTiff::finishLoadFiles, this, [&done](EX_CMD_ID) { done = true; });
        TestUtil::MessageCapture capture;
        // When live images are ignored, only "Live/a.tif" (inside the Live folder) and "cLive.tif"
        // are skipped; "b.tif" and the lower-case "live.tif" still load, which gives the 2.
        loader.loadTiffs(files, ignoreLive, 1, 0, 0, nullptr, EX_CMD_ID::load_I1_files);
        TU_TRY_VERIFY(done, 180000);
        QCOMPARE(loaded, ignoreLive ? 2 : 4);
        const QStringList expect = earlier && ignoreLive
            ? QStringList{QStringLiteral("ignoe \"%1\"").arg(files.at(0)),
                          QStringLiteral("ignoe \"%1\"").arg(files.at(2))}
            : QStringList();
        QStringList got;
        // Only "ignoe" lines are kept, so the loader's other debug lines do not affect the
        // comparison.
        for (const QString &m : capture.messages())
            if (m.startsWith(QLatin1String("ignoe")))
                got << m;
        QCOMPARE(got, expect);
    }
}

QTEST_GUILESS_MAIN(EarlierInputDebugLinesTest)
#include "EarlierInputDebugLinesTest.moc"
