/*
 * Tests of the main window, Body: what it sets up when built, the windows its buttons and commands
 * bring forward, how it reads half sizes and energy shifts, and its close. Qt Test runs the slots
 * in declaration order, and networkSwitchedOff comes first because it ends by leaving the network
 * switched on, on the loopback address, for every test after it. buttonsOpenWindows and
 * energyShiftLookup reuse one window from sharedBody, so each of their rows must leave that window
 * as it found it. settingsSwitches writes its values back before it returns.
 */
#include "mainwindow/Body.h"

#include "analysis/Analyzer.h"
#include "analysis/Analyzer2.h"
#include "automation/BatchCtrl.h"
#include "automation/BatchDispatcher.h"
#include "automation/CmdLine.h"
#include "calibration/CalibCtrl.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/FieldWidth.h"
#include "frame/Globals.h"
#include "frame/VictoreenTable.h"
#include "mainwindow/BodyWindowFixtures.h"
#include "mainwindow/SaveDataCfg.h"

#include <QSignalSpy>
#include <QtTest>

#include <limits>
#include <memory>

using namespace BodyWindowFixtures;

// The main window itself: what it opens with (network switches, defaults,
// settings), the windows its buttons open, what it reads from its half-size
// fields and its energy-shift map, and its close.
class BodyWindowTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and before each data row, so every window is
    // built after the global defaults and the colour tables have been set up again.
    void init();
    void networkSwitchedOff();
    void defaultsAfterConstruction();
    void settingsSwitches_data();
    void settingsSwitches();
    void buttonsOpenWindows_data();
    void buttonsOpenWindows();
    void scanHalfSizesOfAnyInt();
    void energyShiftLookup_data();
    void energyShiftLookup();
    void closingEmitsFinishing();
    void cleanupTestCase();

private:
    // One window for the table-driven cases that leave it as they found it;
    // building a window per row would dominate the run time.
    Body &sharedBody()
    {
        // The window is built on first use, so tests that build their own never pay for it.
        if (!shared)
            shared = std::make_unique<Body>();
        return *shared;
    }
    // Owned here and freed in cleanupTestCase, after the last test that uses it.
    std::unique_ptr<Body> shared;
};

void BodyWindowTest::init()
{
    initGlobalDefaults();
    buildColorTables();
    // The command server takes a port of the system's choice.
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
}

// With every network switch at 0, the window turns on neither the stars link, the client nor the
// command listener. The stars widget still shows its default name, key file, host and port, and
// stays hidden and disconnected.
void BodyWindowTest::networkSwitchedOff()
{
    configStore.setValue(QStringLiteral("USE_STARS"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_TCP"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_SERVER"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("STARS_IP"), QStringLiteral("127.0.0.1"));
    {
        // The window lives in its own scope, so it is destroyed before networkOnLoopback changes
        // the settings.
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
    networkOnLoopback();
}

// Built after networkSwitchedOff has turned the network on, so the stars link is on and the
// command link listens on the local host.
void BodyWindowTest::defaultsAfterConstruction()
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
    // Atomic number 29 is copper, and edge index 0 is the first entry of the edge box. The table's
    // edge energy is multiplied by 1000 and printed with 6 significant digits, as the window
    // prints it.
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
    // setText does not emit editingFinished, so the test emits it to run the window's handler for
    // the element field.
    emit b.SuggestingElm->editingFinished();
    QCOMPARE(b.SuggestingEeV->text(), QString::number(victoreenTable.edgeEnergy(26, 0) * 1000, 'g', 6));
    b.SuggestingEdge->setCurrentIndex(3);
    QCOMPARE(b.SuggestingEeV->text(), QString::number(victoreenTable.edgeEnergy(26, 3) * 1000, 'g', 6));
    // An unknown symbol leaves the last energy, Fe at edge 3, in place. suggestElmFromUi then
    // reports Z as -1 but keeps edge 3 and takes low from DPreE's -20.
    b.SuggestingElm->setText(QStringLiteral("Xx"));
    emit b.SuggestingElm->editingFinished();
    QCOMPARE(b.SuggestingEeV->text(), QString::number(victoreenTable.edgeEnergy(26, 3) * 1000, 'g', 6));
    const SuggestElm s = b.suggestElmFromUi();
    QCOMPARE(s.Z, -1);
    QCOMPARE(s.edge, 3);
    QCOMPARE(s.low, -20.0);
}

void BodyWindowTest::settingsSwitches_data()
{
    QTest::addColumn<QString>("useStars");
    QTest::addColumn<QString>("showToStars");
    QTest::addColumn<bool>("starsOn");
    QTest::addColumn<bool>("buttonShown");
    // Only the exact text "1" switches a setting on: "true", "2" and an empty value all count as
    // off.
    QTest::newRow("network off, button on") << "0" << "1" << false << true;
    QTest::newRow("true is not 1") << "true" << "true" << false << false;
    QTest::newRow("2 is not 1") << "1" << "2" << true << false;
    QTest::newRow("empty values") << "" << "" << false << false;
}

void BodyWindowTest::settingsSwitches()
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
    // Puts back the values these rows changed, so the windows built later see the network on and
    // the button hidden.
    configStore.setValue(QStringLiteral("SHOW_SEND_TO_STARS_ON_XAFS_VIEW"), QStringLiteral("0"));
}

void BodyWindowTest::buttonsOpenWindows_data()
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
    QTest::newRow("save data dialog") << "SaveData" << "dataSaveDialog";
    QTest::newRow("save data settings") << "SaveDataCfgB" << "saveDataCfg";
    // A command that shows a window brings it forward as its button does.
    QTest::newRow("analyzer panel by command") << "analyzer_show_window" << "analyzer";
    QTest::newRow("calibration panel by command") << "calib_show_window" << "calibCtrl";
    QTest::newRow("statistics by command") << "stats_show_window 1" << "stats";
    QTest::newRow("save data settings by command") << "saveDataCfg_show_window" << "saveDataCfg";
}

void BodyWindowTest::buttonsOpenWindows()
{
    QFETCH(QString, button);
    QFETCH(QString, window);
    Body &b = sharedBody();
    QWidget *w = nullptr;
    // Maps each row's window name to its widget. Any name not matched here, which is "darkDialog"
    // in these rows, means the dark dialog.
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
    else if (window == QLatin1String("dataSaveDialog"))
        w = b.dataSaveDialog;
    else if (window == QLatin1String("saveDataCfg"))
        w = b.saveDataCfg;
    else
        w = &b.darkDialog;
    // A button of the main window, or else a command line.
    auto *pb = b.findChild<QAbstractButton *>(button);
    // Clicks the button when the window has one of that name, and otherwise sends the row's text
    // as a command line.
    const auto ask = [&] {
        if (pb)
            pb->click();
        else
            b.execCmdSlot(CmdLine(button), false);
    };
    // A row must name an existing button or contain an underscore like the commands do. This way,
    // a misspelled button name does not quietly become a command.
    QVERIFY(pb || button.contains(QLatin1Char('_')));
    QVERIFY(!w->isVisible());
    ask();
    QVERIFY(w->isVisible());
    // Activation comes from the window system later than the show, so the test waits for it, with
    // 5000 as the limit.
    TU_TRY_VERIFY(QApplication::activeWindow() == w, 5000);
    // Covered by the main window, then minimized: the button brings it
    // forward again, not a show that leaves it where it lies.
    b.show();
    // The main window takes focus and covers the other window, which is then minimized. The second
    // ask must restore it and make it the active window, not just show it again.
    b.activateWindow();
    TU_TRY_VERIFY(QApplication::activeWindow() == &b, 5000);
    w->showMinimized();
    QVERIFY(w->isMinimized());
    ask();
    QVERIFY(w->isVisible());
    QVERIFY(!w->isMinimized());
    TU_TRY_VERIFY(QApplication::activeWindow() == w, 5000);
    // Hides both windows, so the shared window and its child start the next row hidden.
    w->hide();
    b.hide();
}

void BodyWindowTest::scanHalfSizesOfAnyInt()
{
    Body b;
    // addImages gives the I1 stack one 5 x 5 image and sets the window's image size to 5 x 5.
    addImages(b, b.i1Data, 1, 100);
    // The most negative int has no int magnitude: the largest one stands in.
    b.aHWidth_->setText(QStringLiteral("-2147483648"));
    b.aVWidth_->setText(QStringLiteral("-3"));
    AnalyzeCond ac;
    // Half sizes are read as magnitudes: "-3" gives yw 3.
    QVERIFY(b.askAnalyzeCond(ac));
    QCOMPARE(ac.xw, std::numeric_limits<int>::max());
    QCOMPARE(ac.yw, 3);
}

void BodyWindowTest::energyShiftLookup_data()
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
    // The map is the plane x + 10 y, which a quadratic surface fits exactly. So the fitted value
    // at cell (3, 2) is also 23, up to rounding.
    QTest::newRow("fitted surface") << 1 << 1 << true << 3.0 + 20;
}

void BodyWindowTest::energyShiftLookup()
{
    QFETCH(int, ix);
    QFETCH(int, iy);
    QFETCH(bool, fitted);
    QFETCH(double, want);
    Body &b = sharedBody();
    // The map is given 6 x 4 cells before any data is set.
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
    // A tolerance of 1e-6 absorbs the rounding of the surface fit. The read cells match exactly.
    QVERIFY(TestUtil::near(b.energyShiftAt(ix, iy), want, 1e-6));
}

void BodyWindowTest::closingEmitsFinishing()
{
    // Closing a shown window emits finishing exactly once.
    Body b;
    QSignalSpy fin(&b, &Body::finishing);
    b.show();
    b.close();
    QCOMPARE(fin.size(), 1);
}

void BodyWindowTest::cleanupTestCase()
{
    // Qt Test calls this once, after the last test, so the shared window outlives every row that
    // uses it.
    shared.reset();
}

QTEST_MAIN(BodyWindowTest)
#include "BodyWindowTest.moc"
