/*
 * Unit tests of TiffData's pixel access and statistics: pixelValue, setPixel, boxSum, rectMean and
 * neighbourMean on ramp or given images of the three pixel kinds, the repair of listed bad pixels
 * through ErrPoints, and the stack helpers clearImageStack and stackBracket. Records come from
 * ImageFixtures and are held in unique_ptr, so each case frees its own. Each ErrPoints list is
 * local to its case and is assigned to the record's errPoints pointer before the call that reads
 * it. Shifts are set on the record to show that reads and writes move with shiftX and shiftY.
 */
#include "input/ErrPoints.h"
#include "input/ImageFixtures.h"
#include "input/TiffData.h"

#include <QtTest>

#include <cfloat>
#include <cmath>
#include <limits>

#include <memory>

using ImageFixtures::makeRamp;
using ImageFixtures::makeRecord;

class TiffDataTest : public QObject
{
    Q_OBJECT
private slots:
    // A default record has no pixels, and min and max start at the far ends of the double range,
    // so the first real value replaces both. Reads give 0.
    void newRecordIsEmpty()
    {
        TiffData d;
        QCOMPARE(d.pixelKind, int(TiffData::NoPixels));
        QCOMPARE(d.errPoints, &globalErrPoints);
        QCOMPARE(d.exposureMs, 100.0);
        QCOMPARE(d.bytesPerPixel, qint16(2));
        QCOMPARE(d.min, 1.7976931348623157e308);
        QCOMPARE(d.max, -1.7976931348623157e308);
        QCOMPARE(d.pixelValue(0, 0), 0.0);
        QCOMPARE(d.boxSum(0, 0, 5, 5), 0.0);
        d.setPixel(0, 0, 1);  // no rows: ignored
    }

    // Ramp image 4 x 3 with pixel (x, y) = 10 y + x.
    void pixelAndBoxSum_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("shiftX");
        QTest::addColumn<int>("shiftY");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("hw");
        QTest::addColumn<int>("hh");
        QTest::addColumn<double>("pixel");
        QTest::addColumn<double>("box");
        // box rows: the pixels inside the box, outside ones count 0.
        QTest::newRow("inside") << 1 << 0 << 0 << 1 << 1 << 1 << 1 << 11.0 << 99.0;
        QTest::newRow("top-left corner") << 1 << 0 << 0 << 0 << 0 << 1 << 1 << 0.0 << 22.0;
        QTest::newRow("bottom-right corner") << 1 << 0 << 0 << 3 << 2 << 1 << 1 << 23.0 << 70.0;
        // Half widths of -1 give the same box as 1.
        QTest::newRow("negative half widths") << 1 << 0 << 0 << 0 << 0 << -1 << -1 << 0.0 << 22.0;
        QTest::newRow("outside") << 1 << 0 << 0 << 4 << 0 << 0 << 0 << 0.0 << 0.0;
        QTest::newRow("far outside box") << 1 << 0 << 0 << 100 << 100 << 2 << 2 << 0.0 << 0.0;
        // Half widths of 2147483647 reach past the int range at x+hw, and the box still sums the
        // whole image: 6+46+86 = 138.
        QTest::newRow("huge box") << 1 << 0 << 0 << 0 << 0 << 2147483647 << 2147483647 << 0.0 << 138.0;
        // Pixel x reads column x - shiftX and y reads row y - shiftY, so with shiftX 3, x 3 is
        // column 0.
        QTest::newRow("shift 3: column 0") << 1 << 3 << 0 << 3 << 0 << 0 << 0 << 0.0 << 0.0;
        QTest::newRow("shift 3: column 1") << 1 << 3 << 0 << 4 << 1 << 0 << 0 << 11.0 << 11.0;
        QTest::newRow("shift 3: left of image") << 1 << 3 << 0 << 2 << 0 << 0 << 0 << 0.0 << 0.0;
        // Shift (-1,1): (0,1) reads column 1 of row 0, value 1, and the box over x -1..1 on that
        // row sums 0+1+2 = 3.
        QTest::newRow("shift -1,1") << 1 << -1 << 1 << 0 << 1 << 1 << 0 << 1.0 << 3.0;
        QTest::newRow("32-bit kind") << 2 << 0 << 0 << 2 << 1 << 1 << 1 << 12.0 << 108.0;
        QTest::newRow("float kind") << 3 << 0 << 0 << 2 << 1 << 1 << 1 << 12.0 << 108.0;
    }
    void pixelAndBoxSum()
    {
        QFETCH(int, kind);
        QFETCH(int, shiftX);
        QFETCH(int, shiftY);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(int, hw);
        QFETCH(int, hh);
        QFETCH(double, pixel);
        QFETCH(double, box);
        std::unique_ptr<TiffData> d(makeRamp(kind, 4, 3));
        d->shiftX = shiftX;
        d->shiftY = shiftY;
        QCOMPARE(d->pixelValue(x, y), pixel);
        QCOMPARE(d->boxSum(x, y, hw, hh), box);
    }

    // The 16-bit kind truncates toward zero and clamps to 0..65535, storing NaN as 0. The 32-bit
    // kind clamps to 4294967295. The float kind keeps fractions and clamps to FLT_MAX.
    void setPixelClampsAndShifts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("v");
        QTest::addColumn<double>("stored");
        QTest::newRow("16-bit truncates") << 1 << 7.9 << 7.0;
        QTest::newRow("16-bit negative truncates toward zero") << 1 << -0.7 << 0.0;
        QTest::newRow("16-bit negative") << 1 << -5.0 << 0.0;
        QTest::newRow("16-bit above range") << 1 << 70000.0 << 65535.0;
        QTest::newRow("16-bit NaN") << 1 << qQNaN() << 0.0;
        QTest::newRow("32-bit above 16 bits") << 2 << 70000.5 << 70000.0;
        QTest::newRow("32-bit above range") << 2 << 1e12 << 4294967295.0;
        QTest::newRow("float keeps fraction") << 3 << 2.5 << 2.5;
        QTest::newRow("float beyond range") << 3 << 1e300 << double(FLT_MAX);
    }
    // With shiftX 1, x 1..3 writes columns 0..2. The final box over x 1..3 shows that the write at
    // x 4 landed nowhere: row 0 holds stored, the ramp's 1, and 99.
    void setPixelClampsAndShifts()
    {
        QFETCH(int, kind);
        QFETCH(double, v);
        QFETCH(double, stored);
        std::unique_ptr<TiffData> d(makeRamp(kind, 3, 2));
        d->shiftX = 1;
        d->setPixel(1, 0, v);  // column 0
        QCOMPARE(d->pixelValue(1, 0), stored);
        d->setPixel(0, 0, 99);  // left of the image: ignored
        d->setPixel(3, 0, 99);  // column 2 is the last inside
        QCOMPARE(d->pixelValue(3, 0), 99.0);
        d->setPixel(4, 0, 99);
        QCOMPARE(d->boxSum(2, 0, 1, 0), stored + 1 + 99);
    }

    // Each of x, y, width and height is truncated, and the box spans x..x+width by y..y+height
    // inclusive. Every box cell counts in the divisor, and an empty or NaN rectangle gives 0.
    void rectMean_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("mean");
        QTest::newRow("one pixel, width 0.5") << QRectF(1, 1, 0.5, 0) << 11.0;
        QTest::newRow("2 x 2") << QRectF(0, 0, 1, 1) << (0 + 1 + 10 + 11) / 4.0;
        // x 1.9 and width 1.7 truncate to 1 and 1, giving columns 1..2. y 0.2 and height 0.9
        // truncate to 0 and 0, giving row 0. The mean is (1+2)/2.
        QTest::newRow("fractions truncate") << QRectF(1.9, 0.2, 1.7, 0.9) << 1.0 + 0.5;  // cols 1..2, row 0
        // Only (3,2) lies inside the 2 x 2 box, yet all four cells divide: 23/4.
        QTest::newRow("outside counts in divisor") << QRectF(3, 2, 1, 1) << 23.0 / 4;
        QTest::newRow("empty width -1") << QRectF(0, 0, -1, 0) << 0.0;
        QTest::newRow("empty height -3") << QRectF(0, 0, 2, -3) << 0.0;
        QTest::newRow("NaN rectangle") << QRectF(qQNaN(), 0, 0, 0) << 0.0;
    }
    void rectMean()
    {
        QFETCH(QRectF, rect);
        QFETCH(double, mean);
        std::unique_ptr<TiffData> d(makeRamp(TiffData::ImgU16, 4, 3));
        QCOMPARE(d->rectMean(rect), mean);
    }

    // The mean of the neighbours inside the image, up to eight, leaving out the pixel itself. With
    // no neighbour inside, the result is 0.
    void neighbourMeanAtEdges_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<double>("mean");
        // 3 x 3 image, pixel (x, y) = 10 y + x.
        QTest::newRow("centre: all eight") << 1 << 1 << (0 + 1 + 2 + 10 + 12 + 20 + 21 + 22) / 8.0;
        QTest::newRow("first row: no row above") << 1 << 0 << (0 + 2 + 10 + 11 + 12) / 5.0;
        QTest::newRow("last row: no row below") << 1 << 2 << (10 + 11 + 12 + 20 + 22) / 5.0;
        QTest::newRow("corner") << 0 << 0 << (1 + 10 + 11) / 3.0;
        QTest::newRow("outside, no neighbour inside") << 5 << 5 << 0.0;
    }
    void neighbourMeanAtEdges()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(double, mean);
        std::unique_ptr<TiffData> d(makeRamp(TiffData::ImgU16, 3, 3));
        // The list is empty, so no neighbour is left out as listed.
        ErrPoints none;
        d->errPoints = &none;
        QCOMPARE(d->neighbourMean(x, y), mean);
    }

    // The list holds detector coordinates: with offsets (100, 200), the
    // listed detector pixel (101, 201) is image pixel (1, 1).
    void repairUsesDetectorCoordinates()
    {
        // repairErrPoints replaces each listed pixel inside the image with the mean of its
        // neighbours, skipping neighbours that are also listed while use is on.
        std::unique_ptr<TiffData> d(makeRecord(TiffData::ImgU16, 3, 3,
                                               {1, 1, 1,
                                                1, 900, 800,
                                                1, 1, 1}));
        d->xOffset = 100;
        d->yOffset = 200;
        ErrPoints list;
        list.addPoint({101, 201});
        list.addPoint({102, 201});
        list.addPoint({500, 500});  // not in the image: skipped
        list.use = true;
        d->errPoints = &list;
        // Subtracting xOffset and yOffset maps the listed (101,201) to image pixel (1,1) and
        // (102,201) to (2,1).
        d->repairErrPoints();
        // (1, 1): neighbours except the listed (2, 1): seven ones.
        QCOMPARE(d->pixelValue(1, 1), 1.0);
        // (2, 1): its neighbours inside except the listed (1, 1): four ones.
        QCOMPARE(d->pixelValue(2, 1), 1.0);

        // With the use flag off, listed neighbours count with their value.
        std::unique_ptr<TiffData> e(makeRecord(TiffData::ImgU16, 3, 1, {4, 100, 8}));
        ErrPoints off;
        off.addPoint({0, 0});
        off.addPoint({1, 0});
        e->errPoints = &off;
        // With use off, no neighbour is skipped. (0,0) has one neighbour inside, (1,0), so it
        // becomes 100 before (1,0) is repaired.
        e->repairErrPoints();
        QCOMPARE(e->pixelValue(0, 0), 100.0);
        QCOMPARE(e->pixelValue(1, 0), (100 + 8) / 2.0);  // repaired (0, 0) counts with its new value
    }

    // When every neighbour is listed and use is on, no neighbour counts and the mean is 0.
    void neighbourMeanAllListedIsZero()
    {
        std::unique_ptr<TiffData> d(makeRecord(TiffData::ImgU16, 2, 1, {5, 7}));
        ErrPoints list;
        list.addPoint({0, 0});
        list.addPoint({1, 0});
        list.use = true;
        d->errPoints = &list;
        QCOMPARE(d->neighbourMean(0, 0), 0.0);
    }

    // clearImageStack deletes each record in the list, whatever its pixel kind, including a record
    // with no pixels, and leaves the list empty.
    void clearImageStackDeletesAll()
    {
        QList<TiffData *> stack{makeRamp(TiffData::ImgU16, 2, 2), makeRamp(TiffData::TextF32, 2, 2),
                                new TiffData};
        clearImageStack(stack);
        QVERIFY(stack.isEmpty());  // ASan reports a leak or double free otherwise
    }

    // The two records bracketing an energy are the ones the stack's own
    // halving finds, written out here: on the ends, between and outside
    // them, on repeated energies, on stacks out of order and with a NaN
    // energy, and at a NaN energy.
    void stackBracketIsTheHalving_data()
    {
        // Each row is a stack of energies in the given order, which need not be sorted.
        QTest::addColumn<QList<double>>("energies");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("two") << QList<double>{9000, 9010};
        QTest::newRow("three") << QList<double>{9000, 9005, 9010};
        QTest::newRow("uneven") << QList<double>{8950, 8990, 8999.5, 9000, 9002.25, 9030, 9100};
        QTest::newRow("repeated") << QList<double>{9000, 9005, 9005, 9005, 9010, 9010, 9020};
        QTest::newRow("out of order") << QList<double>{9000, 9030, 9010, 9005, 9040, 9020};
        QTest::newRow("NaN energy") << QList<double>{9000, 9005, nan, 9015, 9020};
    }
    void stackBracketIsTheHalving()
    {
        QFETCH(QList<double>, energies);
        QList<TiffData *> stack;
        for (double e : energies) {
            stack.append(new TiffData);
            stack.last()->energy = e;
        }
        const qsizetype n = stack.size();
        // The reference bracket: below the first energy gives (0,1), at or above the last gives
        // (n-2,n-1), and otherwise halving keeps energies[lo] <= e < energies[hi]. For {9000,
        // 9005, 9010} and e 9007, mid 1 has 9005 <= 9007, so the result is (1,2). A NaN fails
        // every comparison, so hi halves down to 1 and the result is (0,1).
        auto halving = [&](double e, qsizetype &lo, qsizetype &hi) {
            lo = 0;
            hi = 1;
            if (e < energies.first()) {
                lo = 0;
                hi = 1;
            } else if (e >= energies.last()) {
                lo = n - 2;
                hi = n - 1;
            } else if (n > 2) {
                hi = n - 1;
                while (lo + 1 < hi) {
                    const qsizetype mid = (lo + hi) / 2;
                    if (e >= energies.at(mid))
                        lo = mid;
                    else
                        hi = mid;
                }
            }
        };
        // The probes are NaN, one value far below and one far above, and, around each energy, the
        // energy itself, the nearest doubles on either side, and the energy plus and minus 2.5.
        QList<double> at{std::numeric_limits<double>::quiet_NaN(), -1e300, 1e300};
        for (double e : energies)
            at << e << std::nextafter(e, -1e300) << std::nextafter(e, 1e300) << e + 2.5 << e - 2.5;
        for (double e : at) {
            // Starting lo and hi at -7 means an output that stackBracket leaves unset cannot match
            // the reference.
            qsizetype lo = -7, hi = -7, wantLo = 0, wantHi = 0;
            stackBracket(stack, e, lo, hi);
            halving(e, wantLo, wantHi);
            QVERIFY2(lo == wantLo && hi == wantHi,
                     qPrintable(QStringLiteral("at %1: %2, %3 against %4, %5").arg(e).arg(lo).arg(hi).arg(wantLo)
                                    .arg(wantHi)));
        }
        // The records made with new here are freed by clearImageStack.
        clearImageStack(stack);
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication; none of these cases needs widgets.
QTEST_GUILESS_MAIN(TiffDataTest)
#include "TiffDataTest.moc"
