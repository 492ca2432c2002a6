// A button's second click within the double-click interval is the first,
// where the first started or stopped the work.

#include "frame/DoubleClickAsOne.h"

#include <QApplication>
#include <QPushButton>
#include <QtTest>

class DoubleClickAsOneTest : public QObject
{
    Q_OBJECT
private slots:
    void secondClickWithinTheIntervalIsTheFirst();
    void workStartedOnTheNextTurn();
};

// A click toggles work on and off, or, refused, leaves it off. A
// double-click (two clicks 150 ms apart, or three in a row) that started
// the work runs the action once; so does one that stopped it; a click after
// the interval runs it again; a refused click holds none back.
void DoubleClickAsOneTest::secondClickWithinTheIntervalIsTheFirst()
{
    QApplication::setDoubleClickInterval(400);
    QPushButton button;
    int runs = 0;
    bool working = false;
    bool refuse = false;
    connectDoubleClickAsOne(
        &button, &button,
        [&] {
            ++runs;
            if (!refuse)
                working = !working;
        },
        [&] { return working; });
    button.click();
    QCOMPARE(runs, 1);
    QTest::qWait(150);
    button.click();
    button.click();
    QCOMPARE(runs, 1);
    QVERIFY(working);
    // Time is what this shows: past the interval of the click that ran.
    QTest::qWait(450);
    button.click();
    QCOMPARE(runs, 2);
    QVERIFY(!working);
    QTest::mouseDClick(&button, Qt::LeftButton);
    QCOMPARE(runs, 2);
    QVERIFY(!working);

    QTest::qWait(450);
    refuse = true;
    button.click();
    button.click();
    QCOMPARE(runs, 4);
    QVERIFY(!working);
}

// The owner starts the work on the next turn of the event loop, as the
// calibration panel's Exec Calib. does: the second click of a double-click
// still finds it started and is the first.
void DoubleClickAsOneTest::workStartedOnTheNextTurn()
{
    QApplication::setDoubleClickInterval(400);
    QPushButton button;
    int runs = 0;
    bool working = false;
    connectDoubleClickAsOne(
        &button, &button,
        [&] {
            ++runs;
            QMetaObject::invokeMethod(&button, [&working] { working = !working; }, Qt::QueuedConnection);
        },
        [&] { return working; });
    button.click();
    QVERIFY(!working);
    QCoreApplication::processEvents();
    QVERIFY(working);
    button.click();
    QCoreApplication::processEvents();
    QCOMPARE(runs, 1);
    QVERIFY(working);
}

QTEST_MAIN(DoubleClickAsOneTest)
#include "DoubleClickAsOneTest.moc"
