// A button's second click within the double-click interval is the first,
// where the first started or stopped the work.

#include "frame/DoubleClickAsOne.h"

#include "common/TestUtil.h"

#include <QApplication>
#include <QPushButton>
#include <QThread>
#include <QtTest>


class DoubleClickAsOneTest : public QObject
{
    Q_OBJECT
private slots:
    void clicksTimedByTheirEvents_data();
    void clicksTimedByTheirEvents();
    void secondClickWithinTheIntervalIsTheFirst();
    void workStartedOnTheNextTurn();
};

void DoubleClickAsOneTest::clicksTimedByTheirEvents_data()
{
    // Steps: "mouse T", "key T" (Space), "double T", "drag T": a click's
    // events posted with time stamp T (postClick); "hold MS": the window's
    // thread held that long between the events before and after; "run":
    // the events posted so far handled; "click": click() called.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("nextTurn");  // the work starts on the next turn, else at once
    QTest::addColumn<int>("runs");
    QTest::addColumn<bool>("working");
    struct Row
    {
        const char *name;
        QStringList steps;
        int runs;
        bool working;
    };
    const Row rows[] = {
        {"a double-click 200 ms apart, the window held 700 ms between its clicks",
         {"mouse 1000", "hold 700", "mouse 1200"}, 1, true},
        {"a double-click whose second press Qt made a double-click press, held between",
         {"mouse 1000", "hold 700", "double 1150"}, 1, true},
        {"both clicks of a double-click handled before the work began", {"mouse 1000", "mouse 1150"}, 1, true},
        {"a triple click 300 ms apart, held between its clicks",
         {"mouse 1000", "hold 500", "mouse 1300", "hold 500", "mouse 1600"}, 1, true},
        {"a click 500 ms after a held double-click stops the work",
         {"mouse 1000", "hold 700", "mouse 1200", "hold 700", "mouse 1700"}, 2, false},
        {"a second click past the interval by its events, handled at once, stops the work",
         {"mouse 1000", "mouse 1500"}, 2, false},
        {"Space pressed twice 200 ms apart, held between", {"key 1000", "hold 700", "key 1200"}, 1, true},
        {"a click whose time is before the last one's (the clock wrapped) stops the work",
         {"mouse 4294967000", "mouse 100"}, 2, false},
        {"a press dragged off the button lends its time to no later click()",
         {"mouse 1000", "drag 5000", "run", "click"}, 1, true},
    };
    for (const Row &r : rows)
        for (bool nextTurn : {false, true})
            QTest::newRow(qPrintable(QString::fromLatin1(r.name)
                                     + (nextTurn ? QStringLiteral(", started on the next turn") : QString())))
                << r.steps << nextTurn << r.runs << r.working;
}

// The gap between the clicks of a double-click is the one between their
// own input events, whatever the window did between them: held by the work
// the first click started (a loaded machine), or with the second click's
// events queued before the work began on the next turn. Clicks within the
// interval of the last are one gesture, three too; past it, by their
// events, a click stops the work, also where both were handled at once.
void DoubleClickAsOneTest::clicksTimedByTheirEvents()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, nextTurn);
    QFETCH(int, runs);
    QFETCH(bool, working);
    QApplication::setDoubleClickInterval(400);
    QPushButton button(QStringLiteral("Analyze"));
    button.show();
    button.setFocus();
    int ran = 0;
    bool on = false;
    connectDoubleClickAsOne(
        &button, &button,
        [&] {
            ++ran;
            if (nextTurn)
                QMetaObject::invokeMethod(&button, [&on] { on = !on; }, Qt::QueuedConnection);
            else
                on = !on;
        },
        [&] { return on; });
    for (const QString &step : std::as_const(steps)) {
        if (step == QLatin1String("run"))
            QVERIFY(TestUtil::drained(button));
        else if (step == QLatin1String("click"))
            button.click();
        else
            TestUtil::postStep(button, step);
    }
    QVERIFY(TestUtil::drained(button));
    QCOMPARE(ran, runs);
    QCOMPARE(on, working);
}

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
    // The second waits for the first to be settled, on the next turn.
    TU_TRY_COMPARE(runs, 4, 5000);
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
