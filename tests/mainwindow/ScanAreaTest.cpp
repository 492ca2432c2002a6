#include "mainwindow/ScanArea.h"

#include <QtTest>

class ScanAreaTest : public QObject
{
    Q_OBJECT
private slots:
    // Image 100 x 50 unless the row says otherwise.
    void clipsAndCounts_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("hw");
        QTest::addColumn<int>("hh");
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<QRect>("clipped");  // x0, y0, x1 - x0, y1 - y0
        QTest::addColumn<QSize>("blocks");
        QTest::newRow("whole image, half widths 10")
            << 100 << 50 << 10 << 10 << QRectF(0, 0, 100, 50) << QRect(0, 0, 100, 50) << QSize(5, 2);
        QTest::newRow("one-pixel blocks") << 4 << 3 << 0 << 0 << QRectF(0, 0, 4, 3) << QRect(0, 0, 4, 3)
                                          << QSize(4, 3);
        QTest::newRow("negative half widths count as positive")
            << 100 << 50 << -3 << -1 << QRectF(0, 0, 100, 50) << QRect(0, 0, 100, 50) << QSize(14, 17);
        QTest::newRow("area past the right and bottom edges")
            << 100 << 50 << 2 << 2 << QRectF(90, 40, 50, 50) << QRect(90, 40, 10, 10) << QSize(2, 2);
        QTest::newRow("area before the left and top edges")
            << 100 << 50 << 1 << 1 << QRectF(-20, -20, 26, 23) << QRect(0, 0, 6, 3) << QSize(2, 1);
        QTest::newRow("area narrower than a block: one block")
            << 100 << 50 << 10 << 10 << QRectF(5, 5, 3, 3) << QRect(5, 5, 3, 3) << QSize(1, 1);
        QTest::newRow("empty area inside the image: one block")
            << 100 << 50 << 0 << 0 << QRectF(7, 8, 0, 0) << QRect(7, 8, 0, 0) << QSize(1, 1);
        QTest::newRow("block wider than the image: none")
            << 4 << 3 << 10 << 0 << QRectF(0, 0, 4, 3) << QRect(0, 0, 4, 3) << QSize(0, 0);
        QTest::newRow("area wholly right of the image: none")
            << 100 << 50 << 0 << 0 << QRectF(120, 10, 5, 5) << QRect(100, 10, 0, 5) << QSize(0, 0);
        QTest::newRow("area wholly above the image: none")
            << 100 << 50 << 0 << 0 << QRectF(10, -9, 5, 5) << QRect(10, 50, 5, 0) << QSize(0, 0);
        QTest::newRow("no image") << 0 << 0 << 0 << 0 << QRectF(0, 0, 10, 10) << QRect(0, 0, 0, 0)
                                  << QSize(0, 0);
    }
    void clipsAndCounts()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, hw);
        QFETCH(int, hh);
        QFETCH(QRectF, area);
        QFETCH(QRect, clipped);
        QFETCH(QSize, blocks);
        const AnalyzeCond c = ScanArea::scanCond(width, height, hw, hh, area);
        QCOMPARE(QRect(c.x0, c.y0, c.x1 - c.x0, c.y1 - c.y0), clipped);
        QCOMPARE(c.xw, std::abs(hw));
        QCOMPARE(c.dx, 2 * std::abs(hw) + 1);
        QCOMPARE(c.dy, 2 * std::abs(hh) + 1);
        QCOMPARE(c.ix, c.x0 + c.xw);
        QCOMPARE(c.iy, c.y0 + c.yw);
        QCOMPARE(ScanArea::blockCounts(c), blocks);
        QCOMPARE(ScanArea::hasBlocks(c), !blocks.isEmpty());

        // A walk of a condition with blocks visits exactly the counted
        // blocks, every centre inside the image.
        if (blocks.isEmpty())
            return;
        AnalyzeCond w = c;
        int visited = 0;
        do {
            QVERIFY(w.centreInside());
            ++visited;
        } while (w.step());
        QCOMPARE(visited, blocks.width() * blocks.height());
    }

    // A condition made elsewhere (not clipped) counts only the centres
    // inside the image.
    void countsOnlyCentresInsideForUnclippedConditions()
    {
        AnalyzeCond c;
        c.init(10, 10, 1, 1, QRectF(0, 0, 40, 7), -1, -1);
        QCOMPARE(c.blocksPerRow(), 13);
        QCOMPARE(ScanArea::blockCounts(c), QSize(3, 2));
    }
};

QTEST_GUILESS_MAIN(ScanAreaTest)
#include "ScanAreaTest.moc"
