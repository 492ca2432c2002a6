#include "mainwindow/Body.h"

#include "analysis/Analyzer.h"
#include "analysis/Analyzer2.h"
#include "automation/BatchCtrl.h"
#include "automation/BatchDispatcher.h"
#include "automation/CmdLine.h"
#include "calibration/CalibCtrl.h"
#include "common/BodyFixture.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/FieldWidth.h"
#include "frame/Globals.h"
#include "frame/VictoreenTable.h"
#include "input/ImageFixtures.h"
#include "input/LoadTiff.h"
#include "input/SelectDataFiles.h"
#include "input/TiffData.h"
#include "mainwindow/ImageOverlay.h"
#include "mainwindow/ScanArea.h"

#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Writes n IMG images of w x h pixels; image k has pixel (x, y) = base + 10 k
// + x + w y and the exposure time exposures[k] (ms; 50 when not given).
QStringList writeStack(const QTemporaryDir &dir, const QString &stem, int n, int w, int h,
                       const QList<double> &exposures = {}, int base = 100)
{
    QStringList names;
    for (int k = 0; k < n; ++k) {
        QList<quint32> px;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px.append(quint32(base + 10 * k + x + w * y));
        const double ms = k < exposures.size() ? exposures.at(k) : 50;
        const QByteArray comment = "ExposureTime=" + QByteArray::number(ms) + " ms";
        const QString name = dir.filePath(QStringLiteral("%1%2.img").arg(stem).arg(k, 3, 10, QLatin1Char('0')));
        TestUtil::writeTextFile(name, ImageFixtures::imgBytes(w, h, 0, 0, comment, 2, px));
        names << name;
    }
    return names;
}

// Loads files into a stack of the window and waits for the load's end.
bool load(Body &b, bool i1, const QStringList &files, bool newFile)
{
    return BodyFixture::load(b, i1, files, newFile) == (i1 ? 4 : 5);
}

// Images placed straight into a stack, as a loader hands them over.
void addImages(Body &b, QList<TiffData *> &stack, int n, double base)
{
    for (int k = 0; k < n; ++k) {
        QList<double> v;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                v.append(base + 10 * k + x + 5 * y);
        TiffData *d = ImageFixtures::makeRecord(TiffData::ImgU16, 5, 5, v);
        d->energy = 100 + 100 * k;
        stack.append(d);
    }
    if (&stack == &b.i1Data) {
        b.imageWidth = 5;
        b.imageHeight = 5;
    }
}

} // namespace

class BodyTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void networkSwitchedOff();
    void defaultsAfterConstruction();
    void settingsSwitches_data();
    void settingsSwitches();
    void buttonsOpenWindows_data();
    void buttonsOpenWindows();
    void loadsAppendAndReplace();
    void loadWithoutImagesKeepsTheStack_data();
    void loadWithoutImagesKeepsTheStack();
    void spectrumFollowsALoadNotEachImage();
    void mixedExposureMarksTheStack();
    void imagesWithoutEnergyLoad();
    void destroyedDuringALoad();
    void darkAreaValues();
    void darkImageRead();
    void scanHalfSizesOfAnyInt();
    void energyShiftLookup_data();
    void energyShiftLookup();
    void spectrumAtThePointer();
    void zeroDarkExposureIsRefused();
    void typedDarkExposureRefusedKeepsTheTimeInForce_data();
    void typedDarkExposureRefusedKeepsTheTimeInForce();
    void darkImageWithARefusedExposureIsNotTaken();
    void darkExposureScalingPastTheNumbersIsRefused();
    void displayPointersFollowRecolouring();
    void closingEmitsFinishing();
    void loadShowsWhatItsPanelAsks_data();
    void loadShowsWhatItsPanelAsks();
    void cleanupTestCase();

private:
    // One window for the table-driven cases that leave it as they found it;
    // building a window per row would dominate the run time.
    Body &sharedBody()
    {
        if (!shared)
            shared = std::make_unique<Body>();
        return *shared;
    }
    QTemporaryDir dir;
    std::unique_ptr<Body> shared;
};

void BodyTest::cleanupTestCase()
{
    shared.reset();
}

void BodyTest::init()
{
    initGlobalDefaults();
    buildColorTables();
    // The command server takes a port of the system's choice.
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
}

void BodyTest::networkSwitchedOff()
{
    configStore.setValue(QStringLiteral("USE_STARS"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_TCP"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_SERVER"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("STARS_IP"), QStringLiteral("127.0.0.1"));
    {
        Body b;
        QVERIFY(!b.useStars);
        QVERIFY(!b.stars.useStars());
        QVERIFY(!b.client.isEnabled());
        QVERIFY(!b.ctLink.isListening());
        QCOMPARE(b.stars.nameOnStarsLE->text(), QStringLiteral("Lumetra"));
        QCOMPARE(b.stars.keyFileLE->text(), QStringLiteral("Lumetra.key"));
        QCOMPARE(b.stars.hostLE->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(b.stars.portLE->text(), QStringLiteral("6057"));
        QCOMPARE(b.stars.state(), int(Disconnected));
        QVERIFY(b.stars.isHidden());
    }
    // The other tests: network on, loopback, ports of the system's choice.
    configStore.setValue(QStringLiteral("USE_STARS"), QStringLiteral("1"));
    configStore.setValue(QStringLiteral("USE_TCP"), QStringLiteral("1"));
    configStore.setValue(QStringLiteral("USE_SERVER"), QStringLiteral("1"));
    configStore.setValue(QStringLiteral("STARS_PORT"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("TcpTarget_IP"), QStringLiteral("127.0.0.1"));
    configStore.setValue(QStringLiteral("TcpTarget_PORT"), QStringLiteral("0"));
}

void BodyTest::defaultsAfterConstruction()
{
    Body b;
    QCOMPARE(b.windowTitle(), QStringLiteral("Lumetra"));
    // The form's size, within the room of the screen.
    QCOMPARE(b.size(), QSize(1032, 1031).boundedTo(FieldWidth::screenRoom(&b)));
    QVERIFY(b.ShowData->isChecked());
    QCOMPARE(b.ImgNo->text(), QStringLiteral("0"));
    for (QLineEdit *e : {b.vHWidth_, b.vVWidth_, b.aHWidth_, b.aVWidth_})
        QCOMPARE(e->text(), QStringLiteral("10"));
    QVERIFY(b.resetMax_->isChecked());
    QVERIFY(b.dispA->resetMax);
    QVERIFY(b.SaveAsNormalizedXAFS->isChecked());
    QVERIFY(b.UseI0->isChecked());
    QVERIFY(!b.FluoType->isChecked());
    QVERIFY(!b.UseSuggestElm->isChecked());
    QCOMPARE(b.SuggestingElm->text(), QStringLiteral("Cu"));
    QCOMPARE(b.SuggestingEdge->currentIndex(), 0);
    QCOMPARE(b.SuggestingEdge->count(), 4);
    QCOMPARE(b.SuggestingEeV->text(), QString::number(victoreenTable.edgeEnergy(29, 0) * 1000, 'g', 6));
    QCOMPARE(b.DPreE->text(), QStringLiteral("-20"));
    QCOMPARE(b.DPostS->text(), QStringLiteral("20"));
    QCOMPARE(b.ThJumpSigma->text(), QStringLiteral("1"));
    QCOMPARE(b.DarkExpTime->text(), QStringLiteral("50"));
    QCOMPARE(b.DeGlitchFactor->text(), QStringLiteral("2.0"));
    QCOMPARE(b.DeGlitchRatio->text(), QStringLiteral("0.1"));
    QCOMPARE(b.PosLbl->text(), QStringLiteral("A00"));
    for (QLineEdit *e : {b.DMut, b.SigmaPre, b.SigmaPost}) {
        QCOMPARE(e->text(), QStringLiteral("0.0"));
        QVERIFY(e->isReadOnly());
    }
    QCOMPARE(b.ToolBox->currentIndex(), 0);
    QCOMPARE(b.ToolBox->count(), 4);
    QCOMPARE(b.CBarAll->text(), QStringLiteral("Set All"));
    QCOMPARE(globalColorBar, b.CBar);
    QCOMPARE(b.SelectI1Files->Select->text(), QStringLiteral("I1 Data"));
    QCOMPARE(b.SelectI0Files->Select->text(), QStringLiteral("I0 Data"));
    QVERIFY(b.ShowAnalyzer2->isHidden());
    QCOMPARE(b.displayKindGroup.id(b.ShowResAnalysis), 3);
    QCOMPARE(b.imageWidth, -1);
    QCOMPARE(b.imageHeight, -1);
    QCOMPARE(b.spectrumView->windowTitle(), QStringLiteral("Spectrum at the position"));
    QCOMPARE(b.bgView.windowTitle(), QStringLiteral("BG Specturm"));
    QVERIFY(b.useStars);
    QVERIFY(b.stars.useStars());
    QCOMPARE(b.stars.nameOnStarsLE->text(), QStringLiteral("Lumetra"));
    QCOMPARE(b.stars.keyFileLE->text(), QStringLiteral("Lumetra.key"));
    QVERIFY(b.client.isEnabled());
    QVERIFY(b.ctLink.isListening());
    QCOMPARE(b.ctLink.listenAddress(), QHostAddress(QHostAddress::LocalHost));
    QVERIFY(b.spectrumView->toStars_->isHidden());
    QVERIFY(b.i1LoaderThread->isRunning());
    QVERIFY(b.i0LoaderThread->isRunning());
    QVERIFY(b.batchThread->isRunning());
    QCOMPARE(b.batchDispatcher->thread(), b.batchThread);
    QVERIFY(b.batchCtrl->isHidden());
    QVERIFY(b.calibCtrl->isHidden());
    QVERIFY(b.analyzer->isHidden());
    QVERIFY(b.analyzer->spectrumView->isVisible());  // open from the start
    QVERIFY(!b.analyzing);
    QVERIFY(!b.dispA->showOverLayer);
    QVERIFY(b.HCross->vertical == 0 && b.VCross->vertical != 0);

    // The suggestion follows element and edge.
    b.SuggestingElm->setText(QStringLiteral("Fe"));
    emit b.SuggestingElm->editingFinished();
    QCOMPARE(b.SuggestingEeV->text(), QString::number(victoreenTable.edgeEnergy(26, 0) * 1000, 'g', 6));
    b.SuggestingEdge->setCurrentIndex(3);
    QCOMPARE(b.SuggestingEeV->text(), QString::number(victoreenTable.edgeEnergy(26, 3) * 1000, 'g', 6));
    b.SuggestingElm->setText(QStringLiteral("Xx"));
    emit b.SuggestingElm->editingFinished();
    QCOMPARE(b.SuggestingEeV->text(), QString::number(victoreenTable.edgeEnergy(26, 3) * 1000, 'g', 6));
    const SuggestElm s = b.suggestElmFromUi();
    QCOMPARE(s.Z, -1);
    QCOMPARE(s.edge, 3);
    QCOMPARE(s.low, -20.0);
}

void BodyTest::settingsSwitches_data()
{
    QTest::addColumn<QString>("useStars");
    QTest::addColumn<QString>("showToStars");
    QTest::addColumn<bool>("starsOn");
    QTest::addColumn<bool>("buttonShown");
    QTest::newRow("network off, button on") << "0" << "1" << false << true;
    QTest::newRow("true is not 1") << "true" << "true" << false << false;
    QTest::newRow("2 is not 1") << "1" << "2" << true << false;
    QTest::newRow("empty values") << "" << "" << false << false;
}

void BodyTest::settingsSwitches()
{
    QFETCH(QString, useStars);
    QFETCH(QString, showToStars);
    QFETCH(bool, starsOn);
    QFETCH(bool, buttonShown);
    configStore.setValue(QStringLiteral("use_stars"), useStars);
    configStore.setValue(QStringLiteral("SHOW_SEND_TO_STARS_ON_XAFS_VIEW"), showToStars);
    Body b;
    QCOMPARE(b.useStars, starsOn);
    QCOMPARE(!b.spectrumView->toStars_->isHidden(), buttonShown);
    // Back to what an empty settings file gives, for the tests that follow.
    configStore.setValue(QStringLiteral("USE_STARS"), QStringLiteral("1"));
    configStore.setValue(QStringLiteral("SHOW_SEND_TO_STARS_ON_XAFS_VIEW"), QStringLiteral("0"));
}

void BodyTest::buttonsOpenWindows_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("window");
    QTest::newRow("spectrum") << "ShowXafsView" << "spectrum";
    QTest::newRow("image processing") << "ShowImgProc" << "imgProc";
    QTest::newRow("statistics") << "ShowStatistics" << "stats";
    QTest::newRow("background file") << "SelectBG" << "bgFileSelect";
    QTest::newRow("background view") << "ShowBG" << "bgView";
    QTest::newRow("dark dialog") << "SelectDark" << "darkDialog";
    QTest::newRow("batch window") << "BatchCtrlB" << "batchCtrl";
    QTest::newRow("calibration panel") << "OpenCalibCtrl" << "calibCtrl";
    QTest::newRow("auxiliary panel") << "ShowAnalyzer2" << "analyzer2";
    QTest::newRow("analyzer panel") << "ShowAnalyzer" << "analyzer";
}

void BodyTest::buttonsOpenWindows()
{
    QFETCH(QString, button);
    QFETCH(QString, window);
    Body &b = sharedBody();
    QWidget *w = nullptr;
    if (window == QLatin1String("spectrum"))
        w = b.spectrumView;
    else if (window == QLatin1String("imgProc"))
        w = &b.imgProc;
    else if (window == QLatin1String("stats"))
        w = &b.stats;
    else if (window == QLatin1String("bgFileSelect"))
        w = &b.bgFileSelect;
    else if (window == QLatin1String("bgView"))
        w = &b.bgView;
    else if (window == QLatin1String("batchCtrl"))
        w = b.batchCtrl;
    else if (window == QLatin1String("calibCtrl"))
        w = b.calibCtrl;
    else if (window == QLatin1String("analyzer2"))
        w = b.analyzer2;
    else if (window == QLatin1String("analyzer"))
        w = b.analyzer;
    else
        w = &b.darkDialog;
    auto *pb = b.findChild<QAbstractButton *>(button);
    QVERIFY(pb);
    QVERIFY(!w->isVisible());
    pb->click();
    QVERIFY(w->isVisible());
    w->hide();
}

void BodyTest::loadsAppendAndReplace()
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

void BodyTest::loadWithoutImagesKeepsTheStack_data()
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
void BodyTest::loadWithoutImagesKeepsTheStack()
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
void BodyTest::spectrumFollowsALoadNotEachImage()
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

void BodyTest::mixedExposureMarksTheStack()
{
    Body b;
    const QStringList files = writeStack(dir, QStringLiteral("m"), 3, 4, 4, {20, 20, 30});
    QVERIFY(load(b, true, files, true));
    QCOMPARE(b.SelectI1Files->ExpTime->text(), QStringLiteral("20"));
    QVERIFY(b.SelectI1Files->ExpTime->styleSheet().contains(QStringLiteral("192")));
    QVERIFY(load(b, true, files.mid(0, 2), true));
    QVERIFY(!b.SelectI1Files->ExpTime->styleSheet().contains(QStringLiteral("192")));
}

void BodyTest::imagesWithoutEnergyLoad()
{
    // An energy of -1 ("no energy") is kept, listed and used as it is.
    Body b;
    b.SelectI1Files->setEngByName(true);
    b.SelectI1Files->setEngByNameRegExp(QStringLiteral("-1"));
    b.SelectI1Files->setEngByNameFactor(1);
    const QStringList files = writeStack(dir, QStringLiteral("e-1_"), 3, 4, 4);
    QVERIFY(load(b, true, files, true));
    QCOMPARE(b.i1Data.size(), 3);
    QCOMPARE(b.SelectI1Files->Selected->count(), 3);
    for (const TiffData *d : std::as_const(b.i1Data))
        QCOMPARE(d->energy, -1.0);
    const Spectrum mu = b.rawXafsAt(1, 1, 0, 0);
    QCOMPARE(mu.points.size(), 3);
    QCOMPARE(mu.points.at(2).x(), -1.0);
    b.showXafsSpectrum(1, 1);
    b.sliderMoved(2);
    QCOMPARE(b.spectrumView->markerE, -1.0);
}

void BodyTest::destroyedDuringALoad()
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
    b.readI1Files(files, true);
    QTest::qWait(10);
    const QStringList small = writeStack(dir, QStringLiteral("s"), 2, 3, 3);
    QVERIFY(load(b, true, small, true) || b.i1Data.size() <= 2);
    TU_TRY_COMPARE(b.i1Loader->isBusy(), false, 5000);
    QTest::qWait(50);
    QCOMPARE(b.i1Data.size(), 2);
    for (const TiffData *d : std::as_const(b.i1Data))
        QVERIFY(d->fileName.contains(QStringLiteral("/s")));
}

void BodyTest::darkAreaValues()
{
    Body b;
    addImages(b, b.i1Data, 3, 100);
    addImages(b, b.i0Data, 2, 1000);
    b.dispA->setSelectedArea(1, 1, 2, 3);  // columns 1..2, rows 1..3 with their ends
    b.setI1DarkArea();
    QVERIFY(b.i1DarkAreaOn);
    QCOMPARE(b.i1DarkArea, QRectF(1, 1, 1, 2));
    QCOMPARE(b.i1DarkValues.size(), 3);
    for (int k = 0; k < 3; ++k)
        QCOMPARE(b.i1DarkValues.at(k), b.i1Data.at(k)->rectMean(b.i1DarkArea));

    // A dark image changes every value.
    QList<double> dv(25, 4.0);
    b.darkData = ImageFixtures::makeRecord(TiffData::ImgU16, 5, 5, dv);
    b.clearUpdateI1DarkArea();
    QCOMPARE(b.i1DarkValues.at(0), b.i1Data.at(0)->rectMean(b.i1DarkArea) - 4.0);
    b.clearDark();
    QCOMPARE(b.i1DarkValues.at(0), b.i1Data.at(0)->rectMean(b.i1DarkArea));

    // The values follow the stack: extended lazily, emptied with it.
    addImages(b, b.i1Data, 1, 500);
    b.updateI1DarkArea();
    QCOMPARE(b.i1DarkValues.size(), 4);
    b.clearI1Files();
    QVERIFY(b.i1DarkValues.isEmpty());
    addImages(b, b.i1Data, 2, 300);
    const Spectrum mu = b.rawXafsAt(2, 2, 0, 0);  // brings the values up to date
    QCOMPARE(mu.points.size(), 2);
    QCOMPARE(b.i1DarkValues.size(), 2);
    QCOMPARE(b.i1DarkValues.at(0), b.i1Data.at(0)->rectMean(b.i1DarkArea));

    b.clearI1DarkArea();
    QVERIFY(!b.i1DarkAreaOn);
    QVERIFY(b.i1DarkValues.isEmpty());
    b.clearUpdateI1DarkArea();
    QVERIFY(b.i1DarkValues.isEmpty());

    // The I0 area: a stack shorter than I1 is never read past its end.
    b.setI0DarkArea();
    QCOMPARE(b.i0DarkValues.size(), 2);
    addImages(b, b.i1Data, 2, 700);
    QCOMPARE(b.rawXafsAt(2, 2, 1, 1).points.size(), 4);
}

void BodyTest::darkImageRead()
{
    Body b;
    const QStringList files = writeStack(dir, QStringLiteral("d"), 1, 4, 4, {125});
    b.selectedDark(files.first());
    QVERIFY(b.darkData);
    QCOMPARE(b.DarkFileName->text(), QFileInfo(files.first()).fileName());
    QCOMPARE(b.DarkExpTime->text(), QStringLiteral("125"));
    b.selectedDark(dir.filePath(QStringLiteral("missing.img")));
    QVERIFY(!b.darkData);
    QVERIFY(b.DarkFileName->text().isEmpty());
    QCOMPARE(b.DarkExpTime->text(), QStringLiteral("125"));

    // A dark is one image: the dialog takes one file, and its choice is read.
    QCOMPARE(b.darkDialog.fileMode(), QFileDialog::ExistingFile);
    b.darkDialog.selectFile(files.first());
    static_cast<QDialog &>(b.darkDialog).accept();
    QVERIFY(b.darkData);
    QCOMPARE(b.DarkFileName->text(), QFileInfo(files.first()).fileName());
}

void BodyTest::scanHalfSizesOfAnyInt()
{
    Body b;
    addImages(b, b.i1Data, 1, 100);
    // The most negative int has no int magnitude: the largest one stands in.
    b.aHWidth_->setText(QStringLiteral("-2147483648"));
    b.aVWidth_->setText(QStringLiteral("-3"));
    AnalyzeCond ac;
    QVERIFY(b.askAnalyzeCond(ac));
    QCOMPARE(ac.xw, std::numeric_limits<int>::max());
    QCOMPARE(ac.yw, 3);
}

void BodyTest::energyShiftLookup_data()
{
    QTest::addColumn<int>("ix");
    QTest::addColumn<int>("iy");
    QTest::addColumn<bool>("fitted");
    QTest::addColumn<double>("want");
    // Map cell (mx, my) holds mx + 10 my; the image starts at detector
    // (3, 2), the map at (1, 1); so image (ix, iy) is cell (ix + 2, iy + 1).
    QTest::newRow("inside") << 1 << 1 << false << 3.0 + 20;
    QTest::newRow("first cell") << -2 << -1 << false << 0.0;
    QTest::newRow("last cell") << 3 << 2 << false << 5.0 + 30;
    QTest::newRow("left of the map") << -3 << 0 << false << 0.0;
    QTest::newRow("right of the map") << 4 << 0 << false << 0.0;
    QTest::newRow("below the map") << 0 << 3 << false << 0.0;
    QTest::newRow("fitted surface") << 1 << 1 << true << 3.0 + 20;
}

void BodyTest::energyShiftLookup()
{
    QFETCH(int, ix);
    QFETCH(int, iy);
    QFETCH(bool, fitted);
    QFETCH(double, want);
    Body &b = sharedBody();
    AnalyzeCond c;
    c.width = 6;
    c.height = 4;
    b.eShiftMap.setCond(c);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            b.eShiftMap.setData(x, y, 0, 0, x + 10 * y);
    b.eShiftMap.genImg();  // solves the surface fit
    b.detectorX = 3;
    b.detectorY = 2;
    b.eShiftMapX0 = 1;
    b.eShiftMapY0 = 1;
    b.QuadSurfFittedEShift->setChecked(fitted);
    QVERIFY(TestUtil::near(b.energyShiftAt(ix, iy), want, 1e-6));
}

void BodyTest::spectrumAtThePointer()
{
    Body b;
    addImages(b, b.i1Data, 3, 100);
    b.vHWidth_->setText(QStringLiteral("-1"));
    b.vVWidth_->setText(QStringLiteral("1"));
    QSignalSpy pos(&b, &Body::currentPosition);
    b.showXafsSpectrum(3.7, 2.2);
    QCOMPARE(b.curX, 3);
    QCOMPARE(b.curY, 2);
    QCOMPARE(b.PosX->text(), QStringLiteral("   3"));
    QCOMPARE(b.PosY->text(), QStringLiteral("   2"));
    QCOMPARE(b.EShiftOnTbl->text(), QStringLiteral(" 0.000"));
    QCOMPARE(pos.size(), 1);
    QCOMPARE(pos.first(), (QVariantList{3, 2, -1, 1}));
    QCOMPARE(b.analyzer->currentSpectrum.points.size(), 3);
    QCOMPARE(b.analyzer->currentSpectrum.name, QStringLiteral("body-show"));
    // During a 2D analysis the analyzer is left to the scan.
    b.analyzing = true;
    b.analyzer->currentSpectrum = XafsSpectrum();
    b.showXafsSpectrum(1, 1);
    QCOMPARE(b.PosX->text(), QStringLiteral("   1"));
    QVERIFY(b.analyzer->currentSpectrum.points.isEmpty());
    b.analyzing = false;
    b.showXafsSpectrum(3, 2);
    QCOMPARE(pos.size(), 3);
    // The shown curve is the bin's spectrum; I0 is on with an empty I0 stack.
    const Spectrum mu = b.rawXafsAt(3, 2, -1, 1);
    QCOMPARE(mu.points.size(), 3);
    QCOMPARE(mu.points.at(0).y(), std::log(1.0 / b.i1Data.at(0)->boxSum(3, 2, 1, 1)));
    QCOMPARE(b.rawSpectrumAt(3, 2, 1, 1).points.at(0).y(), b.i1Data.at(0)->boxSum(3, 2, 1, 1));

    // Positions no int can hold leave the position alone.
    b.showXafsSpectrum(std::nan(""), 1);
    b.showXafsSpectrum(1e300, 1);
    b.showXafsSpectrum(1, -std::numeric_limits<double>::infinity());
    QCOMPARE(b.curX, 3);
    QCOMPARE(pos.size(), 3);
    // Outside the image the spectrum is empty.
    QVERIFY(b.rawXafsAt(5, 0, 0, 0).points.isEmpty());
    QCOMPARE(b.rawXafsAt(4, 0, 0, 0).points.size(), 3);
}

void BodyTest::zeroDarkExposureIsRefused()
{
    Body b;
    addImages(b, b.i1Data, 2, 100);
    b.UseI0->setChecked(false);
    QList<double> dv(25, 3.0);
    b.darkData = ImageFixtures::makeRecord(TiffData::ImgU16, 5, 5, dv);
    b.SelectI1Files->setExpTimeMS(100, true);
    b.DarkExpTime->setText(QStringLiteral("50"));
    // Dark 3 per pixel scaled from 50 ms to 100 ms.
    QCOMPARE(b.rawXafsAt(2, 2, 0, 0).points.at(0).y(), std::log(1.0 / (112 - 6)));
    for (const QString &t : {QStringLiteral("0"), QStringLiteral("abc"), QStringLiteral("-5")}) {
        b.DarkExpTime->setText(t);
        TestUtil::MessageCapture capture;
        const Spectrum mu = b.rawXafsAt(2, 2, 0, 0);
        QCOMPARE(mu.points.at(0).y(), std::log(1.0 / 112));
        QCOMPARE(capture.count(QStringLiteral("not a positive number")), 1);
        b.rawXafsAt(2, 2, 0, 0);
        QCOMPARE(capture.count(QStringLiteral("not a positive number")), 1);  // once per value
    }

    // The dark-area values leave a refused dark image out as well, and take
    // it back with a usable time. The area's mean of image 0 is 103.
    TestUtil::MessageCapture quiet;
    b.i1DarkAreaOn = true;
    b.i1DarkArea = QRectF(0, 0, 1, 1);
    b.i1DarkValues.clear();
    QCOMPARE(b.i1Data.at(0)->rectMean(b.i1DarkArea), 103.0);
    QCOMPARE(b.rawXafsAt(2, 2, 0, 0).points.at(0).y(), std::log(1.0 / (112 - 103)));
    b.DarkExpTime->setText(QStringLiteral("50"));
    QCOMPARE(b.rawXafsAt(2, 2, 0, 0).points.at(0).y(), std::log(1.0 / (112 - (103 - 3) - 6)));
    b.DarkExpTime->setText(QStringLiteral("0"));
    QCOMPARE(b.rawXafsAt(2, 2, 0, 0).points.at(0).y(), std::log(1.0 / (112 - 103)));
}

void BodyTest::darkExposureScalingPastTheNumbersIsRefused()
{
    Body b;
    addImages(b, b.i1Data, 2, 100);
    b.UseI0->setChecked(false);
    QList<double> dv(25, 3.0);
    b.darkData = ImageFixtures::makeRecord(TiffData::ImgU16, 5, 5, dv);
    b.SelectI1Files->setExpTimeMS(100, true);
    // A positive time so small that 3 / t overflows: refused like 0, the
    // spectrum taken without the dark image.
    b.DarkExpTime->setText(QStringLiteral("1e-310"));
    TestUtil::MessageCapture capture;
    QCOMPARE(b.rawXafsAt(2, 2, 0, 0).points.at(0).y(), std::log(1.0 / 112));
    b.rawXafsAt(2, 2, 0, 0);
    QCOMPARE(capture.count(QStringLiteral("scales the dark image beyond the range of numbers")), 1);
    // The dark-area values leave it out too (the area's mean of image 0 is
    // 103, the dark image's 3).
    b.i1DarkAreaOn = true;
    b.i1DarkArea = QRectF(0, 0, 1, 1);
    b.i1DarkValues.clear();
    QCOMPARE(b.rawXafsAt(2, 2, 0, 0).points.at(0).y(), std::log(1.0 / (112 - 103)));
    // An exposure of the stack that scales past the numbers is refused the
    // same way; a small time that scales finitely is used.
    b.DarkExpTime->setText(QStringLiteral("1e-200"));
    QCOMPARE(b.rawXafsAt(2, 2, 0, 0).points.at(0).y(), 1.0);  // 112 - 100 - 3e202 < 0
    b.SelectI1Files->setExpTimeMS(1e200, true);
    QCOMPARE(b.rawXafsAt(2, 2, 0, 0).points.at(0).y(), std::log(1.0 / (112 - 103)));
    QCOMPARE(capture.count(QStringLiteral("scales the dark image beyond the range of numbers")), 2);
}

void BodyTest::displayPointersFollowRecolouring()
{
    Body b;
    addImages(b, b.i1Data, 2, 100);
    for (TiffData *d : std::as_const(b.i1Data))
        b.SelectI1Files->addLoadedFile(d->fileName, 0, 2);
    b.SelectI1Files->Selected->setCurrentIndex(1);
    b.showData(1);
    QCOMPARE(b.dispA->image, b.i1Data.at(1)->image);
    b.cBarUpdating();
    QCOMPARE(b.dispA->image, b.i1Data.at(1)->image);
    b.cBarUpdated();
    QCOMPARE(b.dispA->image, b.i1Data.at(1)->image);
    QVERIFY(b.i1Data.at(0)->image);
    b.dispA->grab();  // draws the current picture, not a freed one
}

void BodyTest::closingEmitsFinishing()
{
    Body b;
    QSignalSpy fin(&b, &Body::finishing);
    b.show();
    b.close();
    QCOMPARE(fin.size(), 1);
}

void BodyTest::typedDarkExposureRefusedKeepsTheTimeInForce_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("why");
    QTest::newRow("zero") << "0" << "not a positive number";
    QTest::newRow("not a number") << "abc" << "not a positive number";
    QTest::newRow("too small to scale by") << "1e-310" << "it scales the dark image beyond the range of numbers";
}

// A typed dark exposure time the dark image can't be used with is refused:
// the panel shows again the time in force, the dark image stays in use, and
// the user is told.
void BodyTest::typedDarkExposureRefusedKeepsTheTimeInForce()
{
    QFETCH(QString, typed);
    QFETCH(QString, why);
    Body b;
    addImages(b, b.i1Data, 2, 100);
    b.UseI0->setChecked(false);
    b.SelectI1Files->setExpTimeMS(100, true);
    const QStringList files = writeStack(dir, QStringLiteral("dk"), 1, 5, 5, {125});
    b.selectedDark(files.first());
    QVERIFY(b.darkData);
    const QString name = QFileInfo(files.first()).fileName();
    const double withDark = b.rawXafsAt(2, 2, 0, 0).points.at(0).y();
    b.batchCtrl->BatchLogs->clear();

    b.DarkExpTime->setText(typed);
    emit b.DarkExpTime->editingFinished();
    QCOMPARE(b.DarkExpTime->text(), QStringLiteral("125"));
    QCOMPARE(b.DarkFileName->text(), name);
    QVERIFY(b.darkData);
    QVERIFY(TestUtil::sameBits(b.rawXafsAt(2, 2, 0, 0).points.at(0).y(), withDark));
    const QString told = QStringLiteral("Dark exposure time %1 refused: %2; 125 ms kept").arg(typed, why);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), "Panel: " + told + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), told);

    // A usable time is taken, and kept from then on.
    b.DarkExpTime->setText(QStringLiteral("250"));
    emit b.DarkExpTime->editingFinished();
    b.DarkExpTime->setText(typed);
    emit b.DarkExpTime->editingFinished();
    QCOMPARE(b.DarkExpTime->text(), QStringLiteral("250"));
}

// A dark image whose own exposure time is refused is not taken: the panel
// names no dark image and keeps the time it showed, and the user is told.
void BodyTest::darkImageWithARefusedExposureIsNotTaken()
{
    Body b;
    const QStringList files = writeStack(dir, QStringLiteral("dz"), 1, 4, 4, {0});
    b.DarkExpTime->setText(QStringLiteral("80"));
    emit b.DarkExpTime->editingFinished();
    b.selectedDark(files.first());
    QVERIFY(!b.darkData);
    QVERIFY(b.DarkFileName->text().isEmpty());
    QCOMPARE(b.DarkExpTime->text(), QStringLiteral("80"));
    const QString told = QStringLiteral("Dark image %1 not used: its exposure time 0 ms is refused: not a positive number")
                             .arg(files.first());
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), "Panel: " + told + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), told);
}

void BodyTest::loadShowsWhatItsPanelAsks_data()
{
    QTest::addColumn<bool>("i1");
    QTest::addColumn<bool>("newFile");
    QTest::addColumn<bool>("byCommand");
    QTest::addColumn<bool>("latest");      // the panel's "Show Latest"
    QTest::addColumn<QString>("before");   // on show before: "map" or "other" (the other stack)
    for (const bool i1 : {true, false}) {
        const char *stack = i1 ? "I1" : "I0";
        for (const bool newFile : {true, false})
            for (const bool byCommand : {false, true})
                QTest::addRow("%s %s from the %s over a map", stack, newFile ? "New" : "Add",
                              byCommand ? "command" : "panel")
                    << i1 << newFile << byCommand << true << QStringLiteral("map");
        QTest::addRow("%s New over the other stack", stack) << i1 << true << false << true << QStringLiteral("other");
        QTest::addRow("%s New without Show Latest over a map", stack)
            << i1 << true << false << false << QStringLiteral("map");
        QTest::addRow("%s Add without Show Latest over a map", stack)
            << i1 << false << true << false << QStringLiteral("map");
        QTest::addRow("%s New without Show Latest over the other stack", stack)
            << i1 << true << true << false << QStringLiteral("other");
    }
    QTest::addRow("I0 New over its own stack") << false << true << false << true << QStringLiteral("own");
    QTest::addRow("I0 Add without Show Latest over its own stack")
        << false << false << true << false << QStringLiteral("own");
}

// After a load the picture, the display-kind buttons and the value read-out
// name the same thing: the stack just loaded, its newest image, when its
// panel shows the latest image on a load (an I0 load only while the I0
// stack is on show); otherwise what was on show (a map, the other stack's
// image, or the panel's current image of its own stack) with its button;
// under a map the image number and the slider name the I1 panel's current
// image, the one Data shows, never one of a stack replaced or cleared.
// Loading the same stack again does the same.
void BodyTest::loadShowsWhatItsPanelAsks()
{
    QFETCH(bool, i1);
    QFETCH(bool, newFile);
    QFETCH(bool, byCommand);
    QFETCH(bool, latest);
    QFETCH(QString, before);
    QTemporaryDir folder;
    // Three images in each stack, of other values; two loaded, so that the
    // other stack has an image of the number of the new newest.
    const QStringList i1Files = writeStack(folder, QStringLiteral("i1-"), 3, 4, 4);
    const QStringList i0Files = writeStack(folder, QStringLiteral("i0-"), 3, 4, 4, {}, 5000);
    const QStringList again = writeStack(folder, QStringLiteral("again-"), 2, 4, 4, {}, 900);
    Body b;
    QVERIFY(load(b, true, i1Files, true));
    QVERIFY(load(b, false, i0Files, true));
    SelectDataFiles *panel = i1 ? b.SelectI1Files : b.SelectI0Files;
    panel->setShowLatest(latest);
    Analyzed2DRes &map = b.analyzer->dEdgeMap;
    AnalyzeCond c = ScanArea::scanCond(4, 4, 0, 0, QRectF(0, 0, 4, 4));
    map.setCond(c);
    do
        map.setData(c.ix, c.iy, c.xw, c.yw, 0.25 + c.ix + 10 * c.iy);
    while (c.step());
    map.genImg();
    b.analyzer->ShowDEdge->click();
    const bool own = before == QLatin1String("own");
    QAbstractButton *wasOn = before == QLatin1String("map") ? b.ShowResAnalysis
                             : own                          ? (i1 ? b.ShowData : b.ShowI0)
                             : i1                           ? b.ShowI0
                                                            : b.ShowData;
    wasOn->click();
    if (before != QLatin1String("map"))
        b.showData(2);
    const TiffData *shownBefore = b.dispA->data;
    const auto pointAt = [&b] {
        b.showXafsSpectrum(2.5, 1.5);
        b.onMouseMovedInDispA();
    };
    pointAt();
    QCOMPARE(b.Value->text(), before == QLatin1String("map") ? ImageOverlay::mapValueText(map, 2, 1)
                                                             : ImageOverlay::pixelValueText(*shownBefore, 2, 1));

    for (int round = 0; round < 2; ++round) {
        QSignalSpy done(&b, &Body::finishBatchExec);
        if (byCommand) {
            b.execCmdSlot(CmdLine(QStringLiteral("load_%1_files %2 %3")
                                      .arg(i1 ? QStringLiteral("I1") : QStringLiteral("I0"),
                                           newFile ? QStringLiteral("NEW") : QStringLiteral("ADD"),
                                           again.join(QLatin1Char(' ')))),
                          false);
        } else {
            (newFile ? panel->LoadNewFiles : panel->AddFiles)->setChecked(true);
            emit panel->selectDialog->filesSelected(again);
        }
        QVERIFY(done.wait(180000));
        QCOMPARE(done.first().first().toInt(), i1 ? 4 : 5);
        const QList<TiffData *> &stack = i1 ? b.i1Data : b.i0Data;
        QCOMPARE(stack.size(), newFile ? 2 : 5 + 2 * round);
        pointAt();
        b.dispA->grab();
        const QString state = QStringLiteral("round %1").arg(round);
        // An I0 load takes the picture only from its own stack.
        if (latest && (i1 || own)) {
            const int newest = int(stack.size()) - 1;
            QVERIFY2((i1 ? b.ShowData : b.ShowI0)->isChecked(), qPrintable(state));
            QVERIFY2(!b.dispA->showOverLayer, qPrintable(state));
            QVERIFY2(b.dispA->data == stack.at(newest), qPrintable(state));
            QCOMPARE(panel->Selected->currentIndex(), newest);
            QCOMPARE(b.ImgNo->text(), QString::number(newest));
            QCOMPARE(b.Value->text(), ImageOverlay::pixelValueText(*stack.at(newest), 2, 1));
        } else if (before == QLatin1String("map")) {
            QVERIFY2(b.ShowResAnalysis->isChecked(), qPrintable(state));
            QVERIFY2(b.dispA->showOverLayer, qPrintable(state));
            QVERIFY2(b.dispA->overlay == &map, qPrintable(state));
            QCOMPARE(b.Value->text(), ImageOverlay::mapValueText(map, 2, 1));
            const int current = b.SelectI1Files->Selected->currentIndex();
            QVERIFY2(current >= 0 && current < b.i1Data.size(), qPrintable(state));
            QCOMPARE(b.ImgNo->text(), QString::number(current));
            QCOMPARE(b.SeekBar->value(), current);
        } else if (own) {
            // Its own stack stays on show, at the panel's current image.
            const int current = panel->Selected->currentIndex();
            QVERIFY2(wasOn->isChecked(), qPrintable(state));
            QVERIFY2(!b.dispA->showOverLayer, qPrintable(state));
            QVERIFY2(current >= 0 && b.dispA->data == stack.at(current), qPrintable(state));
            QCOMPARE(b.Value->text(), ImageOverlay::pixelValueText(*stack.at(current), 2, 1));
        } else {
            // The other stack's image stays on show, under its own button.
            QVERIFY2(wasOn->isChecked(), qPrintable(state));
            QVERIFY2(!b.dispA->showOverLayer, qPrintable(state));
            QVERIFY2(b.dispA->data == shownBefore, qPrintable(state));
            QCOMPARE(b.Value->text(), ImageOverlay::pixelValueText(*shownBefore, 2, 1));
        }
    }
    if (before == QLatin1String("map") && !latest) {
        b.clearI1Files();
        QVERIFY(b.ShowResAnalysis->isChecked());
        QCOMPARE(b.ImgNo->text(), QString());
    }
}

QTEST_MAIN(BodyTest)
#include "BodyTest.moc"
