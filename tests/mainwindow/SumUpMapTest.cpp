/*
 * Tests SumUpMap::compute, which sums, for each block of an analysis tiling, the box sums of the
 * images picked by [from, to) index ranges and writes the totals into an Analyzed2DRes map. It can
 * also save the map as a picture. Constant images give totals that can be checked by hand. The row
 * test builds a reference block by block with boxSum and requires the same bits from both the
 * image-list and the StackBoxSums overloads. The last two tests check the saved PNG and that a
 * failed save leaves the earlier file intact.
 */
#include "mainwindow/SumUpMap.h"

#include "analysis/AnalyzeCond.h"
#include "analysis/Analyzed2DRes.h"
#include "common/TestUtil.h"
#include "input/ImageFixtures.h"
#include "input/StackBoxSums.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using ImageFixtures::makeRecord;

namespace {

// Owns the image records made for a test and deletes them all when it goes out of scope.
struct Stack {
    QList<TiffData *> images;
    ~Stack() { qDeleteAll(images); }
};

using Ranges = QList<QPair<int, int>>;

// Builds a tiling of a w by h image with half widths xw and yw over area. The two -1 steps lay the
// blocks side by side, matching the -1 in the row test's step column.
AnalyzeCond condOf(int w, int h, int xw, int yw, QRectF area)
{
    AnalyzeCond c;
    c.init(w, h, xw, yw, area, -1, -1);
    return c;
}

} // namespace

class SumUpMapTest : public QObject
{
    Q_OBJECT

private slots:
    void constantImages_data();
    void constantImages();
    void rowWalkEqualsBoxSums_data();
    void rowWalkEqualsBoxSums();
    void savesThePicture();
    void failedPictureKeepsTheOld();
};

void SumUpMapTest::constantImages_data()
{
    QTest::addColumn<Ranges>("ranges");
    QTest::addColumn<double>("perPixel"); // the sum of the images' constants
    // The images hold the constants 1, 2 and 3, and indices past the end are skipped. So 0-1000
    // sums 1+2+3 = 6, 0-2 and 1-3 give (1+2)+(2+3) = 8, and -5 to 1 keeps only index 0.
    QTest::newRow("0-1000 over 3 images") << Ranges{{0, 1000}} << 6.0;
    QTest::newRow("0-2 and 1-3: image 1 twice") << Ranges{{0, 2}, {1, 3}} << 8.0;
    QTest::newRow("from not below to") << Ranges{{2, 1}, {2, 2}} << 0.0;
    QTest::newRow("negative start") << Ranges{{-5, 1}} << 1.0;
    QTest::newRow("no range") << Ranges{} << 0.0;
}

void SumUpMapTest::constantImages()
{
    QFETCH(Ranges, ranges);
    QFETCH(double, perPixel);
    Stack s;
    for (int k = 1; k <= 3; ++k)
        s.images << makeRecord(TiffData::ImgU16, 6, 4, QList<double>(24, k));
    Analyzed2DRes map("Sum Up Img");
    // 3 x 1 blocks at x = 1, 4.
    SumUpMap::compute(s.images, ranges, condOf(6, 4, 1, 0, QRectF(0, 0, 6, 4)), map, QString());
    QCOMPARE(map.cond.width, 6);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            QCOMPARE(map.valueAt(x, y), 3 * perPixel);
    QVERIFY(map.imgValid);
}

void SumUpMapTest::rowWalkEqualsBoxSums_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("half");
    QTest::addColumn<int>("step"); // -1: blocks side by side
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QRectF>("area");
    // The area reaches past the image, so blocks are clipped on every side.
    const QSize small(7, 5);
    const QRectF past(-2, -1, 11, 8);
    QTest::newRow("16-bit, 5 x 5 blocks") << int(TiffData::ImgU16) << 2 << -1 << small << past;
    QTest::newRow("16-bit, single pixels") << int(TiffData::ImgU16) << 0 << -1 << small << past;
    QTest::newRow("32-bit, 3 x 3 blocks") << int(TiffData::ImgU32) << 1 << -1 << small << past;
    QTest::newRow("16-bit, overlapping blocks") << int(TiffData::ImgU16) << 1 << 1 << small << past;
    QTest::newRow("float, 3 x 3 blocks") << int(TiffData::TextF32) << 1 << -1 << small << past;
    // Boxes large enough for the summed-area tables to be used.
    QTest::newRow("16-bit, 7 x 7 blocks") << int(TiffData::ImgU16) << 3 << -1 << small << past;
    QTest::newRow("32-bit, 7 x 7 overlapping blocks") << int(TiffData::ImgU32) << 3 << 2 << small << past;
    // An area selected inside the image: image rows and columns on every
    // side of the tiling, which the shifted images move across its edges.
    const QSize tall(20, 40);
    QTest::newRow("16-bit, 5 x 5 blocks inside") << int(TiffData::ImgU16) << 2 << -1 << tall << QRectF(5, 13, 10, 10);
    QTest::newRow("32-bit, 3 x 3 blocks inside") << int(TiffData::ImgU32) << 1 << -1 << tall << QRectF(4, 7, 11, 8);
    QTest::newRow("16-bit, single pixels inside") << int(TiffData::ImgU16) << 0 << -1 << tall << QRectF(3, 30, 9, 4);
    QTest::newRow("16-bit, 7 x 7 blocks inside") << int(TiffData::ImgU16) << 3 << -1 << tall << QRectF(2, 20, 14, 15);
    // The tiling ends on the last image row, but not on the last column.
    QTest::newRow("16-bit, 3 x 3 blocks to the last row") << int(TiffData::ImgU16) << 1 << -1 << QSize(20, 15)
                                                          << QRectF(2, 6, 12, 9);
}

void SumUpMapTest::rowWalkEqualsBoxSums()
{
    QFETCH(int, kind);
    QFETCH(int, half);
    QFETCH(int, step);
    QFETCH(QSize, image);
    QFETCH(QRectF, area);
    const int w = image.width();
    const int h = image.height();
    Stack s;
    for (int k = 0; k < 5; ++k) {
        QList<double> v;
        for (int i = 0; i < w * h; ++i)
            v << double((i * 7919 + k * 104729) % 65536) + (kind == TiffData::TextF32 ? 0.37 : 0.0);
        s.images << makeRecord(kind, w, h, v);
    }
    // Giving each image a different shift makes its boxes land on a different window, which
    // crosses the image edges.
    s.images[1]->shiftX = 2;
    s.images[2]->shiftY = -1;
    s.images[3]->shiftX = -3;
    s.images[4]->shiftX = 1;
    s.images[4]->shiftY = 2;
    AnalyzeCond ac;
    ac.init(w, h, half, half, area, step, step);
    // The ranges overlap and run past the five images. Every image except image 0 is counted
    // twice, and 3-9 adds only images 3 and 4 because indices from 5 on are skipped.
    const Ranges ranges{{0, 5}, {1, 3}, {3, 9}};
    Analyzed2DRes map;
    SumUpMap::compute(s.images, ranges, ac, map, QString());

    // The same blocks written with one boxSum per block and image, in the
    // ranges' order.
    Analyzed2DRes expected;
    expected.setCond(ac);
    // A restarted copy walks the same tiling from the first block without touching ac.
    AnalyzeCond c = ac;
    c.restart();
    do {
        double sum = 0;
        for (const auto &r : ranges)
            for (int j = r.first; j < r.second; ++j)
                if (j >= 0 && j < s.images.size())
                    sum += s.images.at(j)->boxSum(c.ix, c.iy, c.xw, c.yw);
        expected.setData(c.ix, c.iy, c.xw, c.yw, sum);
    } while (c.step());
    // sameBits requires identical doubles, so compute must add the images range by range in the
    // ranges' order, as the loop above does.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            QVERIFY2(TestUtil::sameBits(map.valueAt(x, y), expected.valueAt(x, y)),
                     qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
    QVERIFY(TestUtil::sameBits(map.min, expected.min));
    QVERIFY(TestUtil::sameBits(map.max, expected.max));

    // From the stack's summed-area tables: the same bits.
    StackBoxSums sums;
    sums.setStack(s.images);
    Analyzed2DRes viaTables;
    SumUpMap::compute(sums, ranges, ac, viaTables, QString());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            QVERIFY(TestUtil::sameBits(viaTables.valueAt(x, y), expected.valueAt(x, y)));
}

void SumUpMapTest::savesThePicture()
{
    Stack s;
    s.images << makeRecord(TiffData::ImgU16, 4, 4, QList<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                                                 12, 13, 14, 15, 16});
    QTemporaryDir dir;
    Analyzed2DRes map;
    SumUpMap::compute(s.images, Ranges{{0, 1}}, condOf(4, 4, 0, 0, QRectF(0, 0, 4, 4)), map,
                      dir.filePath("sumUpImg.png"));
    QImage img(dir.filePath("sumUpImg.png"));
    // Single-pixel blocks over a 4 x 4 image give a picture of the same size.
    QCOMPARE(img.size(), QSize(4, 4));
}

// A picture that cannot be written whole (the disk fills up) leaves the
// earlier one as it was, and nothing beside it.
void SumUpMapTest::failedPictureKeepsTheOld()
{
    Stack s;
    s.images << makeRecord(TiffData::ImgU16, 4, 4, QList<double>(16, 3.0));
    QTemporaryDir dir;
    const QString png = dir.filePath("sumUpImg.png");
    const QByteArray old("the picture of the last Sum Up");
    QVERIFY(TestUtil::writeTextFile(png, old));
    Analyzed2DRes map;
    {
        // While this limit is active, written files cannot grow past 10 bytes, so the PNG write
        // fails. Checking active() keeps the test from passing when the limit could not be set.
        TestUtil::FileSizeLimit full(10);
        QVERIFY(full.active());
        SumUpMap::compute(s.images, Ranges{{0, 1}}, condOf(4, 4, 0, 0, QRectF(0, 0, 4, 4)), map, png);
    }
    QCOMPARE(TestUtil::readAll(png), old);
    // Only the old file remains, so no partial or temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"sumUpImg.png"});
}

QTEST_MAIN(SumUpMapTest)
#include "SumUpMapTest.moc"
