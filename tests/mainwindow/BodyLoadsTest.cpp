#include "mainwindow/Body.h"

#include "automation/BatchCtrl.h"
#include "automation/CmdLine.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "input/LoadTiff.h"
#include "input/SelectDataFiles.h"
#include "input/TiffData.h"
#include "mainwindow/BodyWindowFixtures.h"

#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace BodyWindowFixtures;

// Loads into the main window's stacks: what a load appends, replaces or
// keeps, what it marks, the spectrum while it runs, and a window that goes
// during one.
class BodyLoadsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void loadsAppendAndReplace();
    void loadWithoutImagesKeepsTheStack_data();
    void loadWithoutImagesKeepsTheStack();
    void spectrumFollowsALoadNotEachImage();
    void mixedExposureMarksTheStack();
    void imagesWithoutEnergyLoad();
    void destroyedDuringALoad();

private:
    QTemporaryDir dir;
};

void BodyLoadsTest::initTestCase()
{
    BodyWindowFixtures::networkOnLoopback();
}

void BodyLoadsTest::init()
{
    initGlobalDefaults();
    buildColorTables();
    // The command server takes a port of the system's choice.
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
}

void BodyLoadsTest::loadsAppendAndReplace()
{
    Body b;
    const QStringList a = writeStack(dir, QStringLiteral("a"), 3, 6, 4);
    const QStringList c = writeStack(dir, QStringLiteral("c"), 2, 7, 5);
    QVERIFY(load(b, true, a, true));
    QCOMPARE(b.i1Data.size(), 3);
    QCOMPARE(b.SelectI1Files->Selected->count(), 3);
    QCOMPARE(b.imageWidth, 6);
    QCOMPARE(b.imageHeight, 4);
    QCOMPARE(b.SeekBar->maximum(), 2);
    QCOMPARE(b.SelectI1Files->Selected->currentIndex(), 2);
    QCOMPARE(b.SelectI1Files->ExpTime->text(), QStringLiteral("50"));
    // After the load the spectrum at (0, 0) is shown, one point per image.
    QCOMPARE(b.PosX->text(), QStringLiteral("   0"));

    const QStringList d = writeStack(dir, QStringLiteral("d"), 2, 6, 4);
    QVERIFY(load(b, true, d, false));
    QCOMPARE(b.i1Data.size(), 5);
    QCOMPARE(b.i1Data.at(3)->fileName, d.at(0));
    // Images of another size are not appended.
    QVERIFY(load(b, true, c, false));
    QCOMPARE(b.i1Data.size(), 5);
    QCOMPARE(b.imageWidth, 6);

    QVERIFY(load(b, true, c, true));
    QCOMPARE(b.i1Data.size(), 2);
    QCOMPARE(b.SelectI1Files->Selected->count(), 2);
    QCOMPARE(b.imageWidth, 7);

    QVERIFY(load(b, false, a, true));
    QCOMPARE(b.i0Data.size(), 3);
    QCOMPARE(b.SelectI0Files->Selected->count(), 3);
    b.clearI0Files();
    QVERIFY(b.i0Data.isEmpty());
    QCOMPARE(b.SelectI0Files->Selected->count(), 0);

    // Showing images: the display follows the number and ignores others.
    b.showData(1);
    QCOMPARE(b.dispA->data, b.i1Data.at(1));
    QCOMPARE(b.ImgNo->toolTip(), c.at(1));
    b.ImgNo->setText(QStringLiteral("x"));
    b.newImageNo();
    QCOMPARE(b.dispA->data, b.i1Data.at(0));
    // A number no image has leaves the number field and the slider on the
    // image shown, typed or asked for.
    b.showData(1);
    b.showData(7);
    QCOMPARE(b.dispA->data, b.i1Data.at(1));
    QCOMPARE(b.ImgNo->text(), QStringLiteral("1"));
    QCOMPARE(b.SeekBar->value(), 1);
    b.ImgNo->setText(QStringLiteral("999"));
    b.newImageNo();
    QCOMPARE(b.dispA->data, b.i1Data.at(1));
    QCOMPARE(b.ImgNo->text(), QStringLiteral("1"));
    QCOMPARE(b.SeekBar->value(), 1);
    b.clearI1Files();
    QVERIFY(!b.dispA->data);
    b.showData(0);
    QCOMPARE(b.ImgNo->text(), QString());  // no image on show
    QVERIFY(!b.imgProc.data);
}

void BodyLoadsTest::loadWithoutImagesKeepsTheStack_data()
{
    QTest::addColumn<bool>("i1");
    QTest::addColumn<QString>("way");  // "dialog" or the command line, $F for the files
    QTest::addColumn<bool>("noFiles");  // the request names no file at all
    QTest::newRow("I1 dialog") << true << QStringLiteral("dialog") << false;
    QTest::newRow("I1 load_I1_files") << true << QStringLiteral("load_I1_files NEW $F") << false;
    QTest::newRow("I1 pattern") << true << QStringLiteral("load_I1_files_of_pattern NEW $D bad*") << false;
    QTest::newRow("I1 pattern matching nothing")
        << true << QStringLiteral("load_I1_files_of_pattern NEW $D none*") << true;
    QTest::newRow("I0 dialog") << false << QStringLiteral("dialog") << false;
    QTest::newRow("I0 load_I0_files") << false << QStringLiteral("load_I0_files NEW $F") << false;
}

// A "New" load whose files are all refused (or that names none) leaves the
// stack it would have replaced as it was, the panel, the display and the
// position with it, and says so: in the batch log (as the panel's when no
// command asked for it) and on the status bar. A "New" load that brings
// images replaces.
void BodyLoadsTest::loadWithoutImagesKeepsTheStack()
{
    QFETCH(bool, i1);
    QFETCH(QString, way);
    QFETCH(bool, noFiles);
    QTemporaryDir folder;
    const QStringList good = writeStack(folder, QStringLiteral("good"), 3, 4, 4);
    QStringList bad;
    for (int k = 0; k < 2; ++k) {
        bad << folder.filePath(QStringLiteral("bad%1.tif").arg(k));
        TestUtil::writeTextFile(bad.last(), "not an image");
    }
    Body b;
    QVERIFY(load(b, i1, good, true));
    b.ShowData->setChecked(i1);
    b.ShowI0->setChecked(!i1);
    b.showData(1);
    const QList<TiffData *> before = i1 ? b.i1Data : b.i0Data;
    SelectDataFiles *panel = i1 ? b.SelectI1Files : b.SelectI0Files;
    QCOMPARE(before.size(), 3);
    b.batchCtrl->BatchLogs->clear();
    b.statusBar()->clearMessage();

    QSignalSpy done(&b, &Body::finishBatchExec);
    if (way == QLatin1String("dialog")) {
        QVERIFY(panel->LoadNewFiles->isChecked());
        emit panel->selectDialog->filesSelected(bad);
    } else {
        way.replace(QLatin1String("$F"), bad.join(QLatin1Char(' ')))
            .replace(QLatin1String("$D"), folder.path() + QLatin1Char('/'));
        b.execCmdSlot(CmdLine(way), false);
    }
    QVERIFY(done.wait(180000));
    QCOMPARE(done.first().first().toInt(), i1 ? 4 : 5);

    QCOMPARE(i1 ? b.i1Data : b.i0Data, before);
    QCOMPARE(panel->Selected->count(), 3);
    QCOMPARE(panel->Count->text(), QStringLiteral("3"));
    QCOMPARE(b.dispA->data, before.at(1));
    QCOMPARE(b.ImgNo->text(), QStringLiteral("1"));
    const QString stack = i1 ? QStringLiteral("I1") : QStringLiteral("I0");
    const QString told = stack + QStringLiteral(" load: no image loaded; the stack of 3 images is kept");
    const QString log = b.batchCtrl->BatchLogs->toPlainText();
    const bool dialog = way == QLatin1String("dialog");
    QCOMPARE(log.split(QLatin1Char('\n'), Qt::SkipEmptyParts).last(), dialog ? "Panel: " + told : told);
    if (!noFiles)
        QVERIFY(log.contains(stack + QStringLiteral(" load: 2 of 2 files refused")));
    QCOMPARE(b.statusBar()->currentMessage(), told);

    // The same files with a good one among them replace the stack.
    QVERIFY(load(b, i1, QStringList{bad.at(0), good.at(2)}, true));
    QCOMPARE((i1 ? b.i1Data : b.i0Data).size(), 1);
    QCOMPARE(panel->Selected->count(), 1);
    QCOMPARE((i1 ? b.i1Data : b.i0Data).first()->fileName, good.at(2));
}

// An image that arrives while a load runs does not work the spectrum at the
// position out again over the whole stack (a load would cost time in the
// square of its images): that is done at most once per interval, and at
// the load's end over every image.
void BodyLoadsTest::spectrumFollowsALoadNotEachImage()
{
    Body b;
    QVERIFY(b.SelectI1Files->showLatest());
    QSignalSpy spectra(&b, &Body::currentPosition);
    QSignalSpy done(&b, &Body::finishBatchExec);
    b.readI1Files({}, false);  // under way until its end reaches the window
    constexpr int n = 50;
    for (int k = 0; k < n; ++k) {
        QList<TiffData *> one;
        addImages(b, one, 1, 100 + k);
        one.first()->fileName = QStringLiteral("i%1").arg(k);
        b.loadedI1(one.first(), k, n);
    }
    QCOMPARE(spectra.size(), 0);
    QCOMPARE(b.i1Data.size(), n);
    QCOMPARE(b.SelectI1Files->Selected->count(), n);
    QCOMPARE(b.dispA->data, b.i1Data.last());
    QVERIFY(done.wait(180000));
    QVERIFY(!spectra.isEmpty());
    QCOMPARE(b.spectrumView->raw.points.size(), n);
}

void BodyLoadsTest::mixedExposureMarksTheStack()
{
    Body b;
    const QStringList files = writeStack(dir, QStringLiteral("m"), 3, 4, 4, {20, 20, 30});
    QVERIFY(load(b, true, files, true));
    QCOMPARE(b.SelectI1Files->ExpTime->text(), QStringLiteral("20"));
    QVERIFY(b.SelectI1Files->ExpTime->styleSheet().contains(QStringLiteral("192")));
    QVERIFY(load(b, true, files.mid(0, 2), true));
    QVERIFY(!b.SelectI1Files->ExpTime->styleSheet().contains(QStringLiteral("192")));
}

void BodyLoadsTest::imagesWithoutEnergyLoad()
{
    // Images the energy assignment gives no energy (an angle of 0 degrees)
    // load, listed with -1 ("no energy"), which is kept and used as it is.
    Body b;
    b.SelectI1Files->setEngByCalc(true);
    b.SelectI1Files->setDispUnit(2);
    b.SelectI1Files->setEngCalcStart(0);
    b.SelectI1Files->setEngCalcDelta(0);
    const QStringList files = writeStack(dir, QStringLiteral("e-1_"), 3, 4, 4);
    QVERIFY(load(b, true, files, true));
    QCOMPARE(b.i1Data.size(), 3);
    QCOMPARE(b.SelectI1Files->Selected->count(), 3);
    for (const TiffData *d : std::as_const(b.i1Data)) {
        QCOMPARE(d->energy, -1.0);
        QVERIFY(!d->energyAssigned);
    }
    const Spectrum mu = b.rawXafsAt(1, 1, 0, 0);
    QCOMPARE(mu.points.size(), 3);
    QCOMPARE(mu.points.at(2).x(), -1.0);
    b.showXafsSpectrum(1, 1);
    b.sliderMoved(2);
    QCOMPARE(b.spectrumView->markerE, -1.0);
}

void BodyLoadsTest::destroyedDuringALoad()
{
    const QStringList files = writeStack(dir, QStringLiteral("big"), 60, 256, 256);
    for (int wait : {0, 5, 30}) {
        auto b = std::make_unique<Body>();
        b->SelectI1Files->setShowLatest(true);
        b->readI1Files(files, true);
        b->readI0Files(files, true);
        // A batch busy in its own thread: control lines that need no window.
        QStringList batch;
        for (int i = 0; i < 200; ++i)
            batch << QStringLiteral(":for i 1 50") << QStringLiteral(":echo $i$") << QStringLiteral(":next");
        batch << QStringLiteral(":end");
        b->batchCtrl->dispatchCmds(batch);
        QTest::qWait(wait);
        b.reset();  // threads stopped and joined before anything goes
    }
    // A stop in the middle of a load: nothing of it lands in the new stack.
    Body b;
    QSignalSpy ends(&b, &Body::finishBatchExec);
    b.readI1Files(files, true);
    QTest::qWait(10);
    const QStringList small = writeStack(dir, QStringLiteral("s"), 2, 3, 3);
    b.readI1Files(small, true);
    // The end of the load cut off, then that of the new one.
    TU_TRY_COMPARE(ends.size(), 2, 180000);
    QTest::qWait(50);
    QCOMPARE(ends.size(), 2);
    QCOMPARE(b.i1Data.size(), 2);
    for (const TiffData *d : std::as_const(b.i1Data))
        QVERIFY(d->fileName.contains(QStringLiteral("/s")));
}

QTEST_MAIN(BodyLoadsTest)
#include "BodyLoadsTest.moc"
