/*
 * Checks ScanArea's grid of analysis blocks. scanCond turns an image size, half block sizes and a
 * floating area into an AnalyzeCond, whose corners, steps and first centre are compared here, and
 * blockCounts and a walk by step() must agree on how many blocks there are. A second case compares
 * the centres a walk meets on the image with those of an uncut grid, so that cutting the area at
 * maxReach times the longer image side drops only blocks off the image. A third counts the blocks
 * whose box around the centre meets the image and compares the walk's count with
 * boxesMeetingImage.
 */
#include "mainwindow/ScanArea.h"

#include <QtTest>

#include <random>

class ScanAreaTest : public QObject
{
    Q_OBJECT
private slots:
    // The area is taken as it is: the grid starts at x0 + xw, y0 + yw also
    // where that lies outside the image.
    void gridAndCounts_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // Half block sizes; the step between centres is twice their absolute value plus one.
        QTest::addColumn<int>("hw");
        QTest::addColumn<int>("hh");
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<QRect>("range");  // x0, y0, x1 - x0, y1 - y0
        // The first block centre (ix, iy): x0 + |hw|, y0 + |hh|.
        QTest::addColumn<QPoint>("first");
        // Columns and rows of the grid: at least one of each, even for an empty area.
        QTest::addColumn<QSize>("blocks");
        // Step 21 along x: centres 10, 31, 52, 73 and 94 lie before 100, 115 does not, so 5
        // columns; along y 10 and 31 lie before 50, so 2 rows.
        QTest::newRow("whole image, half widths 10")
            << 100 << 50 << 10 << 10 << QRectF(0, 0, 100, 50) << QRect(0, 0, 100, 50) << QPoint(10, 10)
            << QSize(5, 2);
        QTest::newRow("one-pixel blocks") << 4 << 3 << 0 << 0 << QRectF(0, 0, 4, 3) << QRect(0, 0, 4, 3)
                                          << QPoint(0, 0) << QSize(4, 3);
        // |hw| = 3, step 7: centres 3 + 7k below 100 for k up to 13, 14 columns; |hh| = 1, step 3:
        // 1 + 3k below 50 for k up to 16, 17 rows.
        QTest::newRow("negative half widths count as positive")
            << 100 << 50 << -3 << -1 << QRectF(0, 0, 100, 50) << QRect(0, 0, 100, 50) << QPoint(3, 1)
            << QSize(14, 17);
        // The corners come out as -4 and 10; from -3 in steps of 3 the centres -3, 0, 3, 6 and 9
        // give 5 a side.
        QTest::newRow("view window from x = -4.4 to 10.4")
            << 6 << 6 << 1 << 1 << QRectF(-4.4, -4.4, 14.8, 14.8) << QRect(-4, -4, 14, 14) << QPoint(-3, -3)
            << QSize(5, 5);
        QTest::newRow("area past the right and bottom edges")
            << 100 << 50 << 2 << 2 << QRectF(90, 40, 50, 50) << QRect(90, 40, 50, 50) << QPoint(92, 42)
            << QSize(10, 10);
        QTest::newRow("area narrower than a block: one block")
            << 100 << 50 << 10 << 10 << QRectF(5, 5, 3, 3) << QRect(5, 5, 3, 3) << QPoint(15, 15) << QSize(1, 1);
        QTest::newRow("empty area: one block")
            << 100 << 50 << 0 << 0 << QRectF(7, 8, 0, 0) << QRect(7, 8, 0, 0) << QPoint(7, 8) << QSize(1, 1);
        // The first centre at 10 already lies past x1 = 4, yet it counts: each row holds at least
        // one block.
        QTest::newRow("block wider than the image: one block")
            << 4 << 3 << 10 << 0 << QRectF(0, 0, 4, 3) << QRect(0, 0, 4, 3) << QPoint(10, 0) << QSize(1, 3);
        QTest::newRow("area wholly above the image")
            << 100 << 50 << 0 << 0 << QRectF(10, -9, 5, 5) << QRect(10, -9, 5, 5) << QPoint(10, -9)
            << QSize(5, 5);
        // With a 0 x 0 image the area stays as given and nothing is cut.
        QTest::newRow("no image") << 0 << 0 << 0 << 0 << QRectF(0, 0, 10, 10) << QRect(0, 0, 10, 10)
                                  << QPoint(0, 0) << QSize(10, 10);
        // Beyond three times the longer side past an edge the area is cut.
        QTest::newRow("three longer sides past every edge are kept")
            << 10 << 8 << 0 << 0 << QRectF(-30, -30, 70, 68) << QRect(-30, -30, 70, 68) << QPoint(-30, -30)
            << QSize(70, 68);
        // The longer side is 10, so the bound lies 30 past each edge: x from -30 to 40, y from -30
        // to 38.
        QTest::newRow("area far past every edge is cut")
            << 10 << 8 << 0 << 0 << QRectF(-1e9, -1e9, 3e9, 3e9) << QRect(-30, -30, 70, 68) << QPoint(-30, -30)
            << QSize(70, 68);
        // The cut moves the start by whole steps: centres -2147483647 + 3k.
        QTest::newRow("full 32-bit corners")
            << 10 << 8 << 1 << 1 << QRectF(-2147483648.0, -2147483648.0, 4294967295.0, 4294967295.0)
            << QRect(-29, -29, 69, 67) << QPoint(-28, -28) << QSize(23, 22);
        // The first centre -12 sits on the bound -12, so nothing is cut; -12 + 3k below 4 gives 6
        // columns.
        QTest::newRow("start a half size beyond the bound is not cut")
            << 4 << 4 << 1 << 1 << QRectF(-13, 0, 17, 4) << QRect(-13, 0, 17, 4) << QPoint(-12, 1)
            << QSize(6, 1);
        // The start is cut to the bound 100 + 3 * 100 = 400, where x1 also ends, leaving one
        // column over y from 5 to 7.
        QTest::newRow("area wholly beyond the bound: one block per row")
            << 100 << 50 << 0 << 0 << QRectF(1e6, 5, 10, 3) << QRect(400, 5, 0, 3) << QPoint(400, 5)
            << QSize(1, 3);
    }
    void gridAndCounts()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, hw);
        QFETCH(int, hh);
        QFETCH(QRectF, area);
        QFETCH(QRect, range);
        QFETCH(QPoint, first);
        QFETCH(QSize, blocks);
        const AnalyzeCond c = ScanArea::scanCond(width, height, hw, hh, area);
        // Corners, not sizes: an uncut far corner must not overflow the test.
        QCOMPARE(QPoint(c.x0, c.y0), range.topLeft());
        QCOMPARE(QPoint(c.x1, c.y1), range.topLeft() + QPoint(range.width(), range.height()));
        QCOMPARE(c.width, width);
        QCOMPARE(c.xw, std::abs(hw));
        // The steps between centres are 2|h| + 1, so neighbouring blocks touch without
        // overlapping.
        QCOMPARE(c.dx, 2 * std::abs(hw) + 1);
        QCOMPARE(c.dy, 2 * std::abs(hh) + 1);
        QCOMPARE(QPoint(c.ix, c.iy), first);
        QCOMPARE(ScanArea::blockCounts(c), blocks);

        // A walk visits exactly the counted blocks.
        AnalyzeCond w = c;
        int visited = 0;
        // The first block counts before step() is asked; step() returns false once the last block
        // has been visited.
        do
            ++visited;
        while (w.step());
        QCOMPARE(visited, blocks.width() * blocks.height());
    }

    // The cut drops whole steps of blocks far off the image: the blocks on
    // the image are those of the uncut area, at the same places.
    void cutKeepsTheBlocksOnTheImage_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("hw");
        QTest::addColumn<int>("hh");
        QTest::addColumn<QRect>("area");
        QTest::newRow("start more than three sides left") << 4 << 4 << 1 << 1 << QRect(-13, 0, 17, 4);
        QTest::newRow("start one step further left") << 4 << 4 << 1 << 1 << QRect(-16, 0, 20, 4);
        QTest::newRow("far left and above") << 10 << 8 << 2 << 3 << QRect(-1000003, -777777, 1000020, 777790);
        QTest::newRow("half size beyond the bound") << 4 << 3 << 20 << 15 << QRect(-100, -90, 110, 100);
        QTest::newRow("area wholly left, huge half size") << 4 << 4 << 20 << 0 << QRect(-70, 0, 10, 4);
        QTest::newRow("area wholly left") << 4 << 4 << 1 << 1 << QRect(-1000, 0, 10, 4);
        QTest::newRow("area wholly right") << 4 << 4 << 1 << 1 << QRect(1000, 0, 10, 4);
        // A far right end: the cut has to shorten the walk at its end as well as at its start.
        QTest::newRow("far right end") << 5 << 4 << 0 << 1 << QRect(-3, -2, 1000000, 1000000);
        // Seeded so that a failure can be run again.
        std::mt19937 random(20240301);
        // uniform_int_distribution draws from both bounds inclusive.
        const auto in = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
        // 2000 random images up to 12 x 12, half sizes from -25 to 25, and areas starting from
        // -200 to 60 with sides up to 300.
        for (int k = 0; k < 2000; ++k) {
            const int w = in(1, 12);
            const int h = in(1, 12);
            const int x0 = in(-200, 60);
            const int y0 = in(-200, 60);
            QTest::addRow("random %d", k) << w << h << in(-25, 25) << in(-25, 25)
                                          << QRect(x0, y0, in(0, 300), in(0, 300));
        }
    }
    void cutKeepsTheBlocksOnTheImage()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, hw);
        QFETCH(int, hh);
        QFETCH(QRect, area);
        // Centres of the uncut area on the image, worked out along each axis:
        // the first always, the others while before the area's end.
        const auto uncut = [](qint64 a0, qint64 a1, int half, int side) {
            const qint64 h = std::abs(half);
            const qint64 step = 2 * h + 1;
            const qint64 first = a0 + h;
            QList<qint64> on;
            // k starts at the first centre on or past 0: for first = -12 and step 3, (12 + 2) / 3
            // = 4, which gives centre 0.
            for (qint64 k = first >= 0 ? 0 : (-first + step - 1) / step;; ++k) {
                const qint64 c = first + k * step;
                // k > 0 lets the first centre through even when it lies past a1, since a walk
                // visits at least one block; a centre at or past side is off the image.
                if (c >= side || (k > 0 && c >= a1))
                    break;
                on << c;
            }
            return on;
        };
        // The area's end is summed in qint64 so that far areas cannot overflow int.
        const QList<qint64> xs = uncut(area.x(), qint64(area.x()) + area.width(), hw, width);
        const QList<qint64> ys = uncut(area.y(), qint64(area.y()) + area.height(), hh, height);

        AnalyzeCond c = ScanArea::scanCond(width, height, hw, hh, QRectF(area));
        QList<QPoint> walked;
        qint64 blocks = 0;
        do {
            ++blocks;
            // Only blocks whose centre lies on the image are collected, since only those must
            // match the uncut grid.
            if (c.centreInside())
                walked << QPoint(c.ix, c.iy);
        } while (c.step() && blocks <= 1000000);
        QList<QPoint> expected;
        for (qint64 y : ys)
            for (qint64 x : xs)
                expected << QPoint(int(x), int(y));
        QCOMPARE(walked, expected);
        // The cut keeps at most reach pixels past each edge, so the walk can hold no more blocks
        // than one per pixel of that span, plus one per side.
        const qint64 reach = ScanArea::maxReach * qint64(std::max(width, height));
        QVERIFY(blocks <= (2 * reach + width + 1) * (2 * reach + height + 1));
    }

    // Blocks whose box around the centre holds an image pixel, counted
    // against a walk that looks at every block; boxes wider than tall and
    // taller than wide, whose counts differ where the sides are taken for
    // each other.
    void boxesMeetingTheImage_data()
    {
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<int>("aw");    // analyze half size (the grid)
        QTest::addColumn<int>("boxW");  // half sizes of the box around a centre
        QTest::addColumn<int>("boxH");
        QTest::addColumn<qint64>("count");
        // Step 3 from 1: centres 1, 4 and 7 along both axes, 9 blocks.
        QTest::newRow("inside") << QRectF(0, 0, 10, 8) << 1 << 1 << 1 << qint64(3 * 3);
        QTest::newRow("view window past every edge") << QRectF(-9.5, -7, 30, 20) << 1 << 1 << 1 << qint64(4 * 3);
        QTest::newRow("wide boxes reach in from outside") << QRectF(-9.5, -7, 30, 20) << 1 << 4 << 4
                                                           << qint64(6 * 5);
        // Centres run from -2 to 11 and from -2 to 9; the 10 x 8 of them that lie on the image
        // count.
        QTest::newRow("one-pixel blocks") << QRectF(-2, -2, 14, 12) << 0 << 0 << 0 << qint64(10 * 8);
        QTest::newRow("area beside the image") << QRectF(20, 0, 10, 8) << 0 << 3 << 3 << qint64(0);
        // The box half size counts as 11: of the centres 20 to 29 only 20 reaches back, since 20 -
        // 11 < 10, on all 8 rows.
        QTest::newRow("negative box half size") << QRectF(20, 0, 10, 8) << 0 << -11 << -11 << qint64(1 * 8);
        QTest::newRow("beside the image, boxes reaching back") << QRectF(20, 0, 10, 8) << 0 << 11 << 0
                                                                << qint64(1 * 8);
        // The same 11 on the vertical side only: no column reaches back, so 0, which would not
        // hold if the sides were swapped.
        QTest::newRow("beside the image, tall boxes") << QRectF(20, 0, 10, 8) << 0 << 0 << 11 << qint64(0);
        QTest::newRow("below the image, tall boxes reaching back") << QRectF(0, 12, 10, 8) << 0 << 0 << -6
                                                                    << qint64(10 * 2);
        QTest::newRow("below the image, wide boxes") << QRectF(0, 12, 10, 8) << 0 << 6 << 0 << qint64(0);
        QTest::newRow("view window past every edge, flat boxes") << QRectF(-9.5, -7, 30, 20) << 1 << 4 << 1
                                                                  << qint64(6 * 3);
    }
    void boxesMeetingTheImage()
    {
        QFETCH(QRectF, area);
        QFETCH(int, aw);
        QFETCH(int, boxW);
        QFETCH(int, boxH);
        QFETCH(qint64, count);
        // Every case here uses a 10 x 8 image with equal half sizes along both axes.
        AnalyzeCond c = ScanArea::scanCond(10, 8, aw, aw, area);
        QCOMPARE(ScanArea::boxesMeetingImage(c, boxW, boxH), count);
        qint64 walked = 0;
        const int bw = std::abs(boxW);
        const int bh = std::abs(boxH);
        // A box meets the image when it overlaps [0, 10) x [0, 8); the bool adds 0 or 1.
        do
            walked += c.ix + bw >= 0 && c.ix - bw < 10 && c.iy + bh >= 0 && c.iy - bh < 8;
        while (c.step());
        QCOMPARE(walked, count);
    }
};

// A main without a GUI application: the test needs no display.
QTEST_GUILESS_MAIN(ScanAreaTest)
#include "ScanAreaTest.moc"
