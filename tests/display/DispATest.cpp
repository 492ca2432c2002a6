/*
 * Tests the mouse recorder and the base display widget. Synthetic events from the MouseEvents
 * helpers go either straight to the recorder's handlers or through the widget. The tests then
 * check the recorded coordinates, buttons and modifiers, and how often each signal fired. The
 * paint tests connect lambdas to the two drawing signals and grab the widget. They check the order
 * in which the layers are painted and that the coordinate mapping is reset to the widget's size
 * before every paint.
 */
#include "display/DispA.h"
#include "display/MouseC.h"
#include "display/MouseEvents.h"

#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

using MouseEvents::send;

class DispATest : public QObject
{
    Q_OBJECT
private slots:
    // The left button with the k-th modifier combination is expected to give code k, and the right
    // button 8 + k. Every other button state gives 16: middle, none, two at once, or an extra
    // button.
    void modeCodes_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("code");
        const int S = Qt::ShiftModifier, C = Qt::ControlModifier, A = Qt::AltModifier;
        const int L = Qt::LeftButton, R = Qt::RightButton;
        // The index in this array is the expected code, so Shift|Alt sits at index 5 and gives
        // right-button code 13.
        const int keys[8] = {0, S, C, A, S | C, S | A, C | A, S | C | A};
        for (int k = 0; k < 8; ++k) {
            QTest::addRow("left %d", k) << L << keys[k] << k;
            QTest::addRow("right %d", k) << R << keys[k] << 8 + k;
        }
        // Meta and Keypad are expected to be ignored, so Meta alone counts as no modifier and
        // Shift+Alt+Keypad still gives 8 + 5 = 13.
        QTest::newRow("left, Meta only") << L << int(Qt::MetaModifier) << 0;
        QTest::newRow("right, Shift+Alt+Keypad") << R << (S | A | int(Qt::KeypadModifier)) << 13;
        QTest::newRow("middle, any keys") << int(Qt::MiddleButton) << (S | C) << 16;
        QTest::newRow("no button") << int(Qt::NoButton) << 0 << 16;
        QTest::newRow("left and right at once") << (L | R) << 0 << 16;
        QTest::newRow("extra button") << int(Qt::BackButton) << A << 16;
    }
    void modeCodes()
    {
        QFETCH(int, button);
        QFETCH(int, modifiers);
        QTEST(MouseC::mouseModeCode(button, modifiers), "code");
    }

    // The handlers are called directly with no widget, so only the recorder's own bookkeeping is
    // checked.
    void mouseRecord()
    {
        MouseC mc;
        QMouseEvent press = MouseEvents::make(QEvent::MouseButtonPress, QPointF(10.7, 20.2),
                                              Qt::RightButton, Qt::ShiftModifier);
        mc.pressed(&press);
        QMouseEvent move = MouseEvents::make(QEvent::MouseMove, QPointF(15, 25));
        mc.moved(&move);
        // Positions are expected as truncated integers: the press at (10.7, 20.2) becomes (10,
        // 20). The move then pushes that point into prevX/prevY.
        QCOMPARE(mc.prevX, 10);
        QCOMPARE(mc.prevY, 20);
        QCOMPARE(mc.x, 15);
        QCOMPARE(mc.y, 25);
        QCOMPARE(mc.pressX, 10);
        QCOMPARE(mc.pressY, 20);
        QVERIFY(mc.isPressed);
        QCOMPARE(mc.pressButton, int(Qt::RightButton));
        QCOMPARE(mc.pressModifiers, int(Qt::ShiftModifier));
        QCOMPARE(mc.button, int(Qt::NoButton)); // a move carries no button

        QMouseEvent dbl = MouseEvents::make(QEvent::MouseButtonDblClick, QPointF(3, 4),
                                            Qt::LeftButton, Qt::ControlModifier);
        // A double-click is expected to fill only its own dClick fields and the modifiers. The
        // current point, the previous point and the pressed state stay as the move left them.
        mc.doubleClicked(&dbl);
        QCOMPARE(mc.x, 15);
        QCOMPARE(mc.y, 25);
        QCOMPARE(mc.prevX, 10);
        QVERIFY(mc.isPressed);
        QCOMPARE(mc.dClickX, 3);
        QCOMPARE(mc.dClickY, 4);
        QCOMPARE(mc.dClickButton, int(Qt::LeftButton));
        QCOMPARE(mc.modifiers, int(Qt::ControlModifier));

        QMouseEvent release = MouseEvents::make(QEvent::MouseButtonRelease, QPointF(30, 40),
                                                Qt::RightButton);
        // A release is expected to clear isPressed and shift the last point (15) into prevX. The
        // press point is kept.
        mc.released(&release);
        QVERIFY(!mc.isPressed);
        QCOMPARE(mc.prevX, 15);
        QCOMPARE(mc.releaseX, 30);
        QCOMPARE(mc.releaseY, 40);
        QCOMPARE(mc.releaseButton, int(Qt::RightButton));
        QCOMPARE(mc.pressX, 10);
    }

    // A move with Alt held is expected to be dropped entirely, with no record and no signal. Shift
    // does not suppress it.
    void altMoveIsIgnored()
    {
        DispA w;
        QSignalSpy moved(&w, &DispA::mouseMoved0);
        send(&w, QEvent::MouseMove, QPointF(7, 8), Qt::NoButton, Qt::AltModifier);
        QCOMPARE(moved.count(), 0);
        QCOMPARE(w.mc.x, 0);
        send(&w, QEvent::MouseMove, QPointF(7, 8));
        QCOMPARE(moved.count(), 1);
        QCOMPARE(w.mc.x, 7);
        QCOMPARE(w.mc.y, 8);
        send(&w, QEvent::MouseMove, QPointF(9, 1), Qt::NoButton, Qt::ShiftModifier);
        QCOMPARE(moved.count(), 2);
        QCOMPARE(w.mc.prevX, 7);
        QCOMPARE(w.mc.prevY, 8);
    }

    // Each button event is expected to be both recorded in mc and announced by exactly one
    // matching signal.
    void eventsAreRecordedAndSignalled()
    {
        DispA w;
        QSignalSpy pressed(&w, &DispA::mousePressed0);
        QSignalSpy released(&w, &DispA::mouseReleased0);
        QSignalSpy dbl(&w, &DispA::mouseDoubleClicked0);
        send(&w, QEvent::MouseButtonPress, QPointF(4, 5), Qt::LeftButton);
        QCOMPARE(pressed.count(), 1);
        QVERIFY(w.mc.isPressed);
        send(&w, QEvent::MouseButtonRelease, QPointF(6, 7), Qt::LeftButton);
        QCOMPARE(released.count(), 1);
        QVERIFY(!w.mc.isPressed);
        QCOMPARE(w.mc.releaseX, 6);
        send(&w, QEvent::MouseButtonDblClick, QPointF(8, 9), Qt::LeftButton);
        QCOMPARE(dbl.count(), 1);
        QCOMPARE(w.mc.dClickY, 9);
    }

    // A positive delta gives the factor 1/1.1 and a negative one gives 1.1, whatever its size. A
    // horizontal-only -120 is expected to give the same factor as a vertical +120.
    void wheelFactor_data()
    {
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<double>("factor");
        QTest::newRow("away from the user") << QPoint(0, 120) << 1 / 1.1;
        QTest::newRow("two notches towards") << QPoint(0, -240) << 1.1;
        QTest::newRow("horizontal only") << QPoint(-120, 0) << 1 / 1.1;
    }
    void wheelFactor()
    {
        QFETCH(QPoint, delta);
        DispA w;
        QSignalSpy spy(&w, &DispA::wheelMoved0);
        // The widget is expected to emit wheelMoved0 once per wheel event and store its factor in
        // zoomFactor.
        MouseEvents::wheel(&w, delta);
        QCOMPARE(spy.count(), 1);
        QTEST(w.zoomFactor, "factor");
    }

    // The first lambda records the inner bounds it sees on entry and then changes the mapping. The
    // second paint must still see bounds equal to the new widget size, which shows the mapping is
    // rebuilt for each paint.
    void paintResetsMappingAndLayers()
    {
        DispA w;
        w.resize(50, 30);
        int paints = 0;
        double seenX1 = 0, seenY0 = 0;
        connect(&w, &DispA::drawImage1, &w, [&](QPainter *p) {
            ++paints;
            seenX1 = w.cc.innerX1;
            seenY0 = w.cc.innerY0;
            w.cc.applyMargins(); // must not survive into the next paint
            w.cc.setReal(0, 0, 10, 10);
            p->fillRect(0, 0, 20, 30, Qt::red);
        });
        connect(&w, &DispA::drawImage2, &w,
                [&](QPainter *p) { p->fillRect(0, 0, 10, 30, Qt::blue); });

        QImage img = w.grab().toImage();
        QCOMPARE(paints, 1);
        // The inner right edge and the inner y0 are expected to equal the widget width (50) and
        // height (30).
        QCOMPARE(seenX1, 50.0);
        QCOMPARE(seenY0, 30.0);
        // drawImage2 paints after drawImage1, so its blue strip covers the left 10 columns of the
        // red 20. Columns right of 20 keep the white background.
        QCOMPARE(img.pixelColor(5, 15), QColor(Qt::blue));
        QCOMPARE(img.pixelColor(15, 15), QColor(Qt::red));
        QCOMPARE(img.pixelColor(40, 15), QColor(Qt::white));

        w.resize(80, 60);
        w.grab();
        QCOMPARE(paints, 2);
        QCOMPARE(seenX1, 80.0);
        QCOMPARE(seenY0, 60.0);
        QCOMPARE(w.cc.outerX1, 80.0);
        QCOMPARE(w.cc.outerY0, 60.0);
    }

    // The real window 0..10 over a 50x30 widget maps x as 5·x and y as 30 − 3·y, so (5, 5) lands
    // on (25, 15).
    void mousePositionSlots()
    {
        DispA w;
        w.resize(50, 30);
        connect(&w, &DispA::drawImage1, &w, [&](QPainter *) { w.cc.setReal(0, 0, 10, 10); });
        w.grab();
        QSignalSpy moved(&w, &DispA::mouseMoved0);
        send(&w, QEvent::MouseButtonPress, QPointF(1, 2), Qt::LeftButton);

        // Setting the position programmatically is expected to act like a move: the old point goes
        // to prev, one signal fires, and the press state from the real press is kept.
        w.setRealMousePos(5, 5);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(w.mc.prevX, 1);
        QCOMPARE(w.mc.prevY, 2);
        QCOMPARE(w.mc.x, 25);
        QCOMPARE(w.mc.y, 15);
        QVERIFY(w.mc.isPressed);
        QCOMPARE(w.mc.pressButton, int(Qt::LeftButton));

        // The point is not clamped: (20, −10) maps to (100, 30 + 30) = (100, 60).
        w.setRealMousePos(20, -10); // outside the window, still recorded
        QCOMPARE(moved.count(), 2);
        QCOMPARE(w.mc.x, 100);
        QCOMPARE(w.mc.y, 60);

        // The screen variant takes widget pixels directly, so −3 is stored as given.
        w.setScreenMousePos(-3, 4);
        QCOMPARE(moved.count(), 3);
        QCOMPARE(w.mc.x, -3);
        QCOMPARE(w.mc.prevX, 100);

        // With a zero-sized real window no screen point exists, so the call is expected to emit
        // nothing and leave mc unchanged.
        w.cc.setReal(0, 0, 0, 0); // degenerate window: no pixel exists
        w.setRealMousePos(1, 1);
        QCOMPARE(moved.count(), 3);
        QCOMPARE(w.mc.x, -3);
    }
};

QTEST_MAIN(DispATest)
#include "DispATest.moc"
