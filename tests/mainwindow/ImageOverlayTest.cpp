#include "analysis/AnalyzeCond.h"
#include "analysis/Analyzed2DRes.h"
#include "display/ChCoord.h"
#include "input/ImageFixtures.h"
#include "input/TiffData.h"
#include "mainwindow/ImageOverlay.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

// Image pixels to screen at 10 screen pixels per image pixel, origin at (0, 0),
// y down, as the image view maps them.
void tenfold(ChCoord &cc)
{
    cc.setScreen(0, 0, 400, 300);
    cc.setReal(0, 0, 40, 30);
}

// A 4 x 3 map with value 10 y + x in every cell of side-by-side 1-pixel blocks.
void fillRamp(Analyzed2DRes &m)
{
    AnalyzeCond ac;
    ac.init(4, 3, 0, 0, QRectF(0, 0, 4, 3), -1, -1);
    m.setCond(ac);
    do
        m.setData(ac.ix, ac.iy, 0, 0, 10.0 * ac.iy + ac.ix);
    while (ac.step());
}

} // namespace

class ImageOverlayTest : public QObject
{
    Q_OBJECT
private slots:
    void rectangles()
    {
        ChCoord cc;
        tenfold(cc);
        QCOMPARE(ImageOverlay::binRect(3, 2, -1, 2), QRectF(2, 0, 3, 5));
        QCOMPARE(ImageOverlay::screenRect(cc, QRectF(2.55, 0, 3, 5)), QRect(25, 0, 30, 50));
        const int imin = std::numeric_limits<int>::min();
        const int limit = ImageOverlay::screenLimit;
        // |INT_MIN| stays positive and the corners are clamped, not wrapped.
        const QRectF huge = ImageOverlay::binRect(0, 0, imin, 0);
        QVERIFY(huge.width() > 0);
        QCOMPARE(ImageOverlay::screenRect(cc, huge).x(), -limit);
        QCOMPARE(ImageOverlay::screenRect(cc, huge).x() + ImageOverlay::screenRect(cc, huge).width(), limit);
        // Far out, the far edge is clamped as well: no int overflow in x + w.
        const QRect far = ImageOverlay::screenRect(cc, QRectF(3e9, -3e9, 3e9, 6e9));
        QCOMPARE(far, QRect(limit, -limit, 0, 2 * limit));
        ChCoord flat;
        flat.setReal(0, 0, 0, 0);  // no pixel anywhere: nothing non-finite leaks out
        QCOMPARE(ImageOverlay::screenRect(flat, QRectF(1, 1, 1, 1)).x(), 0);
    }

    void areaText_data()
    {
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole 4 x 3") << QRectF(0, 0, 4, 3) << QStringLiteral("(   0,    0)-(   4,    3)");
        QTest::newRow("fractions truncated") << QRectF(1.9, 2.5, 10.2, 100.9)
                                             << QStringLiteral("(   1,    2)-(  12,  103)");
        QTest::newRow("negative") << QRectF(-3.5, -1, 2, 12345) << QStringLiteral("(  -3,   -1)-(  -1,  12344)");
    }
    void areaText()
    {
        QFETCH(QRectF, area);
        QFETCH(QString, text);
        QCOMPARE(ImageOverlay::areaText(area), text);
    }

    // Only blocks whose value lies in [lo, hi] are marked, each 2 xw x 2 yw.
    void rangeBlocks()
    {
        Analyzed2DRes m;
        fillRamp(m);
        ChCoord cc;
        tenfold(cc);
        QList<QRect> out{QRect(1, 1, 1, 1)};
        AnalyzeCond ac;
        ac.init(4, 3, 0, 0, QRectF(0, 0, 4, 3), -1, -1);
        ac.step();  // the walk starts at the first block whatever the cursor
        ImageOverlay::rangeBlocks(cc, m, ac, 11, 13, out);
        QCOMPARE(out, (QList<QRect>{QRect(10, 10, 0, 0), QRect(20, 10, 0, 0), QRect(30, 10, 0, 0)}));

        // Blocks of 3 x 3 (centres (1, 1) and (4, 1)): the rectangle is 2 x 2.
        Analyzed2DRes big;
        AnalyzeCond bc;
        bc.init(6, 3, 1, 1, QRectF(0, 0, 6, 3), -1, -1);
        big.setCond(bc);
        big.setData(1, 1, 1, 1, 5);
        big.setData(4, 1, 1, 1, 7);
        ImageOverlay::rangeBlocks(cc, big, bc, 5, 5, out);
        QCOMPARE(out, (QList<QRect>{QRect(0, 0, 20, 20)}));
        ImageOverlay::rangeBlocks(cc, big, bc, 6, 5, out);
        QVERIFY(out.isEmpty());
        // An unfilled condition walks the one block (0, 0).
        ImageOverlay::rangeBlocks(cc, m, AnalyzeCond(), 0, 0, out);
        QCOMPARE(out, (QList<QRect>{QRect(0, 0, 0, 0)}));
    }

    void mapReadouts()
    {
        Analyzed2DRes m;
        fillRamp(m);
        QCOMPARE(ImageOverlay::mapValueText(m, 3, 2), QStringLiteral("23.0000"));
        QCOMPARE(ImageOverlay::mapValueText(m, 4, 2), QStringLiteral("0.0000"));
        QCOMPARE(ImageOverlay::mapValueText(m, -1, 0), QStringLiteral("0.0000"));
        m.proc[1] = 12345.678;
        QCOMPARE(ImageOverlay::mapValueText(m, 1, 0), QStringLiteral("1.0000"));
        m.useProc = true;  // the buffer on show
        QCOMPARE(ImageOverlay::mapValueText(m, 1, 0), QStringLiteral("12,345.6780"));
        // The fitted surface of 10 y + x, and 0 outside the map.
        m.surfaceFit.c[0] = m.surfaceFit.c[1] = m.surfaceFit.c[2] = 0;
        m.surfaceFit.c[3] = 1;
        m.surfaceFit.c[4] = 1000;
        m.surfaceFit.c[5] = 0.5;
        QCOMPARE(ImageOverlay::mapSurfaceText(m, 3, 2), QStringLiteral("2,003.5000"));
        QCOMPARE(ImageOverlay::mapSurfaceText(m, 3, 3), QStringLiteral("0.0000"));
        Analyzed2DRes empty;
        QCOMPARE(ImageOverlay::mapValueText(empty, 0, 0), QStringLiteral("0.0000"));
        QCOMPARE(ImageOverlay::mapSurfaceText(empty, 0, 0), QStringLiteral("0.0000"));
    }

    void pixelReadouts_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("dark");
        QTest::newRow("small") << 12.0 << QStringLiteral("12") << QStringLiteral("12");
        QTest::newRow("four digits") << 1234.0 << QStringLiteral("1,234") << QStringLiteral("1,234");
        QTest::newRow("rounded") << 65535.0 << QStringLiteral("6.554e+04") << QStringLiteral("65,535");
        QTest::newRow("large") << 4000000.0 << QStringLiteral("4e+06") << QStringLiteral("4e+06");
        QTest::newRow("fraction") << 0.125 << QStringLiteral("0.125") << QStringLiteral("0.125");
    }
    void pixelReadouts()
    {
        QFETCH(double, v);
        QFETCH(QString, image);
        QFETCH(QString, dark);
        std::unique_ptr<TiffData> d(ImageFixtures::makeRecord(TiffData::TextF32, 2, 1, {v, 0}));
        QCOMPARE(ImageOverlay::pixelValueText(*d, 0, 0), image);
        QCOMPARE(ImageOverlay::darkValueText(*d, 0, 0), dark);
        QCOMPARE(ImageOverlay::pixelValueText(*d, 5, 0), QStringLiteral("0"));
    }

    // The cursor: a red bin and olive lines; positions XORed with their labels.
    void drawing()
    {
        QImage img(400, 300, QImage::Format_RGB32);
        img.fill(Qt::white);
        ChCoord cc;
        tenfold(cc);
        {
            QPainter p(&img);
            ImageOverlay::drawCursor(&p, cc, 5, 4, 0, 0, 40, 30);
        }
        QCOMPARE(QColor(img.pixel(60, 45)), QColor(255, 0, 0));  // right edge of the bin
        QCOMPARE(QColor(img.pixel(200, 40)), QColor(192, 192, 0));  // horizontal hair
        QCOMPARE(QColor(img.pixel(50, 200)), QColor(192, 192, 0));  // vertical hair

        img.fill(Qt::white);
        {
            QPainter p(&img);
            p.setPen(QColor(200, 128, 0));
            ImageOverlay::drawPositions(&p, cc, {QStringLiteral("[A1] 20 10"), QStringLiteral("[B] x 3")}, 1, 1);
            QCOMPARE(p.compositionMode(), QPainter::RasterOp_SourceXorDestination);
        }
        const QColor xored(255 ^ 200, 255 ^ 128, 255 ^ 0);
        QCOMPARE(QColor(img.pixel(190, 100)), xored);  // left edge of the bin at (20, 10)
        QCOMPARE(QColor(img.pixel(20, 40)), xored);    // "x" reads 0: the bin at (0, 3)
        // The label lies centred under the bin.
        int marked = 0;
        for (int y = 110; y < 125; ++y)
            for (int x = 150; x < 250; ++x)
                marked += img.pixel(x, y) != qRgb(255, 255, 255);
        QVERIFY(marked > 0);
    }
};

QTEST_MAIN(ImageOverlayTest)
#include "ImageOverlayTest.moc"
