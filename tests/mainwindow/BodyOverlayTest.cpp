#include "mainwindow/Body.h"

#include "analysis/Analyzer.h"
#include "analysis/ElemCtrl.h"
#include "automation/CmdLine.h"
#include "common/BodyFixture.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "display/MouseEvents.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "input/ImageFixtures.h"
#include "input/SelectDataFiles.h"
#include "input/TiffData.h"
#include "input/TiffWriter.h"
#include "mainwindow/ImageOverlay.h"
#include "mainwindow/ScanArea.h"
#include "spectra/SpectrumFixtures.h"

#include <QImage>
#include <QPointer>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The 4 x 3 fixture: I1 image k (energy 100 + 100 k) has pixel (x, y) =
// 50 + 10 k + x + 4 y; I0 image k (energy 100 + 200 k) is 1000 (2 k + 1)
// everywhere, so at 200 eV the I0 stack gives 2000 per pixel.
void addStack(Body &b, bool i1, int n)
{
    QList<TiffData *> &stack = i1 ? b.i1Data : b.i0Data;
    SelectDataFiles *panel = i1 ? b.SelectI1Files : b.SelectI0Files;
    for (int k = 0; k < n; ++k) {
        QList<double> v;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                v.append(i1 ? 50 + 10 * k + x + 4 * y : 1000 * (2 * k + 1));
        TiffData *d = ImageFixtures::makeRecord(TiffData::ImgU16, 4, 3, v);
        d->energy = i1 ? 100 + 100 * k : 100 + 200 * k;
        d->fileName = QStringLiteral("%1%2").arg(i1 ? "i1_" : "i0_").arg(k);
        stack.append(d);
        panel->addLoadedFile(d->fileName, k, n);
    }
    if (i1) {
        b.imageWidth = 4;
        b.imageHeight = 3;
    }
}

// How a selection is left behind.
enum Selection { RightPress, PlainClick, ControlClick, EqualCorners, NoHeight };

// The view maps 10 widget pixels onto one image pixel.
void tenfoldView(Body &b)
{
    b.dispA->cc.setScreen(0, 0, 40, 30);
    b.dispA->cc.setReal(0, 0, 4, 3);
}

// A move without a button at widget pixel (sx, sy) through the view's last
// mapping, as the view hands it on: first the image point (the current
// position), then the raw move (profiles and read-outs).
void movePointer(Body &b, int sx, int sy)
{
    b.dispA->mc.x = sx;
    b.dispA->mc.y = sy;
    b.showXafsSpectrum(b.dispA->cc.screenToRealX(sx), b.dispA->cc.screenToRealY(sy));
    b.onMouseMovedInDispA();
}

QStringList items(const Body &b)
{
    QStringList l;
    for (int i = 0; i < b.PosSelect->count(); ++i)
        l << b.PosSelect->itemText(i);
    return l;
}

// A 4 x 3 result map of 1-pixel blocks with value 100 x + y + 0.5.
void fillMap(Analyzed2DRes &m)
{
    AnalyzeCond ac;
    ac.init(4, 3, 0, 0, QRectF(0, 0, 4, 3), -1, -1);
    m.setCond(ac);
    do
        m.setData(ac.ix, ac.iy, 0, 0, 100.0 * ac.ix + ac.iy + 0.5);
    while (ac.step());
}

} // namespace

class BodyOverlayTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void rememberedPositions();
    void goingToPositions();
    void typedPosition_data();
    void typedPosition();
    void profiles();
    void readoutsFollowTheDisplayKind();
    void elementRebuildMovesTheShownMap();
    void colourBarRecoloursTheResultMap_data();
    void colourBarRecoloursTheResultMap();
    void overlayDrawing();
    void selectionLabelNamesTheScannedArea_data();
    void selectionLabelNamesTheScannedArea();
    void overlayFollowsAMapWithoutValues();
    void valuesNameThePixelTheFieldsShow();
    void dragSelectionLeavesOnePixel();
    void imageNumberWithoutAnImageKeepsTheMap();
    void viewFollowsAStackOfAnotherSize();
    void wholeImageSelection();
    void mapDump();

private:
    std::unique_ptr<Body> body;
    // A fresh window per test would dominate the run time; each test resets
    // what it uses.
    Body &fresh()
    {
        body = std::make_unique<Body>();
        return *body;
    }
};

void BodyOverlayTest::initTestCase()
{
    initGlobalDefaults();
    buildColorTables();
    configStore.setValue(QStringLiteral("USE_STARS"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_TCP"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_SERVER"), QStringLiteral("0"));
}

void BodyOverlayTest::cleanupTestCase()
{
    body.reset();
}

// Storing twice from P1 gives [P1] and [P2] and leaves P3; a plain right
// press on the image stores too; deleting forgets the current item only.
void BodyOverlayTest::rememberedPositions()
{
    Body &b = fresh();
    b.PosLbl->setText(QStringLiteral("P1"));
    b.PosX->setText(QStringLiteral("   3"));
    b.PosY->setText(QStringLiteral("   2"));
    b.PosMem->click();
    b.savePos();
    QCOMPARE(items(b), (QStringList{QStringLiteral("[P1]    3    2"), QStringLiteral("[P2]    3    2")}));
    QCOMPARE(b.PosLbl->text(), QStringLiteral("P3"));
    b.PosLbl->setText(QStringLiteral("A9"));
    emit b.dispA->mouseRPressed();
    QCOMPARE(items(b).last(), QStringLiteral("[A9]    3    2"));
    QCOMPARE(b.PosLbl->text(), QStringLiteral("A10"));
    b.PosLbl->setText(QString());
    b.savePos();
    QCOMPARE(items(b).last(), QStringLiteral("[]    3    2"));
    QCOMPARE(b.PosLbl->text(), QStringLiteral("01"));

    b.PosSelect->setCurrentIndex(1);
    b.PosDel->click();
    QCOMPARE(items(b).size(), 3);
    QVERIFY(!items(b).contains(QStringLiteral("[P2]    3    2")));
    while (b.PosSelect->count() > 0)
        b.deletePos();
    b.deletePos();  // an empty list stays empty
    QCOMPARE(b.PosSelect->count(), 0);
    QCOMPARE(b.PosSelect->currentIndex(), -1);
}

// A remembered item whose x lies outside the first image moves only y; with
// no I1 image nothing moves.
void BodyOverlayTest::goingToPositions()
{
    Body &b = fresh();
    b.PosSelect->addItem(QStringLiteral("[A] 2 1"));
    b.PosSelect->addItem(QStringLiteral("[B] 9 2"));
    b.PosSelect->addItem(QStringLiteral("[C] x 0"));
    b.PosSelect->setCurrentIndex(0);
    b.rememberPos();
    QCOMPARE(b.curX, 0);
    QCOMPARE(b.curY, 0);

    addStack(b, true, 2);
    QSignalSpy pos(&b, &Body::currentPosition);
    b.PosGo->click();
    QCOMPARE(b.curX, 2);
    QCOMPARE(b.curY, 1);
    QCOMPARE(pos.size(), 1);
    b.PosSelect->setCurrentIndex(1);
    b.rememberPos();
    QCOMPARE(b.curX, 2);
    QCOMPARE(b.curY, 2);
    QCOMPARE(b.PosX->text(), QStringLiteral("   2"));
    b.PosSelect->setCurrentIndex(2);  // x is no integer: 0
    b.rememberPos();
    QCOMPARE(b.curX, 0);
    QCOMPARE(b.curY, 0);
}

void BodyOverlayTest::typedPosition_data()
{
    QTest::addColumn<QString>("x");
    QTest::addColumn<QString>("y");
    QTest::addColumn<int>("curX");
    QTest::addColumn<int>("curY");
    QTest::newRow("inside") << QStringLiteral("3") << QStringLiteral(" 2") << 3 << 2;
    QTest::newRow("truncated") << QStringLiteral("2.9") << QStringLiteral("-0.5") << 2 << 0;
    QTest::newRow("x outside") << QStringLiteral("4") << QStringLiteral("2") << 1 << 2;
    QTest::newRow("y outside") << QStringLiteral("3") << QStringLiteral("-1") << 3 << 1;
    QTest::newRow("not numbers read 0") << QStringLiteral("abc") << QString() << 0 << 0;
    QTest::newRow("beyond int") << QStringLiteral("1e300") << QStringLiteral("-1e300") << 1 << 1;
}

// Typed coordinates move the position one by one; the fields are rewritten.
void BodyOverlayTest::typedPosition()
{
    QFETCH(QString, x);
    QFETCH(QString, y);
    QFETCH(int, curX);
    QFETCH(int, curY);
    if (!body || body->i1Data.isEmpty())
        addStack(fresh(), true, 2);
    Body &b = *body;
    b.curX = 1;
    b.curY = 1;
    b.PosX->setText(x);
    b.PosY->setText(y);
    b.newCurPos();
    QCOMPARE(b.curX, curX);
    QCOMPARE(b.curY, curY);
    QCOMPARE(b.PosX->text(), QString::asprintf("% 4d", curX));
    QCOMPARE(b.PosY->text(), QString::asprintf("% 4d", curY));
}

// Row and column profiles on the 4 x 3 fixture, through the pointer.
void BodyOverlayTest::profiles()
{
    Body &b = fresh();
    QVERIFY(b.rowProfile(1, 1, 0, true).points.isEmpty());  // no image yet
    addStack(b, true, 2);
    addStack(b, false, 2);
    b.SelectI1Files->Selected->setCurrentIndex(1);  // 200 eV: pixel 64 + x + 4 (y - 1)
    b.SelectI0Files->Selected->setCurrentIndex(1);  // 3000 everywhere
    b.vHWidth_->setText(QStringLiteral("0"));
    b.vVWidth_->setText(QStringLiteral("0"));
    tenfoldView(b);
    movePointer(b, 25, 15);  // pixel (2, 1)

    // Along row 1, three pixels wide, against 2000 per I0 pixel.
    const Spectrum &row = b.HCross->profile;
    const QList<QPointF> wantRow{{0, std::log(4000.0 / 129)}, {1, std::log(6000.0 / 195)},
                                 {2, std::log(6000.0 / 198)}, {3, std::log(4000.0 / 133)}};
    QCOMPARE(row.points, wantRow);
    QCOMPARE(b.HCross->markerPos, 2);
    // Down column 2, three rows high, drawn upright: x = 3 - row.
    const QList<QPointF> wantCol{{3, std::log(4000.0 / 128)}, {2, std::log(6000.0 / 198)},
                                 {1, std::log(4000.0 / 136)}};
    QCOMPARE(b.VCross->profile.points, wantCol);
    QCOMPARE(b.VCross->markerPos, 2);  // the point of row 1
    QCOMPARE(b.Value->text(), QStringLiteral("66"));

    // The profile box follows the view bin across the cut.
    b.vVWidth_->setText(QStringLiteral("1"));
    b.vHWidth_->setText(QStringLiteral("-1"));
    movePointer(b, 25, 15);
    QCOMPARE(b.HCross->profile.points.at(1).y(), std::log(18000.0 / (195 + 183 + 207)));
    QCOMPARE(b.VCross->profile.points.at(1).y(), std::log(18000.0 / (186 + 198 + 210)));

    // Fluorescence images: I1 / I0.
    b.FluoType->setChecked(true);
    movePointer(b, 25, 15);
    QCOMPARE(b.HCross->profile.points.at(0).y(), (121.0 + 129 + 137) / 12000);
    b.FluoType->setChecked(false);

    // With I0 shown the profiles are raw I0 box sums.
    b.vVWidth_->setText(QStringLiteral("0"));
    b.vHWidth_->setText(QStringLiteral("0"));
    b.ShowI0->setChecked(true);
    tenfoldView(b);
    movePointer(b, 25, 15);
    QCOMPARE(b.HCross->profile.points,
             (QList<QPointF>{{0, 6000}, {1, 9000}, {2, 9000}, {3, 6000}}));
    QCOMPARE(b.VCross->profile.points, (QList<QPointF>{{3, 6000}, {2, 9000}, {1, 6000}}));
    QCOMPARE(b.Value->text(), QStringLiteral("3,000"));

    // Outside the image: the cut that misses it is empty, the value 0.
    b.ShowData->setChecked(true);
    tenfoldView(b);
    movePointer(b, 45, 15);  // pixel (4, 1)
    QCOMPARE(b.HCross->profile.points.size(), 4);
    QVERIFY(b.VCross->profile.points.isEmpty());
    QCOMPARE(b.HCross->markerPos, 4);
    QCOMPARE(b.Value->text(), QStringLiteral("0"));
    movePointer(b, -5, 35);  // pixel (0, 3): truncation toward zero
    QVERIFY(b.HCross->profile.points.isEmpty());
    QCOMPARE(b.VCross->profile.points.size(), 3);
    // A degenerate view window has no pixel under the pointer: the current
    // position stays, and the profiles with it.
    b.dispA->cc.setScreen(0, 0, 0, 0);
    movePointer(b, 25, 15);
    QCOMPARE(QPoint(b.curX, b.curY), QPoint(0, 3));
    QVERIFY(b.HCross->profile.points.isEmpty());
    QCOMPARE(b.VCross->profile.points.size(), 3);
}

// The value read-out shows the map with the analysed result on display and
// the image otherwise; a read-out whose case does not apply keeps its text.
void BodyOverlayTest::readoutsFollowTheDisplayKind()
{
    Body &b = fresh();
    addStack(b, true, 2);
    b.SelectI1Files->Selected->setCurrentIndex(0);
    tenfoldView(b);
    const QString darkBefore = b.DarkValue->text();
    movePointer(b, 35, 25);  // pixel (3, 2)
    QCOMPARE(b.Value->text(), QStringLiteral("61"));
    QCOMPARE(b.DarkValue->text(), darkBefore);  // no dark image

    b.darkData = ImageFixtures::makeRecord(TiffData::ImgU32, 4, 3, QList<double>(12, 1234567));
    movePointer(b, 35, 25);
    QCOMPARE(b.DarkValue->text(), QStringLiteral("1.23457e+06"));
    delete b.darkData;
    b.darkData = ImageFixtures::makeRecord(TiffData::ImgU32, 4, 3, QList<double>(12, 123456));
    movePointer(b, 35, 25);
    QCOMPARE(b.DarkValue->text(), QStringLiteral("123,456"));

    // The analysed result without a current map (the Rest map has never
    // been rendered): Value keeps its text, though the I0 stack this kind
    // goes with has an image under the pointer.
    addStack(b, false, 1);
    b.SelectI0Files->Selected->setCurrentIndex(0);
    b.analyzer->ShowRest->setChecked(true);
    QVERIFY(!b.analyzer->currentMap());
    b.ShowResAnalysis->setChecked(true);
    movePointer(b, 15, 5);
    QCOMPARE(b.Value->text(), QStringLiteral("61"));
    b.analyzer->ShowDEdge->setChecked(true);
    Analyzed2DRes &m = b.analyzer->dEdgeMap;
    fillMap(m);
    m.surfaceFit.c[0] = m.surfaceFit.c[1] = m.surfaceFit.c[2] = 0;
    m.surfaceFit.c[3] = 1000;
    m.surfaceFit.c[4] = 1;
    m.surfaceFit.c[5] = 0.25;
    tenfoldView(b);
    movePointer(b, 35, 25);
    QCOMPARE(b.Value->text(), QStringLiteral("302.5000"));
    QCOMPARE(b.Value->cursorPosition(), 0);
    QCOMPARE(b.Value2->text(), QStringLiteral("3,002.2500"));
    m.proc[2 * 4 + 3] = -7;
    m.useProc = true;
    movePointer(b, 35, 25);
    QCOMPARE(b.Value->text(), QStringLiteral("-7.0000"));
    movePointer(b, 45, 25);  // outside the map
    QCOMPARE(b.Value->text(), QStringLiteral("0.0000"));
    QCOMPARE(b.Value2->text(), QStringLiteral("0.0000"));

    // Back to an image: the map's surface value does not stay beside the
    // image's value, from the repaint of the switch on.
    b.ShowData->setChecked(true);
    b.dispA->grab();
    QCOMPARE(b.Value2->text(), QString());
    tenfoldView(b);
    movePointer(b, 5, 5);
    QCOMPARE(b.Value->text(), QStringLiteral("50"));
    QCOMPARE(b.Value2->text(), QString());
    // Likewise from the map to the other stack.
    b.ShowResAnalysis->setChecked(true);
    tenfoldView(b);
    movePointer(b, 5, 5);
    QCOMPARE(b.Value2->text(), QStringLiteral("0.2500"));
    b.ShowI0->setChecked(true);
    b.dispA->grab();
    QCOMPARE(b.Value->text(), QStringLiteral("1,000"));
    QCOMPARE(b.Value2->text(), QString());
}

// New target elements free the old element maps on the next event turn;
// the view, its overlay and the statistics are on the new current map by
// then, so drawing, saving the view and pointing read no freed map.
void BodyOverlayTest::elementRebuildMovesTheShownMap()
{
    Body &b = fresh();
    addStack(b, true, 2);
    Analyzer &a = *b.analyzer;
    a.setTargetElements(QStringLiteral("Cu Fe"));
    QCOMPARE(a.elemCtrls.size(), 2);
    QPointer<ElemCtrl> oldCtrl = a.elemCtrls.first();
    Analyzed2DRes *old = oldCtrl->map(0);
    fillMap(*old);
    old->genImg();
    a.ShowResElemsA->setChecked(true);
    QCOMPARE(a.currentMap(), old);
    b.ShowResAnalysis->setChecked(true);
    QCOMPARE(b.dispA->overlay, old);
    b.showStatistics();
    QCOMPARE(b.stats.data, old);

    a.setTargetElements(QStringLiteral("Zn"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(oldCtrl.isNull());
    Analyzed2DRes *now = a.currentMap();
    QCOMPARE(now, a.elemCtrls.first()->map(0));
    // (Not QCOMPARE: its failure message would read a freed map's name.)
    QVERIFY(b.dispA->overlay == now);
    QVERIFY(b.stats.data == now);

    b.dispA->resize(40, 30);
    b.dispA->grab();
    QVERIFY(b.dispA->currentViewImage().isNull());  // the new map has no picture yet
    tenfoldView(b);
    emit b.dispA->mouseMoved(1.5, 1.5);
    movePointer(b, 15, 15);
    b.cBarUpdated();
    b.dispA->grab();
    QVERIFY(now->imgValid);
}

// Moving the bar's limits, by dragging or "Set All", re-renders the result
// map on show with the new limits.
void BodyOverlayTest::colourBarRecoloursTheResultMap_data()
{
    QTest::addColumn<bool>("setAll");
    QTest::newRow("dragging") << false;
    QTest::newRow("Set All") << true;
}

void BodyOverlayTest::colourBarRecoloursTheResultMap()
{
    QFETCH(bool, setAll);
    Body &b = fresh();
    addStack(b, true, 2);
    b.analyzer->ShowDEdge->setChecked(true);
    Analyzed2DRes &m = b.analyzer->dEdgeMap;
    fillMap(m);
    b.CBar->setLimits(0, 1);
    m.genImg();
    b.ShowResAnalysis->setChecked(true);
    QCOMPARE(b.dispA->overlay, &m);
    const QImage before = m.img()->copy();

    b.CBar->setLimits(0.4, 0.6);
    if (setAll)
        b.CBarAll->click();
    else
        emit b.CBar->cBarUpdating();
    const QImage shown = m.img()->copy();
    QVERIFY(shown != before);
    m.genImg();
    QCOMPARE(shown, *m.img());  // what the new limits give
}

// The overlay over a picture: bin, cross-hair, selection with its label,
// dark areas, remembered positions XORed; the same through a real paint.
void BodyOverlayTest::overlayDrawing()
{
    Body &b = fresh();
    addStack(b, true, 2);
    b.vHWidth_->setText(QStringLiteral("0"));
    b.vVWidth_->setText(QStringLiteral("1"));
    b.curX = 1;
    b.curY = 1;
    b.dispA->setSelectedArea(3, 2, 1, 0);
    b.i1DarkAreaOn = true;
    b.i1DarkArea = QRectF(2, 1, 1, 1);
    b.PosSelect->addItem(QStringLiteral("[A] 3 2"));
    b.dispA->cc.setScreen(0, 0, 400, 300);
    b.dispA->cc.setReal(0, 0, 4, 3);
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        b.draw(&p);
    }
    QCOMPARE(QColor(img.pixel(200, 60)), QColor(255, 0, 0));      // right edge of the bin 1 x 3
    QCOMPARE(QColor(img.pixel(100, 250)), QColor(192, 192, 0));   // vertical hair at x = 1
    QCOMPARE(QColor(img.pixel(50, 100)), QColor(192, 192, 0));    // horizontal hair at y = 1
    QCOMPARE(QColor(img.pixel(300, 50)), QColor(192, 192, 255));  // selection's right edge
    QCOMPARE(QColor(img.pixel(250, 100)), QColor(255, 192, 192)); // I1 dark area's top edge
    QCOMPARE(QColor(img.pixel(400 - 1, 250)), QColor(255, 255, 255));
    QCOMPARE(QColor(img.pixel(300, 250)).rgb(), qRgb(255 ^ 200, 255 ^ 128, 255));  // the bin at (3, 2)
    QCOMPARE(b.BoxSize->text(), QStringLiteral("(   1,    0)-(   3,    2)"));

    // The blocks of the current map whose value lies in the statistics
    // range: here the one 3 x 3 block at (1, 1), value 101.5, marked 2 x 2.
    b.aHWidth_->setText(QStringLiteral("1"));
    b.aVWidth_->setText(QStringLiteral("-1"));
    b.dispA->setSelectedArea(0, 0, 4, 3);
    b.stats.ShowOverImage->setChecked(true);
    const auto paintWithRange = [&](double lo, double hi) {
        b.statsRangeOn = true;
        b.statsRangeLow = lo;
        b.statsRangeHigh = hi;
        img.fill(Qt::white);
        QPainter p(&img);
        b.draw(&p);
    };
    if (!b.analyzer->currentMap()) {  // no map, no marks
        paintWithRange(-1e300, 1e300);
        QCOMPARE(QColor(img.pixel(150, 200)), QColor(255, 255, 255));
    }
    b.analyzer->ShowDEdge->setChecked(true);
    fillMap(b.analyzer->dEdgeMap);
    paintWithRange(101.5, 101.5);
    QCOMPARE(QColor(img.pixel(200, 150)), QColor(255, 200, 200));
    QCOMPARE(QColor(img.pixel(150, 200)), QColor(255, 200, 200));
    QCOMPARE(b.stats.data, &b.analyzer->dEdgeMap);  // the statistics follow the repaint
    paintWithRange(0, 101);
    QCOMPARE(QColor(img.pixel(200, 150)), QColor(255, 192, 192));  // the dark area's edge shows
    QCOMPARE(QColor(img.pixel(150, 200)), QColor(255, 255, 255));
    b.stats.ShowOverImage->setChecked(false);
    paintWithRange(101.5, 101.5);
    QCOMPARE(QColor(img.pixel(150, 200)), QColor(255, 255, 255));

    // Through the view's own paint the label follows the selection.
    b.selAreaFull();
    b.dispA->resize(80, 60);
    b.dispA->grab();
    QCOMPARE(b.BoxSize->text(), QStringLiteral("(   0,    0)-(   4,    3)"));
}

void BodyOverlayTest::selectionLabelNamesTheScannedArea_data()
{
    QTest::addColumn<int>("left");
    QTest::newRow("a right press clears it") << int(RightPress);
    QTest::newRow("a plain click after it") << int(PlainClick);
    QTest::newRow("a Control click after it") << int(ControlClick);
    QTest::newRow("a region of two equal corners") << int(EqualCorners);
    QTest::newRow("a region without height") << int(NoHeight);
}

// The label beside "Selected Area" names what the next scan covers: the
// selection while one is set, the view window once it is gone. A right
// press clears it; a click (a press and a release at one point) or a
// region of no width or height leaves an area of no width or height,
// which is none: the label, the scan, the calibration (and the spectra of
// an area and the statistics, which take the scan's blocks) cover the view
// window, and zooming to the selection keeps the view.
void BodyOverlayTest::selectionLabelNamesTheScannedArea()
{
    QFETCH(int, left);
    Body &b = fresh();
    b.dispA->grab();
    QCOMPARE(b.BoxSize->text(), QString());  // no image, no scan
    addStack(b, true, 2);
    b.showData(0);
    b.dispA->setSelectedArea(0, 1, 3, 2);
    b.dispA->grab();
    QCOMPARE(b.BoxSize->text(), QStringLiteral("(   0,    1)-(   3,    2)"));

    const QPointF at(20, 20);
    switch (Selection(left)) {
    case RightPress:
        MouseEvents::send(b.dispA, QEvent::MouseButtonPress, at, Qt::RightButton);
        MouseEvents::send(b.dispA, QEvent::MouseButtonRelease, at, Qt::RightButton);
        QVERIFY(!b.dispA->areaSet);
        break;
    case PlainClick:
    case ControlClick: {
        const Qt::KeyboardModifiers keys = left == ControlClick ? Qt::ControlModifier : Qt::NoModifier;
        MouseEvents::send(b.dispA, QEvent::MouseButtonPress, at, Qt::LeftButton, keys);
        MouseEvents::send(b.dispA, QEvent::MouseButtonRelease, at, Qt::LeftButton, keys);
        // The area stands at the pointer, of no size; areaSet as it was.
        QVERIFY(b.dispA->areaSet);
        QCOMPARE(b.dispA->selectedArea().size(), QSizeF(0, 0));
        break;
    }
    case EqualCorners:
    case NoHeight:
        b.execCmdSlot(CmdLine(left == EqualCorners ? QStringLiteral("select_region 2 1 2 1")
                                                   : QStringLiteral("select_region 0 1 3 1")),
                      false);
        QVERIFY(b.dispA->areaSet);
        break;
    }
    QVERIFY(!b.dispA->hasArea());
    b.dispA->grab();
    const QRectF view = b.dispA->viewWindow();
    QCOMPARE(b.dispA->coveredArea(), view);
    QCOMPARE(b.BoxSize->text(), ImageOverlay::areaText(view));
    QVERIFY(b.BoxSize->text() != QStringLiteral("(   0,    1)-(   3,    2)"));
    // The scan goes over that window.
    b.aHWidth_->setText(QStringLiteral("0"));
    b.aVWidth_->setText(QStringLiteral("0"));
    AnalyzeCond ac;
    QVERIFY(b.askAnalyzeCond(ac));
    const QRect viewBlocks(QPoint(int(view.left()), int(view.top())), QPoint(int(view.right()), int(view.bottom())));
    QCOMPARE(QRect(QPoint(ac.x0, ac.y0), QPoint(ac.x1, ac.y1)), viewBlocks);
    // So does the calibration.
    SpectrumFixtures::Shape shape;
    b.stdSpectrum = XafsSpectrum(SpectrumFixtures::edgeSeries(shape, shape.edge - 60, 1.0, 140), "std", 1, 0,
                                 SuggestElm());
    b.execCalibration();
    QVERIFY(b.calibrating);
    const AnalyzeCond &walked = b.calibration.cond();
    QCOMPARE(QRect(QPoint(walked.x0, walked.y0), QPoint(walked.x1, walked.y1)), viewBlocks);
    b.execCalibration();  // stopped
    // Zooming to the selection keeps the view.
    b.dispA->setViewWAsSelectedArea();
    QCOMPARE(b.dispA->viewWindow(), view);
}

// A result map without values (a Sum Up map before any sum-up) shows no
// picture; the marks are still drawn where they lie on the image, and the
// value read-out follows the map on show, not the one shown before.
void BodyOverlayTest::overlayFollowsAMapWithoutValues()
{
    Body &b = fresh();
    addStack(b, true, 2);
    b.vHWidth_->setText(QStringLiteral("0"));
    b.vVWidth_->setText(QStringLiteral("0"));
    b.curX = 0;
    b.curY = 0;
    b.resetMax_->setChecked(false);
    b.dispA->grab();  // the view at its laid-out size
    b.showData(0);
    // Widget pixel of image point (x, y) through the view window.
    const auto screen = [&b](double x, double y) {
        const ImgDispA &v = *b.dispA;
        return QPoint(int((x - v.viewX) * v.width() / v.viewW), int((y - v.viewY) * v.height() / v.viewH));
    };
    b.PosSelect->addItem(QStringLiteral("[A] 3 2"));
    Analyzed2DRes &m = b.analyzer->dEdgeMap;
    fillMap(m);
    m.genImg();
    b.analyzer->ShowDEdge->click();
    b.ShowResAnalysis->setChecked(true);
    b.dispA->grab();
    const QPoint pixel32 = screen(3.5, 2.5);
    movePointer(b, pixel32.x(), pixel32.y());
    QCOMPARE(b.Value->text(), QStringLiteral("302.5000"));
    // The position (and the cursor) back to (0, 0), clear of the
    // remembered one.
    b.PosX->setText(QStringLiteral("0"));
    b.PosY->setText(QStringLiteral("0"));
    b.newCurPos();
    QCOMPARE(b.Value->text(), QStringLiteral("0.5000"));

    QVERIFY(!b.analyzer->sumUpMap.imgValid);
    b.analyzer->sumUpButton->click();
    QCOMPARE(b.dispA->overlay, &b.analyzer->sumUpMap);
    const QImage shot = b.dispA->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The remembered position's bin, pixel (3, 2), XORed on the white
    // ground at the bottom right; nothing at its mirror image above.
    QCOMPARE(QColor(shot.pixel(screen(3, 2.5))).rgb(), qRgb(255 ^ 200, 255 ^ 128, 255));
    QCOMPARE(QColor(shot.pixel(screen(3, 0.5))).rgb(), qRgb(255, 255, 255));
    // The cursor's bin at pixel (0, 0), top left: its lower edge.
    QCOMPARE(QColor(shot.pixel(screen(0.5, 1))), QColor(255, 0, 0));
    QCOMPARE(b.Value->text(), QStringLiteral("0.0000"));  // the empty map's value
    // No picture, no range: the colour bar keeps no labels of the map shown
    // before.
    QVERIFY(std::isnan(b.CBar->min) && std::isnan(b.CBar->max));
    QCOMPARE(b.CBar->bar.toImage(), b.CBar->picture(qQNaN(), qQNaN()).toImage());
    QVERIFY(b.CBar->bar.toImage() != b.CBar->picture(m.shownMin(), m.shownMax()).toImage());
}

// Val, its surface value and the position fields name one pixel: a repaint
// the pointer did not cause (a reset of the scale, a wheel zoom, another
// map) reads the values at the pixel the fields show, whatever now lies
// under the pointer's last place; a drag moves neither; a typed position
// moves both.
void BodyOverlayTest::valuesNameThePixelTheFieldsShow()
{
    Body &b = fresh();
    addStack(b, true, 2);
    b.vHWidth_->setText(QStringLiteral("0"));
    b.vVWidth_->setText(QStringLiteral("0"));
    b.dispA->grab();  // the view at its laid-out size
    b.showData(0);
    b.dispA->grab();
    const auto screen = [&b](double x, double y) {
        const ImgDispA &v = *b.dispA;
        return QPointF((x - v.viewX) * v.width() / v.viewW, (y - v.viewY) * v.height() / v.viewH);
    };
    const auto fields = [&b] { return QPoint(b.PosX->text().toInt(), b.PosY->text().toInt()); };
    // A view the user zoomed out with the wheel: Reset Scale below brings
    // another pixel under the pointer's last place.
    for (int i = 0; i < 3; ++i)
        MouseEvents::wheel(b.dispA, QPoint(0, -120));
    b.dispA->grab();
    // Image 0 holds 50 + x + 4 y.
    const QPointF pointer = screen(3.5, 2.5);
    MouseEvents::send(b.dispA, QEvent::MouseMove, pointer);
    QCOMPARE(fields(), QPoint(3, 2));
    QCOMPARE(b.Value->text(), QStringLiteral("61"));

    // The pointer leaves for the buttons; Max unticked, Reset Scale: the
    // pointer's last place now lies over another pixel.
    b.dispA->setResetMax(!b.dispA->resetMax);
    b.dispA->resetImageViewWindow();
    const QPointF under = imagePointOf(pointer, QSizeF(b.dispA->size()), b.dispA->viewWindow());
    QVERIFY(QPoint(int(under.x()), int(under.y())) != QPoint(3, 2));
    b.dispA->grab();
    QCOMPARE(fields(), QPoint(3, 2));
    QCOMPARE(b.Value->text(), QStringLiteral("61"));

    // A result map, zoomed with the wheel: the map's value and surface there.
    Analyzed2DRes &m = b.analyzer->dEdgeMap;
    fillMap(m);
    m.genImg();
    const double surface[6] = {0, 0, 0, 1000, 1, 0.25};
    std::copy(surface, surface + 6, m.surfaceFit.c);
    b.analyzer->ShowDEdge->click();
    b.ShowResAnalysis->setChecked(true);
    b.dispA->grab();
    QCOMPARE(b.Value->text(), QStringLiteral("302.5000"));
    QCOMPARE(b.Value2->text(), QStringLiteral("3,002.2500"));
    for (int i = 0; i < 5; ++i)
        MouseEvents::wheel(b.dispA, QPoint(0, 120));
    b.dispA->grab();
    QCOMPARE(fields(), QPoint(3, 2));
    QCOMPARE(b.Value->text(), QStringLiteral("302.5000"));
    QCOMPARE(b.Value2->text(), QStringLiteral("3,002.2500"));

    // A drag moves the profiles, not the position and its values.
    b.dispA->grab();
    MouseEvents::send(b.dispA, QEvent::MouseButtonPress, screen(3.5, 2.5), Qt::LeftButton);
    MouseEvents::send(b.dispA, QEvent::MouseMove, screen(0.5, 0.5), Qt::LeftButton);
    QCOMPARE(fields(), QPoint(3, 2));
    QCOMPARE(b.Value->text(), QStringLiteral("302.5000"));
    MouseEvents::send(b.dispA, QEvent::MouseButtonRelease, screen(0.5, 0.5), Qt::LeftButton);

    // A typed position takes the values with it.
    b.PosX->setText(QStringLiteral("1"));
    b.PosY->setText(QStringLiteral("0"));
    b.newCurPos();
    QCOMPARE(fields(), QPoint(1, 0));
    QCOMPARE(b.Value->text(), QStringLiteral("100.5000"));
    QCOMPARE(b.Value2->text(), QStringLiteral("1,000.2500"));
}

// After a drag that selects an area, the cross sections, the position
// fields, Val and the cross-hair name one pixel: the one the pointer
// pointed at before the press. A typed position moves them all.
void BodyOverlayTest::dragSelectionLeavesOnePixel()
{
    Body &b = fresh();
    addStack(b, true, 2);
    addStack(b, false, 2);
    b.vHWidth_->setText(QStringLiteral("0"));
    b.vVWidth_->setText(QStringLiteral("0"));
    b.dispA->grab();
    b.showData(0);
    b.dispA->grab();
    const auto screen = [&b](double x, double y) {
        const ImgDispA &v = *b.dispA;
        return QPointF((x - v.viewX) * v.width() / v.viewW, (y - v.viewY) * v.height() / v.viewH);
    };
    const auto onePixel = [&b](int x, int y) {
        QCOMPARE(QPoint(b.curX, b.curY), QPoint(x, y));
        QCOMPARE(QPoint(b.PosX->text().toInt(), b.PosY->text().toInt()), QPoint(x, y));
        QCOMPARE(b.Value->text(), QString::number(50 + x + 4 * y));  // image 0
        QCOMPARE(b.HCross->markerPos, x);
        QCOMPARE(b.HCross->profile.points, b.rowProfile(y, 1, 0, true).points);
        QCOMPARE(b.VCross->markerPos, 3 - y);  // the upright profile's point of row y
        QCOMPARE(b.VCross->profile.points, b.columnProfile(x, 1, 0, true).points);
    };
    MouseEvents::send(b.dispA, QEvent::MouseMove, screen(1.5, 1.5));
    MouseEvents::send(b.dispA, QEvent::MouseButtonPress, screen(1.5, 1.5), Qt::LeftButton);
    MouseEvents::send(b.dispA, QEvent::MouseMove, screen(2.5, 2.5), Qt::LeftButton);
    MouseEvents::send(b.dispA, QEvent::MouseMove, screen(3.5, 2.5), Qt::LeftButton);
    MouseEvents::send(b.dispA, QEvent::MouseButtonRelease, screen(3.5, 2.5), Qt::LeftButton);
    QVERIFY(b.dispA->areaSet);
    b.dispA->grab();
    onePixel(1, 1);

    b.PosX->setText(QStringLiteral("2"));
    b.PosY->setText(QStringLiteral("0"));
    b.newCurPos();
    onePixel(2, 0);
}

// An image number the shown stack has no image of changes nothing on show:
// a map stays, and the field names the image shown before. (With a map on
// show the number names an image of the I0 stack.)
void BodyOverlayTest::imageNumberWithoutAnImageKeepsTheMap()
{
    Body &b = fresh();
    // Choosing an image kind leaves the map, also with no image to show.
    b.analyzer->ShowDEdge->click();
    b.ShowResAnalysis->setChecked(true);
    QVERIFY(b.dispA->showOverLayer);
    b.ShowData->setChecked(true);
    QVERIFY(!b.dispA->showOverLayer);

    addStack(b, true, 2);
    addStack(b, false, 2);
    b.showData(1);
    Analyzed2DRes &m = b.analyzer->dEdgeMap;
    fillMap(m);
    m.genImg();
    b.analyzer->ShowDEdge->click();
    b.ShowResAnalysis->setChecked(true);
    QVERIFY(b.dispA->showOverLayer);
    const qsizetype last = b.i1Data.indexOf(b.dispA->data);
    QVERIFY(last >= 0);
    for (const char *typed : {"999", "-1"}) {
        b.ImgNo->setText(QString::fromLatin1(typed));
        emit b.ImgNo->editingFinished();
        QVERIFY2(b.dispA->showOverLayer, typed);
        QCOMPARE(b.dispA->overlay, &m);
        QCOMPARE(b.ImgNo->text(), QString::number(last));
    }
    // A number the stack has shows that image, under the button that names
    // it; the value read-out reads it.
    b.ImgNo->setText(QStringLiteral("1"));
    emit b.ImgNo->editingFinished();
    QVERIFY(!b.dispA->showOverLayer);
    QCOMPARE(b.dispA->data, b.i0Data.at(1));
    QVERIFY(b.ShowI0->isChecked());
    QCOMPARE(b.SelectI0Files->Selected->currentIndex(), 1);
    b.onMouseMovedInDispA();
    QCOMPARE(b.Value->text(), ImageOverlay::pixelValueText(*b.i0Data.at(1), b.curX, b.curY));
}

// A stack of another size than the one on show is fitted whole, whatever
// the zoom of the last: the label names the window a scan would cover,
// the whole new image. The cross sections of the stack it replaces go.
void BodyOverlayTest::viewFollowsAStackOfAnotherSize()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const auto write = [&tmp](int w, int h) {
        std::vector<quint16> pixels(size_t(w) * size_t(h));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = quint16(100 + i % 1000);
        const QString file = tmp.filePath(QStringLiteral("%1x%2.tif").arg(w).arg(h));
        return TiffWriter().writeTiff16(file, w, h, pixels.data()) ? file : QString();
    };
    const QString square = write(512, 512);
    const QString strip = write(2048, 64);
    QVERIFY(!square.isEmpty() && !strip.isEmpty());

    Body &b = fresh();
    b.show();
    QVERIFY(TestUtil::waitForExposed(&b));
    QVERIFY(BodyFixture::load(b, true, {square}, true) >= 0);
    QCoreApplication::processEvents();
    ImgDispA &v = *b.dispA;
    QCOMPARE(v.viewWindow(), QRectF(0, 0, 512, 512));
    const QPointF middle(v.width() / 2.0, v.height() / 2.0);
    MouseEvents::send(&v, QEvent::MouseMove, middle);
    MouseEvents::wheel(&v, QPoint(0, 120));
    MouseEvents::wheel(&v, QPoint(0, 120));
    QVERIFY(v.viewWindow().width() < 512);
    QVERIFY(!b.HCross->profile.points.isEmpty());
    QVERIFY(!b.VCross->profile.points.isEmpty());

    QVERIFY(BodyFixture::load(b, true, {strip}, true) >= 0);
    QCoreApplication::processEvents();
    QCOMPARE(b.dispA->data, b.i1Data.value(0));
    QCOMPARE(v.viewWindow(), QRectF(0, 0, 2048, 64));
    v.grab();
    QCOMPARE(b.BoxSize->text(), ImageOverlay::areaText(QRectF(0, 0, 2048, 64)));
    AnalyzeCond scan;
    QVERIFY(b.askAnalyzeCond(scan));
    QCOMPARE(QRect(QPoint(scan.x0, scan.y0), QPoint(scan.x1, scan.y1)), QRect(QPoint(0, 0), QPoint(2048, 64)));
    QVERIFY(b.HCross->profile.points.isEmpty());
    QVERIFY(b.VCross->profile.points.isEmpty());
}

// The whole image is every pixel: width x height, so a scan over the
// selection visits every block.
void BodyOverlayTest::wholeImageSelection()
{
    Body &b = fresh();
    b.selAreaFull();
    QVERIFY(!b.dispA->areaSet);  // no image, nothing to select
    addStack(b, true, 2);
    b.SelAreaFull->click();
    QVERIFY(b.dispA->areaSet);
    QCOMPARE(b.dispA->selectedArea(), QRectF(0, 0, 4, 3));
    b.aHWidth_->setText(QStringLiteral("0"));
    b.aVWidth_->setText(QStringLiteral("0"));
    AnalyzeCond ac;
    QVERIFY(b.askAnalyzeCond(ac));
    QCOMPARE(ScanArea::blockCounts(ac), QSize(4, 3));
}

// One debug line per pixel of the current map, value and processed value.
void BodyOverlayTest::mapDump()
{
    Body &b = fresh();
    if (!b.analyzer->currentMap()) {
        TestUtil::MessageCapture none;
        b.showAnalyzedVals();
        QVERIFY(none.messages().isEmpty());
    }
    b.analyzer->ShowDEdge->setChecked(true);
    fillMap(b.analyzer->dEdgeMap);
    b.analyzer->dEdgeMap.proc[5] = 1.25;
    TestUtil::MessageCapture capture;
    b.CheckVals->click();
    QCOMPARE(capture.messages().size(), 1 + 12);
    QVERIFY(capture.messages().first().startsWith(QStringLiteral("vals of ")));
    QVERIFY(capture.messages().first().contains(b.analyzer->dEdgeMap.name));
    QCOMPARE(capture.messages().at(1), QStringLiteral("   0    0        0.500000        0.000000"));
    QCOMPARE(capture.messages().at(1 + 5), QStringLiteral("   1    1      101.500000        1.250000"));
}

QTEST_MAIN(BodyOverlayTest)
#include "BodyOverlayTest.moc"
