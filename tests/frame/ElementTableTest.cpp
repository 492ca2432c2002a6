/*
 * Checks the element and edge lookup tables: entries are indexed by atomic number, symbols map
 * back to that number, and edge names map to edge indices.
 */
#include "frame/ElementTable.h"

#include <QtTest>

class ElementTableTest : public QObject
{
    Q_OBJECT
private slots:
    void indexIsAtomicNumber()
    {
        // Each entry's Z must equal its index, so the table can be read by atomic number directly;
        // entry 0 holds a blank symbol and entry 110 holds D.
        for (int z = 0; z < ElementCount; ++z)
            QCOMPARE(elementTable[z].Z, z);
        QCOMPARE(elementTable[0].symbol, QStringLiteral(" "));
        QCOMPARE(elementTable[109].symbol, QStringLiteral("Mt"));
        QCOMPARE(elementTable[110].symbol, QStringLiteral("D"));
        QCOMPARE(elementTable[29].atomicWeight, 63.546);
        QCOMPARE(elementTable[101].atomicWeight, 0.0);
    }

    void atomicNumberOf_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("z");
        QTest::newRow("Fe") << "Fe" << 26;
        QTest::newRow("Cu") << "Cu" << 29;
        QTest::newRow("H") << "H" << 1;
        QTest::newRow("U") << "U" << 92;
        QTest::newRow("Mt") << "Mt" << 109;
        QTest::newRow("D") << "D" << 110;
        // Matching is exact and case-sensitive: the blank symbol maps to 0, while wrong case,
        // padding, empty or unknown symbols give -1.
        QTest::newRow("blank") << " " << 0;
        QTest::newRow("lower case") << "fe" << -1;
        QTest::newRow("upper case") << "CU" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("padded") << " Fe" << -1;
        QTest::newRow("unknown") << "Xx" << -1;
    }
    void atomicNumberOf()
    {
        QFETCH(QString, symbol);
        QFETCH(int, z);
        QCOMPARE(::atomicNumberOf(symbol), z);
    }

    void edgeIndexOf_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::newRow("K") << "K" << 0;
        QTest::newRow("k") << "k" << 0;
        QTest::newRow("L1") << "L1" << 1;
        QTest::newRow("li") << "li" << 1;
        QTest::newRow("L2") << "L2" << 2;
        QTest::newRow("Lii") << "Lii" << 2;
        QTest::newRow("l3") << "l3" << 3;
        QTest::newRow("LIII") << "LIII" << 3;
        // Names match without regard to case, with Arabic or Roman numerals; anything unmatched,
        // including empty and padded names, falls back to 0, the same index as K.
        QTest::newRow("M1") << "M1" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("padded") << " L3 " << 0;
        QTest::newRow("LIV") << "LIV" << 0;
    }
    void edgeIndexOf()
    {
        QFETCH(QString, name);
        QFETCH(int, index);
        QCOMPARE(::edgeIndexOf(name), index);
    }

    void edgeNamesMatchTheirIndex()
    {
        // Each name in edgeNameTable must map back to its own position, so the table's order has
        // to follow the edge indices.
        for (int i = 0; i < EdgeNameCount; ++i)
            QCOMPARE(::edgeIndexOf(edgeNameTable[i]), i);
    }
};

QTEST_GUILESS_MAIN(ElementTableTest)
#include "ElementTableTest.moc"
