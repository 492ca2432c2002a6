#include "input/ErrPoints.h"

#include <QtTest>

class ErrPointsTest : public QObject
{
    Q_OBJECT
private slots:
    void containsMatchesList()
    {
        ErrPoints e;
        QVERIFY(!e.contains(0, 0));
        e.addPoint({3, 4});
        e.addPoint({3, 4});
        e.addPoint({-1, 7});
        QVERIFY(e.contains(3, 4));
        QVERIFY(e.contains(-1, 7));
        QVERIFY(!e.contains(4, 3));
        QVERIFY(!e.contains(7, -1));
        QCOMPARE(e.points().size(), 3);
        ErrPoints copy = e;  // a load request's private copy
        e.clearPoints();
        QVERIFY(!e.contains(3, 4));
        QVERIFY(copy.contains(3, 4));
    }
};

QTEST_GUILESS_MAIN(ErrPointsTest)
#include "ErrPointsTest.moc"
