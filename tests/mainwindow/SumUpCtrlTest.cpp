/*
 * Exercises the SumUpCtrl form through its own widgets, as a user would. The add helper types both
 * bounds and clicks AddSumUp, and the delete test picks a combo entry and clicks DelSumUp. After
 * each action, items and rangesOf render the combo and the ranges list as "from-to" strings, so
 * the tests can require both to hold the same entries in the same order.
 */
#include "mainwindow/SumUpCtrl.h"

#include <QTest>

class SumUpCtrlTest : public QObject
{
    Q_OBJECT

    static void add(SumUpCtrl &c, const QString &from, const QString &to)
    {
        c.SumUpFrom->setText(from);
        c.SumUpTo->setText(to);
        c.AddSumUp->click();
    }

    static QStringList items(const SumUpCtrl &c)
    {
        QStringList out;
        for (int i = 0; i < c.SumUps->count(); ++i)
            out << c.SumUps->itemText(i);
        return out;
    }

    static QStringList rangesOf(const SumUpCtrl &c)
    {
        QStringList out;
        // Each stored range is formatted like the combo text, so any mismatch between list and
        // display shows up as unequal string lists.
        for (const SumUpRange &r : c.ranges)
            out << QStringLiteral("%1-%2").arg(r.from).arg(r.to);
        return out;
    }

private slots:
    void form()
    {
        SumUpCtrl c;
        QCOMPARE(c.objectName(), QStringLiteral("SumUpCtrl"));
        QCOMPARE(c.windowTitle(), QStringLiteral("Sum Up Control"));
        QCOMPARE(c.SumUpFrom->text(), QStringLiteral("0"));
        QCOMPARE(c.SumUpTo->text(), QStringLiteral("1000"));
        QCOMPARE(c.AddSumUp->maximumWidth(), 60);
        QVERIFY(c.ranges.isEmpty());
        QCOMPARE(c.SumUps->count(), 0);
    }

    void addParsesWholeNumbers_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("item");
        // Whole numbers are kept as typed, even when from is above to or is negative. Text that is
        // not a whole number, including an empty field or 1.5, becomes 0, so 3 and an empty field
        // give 3-0.
        QTest::newRow("plain") << "0" << "1000" << "0-1000";
        QTest::newRow("not below") << "10" << "5" << "10-5";
        QTest::newRow("empty to") << "3" << "" << "3-0";
        QTest::newRow("not integers") << "1.5" << "x" << "0-0";
        QTest::newRow("negative") << "-2" << "4" << "-2-4";
    }

    void addParsesWholeNumbers()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, item);
        SumUpCtrl c;
        add(c, from, to);
        QCOMPARE(items(c), QStringList{item});
        QCOMPARE(rangesOf(c), QStringList{item});
        QCOMPARE(c.ranges[0].reserved, 0);
    }

    // The list and the combo box stay item for item in step.
    void deleteKeepsListAndItemsInStep()
    {
        SumUpCtrl c;
        c.DelSumUp->click(); // nothing to delete
        QVERIFY(c.ranges.isEmpty());

        add(c, "0", "10");
        add(c, "5", "10");
        add(c, "20", "30");
        // Deleting 5-10 at index 1 must remove it from both the list and the combo, which leaves
        // 0-10 and 20-30 with the selection at index 0.
        c.SumUps->setCurrentIndex(1);
        c.DelSumUp->click();
        QCOMPARE(items(c), (QStringList{"0-10", "20-30"}));
        QCOMPARE(rangesOf(c), items(c));
        QCOMPARE(c.SumUps->currentIndex(), 0);

        c.DelSumUp->click(); // the first: the selection stays at the top
        QCOMPARE(items(c), QStringList{"20-30"});
        QCOMPARE(rangesOf(c), items(c));
        c.DelSumUp->click();
        QVERIFY(c.ranges.isEmpty());
        QCOMPARE(c.SumUps->count(), 0);
    }
};

QTEST_MAIN(SumUpCtrlTest)
#include "SumUpCtrlTest.moc"
