#include "input/ImageFixtures.h"
#include "input/TiffData.h"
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
        const Spectrum row = ImageProfiles::rowProfile(img.get(), 4, 3, 1, 1, 0, nullptr, false);
        QCOMPARE(row.points.size(), qsizetype(4));
        // Along row 1 with a box 3 wide, 1 high: 10 + 11, 10 + 11 + 12, ...
        QCOMPARE(row.points.at(0), QPointF(0, 21));
        QCOMPARE(row.points.at(1), QPointF(1, 33));
        QCOMPARE(row.points.at(3), QPointF(3, 25));
        const Spectrum col = ImageProfiles::columnProfile(img.get(), 4, 3, 2, 1, 1, nullptr, false);
        QCOMPARE(col.points.size(), qsizetype(3));
        // Column 2, the box 3 wide across and 3 high along; x = height - row.
        QCOMPARE(col.points.at(0), QPointF(3, img->boxSum(2, 0, 1, 1)));
        QCOMPARE(col.points.at(2), QPointF(1, img->boxSum(2, 2, 1, 1)));

        QVERIFY(ImageProfiles::rowProfile(img.get(), 4, 3, 3, 1, 0, nullptr, false).points.isEmpty());
        QVERIFY(ImageProfiles::rowProfile(img.get(), 4, 3, -1, 1, 0, nullptr, false).points.isEmpty());
        QVERIFY(ImageProfiles::columnProfile(img.get(), 4, 3, 4, 1, 0, nullptr, false).points.isEmpty());
        QVERIFY(ImageProfiles::rowProfile(nullptr, 4, 3, 1, 1, 0, nullptr, false).points.isEmpty());
    }

    // The running sums along a line give TiffData::boxSum's bits for every
    // pixel kind, shifted images, boxes past the edges and lines past the
    // image (a profile as wide as the first image over a smaller one).
    void lineSumsAreTheBoxSums_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QPoint>("shift");
        QTest::addColumn<int>("hw");
        QTest::addColumn<int>("hh");
        QTest::newRow("16-bit, 3 x 21 box") << int(TiffData::ImgU16) << QPoint(0, 0) << 1 << 10;
        QTest::newRow("16-bit, shifted, negative halves") << int(TiffData::ImgU16) << QPoint(3, -2) << -2 << -1;
        QTest::newRow("32-bit bright pixels") << int(TiffData::ImgU32) << QPoint(-1, 1) << 4 << 2;
        QTest::newRow("float pixels") << int(TiffData::TextF32) << QPoint(2, 2) << 3 << 1;
        QTest::newRow("one pixel") << int(TiffData::ImgU16) << QPoint(0, 0) << 0 << 0;
        QTest::newRow("boxes wider than the image") << int(TiffData::ImgU16) << QPoint(1, 0) << 40 << 30;
    }
    void lineSumsAreTheBoxSums()
    {
        QFETCH(int, kind);
        QFETCH(QPoint, shift);
        QFETCH(int, hw);
        QFETCH(int, hh);
        constexpr int w = 13;
        constexpr int h = 9;
        QList<double> v;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v.append(kind == TiffData::ImgU32 ? 4e9 - 7e7 * x - 3e8 * y
                         : kind == TiffData::TextF32 ? 0.1 * (x + 1) * (y + 3) + 1e-3 * x * x
                                                     : 60000 - 300 * x - 17 * y * x);
        std::unique_ptr<TiffData> img(makeRecord(kind, w, h, v));
        img->shiftX = shift.x();
        img->shiftY = shift.y();
        std::vector<double> out;
        for (int y = -2; y < h + 2; ++y) {
            ImageProfiles::lineBoxSums(img.get(), true, y, hw, hh, w + 4, out);
            QCOMPARE(out.size(), size_t(w + 4));
            for (int x = 0; x < w + 4; ++x)
                QCOMPARE(out[size_t(x)], img->boxSum(x, y, hw, hh));
        }
        for (int x = -2; x < w + 2; ++x) {
            ImageProfiles::lineBoxSums(img.get(), false, x, hw, hh, h + 3, out);
            for (int y = 0; y < h + 3; ++y)
                QCOMPARE(out[size_t(y)], img->boxSum(x, y, hw, hh));
        }
    }

    // With I1 shown the values are absorption against the I0 stack, the I0
    // sums interpolated to the image's energy as stackBoxSumAt gives them.
    void absorptionProfiles()
    {
        std::unique_ptr<TiffData> img(makeRamp(TiffData::ImgU16, 4, 3));
        img->energy = 9000;
        std::unique_ptr<TiffData> i0(makeRecord(TiffData::ImgU16, 4, 3, QList<double>(12, 100)));
        const QList<TiffData *> one{i0.get()};
        const Spectrum mu = ImageProfiles::rowProfile(img.get(), 4, 3, 1, 0, 0, &one, false);
        QCOMPARE(mu.points.at(2).y(), std::log(100.0 / 12.0));
        const Spectrum fl = ImageProfiles::rowProfile(img.get(), 4, 3, 1, 0, 0, &one, true);
        QCOMPARE(fl.points.at(2).y(), 12.0 / 100.0);
        // Pixel (0, 0) is 0: v d is not positive, so 1.
        const Spectrum top = ImageProfiles::rowProfile(img.get(), 4, 3, 0, 0, 0, &one, false);
        QCOMPARE(top.points.at(0).y(), 1.0);
        const QList<TiffData *> none;
        const Spectrum noI0 = ImageProfiles::columnProfile(img.get(), 4, 3, 3, 0, 0, &none, true);
        QCOMPARE(noI0.points.at(2).y(), 23.0);  // an empty I0 stack counts 1
        // A zero I0 leaves a fluorescence point unusable: 1, as the
        // spectrum at a point gives it, not infinity.
        std::unique_ptr<TiffData> dark0(makeRecord(TiffData::ImgU16, 4, 3, QList<double>(12, 0)));
        const QList<TiffData *> zero{dark0.get()};
        const Spectrum flZero = ImageProfiles::rowProfile(img.get(), 4, 3, 1, 0, 0, &zero, true);
        QCOMPARE(flZero.points.at(2).y(), 1.0);

        // Three I0 images; the I1 energy lies between the last two.
        QList<TiffData *> three;
        for (int k = 0; k < 3; ++k) {
            QList<double> px;
            for (int p = 0; p < 12; ++p)
                px.append(1000 + 100 * k + 7 * p);
            three.append(makeRecord(TiffData::ImgU16, 4, 3, px));
            three.last()->energy = 8980 + 15 * k;
        }
        const Spectrum row = ImageProfiles::rowProfile(img.get(), 4, 3, 1, 1, 1, &three, false);
        const Spectrum col = ImageProfiles::columnProfile(img.get(), 4, 3, 2, 1, 0, &three, false);
        for (int x = 0; x < 4; ++x)
            QCOMPARE(row.points.at(x).y(),
                     std::log(stackBoxSumAt(three, 9000, x, 1, 1, 1) / img->boxSum(x, 1, 1, 1)));
        for (int y = 0; y < 3; ++y)
            QCOMPARE(col.points.at(y).y(),
                     std::log(stackBoxSumAt(three, 9000, 2, y, 0, 1) / img->boxSum(2, y, 0, 1)));
        clearImageStack(three);
    }
};

QTEST_GUILESS_MAIN(ImageProfilesTest)
#include "ImageProfilesTest.moc"
