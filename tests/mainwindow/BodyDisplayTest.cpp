#include "mainwindow/Body.h"

#include "analysis/Analyzer.h"
#include "automation/CmdLine.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "input/SelectDataFiles.h"
#include "input/TiffData.h"
#include "mainwindow/BodyWindowFixtures.h"
#include "mainwindow/ImageOverlay.h"
#include "mainwindow/ScanArea.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace BodyWindowFixtures;

// What the main window shows: the spectrum at the pointer, the picture as
// the colours change, and what is on show after a load.
class BodyDisplayTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void spectrumAtThePointer();
    void displayPointersFollowRecolouring();
    void loadShowsWhatItsPanelAsks_data();
    void loadShowsWhatItsPanelAsks();
};

void BodyDisplayTest::initTestCase()
{
    BodyWindowFixtures::networkOnLoopback();
}

void BodyDisplayTest::init()
{
    initGlobalDefaults();
    buildColorTables();
    // The command server takes a port of the system's choice.
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
}

void BodyDisplayTest::spectrumAtThePointer()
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

void BodyDisplayTest::displayPointersFollowRecolouring()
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

void BodyDisplayTest::loadShowsWhatItsPanelAsks_data()
{
    QTest::addColumn<bool>("i1");
    QTest::addColumn<bool>("newFile");
    QTest::addColumn<bool>("byCommand");
    QTest::addColumn<bool>("latest");      // the panel's "Show Latest"
    // On show before: "map" (a result map), "shift map" (the energy-shift
    // map), "other" (the other stack) or "own" (the stack's own).
    QTest::addColumn<QString>("before");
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
    QTest::addRow("I1 New without Show Latest over the energy-shift map")
        << true << true << false << false << QStringLiteral("shift map");
    QTest::addRow("I1 Add without Show Latest over the energy-shift map")
        << true << false << true << false << QStringLiteral("shift map");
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
// image, the one Data shows, never one of a stack replaced or cleared,
// under the energy-shift map as under a result map. Loading the same stack
// again does the same.
void BodyDisplayTest::loadShowsWhatItsPanelAsks()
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
    const bool shiftMap = before == QLatin1String("shift map");
    const bool underMap = shiftMap || before == QLatin1String("map");
    if (shiftMap) {
        AnalyzeCond cells = ScanArea::scanCond(4, 4, 0, 0, QRectF(0, 0, 4, 4));
        b.eShiftMap.setCond(cells);
        do
            b.eShiftMap.setData(cells.ix, cells.iy, cells.xw, cells.yw, 0.5 * cells.ix - cells.iy);
        while (cells.step());
        b.eShiftMap.genImg();
    }
    const bool own = before == QLatin1String("own");
    QAbstractButton *wasOn = shiftMap  ? b.ShowShiftMap
                             : underMap ? b.ShowResAnalysis
                             : own      ? (i1 ? b.ShowData : b.ShowI0)
                             : i1       ? b.ShowI0
                                        : b.ShowData;
    Analyzed2DRes *const overlay = shiftMap ? &b.eShiftMap : &map;
    wasOn->click();
    if (!underMap)
        b.showData(2);
    const TiffData *shownBefore = b.dispA->data;
    const auto pointAt = [&b] {
        b.showXafsSpectrum(2.5, 1.5);
        b.onMouseMovedInDispA();
    };
    pointAt();
    if (!shiftMap)
        QCOMPARE(b.Value->text(), underMap ? ImageOverlay::mapValueText(map, 2, 1)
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
        } else if (underMap) {
            QVERIFY2(wasOn->isChecked(), qPrintable(state));
            QVERIFY2(b.dispA->showOverLayer, qPrintable(state));
            QVERIFY2(b.dispA->overlay == overlay, qPrintable(state));
            if (!shiftMap)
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
    if (underMap && !latest) {
        b.clearI1Files();
        QVERIFY(wasOn->isChecked());
        QCOMPARE(b.ImgNo->text(), QString());
    }
}

QTEST_MAIN(BodyDisplayTest)
#include "BodyDisplayTest.moc"
