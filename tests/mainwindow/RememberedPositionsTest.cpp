/*
 * Checks two pieces of RememberedPositions: nextLabel, which steps the number at the end of a
 * label, and itemText with parseItem, which build a list entry from a label and two coordinate
 * texts and read it back.
 */
#include "mainwindow/RememberedPositions.h"

#include <QtTest>

class RememberedPositionsTest : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives a label and what nextLabel must return: the trailing digit run goes up by one
    // and keeps its width (P007 to P008) or grows a digit (A9 to A10), and a label with no
    // trailing digits gets 01 appended.
    void nextLabel_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("next");
        QTest::newRow("padded") << "P007" << "P008";
        QTest::newRow("grows past its padding") << "A9" << "A10";
        QTest::newRow("longer number not cut") << "B99" << "B100";
        QTest::newRow("no digits") << "pos" << "pos01";
        QTest::newRow("empty") << "" << "01";
        QTest::newRow("digits only") << "0" << "1";
        QTest::newRow("only the trailing run") << "a1b22" << "a1b23";
        QTest::newRow("digits not at the end") << "p1x" << "p1x01";
        QTest::newRow("beyond the int range") << "P99999999999" << "P00000000001";
        QTest::newRow("at the int limit") << "P2147483647" << "P2147483648";
    }
    void nextLabel()
    {
        QFETCH(QString, label);
        QFETCH(QString, next);
        QCOMPARE(RememberedPositions::nextLabel(label), next);
    }

    // Storing twice from P1 gives [P1] and [P2] and leaves P3.
    void storeTwice()
    {
        QString lbl = "P1";
        QStringList items;
        for (int k = 0; k < 2; ++k) {
            // The label is bracketed and each coordinate text follows after one space, so [P1], a
            // space, "  12", a space and " 7" give "[P1]   12  7".
            items << RememberedPositions::itemText(lbl, "  12", " 7");
            lbl = RememberedPositions::nextLabel(lbl);
        }
        QCOMPARE(items, QStringList({"[P1]   12  7", "[P2]   12  7"}));
        QCOMPARE(lbl, QStringLiteral("P3"));
        QString label;
        int x = -1, y = -1;
        RememberedPositions::parseItem(items.at(1), label, x, y);
        QCOMPARE(label, QStringLiteral("[P2]"));
        QCOMPARE(x, 12);
        QCOMPARE(y, 7);
        // Coordinates that do not parse as numbers come back as 0, overwriting the -1 set above.
        RememberedPositions::parseItem("[q] abc", label, x, y);
        QCOMPARE(x, 0);
        QCOMPARE(y, 0);
    }
};

QTEST_GUILESS_MAIN(RememberedPositionsTest)
#include "RememberedPositionsTest.moc"
