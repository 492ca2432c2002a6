#include "input/BoxSumTable.h"
#include "input/ImageFixtures.h"
#include "input/StackBoxSums.h"
#include "mainwindow/ImageProfiles.h"

#include <QtTest>

#include <cmath>
#include <memory>

using ImageFixtures::makeRamp;
using ImageFixtures::makeRecord;

// A 4 x 3 ramp image, pixel (x, y) = 10 y + x.
class ImageProfilesTest : public QObject
{
    Q_OBJECT
private slots:
    void rawProfiles()
    {
        std::unique_ptr<TiffData> img(makeRamp(TiffData::ImgU16, 4, 3));
        const BoxSumTable t(img.get());
        const Spectrum row = ImageProfiles::rowProfile(&t, 4, 3, 1, 1, 0, nullptr, false);
        QCOMPARE(row.points.size(), qsizetype(4));
        // Along row 1 with a box 3 wide, 1 high: 10 + 11, 10 + 11 + 12, ...
        QCOMPARE(row.points.at(0), QPointF(0, 21));
        QCOMPARE(row.points.at(1), QPointF(1, 33));
        QCOMPARE(row.points.at(3), QPointF(3, 25));
        const Spectrum col = ImageProfiles::columnProfile(&t, 4, 3, 2, 1, 1, nullptr, false);
        QCOMPARE(col.points.size(), qsizetype(3));
        // Column 2, the box 3 wide across and 3 high along; x = height - row.
        QCOMPARE(col.points.at(0), QPointF(3, img->boxSum(2, 0, 1, 1)));
        QCOMPARE(col.points.at(2), QPointF(1, img->boxSum(2, 2, 1, 1)));

        QVERIFY(ImageProfiles::rowProfile(&t, 4, 3, 3, 1, 0, nullptr, false).points.isEmpty());
        QVERIFY(ImageProfiles::rowProfile(&t, 4, 3, -1, 1, 0, nullptr, false).points.isEmpty());
        QVERIFY(ImageProfiles::columnProfile(&t, 4, 3, 4, 1, 0, nullptr, false).points.isEmpty());
        QVERIFY(ImageProfiles::rowProfile(nullptr, 4, 3, 1, 1, 0, nullptr, false).points.isEmpty());
    }

    // With I1 shown the values are absorption against the I0 stack.
    void absorptionProfiles()
    {
        std::unique_ptr<TiffData> img(makeRamp(TiffData::ImgU16, 4, 3));
        img->energy = 9000;
        std::unique_ptr<TiffData> i0(makeRecord(TiffData::ImgU16, 4, 3, QList<double>(12, 100)));
        const BoxSumTable t(img.get());
        StackBoxSums sums;
        sums.setStack({i0.get()});
        const Spectrum mu = ImageProfiles::rowProfile(&t, 4, 3, 1, 0, 0, &sums, false);
        QCOMPARE(mu.points.at(2).y(), std::log(100.0 / 12.0));
        const Spectrum fl = ImageProfiles::rowProfile(&t, 4, 3, 1, 0, 0, &sums, true);
        QCOMPARE(fl.points.at(2).y(), 12.0 / 100.0);
        // Pixel (0, 0) is 0: v d is not positive, so 1.
        const Spectrum top = ImageProfiles::rowProfile(&t, 4, 3, 0, 0, 0, &sums, false);
        QCOMPARE(top.points.at(0).y(), 1.0);
        StackBoxSums none;
        const Spectrum noI0 = ImageProfiles::columnProfile(&t, 4, 3, 3, 0, 0, &none, true);
        QCOMPARE(noI0.points.at(2).y(), 23.0);  // an empty I0 stack counts 1
    }
};

QTEST_GUILESS_MAIN(ImageProfilesTest)
#include "ImageProfilesTest.moc"
