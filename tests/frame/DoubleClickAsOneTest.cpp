// A button's second click within the double-click interval is the first.

#include "frame/DoubleClickAsOne.h"

#include <QApplication>
#include <QPushButton>
#include <QtTest>

class DoubleClickAsOneTest : public QObject
{
    Q_OBJECT
private slots:
    void secondClickWithinTheIntervalIsTheFirst();
};

// A double-click (two clicks 150 ms apart, or three in a row) runs the
// action once; a click after the interval runs it again, however many
// clicks were taken as one before it.
void DoubleClickAsOneTest::secondClickWithinTheIntervalIsTheFirst()
{
    QApplication::setDoubleClickInterval(400);
    QPushButton button;
    int runs = 0;
    connectDoubleClickAsOne(&button, &button, [&runs] { ++runs; });
    button.click();
    QCOMPARE(runs, 1);
    QTest::qWait(150);
    button.click();
    button.click();
    QCOMPARE(runs, 1);
    // Time is what this shows: past the interval of the click that ran.
    QTest::qWait(450);
    button.click();
    QCOMPARE(runs, 2);
    QTest::mouseDClick(&button, Qt::LeftButton);
    QCOMPARE(runs, 2);
}

QTEST_MAIN(DoubleClickAsOneTest)
#include "DoubleClickAsOneTest.moc"
