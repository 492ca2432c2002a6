/*
 * Tests the image view widget and the two pure window helpers, fittedView and zoomedView, which
 * compute the rectangle of image coordinates the widget shows. Records come from makeRecord, built
 * from a size and a per-pixel function. Each test owns its records and passes them by pointer to
 * setImageData. The colour tables are built once for the run. Tests that paint point
 * globalColorBar at a local bar, so it is reset after every test. The small mouse helpers wrap
 * MouseEvents so that drags read as press, move and release.
 */
#include "display/ImgDispA.h"

#include "analysis/Analyzed2DRes.h"
#include "display/ColorBar.h"
#include "display/ColorTables.h"
#include "display/MouseEvents.h"
#include "display/ViewTestHelpers.h"
#include "frame/MemoryBudget.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace ViewTest;

namespace {

void press(QWidget &w, QPointF pos, Qt::MouseButton b, Qt::KeyboardModifiers m = {})
{
    MouseEvents::send(&w, QEvent::MouseButtonPress, pos, b, m);
}

// The button argument is only documentation: a move carries no button.
void moveTo(QWidget &w, QPointF pos, Qt::MouseButton = Qt::NoButton, Qt::KeyboardModifiers m = {})
{
    MouseEvents::send(&w, QEvent::MouseMove, pos, Qt::NoButton, m);
}

void release(QWidget &w, QPointF pos, Qt::MouseButton b, Qt::KeyboardModifiers m = {})
{
    MouseEvents::send(&w, QEvent::MouseButtonRelease, pos, b, m);
}

// Only the vertical angle delta is set; 120 is one notch, positive away from the user.
void wheel(QWidget &w, int angleDelta)
{
    MouseEvents::wheel(&w, QPoint(0, angleDelta));
}

} // namespace

namespace {

// Window edges come from floating-point divisions such as 100 / 1.1, so rectangles are compared
// with an absolute tolerance of 1e-9 per component.
bool sameRect(const QRectF &a, const QRectF &b)
{
    auto close = [](double x, double y) { return std::fabs(x - y) < 1e-9; };
    return close(a.x(), b.x()) && close(a.y(), b.y()) && close(a.width(), b.width())
        && close(a.height(), b.height());
}

// Converting to RGB32 makes pixel reads and whole-image comparisons independent of the backing
// store's format.
QImage grab(QWidget &w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class ImgDispATest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        buildColorTables();
    }

    // Runs after each test, so no later test reaches a ColorBar that lived on a finished test's
    // stack.
    void cleanup()
    {
        globalColorBar = nullptr;
    }

    // Worked example: a 100x50 image in a 400x400 widget without crop is fitted to the width at 4
    // widget pixels per image pixel. Its 100 units of height are centred, so y starts at −25. With
    // crop, the height is fitted at 8 pixels per image pixel, and a 50-wide window is centred from
    // x = 25.
    void fitting_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QSizeF>("widget");
        QTest::addColumn<bool>("crop");
        QTest::addColumn<QRectF>("view");
        QTest::newRow("tall widget") << 100 << 50 << QSizeF(400, 400) << false
                                     << QRectF(0, -25, 100, 100);
        QTest::newRow("tall widget, crop") << 100 << 50 << QSizeF(400, 400) << true
                                           << QRectF(25, 0, 50, 50);
        // A 200x100 widget showing 50x50: without crop the window is 100 wide from −25; with crop
        // it is 25 high from 12.5.
        QTest::newRow("wide widget") << 50 << 50 << QSizeF(200, 100) << false
                                     << QRectF(-25, 0, 100, 50);
        QTest::newRow("wide widget, crop") << 50 << 50 << QSizeF(200, 100) << true
                                           << QRectF(0, 12.5, 50, 25);
        QTest::newRow("same aspect") << 40 << 20 << QSizeF(80, 40) << false
                                     << QRectF(0, 0, 40, 20);
        // An empty widget is expected to leave the whole image as the window, and an empty image
        // to give an empty rectangle.
        QTest::newRow("empty widget") << 40 << 20 << QSizeF(0, 0) << false
                                      << QRectF(0, 0, 40, 20);
        QTest::newRow("empty image") << 0 << 0 << QSizeF(100, 50) << false
                                     << QRectF(0, 0, 0, 0);
        // Less than a pixel from the image's shape: the image itself,
        // neither a band thinner than a pixel nor a crop of whole rows.
        QTest::newRow("coprime sides, crop") << 1021 << 509 << QSizeF(640, 319) << true
                                             << QRectF(0, 0, 1021, 509);
        QTest::newRow("coprime sides") << 1021 << 509 << QSizeF(640, 319) << false
                                       << QRectF(0, 0, 1021, 509);
        QTest::newRow("one column, crop") << 1 << 1024 << QSizeF(1, 320) << true
                                          << QRectF(0, 0, 1, 1024);
        QTest::newRow("one row, crop") << 65535 << 1 << QSizeF(1197, 1) << true
                                       << QRectF(0, 0, 65535, 1);
        QTest::newRow("one row") << 65535 << 1 << QSizeF(1197, 1) << false
                                 << QRectF(0, 0, 65535, 1);
        // A band of a whole pixel is kept.
        QTest::newRow("a pixel off") << 100 << 50 << QSizeF(202, 100) << false
                                     << QRectF(-0.5, 0, 101, 50);
    }

    void fitting()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QSizeF, widget);
        QFETCH(bool, crop);
        QFETCH(QRectF, view);
        const QRectF got = fittedView(w, h, widget, crop);
        // On failure the message prints the rectangle actually returned.
        QVERIFY2(sameRect(got, view), qPrintable(QStringLiteral("%1 %2 %3 %4")
                                                     .arg(got.x())
                                                     .arg(got.y())
                                                     .arg(got.width())
                                                     .arg(got.height())));
    }

    // zoomedView scales a window by f about a point given as fractions of the window. At the
    // centre, zoom out 1.1 gives 50 − 0.5·110 = −5 .. 105. With the anchor at (0.2, 0.2) and f =
    // 2, x0 = 20 − 0.2·200 = −20.
    void wheelZoom_data()
    {
        QTest::addColumn<QPointF>("frac");
        QTest::addColumn<double>("f");
        QTest::addColumn<QRectF>("view");
        const double s = 100 / 1.1;
        QTest::newRow("centre, zoom in") << QPointF(0.5, 0.5) << 1 / 1.1
                                         << QRectF(50 - s / 2, 50 - s / 2, s, s);
        QTest::newRow("centre, zoom out") << QPointF(0.5, 0.5) << 1.1
                                          << QRectF(-5, -5, 110, 110);
        // At fraction 0.05 or 0.95 across, the horizontal extent is expected to stay 0..100; at
        // 0.05 down, the vertical extent is expected to stay.
        QTest::newRow("left tenth") << QPointF(0.05, 0.5) << 1.1 << QRectF(0, -5, 100, 110);
        QTest::newRow("right tenth") << QPointF(0.95, 0.5) << 1.1 << QRectF(0, -5, 100, 110);
        QTest::newRow("top tenth") << QPointF(0.5, 0.05) << 1.1 << QRectF(-5, 0, 110, 100);
        // In the corner only x stays; y scales about the anchor: 5 − 0.05·110 = −0.5.
        QTest::newRow("corner") << QPointF(0.05, 0.05) << 1.1 << QRectF(0, -0.5, 100, 110);
        QTest::newRow("top-left anchor") << QPointF(0.2, 0.2) << 2.0 << QRectF(-20, -20, 200, 200);
    }

    void wheelZoom()
    {
        QFETCH(QPointF, frac);
        QFETCH(double, f);
        QFETCH(QRectF, view);
        QVERIFY(sameRect(zoomedView(QRectF(0, 0, 100, 100), frac.x(), frac.y(), f), view));
    }

    // A 20x10 image in a 200x100 widget has the same aspect, so it is expected to be shown whole.
    // The pointer at the widget centre makes the anchor (0.5, 0.5).
    void wheelThroughTheWidget()
    {
        ImgDispA v;
        v.resize(200, 100);
        std::unique_ptr<TiffData> rec(makeRecord(20, 10, [](int x, int) { return x; }));
        v.setImageData(rec.get());
        QVERIFY(sameRect(v.viewWindow(), QRectF(0, 0, 20, 10)));
        moveTo(v, QPointF(100, 50));
        wheel(v, 120); // away from the user: zoom in
        QVERIFY(sameRect(v.viewWindow(), zoomedView(QRectF(0, 0, 20, 10), 0.5, 0.5, 1 / 1.1)));
        // With wheelZoom off, a wheel event is expected to leave the window unchanged.
        v.wheelZoom = false;
        const QRectF before = v.viewWindow();
        wheel(v, -120);
        QVERIFY(sameRect(v.viewWindow(), before));
    }

    // The first image fits the window, later ones of its size keep it, and
    // one of another size (a stack of another size) is fitted: the window
    // of the last would show a part of it, or none.
    void firstImageFitsLaterOnesKeepTheWindow()
    {
        ImgDispA v;
        v.resize(400, 400);
        std::unique_ptr<TiffData> a(makeRecord(100, 50, [](int, int) { return 1; }));
        std::unique_ptr<TiffData> b(makeRecord(100, 50, [](int, int) { return 2; }));
        v.setImageData(a.get());
        QVERIFY(a->image);
        QCOMPARE(v.image, a->image);
        // Fitted without crop, matching the "tall widget" fitting row.
        QVERIFY(sameRect(v.viewWindow(), QRectF(0, -25, 100, 100)));
        v.viewX = 10;
        // An image of the same size keeps the window, including the user's viewX.
        v.setImageData(b.get());
        QCOMPARE(v.viewX, 10.0);
        // With resetMax set, a reset fits with crop and gives the "tall widget, crop" window.
        v.setResetMax(true);
        v.resetImageViewWindow();
        QVERIFY(sameRect(v.viewWindow(), QRectF(25, 0, 50, 50)));

        // Zoomed twice; a stack of another size replaces the shown one.
        moveTo(v, QPointF(200, 200));
        wheel(v, 120);
        wheel(v, 120);
        std::unique_ptr<TiffData> strip(makeRecord(2048, 64, [](int, int) { return 3; }));
        v.clearImage();
        v.setImageData(strip.get());
        // After two wheel zooms, a record of another size is expected to be fitted afresh with
        // crop, since resetMax is still set.
        QVERIFY(sameRect(v.viewWindow(), fittedView(2048, 64, QSizeF(400, 400), true)));
        // A stack of that size again keeps the window the user chose.
        v.viewX = 7;
        v.clearImage();
        v.setImageData(strip.get());
        QCOMPARE(v.viewX, 7.0);
    }

    // Where the program sets the window (the first image, Reset Scale, a
    // resize of the widget), an image pixel covers as many widget pixels
    // across as down; a window the user chose keeps its scale in each
    // direction through a resize, so its shape (a zoom to a rectangle's own
    // stretch too) stays.
    void resizesKeepThePicturesShape()
    {
        // True when one image unit spans as many widget pixels across as down.
        const auto squarePixels = [](const ImgDispA &v) {
            const double sx = v.width() / v.viewW;
            const double sy = v.height() / v.viewH;
            return std::fabs(sx / sy - 1) < 1e-9;
        };
        ImgDispA v;
        v.resize(400, 400);
        v.show();
        std::unique_ptr<TiffData> disc(makeRecord(512, 512, [](int x, int y) {
            return (x - 256) * (x - 256) + (y - 256) * (y - 256) < 200 * 200 ? 100 : 0;
        }));
        v.setImageData(disc.get());
        QVERIFY(sameRect(v.viewWindow(), QRectF(0, 0, 512, 512)));
        // The window was set by the program, so a resize refits it.
        v.resize(880, 400);
        QVERIFY(squarePixels(v));
        QVERIFY(sameRect(v.viewWindow(), fittedView(512, 512, QSizeF(880, 400), false)));
        v.resetImageViewWindow();
        QVERIFY(sameRect(v.viewWindow(), fittedView(512, 512, QSizeF(880, 400), false)));

        // Zoomed by the wheel: the scale stays, about the centre.
        moveTo(v, QPointF(440, 200));
        wheel(v, 120);
        const QRectF zoomed = v.viewWindow();
        // The user zoomed, so halving the width keeps the scale. The window narrows to half its
        // width about its centre, and its height is unchanged.
        v.resize(440, 400);
        QVERIFY(squarePixels(v));
        QVERIFY(sameRect(v.viewWindow(), QRectF(zoomed.center().x() - zoomed.width() / 4, zoomed.y(),
                                                zoomed.width() / 2, zoomed.height())));

        // Zoomed to a rectangle: its own stretch, kept through a resize.
        v.setSelectedArea(100, 100, 300, 150);
        v.setViewWAsSelectedArea();
        QVERIFY(sameRect(v.viewWindow(), QRectF(100, 100, 200, 50)));
        const double stretch = (v.width() / v.viewW) / (v.height() / v.viewH);
        // At 880x200 both scales stay, 2.2 and 8. The window becomes 400x25 about the centre (200,
        // 125), so it starts at (0, 112.5).
        v.resize(880, 200);
        QVERIFY(std::fabs((v.width() / v.viewW) / (v.height() / v.viewH) / stretch - 1) < 1e-9);
        QVERIFY(sameRect(v.viewWindow(), QRectF(0, 112.5, 400, 25)));
    }

    // The first image fitted while the widget is hidden, at another size
    // than it is shown at, is fitted again when it is shown.
    void fitBeforeShowingFollowsTheShownSize()
    {
        // While the widget is hidden, the fit uses its current size of 100x300; showing it at
        // 880x400 is expected to refit.
        ImgDispA v;
        v.resize(100, 300);
        std::unique_ptr<TiffData> rec(makeRecord(512, 512, [](int, int) { return 1; }));
        v.setImageData(rec.get());
        QVERIFY(sameRect(v.viewWindow(), fittedView(512, 512, QSizeF(100, 300), false)));
        v.resize(880, 400);
        v.show();
        QVERIFY(sameRect(v.viewWindow(), fittedView(512, 512, QSizeF(880, 400), false)));
    }

    void clearThenResetIsSafe()
    {
        ImgDispA v;
        v.resize(100, 100);
        TiffData *rec = makeRecord(10, 10, [](int x, int y) { return x + y; });
        v.setImageData(rec);
        v.viewX = 3;
        v.clearImage();
        // clearImage is expected to drop both the record and its picture pointer.
        QVERIFY(!v.data && !v.image);
        delete rec;
        // After the record is deleted, a reset is expected to leave the window as it was, viewX =
        // 3, and painting is expected to work with no picture.
        v.resetImageViewWindow(); // must not read the deleted record
        QCOMPARE(v.viewX, 3.0);
        grab(v);

        // A caller that clears only the picture pointer is safe as well.
        rec = makeRecord(10, 10, [](int x, int y) { return x + y; });
        v.setImageData(rec);
        // Only the picture pointer is cleared here; data still points at the record, which is then
        // deleted.
        v.image = nullptr;
        delete rec;
        v.resetImageViewWindow();
        grab(v);
        // A null record is accepted and clears data.
        v.setImageData(nullptr);
        QVERIFY(!v.data);
    }

    // A zero-sized widget is expected to keep every view value finite. The pointer is still
    // reported once, with a finite coordinate.
    void emptyWidgetNeverDividesByZero()
    {
        ImgDispA v;
        v.resize(0, 0);
        std::unique_ptr<TiffData> rec(makeRecord(8, 4, [](int, int) { return 1; }));
        v.setImageData(rec.get());
        QVERIFY(std::isfinite(v.viewX) && std::isfinite(v.viewW) && std::isfinite(v.viewH));
        QSignalSpy moved(&v, &ImgDispA::mouseMoved);
        moveTo(v, QPointF(3, 3));
        wheel(v, 120);
        QVERIFY(std::isfinite(v.viewW) && std::isfinite(v.viewX));
        QCOMPARE(moved.count(), 1);
        QVERIFY(std::isfinite(moved[0][0].toDouble()));
    }

    void leftDragSelects()
    {
        ImgDispA v;
        v.resize(100, 100);
        std::unique_ptr<TiffData> rec(makeRecord(100, 100, [](int, int) { return 0; }));
        v.setImageData(rec.get());
        // A 100x100 image in a 100x100 widget maps one widget pixel to one image unit, so signal
        // values equal screen positions.
        QVERIFY(sameRect(v.viewWindow(), QRectF(0, 0, 100, 100))); // pixel = image point
        QSignalSpy selected(&v, &ImgDispA::newAreaSelected);
        QSignalSpy moved(&v, &ImgDispA::mouseMoved);
        moveTo(v, QPointF(10, 20));
        QCOMPARE(moved.count(), 1);
        // A move with no button reports the pointer in image coordinates.
        QCOMPARE(moved[0][0].toDouble(), 10.0);
        QCOMPARE(moved[0][1].toDouble(), 20.0);
        press(v, QPointF(10, 20), Qt::LeftButton);
        QVERIFY(v.selecting);
        moveTo(v, QPointF(4, 8), Qt::LeftButton);
        // During the drag the width may be negative: 4 − 10 = −6.
        QCOMPARE(v.areaW, -6.0);
        // No mouseMoved signal is emitted while selecting.
        QCOMPARE(moved.count(), 1); // no spectrum updates while dragging
        release(v, QPointF(4, 8), Qt::LeftButton);
        // The release normalises the corners to (4, 8, 6, 12) and emits one newAreaSelected. The
        // window does not change.
        QVERIFY(sameRect(v.selectedArea(), QRectF(4, 8, 6, 12)));
        QVERIFY(v.areaSet);
        QVERIFY(!v.selecting);
        QCOMPARE(selected.count(), 1);
        QVERIFY(sameRect(v.viewWindow(), QRectF(0, 0, 100, 100)));

        // A plain click leaves an empty area; zooming to it keeps the window.
        press(v, QPointF(30, 30), Qt::LeftButton);
        release(v, QPointF(30, 30), Qt::LeftButton);
        // A click without movement emits no signal, yet areaSet stays true. The area is then
        // empty, and zooming to it leaves the window.
        QCOMPARE(selected.count(), 1);
        QVERIFY(v.areaSet);
        v.setViewWAsSelectedArea();
        QVERIFY(sameRect(v.viewWindow(), QRectF(0, 0, 100, 100)));
        // recallOldSelectedArea brings back the area from before the empty click, and zooming then
        // shows exactly it.
        v.recallOldSelectedArea();
        QVERIFY(sameRect(v.selectedArea(), QRectF(4, 8, 6, 12)));
        v.setViewWAsSelectedArea();
        QVERIFY(sameRect(v.viewWindow(), QRectF(4, 8, 6, 12)));
    }

    // Each row drags from (20, 30) to (60, 50) in a one-to-one mapping, with the prior area
    // already set.
    void dragModes_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("mods");
        QTest::addColumn<QRectF>("view");
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<bool>("areaSet");
        const QRectF start(0, 0, 100, 100);
        // The normalised result of setSelectedArea(1, 2, 4, 6) below.
        const QRectF oldArea(1, 2, 3, 4);
        QTest::newRow("control zooms to the selection")
            << int(Qt::LeftButton) << int(Qt::ControlModifier) << QRectF(20, 30, 40, 20)
            << QRectF(20, 30, 40, 20) << true;
        QTest::newRow("shift pans") << int(Qt::LeftButton) << int(Qt::ShiftModifier)
                                    << QRectF(-40, -20, 100, 100) << oldArea << true;
        QTest::newRow("middle does nothing") << int(Qt::MiddleButton) << 0 << start << oldArea
                                             << true;
        QTest::newRow("shift right keeps the selection")
            << int(Qt::RightButton) << int(Qt::ShiftModifier) << start << oldArea << true;
        // A plain right drag clears the area and unsets areaSet.
        QTest::newRow("plain right clears") << int(Qt::RightButton) << 0 << start
                                            << QRectF(0, 0, 0, 0) << false;
    }

    void dragModes()
    {
        QFETCH(int, button);
        QFETCH(int, mods);
        QFETCH(QRectF, view);
        QFETCH(QRectF, area);
        QFETCH(bool, areaSet);
        ImgDispA v;
        v.resize(100, 100);
        std::unique_ptr<TiffData> rec(makeRecord(100, 100, [](int, int) { return 0; }));
        v.setImageData(rec.get());
        v.setSelectedArea(1, 2, 4, 6);
        QSignalSpy rPressed(&v, &ImgDispA::mouseRPressed);
        const auto b = Qt::MouseButton(button);
        const auto m = Qt::KeyboardModifiers(mods);
        moveTo(v, QPointF(20, 30));
        press(v, QPointF(20, 30), b, m);
        moveTo(v, QPointF(60, 50), b, m);
        release(v, QPointF(60, 50), b, m);
        QVERIFY(sameRect(v.viewWindow(), view));
        QVERIFY(sameRect(v.selectedArea(), area));
        QCOMPARE(v.areaSet, areaSet);
        // Only a plain right press is expected to emit mouseRPressed.
        QCOMPARE(rPressed.count(), (b == Qt::RightButton && mods == 0) ? 1 : 0);
    }

    void setSelectedAreaNormalises()
    {
        ImgDispA v;
        v.setSelectedArea(10, 20, 4, 8);
        // The corners may come in any order: (10, 20) and (4, 8) give x 4, y 8, width 6, height
        // 12.
        QVERIFY(sameRect(v.selectedArea(), QRectF(4, 8, 6, 12)));
        QVERIFY(v.areaSet);
    }

    void paintsThePictureAndSetsTheMapping()
    {
        ColorBar bar;
        globalColorBar = &bar;
        ImgDispA v;
        v.resize(40, 40);
        // Left half black, right half white.
        std::unique_ptr<TiffData> a(makeRecord(4, 4, [](int x, int) { return x < 2 ? 0 : 100; }));
        a->colorBar = &bar;
        v.setImageData(a.get());
        QImage g = grab(v);
        QCOMPARE(qGray(g.pixel(5, 20)), 0);
        QCOMPARE(qGray(g.pixel(35, 20)), 255);
        // Setting the image is expected to give the record's bar the record's maximum, 100, which
        // the bar maps to white.
        QCOMPARE(bar.max, 100.0); // the record's range went to its bar
        // Screen 20 maps to image column 2 and screen 10 to row 1, so y runs down.
        QCOMPARE(v.cc.screenToRealX(20), 2.0);
        QCOMPARE(v.cc.screenToRealY(10), 1.0);

        // Another picture replaces the cached one.
        std::unique_ptr<TiffData> b(makeRecord(4, 4, [](int x, int) { return x < 2 ? 100 : 0; }));
        v.setImageData(b.get());
        g = grab(v);
        QCOMPARE(qGray(g.pixel(5, 20)), 255);
        QCOMPARE(qGray(g.pixel(35, 20)), 0);
        globalColorBar = nullptr;
    }

    // Without memory for the picture's 32-bit copy the view draws the
    // picture itself: the same pixels.
    void drawsThePictureItselfWithoutRoomForItsCopy()
    {
        // The budget returns to unlimited (−1) even when a check fails early.
        const auto unbound = qScopeGuard([] { MemoryBudget::setTestBudget(-1); });
        ColorBar bar;
        globalColorBar = &bar;
        std::unique_ptr<TiffData> a(makeRecord(4, 4, [](int x, int y) { return x < 2 ? 0 : 20 * (x + y); }));
        a->colorBar = &bar;
        ImgDispA copied;
        copied.resize(40, 40);
        copied.setImageData(a.get());
        const QImage withCopy = grab(copied);
        // With a budget of 0 there is no room for the copy, and the grabbed pixels must equal the
        // copied path's exactly.
        MemoryBudget::setTestBudget(0);
        ImgDispA plain;
        plain.resize(40, 40);
        plain.setImageData(a.get());
        QCOMPARE(grab(plain), withCopy);
        globalColorBar = nullptr;
    }

    void overlayMode()
    {
        ColorBar bar;
        globalColorBar = &bar;
        ImgDispA v;
        v.resize(40, 40);
        std::unique_ptr<TiffData> rec(makeRecord(4, 4, [](int, int) { return 0; }));
        v.setImageData(rec.get());
        Analyzed2DRes map("map");
        AnalyzeCond ac;
        ac.init(4, 4, 0, 0, QRectF(0, 0, 4, 4), -1, -1);
        map.setCond(ac);
        v.overlay = &map;
        v.setShowOverLayer(true);
        // No picture yet: nothing drawn, the pointer is still reported.
        QImage g = grab(v);
        QCOMPARE(qGray(g.pixel(20, 20)), 255);
        QSignalSpy moved(&v, &ImgDispA::mouseMoved);
        moveTo(v, QPointF(20, 20));
        QCOMPARE(moved.count(), 1);
        // Widget x 20 maps to image x 2 at 10 pixels per image pixel.
        QCOMPARE(moved[0][0].toDouble(), 2.0);
        QVERIFY(v.currentViewImage().isNull());

        map.setData(0, 0, 0, 0, 1.0);
        map.setData(3, 3, 0, 0, 5.0);
        // After genImg the overlay is drawn with the bar's range set from the map, expected as
        // 1..5; cell (3, 3), holding 5, is white.
        map.genImg();
        g = grab(v);
        QCOMPARE(qGray(g.pixel(35, 35)), 255);
        QCOMPARE(qGray(g.pixel(20, 20)), 0);
        QCOMPARE(bar.min, 1.0);
        QCOMPARE(bar.max, 5.0);
        globalColorBar = nullptr;
    }

    // A map without a picture draws nothing, yet the paint leaves the view's
    // own mapping (y running down) for the marks drawn over it.
    void mappingWithoutAPicture()
    {
        ImgDispA v;
        v.resize(40, 40);
        std::unique_ptr<TiffData> rec(makeRecord(4, 4, [](int, int) { return 0; }));
        v.setImageData(rec.get());
        Analyzed2DRes map("map");
        AnalyzeCond ac;
        ac.init(4, 4, 0, 0, QRectF(0, 0, 4, 4), -1, -1);
        map.setCond(ac);
        v.overlay = &map;
        v.setShowOverLayer(true);
        grab(v);
        // At 10 widget pixels per image unit, image y 1 and 3 land at 10 and 30, so this mapping
        // runs down.
        QCOMPARE(v.cc.realToScreenX(1.0), 10.0);
        QCOMPARE(v.cc.realToScreenY(1.0), 10.0);
        QCOMPARE(v.cc.realToScreenY(3.0), 30.0);
    }

    void currentViewImageCutsTheWindow()
    {
        ImgDispA v;
        QVERIFY(v.currentViewImage().isNull());
        v.resize(40, 40);
        std::unique_ptr<TiffData> rec(makeRecord(4, 4, [](int x, int y) { return x + 4 * y; }));
        v.setImageData(rec.get());
        v.viewX = 2.7;
        v.viewY = -1;
        v.viewW = 2;
        v.viewH = 2;
        // The window spans x 2.7..4.7 and y −1..1.
        const QImage cut = v.currentViewImage();
        // Columns 2 .. 4, shown in part at either end; rows -1 and 0: the
        // window ends on the edge of row 1, which it does not show.
        QCOMPARE(cut.size(), QSize(3, 2));
        // Row 1 of the cut is image row 0, and column 0 is image column 2.
        QCOMPARE(cut.pixel(0, 1), v.image->pixel(2, 0));
        QCOMPARE(qGray(cut.pixel(2, 1)), 0); // column 4 lies outside
        // A window on pixel edges holds exactly its pixels.
        v.viewX = 1;
        v.viewY = 0;
        v.viewW = 3;
        v.viewH = 4;
        // With whole-pixel edges, the cut equals the image's own copy of columns 1..3 and rows
        // 0..3.
        QCOMPARE(v.currentViewImage(), v.image->copy(1, 0, 3, 4));
    }
};

// Builds the application object the widget tests need and runs every private slot in order.
QTEST_MAIN(ImgDispATest)
#include "ImgDispATest.moc"
