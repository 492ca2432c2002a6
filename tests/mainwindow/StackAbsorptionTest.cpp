#include "mainwindow/StackAbsorption.h"

#include "common/TestUtil.h"
#include "input/ImageFixtures.h"
#include "input/StackBoxSums.h"
#include "input/TiffData.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int side = 5;

// Image k of a stack: pixel (x, y) = base + step k + x + 5 y.
TiffData *stackImage(double base, double step, int k, double energy, double exposureMs)
{
    QList<double> v;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            v.append(base + step * k + x + 5 * y);
    TiffData *d = ImageFixtures::makeRecord(TiffData::ImgU16, side, side, v);
    d->energy = energy;
    d->exposureMs = exposureMs;
    return d;
}

// A 3-image I1 stack over 5 x 5 pixels, an I0 stack, a dark image and the
// choices of one case.
struct Fixture
{
    QList<TiffData *> i1, i0;
    std::unique_ptr<TiffData> dark;
    QList<double> i1Dark, i0Dark;
    Spectrum total;

    Fixture()
    {
        const double e1[] = {100, 200, 300};
        const double e0[] = {100, 250, 300};
        for (int k = 0; k < 3; ++k) {
            i1.append(stackImage(100, 10, k, e1[k], 50));
            i0.append(stackImage(1000, 40, k, e0[k], 20));
        }
        QList<double> dv(side * side, 2.0);
        dark.reset(ImageFixtures::makeRecord(TiffData::ImgU16, side, side, dv));
    }
    ~Fixture()
    {
        clearImageStack(i1);
        clearImageStack(i0);
    }
};

// The value of I1 image i as the arithmetic is written: each step in its
// own order, the I0 bin sum through stackBoxSumAt.
double reference(const StackAbsorption &a, int i, int x, int y, int hw, int hh)
{
    double dark1 = 0, dark0 = 0;
    if (a.dark) {
        const double d = a.dark->boxSum(x, y, hw, hh);
        dark1 = d / a.darkExpMs * a.i1ExpMs;
        dark0 = d / a.darkExpMs * a.i0ExpMs;
    }
    const double n = (2 * std::abs(hw) + 1) * (2 * std::abs(hh) + 1);
    const TiffData *img = a.i1->at(i);
    double a1 = dark1, a0 = dark0;
    if (a.i1DarkValues)
        a1 = a.i1DarkValues->at(i) * n + dark1;
    if (a.i0DarkValues && i < a.i0DarkValues->size())
        a0 = a.i0DarkValues->at(i) * n + dark0;
    const double s = img->boxSum(x, y, hw, hh);
    double d = a.useI0 ? stackBoxSumAt(*a.i0, img->energy, x, y, hw, hh) - a0 : n;
    if (a.totalI0 && !a.totalI0->points.isEmpty())
        d = i < a.totalI0->points.size() ? a.totalI0->points.at(i).y() : 0;
    const double t = s - a1;
    if (a.fluorescence)
        return std::isfinite(t / d) ? t / d : 1;
    return t * d > 0 ? std::log(d / t) : 1;
}

// valuesAt against rawXafsAt at one block: every value the same bits.
bool blockMatches(const StackAbsorption &a, int x, int y, int hw, int hh)
{
    const Spectrum mu = a.rawXafsAt(x, y, hw, hh);
    std::vector<double> v(size_t(a.i1->size()), -12345.0);
    if (!a.valuesAt(x, y, hw, hh, v.data()))
        return mu.points.isEmpty();
    if (mu.points.size() != a.i1->size())
        return false;
    for (qsizetype i = 0; i < mu.points.size(); ++i)
        if (!TestUtil::sameBits(mu.points.at(i).y(), v[size_t(i)])) {
            qWarning() << "block" << x << y << hw << hh << "image" << i << mu.points.at(i).y() << v[size_t(i)];
            return false;
        }
    return true;
}

} // namespace

class StackAbsorptionTest : public QObject
{
    Q_OBJECT

private slots:
    void matchesTheArithmetic_data();
    void matchesTheArithmetic();
    void handValues();
    void outsideTheImage();
    void misfitI0GivesNoValues_data();
    void misfitI0GivesNoValues();
    void reusesItsBuffersAcrossStacks();
    void blockValuesThroughTables_data();
    void blockValuesThroughTables();
    void blockRunsOfLargeSums_data();
    void blockRunsOfLargeSums();
};

void StackAbsorptionTest::matchesTheArithmetic_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("hw");
    QTest::addColumn<int>("hh");
    QTest::addColumn<bool>("useI0");
    QTest::addColumn<bool>("emptyI0");
    QTest::addColumn<bool>("fluo");
    QTest::addColumn<bool>("withDark");
    QTest::addColumn<bool>("darkAreas");
    QTest::addColumn<int>("totalRows");  // -1 no total I0

    QTest::newRow("transmission with I0") << 2 << 2 << 1 << 1 << true << false << false << false << false << -1;
    QTest::newRow("no I0: pixel count") << 2 << 2 << 1 << 1 << false << false << false << false << false << -1;
    QTest::newRow("empty I0 stack") << 2 << 2 << 0 << 0 << true << true << false << true << true << -1;
    QTest::newRow("fluorescence, empty I0 stack") << 1 << 1 << 1 << 0 << true << true << true << true << true << -1;
    QTest::newRow("fluorescence with I0") << 3 << 1 << 1 << 2 << true << false << true << true << false << -1;
    QTest::newRow("dark scaled by exposure") << 2 << 3 << 2 << 1 << true << false << false << true << false << -1;
    QTest::newRow("dark areas") << 2 << 3 << 1 << 1 << true << false << false << true << true << -1;
    QTest::newRow("negative half widths") << 2 << 2 << -2 << -1 << true << false << false << true << true << -1;
    QTest::newRow("last column, bin past the edge") << 4 << 4 << 3 << 3 << true << false << false << true << false << -1;
    QTest::newRow("total I0 replaces the I0 sum") << 2 << 2 << 1 << 1 << true << false << false << true << false << 3;
    QTest::newRow("shorter total I0") << 2 << 2 << 1 << 1 << false << false << false << false << false << 1;
    QTest::newRow("shorter total I0, fluorescence") << 2 << 2 << 1 << 1 << false << false << true << false << false << 2;
}

void StackAbsorptionTest::matchesTheArithmetic()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, hw);
    QFETCH(int, hh);
    QFETCH(bool, useI0);
    QFETCH(bool, emptyI0);
    QFETCH(bool, fluo);
    QFETCH(bool, withDark);
    QFETCH(bool, darkAreas);
    QFETCH(int, totalRows);

    Fixture f;
    if (emptyI0)
        clearImageStack(f.i0);
    StackAbsorption a;
    a.i1 = &f.i1;
    a.i0 = &f.i0;
    a.imageWidth = side;
    a.imageHeight = side;
    a.useI0 = useI0;
    a.fluorescence = fluo;
    if (withDark) {
        a.dark = f.dark.get();
        a.darkExpMs = 10;
        a.i1ExpMs = 50;
        a.i0ExpMs = 20;
    }
    if (darkAreas) {
        f.i1Dark = {0.5, 1.5, 2.5};
        f.i0Dark = {3.0};  // shorter than the I1 stack: later images get no offset
        a.i1DarkValues = &f.i1Dark;
        a.i0DarkValues = &f.i0Dark;
    }
    if (totalRows >= 0) {
        for (int k = 0; k < totalRows; ++k)
            f.total.append(QPointF(100 + k, 5000 + 100 * k));
        a.totalI0 = &f.total;
    }

    const Spectrum mu = a.rawXafsAt(x, y, hw, hh);
    QCOMPARE(mu.points.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(mu.points.at(i).x(), f.i1.at(i)->energy);
        const double want = reference(a, i, x, y, hw, hh);
        // The same arithmetic gives the same bits, and never inf or NaN.
        QVERIFY2(mu.points.at(i).y() == want && std::isfinite(want),
                 qPrintable(QStringLiteral("image %1: %2 != %3").arg(i).arg(mu.points.at(i).y()).arg(want)));
    }
    // Past the end of a shorter total I0 the point is unusable: 1.
    if (totalRows >= 0 && totalRows < 3)
        QCOMPARE(mu.points.at(2).y(), 1.0);
    // The block reading of a scan gives the same bits.
    a.prepareBlocks();
    QVERIFY(blockMatches(a, x, y, hw, hh));
}

void StackAbsorptionTest::handValues()
{
    Fixture f;
    StackAbsorption a;
    a.i1 = &f.i1;
    a.i0 = &f.i0;
    a.imageWidth = side;
    a.imageHeight = side;

    // One pixel, no I0: ln(1 / s) with s = 100 + 10 k + 2 + 10.
    a.useI0 = false;
    Spectrum mu = a.rawXafsAt(2, 2, 0, 0);
    for (int k = 0; k < 3; ++k)
        QCOMPARE(mu.points.at(k).y(), std::log(1.0 / (112 + 10 * k)));

    // I1 image 1 at 200 eV lies 2/3 of the way from I0 at 100 eV to 250 eV:
    // I0 = 1012 + 40 * 2/3 at (2, 2).
    a.useI0 = true;
    mu = a.rawXafsAt(2, 2, 0, 0);
    QVERIFY(TestUtil::near(mu.points.at(1).y(), std::log((1012 + 80.0 / 3) / 122)));

    // Dark 2 per pixel at 10 ms, I1 taken at 50 ms: 10 per pixel comes off.
    a.useI0 = false;
    a.dark = f.dark.get();
    a.darkExpMs = 10;
    a.i1ExpMs = 50;
    mu = a.rawXafsAt(2, 2, 0, 0);
    QCOMPARE(mu.points.at(0).y(), std::log(1.0 / 102));

    // A dark-corrected sum of 0 or below gives 1 in transmission.
    a.i1ExpMs = 112 * 5;  // dark 2 / 10 * 560 = 112 = s of image 0
    mu = a.rawXafsAt(2, 2, 0, 0);
    QCOMPARE(mu.points.at(0).y(), 1.0);
    QCOMPARE(mu.points.at(1).y(), std::log(1.0 / 10));
}

void StackAbsorptionTest::outsideTheImage()
{
    Fixture f;
    StackAbsorption a;
    a.i1 = &f.i1;
    a.i0 = &f.i0;
    a.imageWidth = side;
    a.imageHeight = side;
    QCOMPARE(a.rawXafsAt(side - 1, side - 1, 1, 1).points.size(), 3);
    QVERIFY(a.rawXafsAt(side, 0, 1, 1).points.isEmpty());
    QVERIFY(a.rawXafsAt(0, side, 1, 1).points.isEmpty());
    QVERIFY(a.rawXafsAt(-1, 0, 1, 1).points.isEmpty());
    // No image yet: the size is -1.
    a.imageWidth = a.imageHeight = -1;
    QVERIFY(a.rawXafsAt(0, 0, 0, 0).points.isEmpty());
}

// I0 images of another size than the I1 images have no pixels for most
// bins: while the I0 stack divides, no bin has values (neither the spectrum
// nor the blocks); without Use I0, or with a total I0 in force, the I0
// stack is not read and the values are there.
void StackAbsorptionTest::misfitI0GivesNoValues_data()
{
    QTest::addColumn<bool>("useI0");
    QTest::addColumn<bool>("byTotal");
    QTest::addColumn<bool>("values");
    QTest::newRow("Use I0: nothing") << true << false << false;
    QTest::newRow("without I0: values") << false << false << true;
    QTest::newRow("total I0 in force: values") << true << true << true;
}

void StackAbsorptionTest::misfitI0GivesNoValues()
{
    QFETCH(bool, useI0);
    QFETCH(bool, byTotal);
    QFETCH(bool, values);
    Fixture f;
    // The last I0 image is one column narrower.
    delete f.i0.takeLast();
    TiffData *narrow = ImageFixtures::makeRecord(TiffData::ImgU16, side - 1, side, QList<double>((side - 1) * side, 900));
    narrow->energy = 300;
    f.i0.append(narrow);
    f.total.append(QPointF(100, 5000));
    StackAbsorption a;
    a.i1 = &f.i1;
    a.i0 = &f.i0;
    a.imageWidth = side;
    a.imageHeight = side;
    a.useI0 = useI0;
    a.totalI0 = byTotal ? &f.total : nullptr;
    QCOMPARE(StackAbsorption::misfitImage(f.i1, f.i0), narrow);
    QCOMPARE(a.misfitI0() != nullptr, !values);
    QCOMPARE(a.rawXafsAt(2, 2, 1, 1).points.size(), values ? 3 : 0);
    a.prepareBlocks();
    std::vector<double> v(3 * 2, -1.0);
    QCOMPARE(a.valuesAt(2, 2, 1, 1, v.data()), values);
    const int xs[] = {1, 3};
    const int ys[] = {2, 2};
    char ok[2] = {1, 1};
    a.valuesOfBlocks(xs, ys, 2, 0, 0, v.data(), ok);
    QCOMPARE(ok[0] != 0, values);
    QCOMPARE(ok[1] != 0, values);
    // Of the same size again, it divides.
    delete f.i0.takeLast();
    f.i0.append(stackImage(1000, 40, 2, 300, 20));
    QVERIFY(!StackAbsorption::misfitImage(f.i1, f.i0));
    QCOMPARE(a.rawXafsAt(2, 2, 1, 1).points.size(), 3);
}

void StackAbsorptionTest::reusesItsBuffersAcrossStacks()
{
    // The I0 sums kept between calls must follow a stack that shrinks.
    Fixture f;
    StackAbsorption a;
    a.i1 = &f.i1;
    a.i0 = &f.i0;
    a.imageWidth = side;
    a.imageHeight = side;
    a.rawXafsAt(2, 2, 1, 1);
    delete f.i0.takeLast();
    delete f.i0.takeLast();
    const Spectrum mu = a.rawXafsAt(2, 2, 1, 1);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(mu.points.at(i).y(), reference(a, i, 2, 2, 1, 1));
}

void StackAbsorptionTest::blockValuesThroughTables_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("i0Images");  // negative: that many, all at 90 eV
    QTest::addColumn<bool>("fluo");
    QTest::addColumn<bool>("corrections");  // dark image and dark areas
    QTest::addColumn<double>("darkMs");     // the dark image's exposure time
    QTest::newRow("16-bit, I0 interpolated, corrected") << int(TiffData::ImgU16) << 3 << false << true << 7.0;
    QTest::newRow("16-bit, plain") << int(TiffData::ImgU16) << 3 << false << false << 7.0;
    QTest::newRow("32-bit, fluorescence") << int(TiffData::ImgU32) << 3 << true << true << 7.0;
    QTest::newRow("one I0 image") << int(TiffData::ImgU16) << 1 << false << true << 7.0;
    QTest::newRow("empty I0 stack") << int(TiffData::ImgU16) << 0 << false << true << 7.0;
    QTest::newRow("float pixels, no tables") << int(TiffData::TextF32) << 3 << false << true << 7.0;
    // A -0 pixel: its box sum is +0, which fluorescence keeps as it is.
    QTest::newRow("float pixels, fluorescence, plain") << int(TiffData::TextF32) << 3 << true << false << 7.0;
    // Every I1 energy lies past two I0 images of one energy: their mean.
    QTest::newRow("I0 images of one energy") << int(TiffData::ImgU16) << -2 << false << false << 7.0;
    // The scaled dark sums overflow: t and d are both -inf, t d > 0 and
    // d / t is NaN, whose logarithm is NaN.
    QTest::newRow("infinite corrected sums") << int(TiffData::ImgU16) << 3 << false << true << 1e-310;
}

void StackAbsorptionTest::blockValuesThroughTables()
{
    QFETCH(int, kind);
    QFETCH(int, i0Images);
    QFETCH(bool, fluo);
    QFETCH(bool, corrections);
    QFETCH(double, darkMs);
    constexpr int w = 13;
    constexpr int h = 11;
    auto image = [&](double base, int k, double energy) {
        QList<double> v;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                v.append(base + 37 * k + ((x * 7 + y * 13 + k * 5) % 29) + (kind == TiffData::TextF32 ? 0.37 : 0));
        TiffData *d = ImageFixtures::makeRecord(kind, w, h, v);
        d->energy = energy;
        return d;
    };
    QList<TiffData *> i1, i0;
    for (int k = 0; k < 5; ++k)
        i1.append(image(3000, k, 100 + 75 * k));  // 100 .. 400 eV
    const double e0[] = {90, 260, 420};
    if (i0Images < 0) {
        for (int k = 0; k < -i0Images; ++k)
            i0.append(image(9000, k, 90));
        i0Images = -i0Images;
    }
    for (int k = int(i0.size()); k < i0Images; ++k)
        i0.append(image(9000, k, e0[k]));
    if (kind == TiffData::TextF32)
        static_cast<float *>(i1[0]->rows[3])[4] = -0.0f;
    // Shifted images: their boxes move with the shift.
    i1[1]->shiftX = 2;
    i1[3]->shiftY = -3;
    if (i0Images > 1)
        i0[1]->shiftX = -1;
    std::unique_ptr<TiffData> dark(image(20, 0, 0));
    QList<double> d1{1.25, 0.5, 2, 3, 0.75};
    QList<double> d0{4.5, 1};
    StackBoxSums t1, t0;
    t1.setStack(i1);
    t0.setStack(i0);

    StackAbsorption a;
    a.i1 = &i1;
    a.i0 = &i0;
    a.i1Tables = &t1;
    a.i0Tables = &t0;
    a.imageWidth = w;
    a.imageHeight = h;
    a.fluorescence = fluo;
    if (corrections) {
        a.dark = dark.get();
        a.darkExpMs = darkMs;
        a.i1ExpMs = 50;
        a.i0ExpMs = 20;
        a.i1DarkValues = &d1;
        a.i0DarkValues = &d0;
    }
    a.prepareBlocks();
    if (corrections && darkMs < 1e-300)
        QVERIFY(std::isnan(a.rawXafsAt(5, 5, 1, 1).points.at(0).y()));
    // Every position, bins of 1 to 7 x 9 pixels (the larger through the
    // tables), bins past the edges included.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (const QPoint hb : {QPoint(0, 0), QPoint(1, 1), QPoint(3, 2), QPoint(-3, 4)})
                QVERIFY(blockMatches(a, x, y, hb.x(), hb.y()));
    if (kind != TiffData::TextF32)
        QVERIFY(t1.table(0).usesTable());
    // Many blocks at once, along rows, across a row change and outside.
    std::vector<int> xs, ys;
    for (int y = 0; y < h; y += 2)
        for (int x = -1; x <= w; ++x) {
            xs.push_back(x);
            ys.push_back(y);
        }
    const size_t nb = xs.size();
    for (const QPoint hb : {QPoint(0, 0), QPoint(1, 1), QPoint(3, -3)}) {
        std::vector<double> many(nb * 5, -7.0);
        std::vector<char> ok(nb, 2);
        a.valuesOfBlocks(xs.data(), ys.data(), int(nb), hb.x(), hb.y(), many.data(), ok.data());
        for (size_t b = 0; b < nb; ++b) {
            double one[5];
            QCOMPARE(bool(ok[b]), a.valuesAt(xs[b], ys[b], hb.x(), hb.y(), one));
            for (int i = 0; ok[b] && i < 5; ++i)
                QVERIFY(TestUtil::sameBits(many[b * 5 + size_t(i)], one[i]));
        }
    }
    // Runs along rows, as a scan reads them: shifted images see part of
    // such a run off their edges; a run may go on into the next row.
    auto runMatches = [&](const std::vector<int> &rx, const std::vector<int> &ry, QPoint hb) {
        std::vector<double> run(rx.size() * 5, -7.0);
        std::vector<char> ok(rx.size(), 2);
        a.valuesOfBlocks(rx.data(), ry.data(), int(rx.size()), hb.x(), hb.y(), run.data(), ok.data());
        for (size_t b = 0; b < rx.size(); ++b) {
            double one[5];
            if (!ok[b] || !a.valuesAt(rx[b], ry[b], hb.x(), hb.y(), one))
                return false;
            for (int i = 0; i < 5; ++i)
                if (!TestUtil::sameBits(run[b * 5 + size_t(i)], one[i])) {
                    qWarning() << "block" << rx[b] << ry[b] << "image" << i;
                    return false;
                }
        }
        return true;
    };
    for (const QPoint hb : {QPoint(0, 0), QPoint(1, 1)})
        for (int y = 0; y < h; ++y) {
            for (int first = 0; first < w; first += 4) {
                std::vector<int> rx, ry;
                for (int x = first; x < qMin(w, first + 4); ++x) {
                    rx.push_back(x);
                    ry.push_back(y);
                }
                QVERIFY(runMatches(rx, ry, hb));
            }
            if (y + 1 < h)
                QVERIFY(runMatches({w - 4, w - 3, 0, 1, 2, 3}, {y, y, y + 1, y + 1, y + 1, y + 1}, hb));
        }
    // A scan's walk over an area cut into runs of a few blocks: runs start
    // and end mid-row, and one run holds pieces of rows of differing lengths
    // with blocks off the image at differing places. Areas reaching past the
    // left and right edges and the rows above and below, and areas inside
    // the image.
    for (const QRect area : {QRect(-2, -1, w + 3, h + 2), QRect(3, 2, 6, 7), QRect(-1, 4, 4, 3)}) {
        std::vector<int> wx, wy;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                wx.push_back(x);
                wy.push_back(y);
            }
        for (const int runLength : {3, 5, 7, 11})
            for (const QPoint hb : {QPoint(0, 0), QPoint(1, 1), QPoint(2, 1)})
                for (size_t first = 0; first < wx.size(); first += size_t(runLength)) {
                    const size_t count = std::min(wx.size() - first, size_t(runLength));
                    std::vector<double> run(count * 5, -7.0);
                    std::vector<char> ok(count, 2);
                    a.valuesOfBlocks(wx.data() + first, wy.data() + first, int(count), hb.x(), hb.y(), run.data(),
                                     ok.data());
                    for (size_t b = 0; b < count; ++b) {
                        const int x = wx[first + b];
                        const int y = wy[first + b];
                        double one[5];
                        QCOMPARE(bool(ok[b]), a.valuesAt(x, y, hb.x(), hb.y(), one));
                        for (int i = 0; ok[b] && i < 5; ++i)
                            QVERIFY2(TestUtil::sameBits(run[b * 5 + size_t(i)], one[i]),
                                     qPrintable(QStringLiteral("runs of %1, block (%2, %3), image %4")
                                                    .arg(runLength).arg(x).arg(y).arg(i)));
                    }
                }
    }
    // The copy that other threads read: the bits of the blocks as they
    // were when it was taken, after the shifts and the dark-area values have
    // changed; small bins from the rows, larger ones through the tables.
    {
        StackBlocks copy(a, nullptr);
        for (const QPoint hb : {QPoint(0, 0), QPoint(1, 1), QPoint(2, 0), QPoint(3, 2), QPoint(3, -3)}) {
            std::vector<double> then(nb * 5, -7.0);
            std::vector<char> ok(nb);
            a.valuesOfBlocks(xs.data(), ys.data(), int(nb), hb.x(), hb.y(), then.data(), ok.data());
            i1[1]->shiftX += 1;
            for (TiffData *d : std::as_const(i0))
                d->shiftY += 1;
            d1[0] += 1;
            std::vector<double> read(nb * 5, -7.0);
            copy.values(xs.data(), ys.data(), int(nb), hb.x(), hb.y(), read.data());
            for (size_t b = 0; b < nb * 5; ++b)
                QVERIFY(TestUtil::sameBits(read[b], then[b]));
            i1[1]->shiftX -= 1;
            for (TiffData *d : std::as_const(i0))
                d->shiftY -= 1;
            d1[0] -= 1;
        }
    }
    QVERIFY(blockMatches(a, w, 0, 1, 1));  // outside: nothing
    double v[5];
    QVERIFY(!a.valuesAt(-1, 0, 0, 0, v));

    // Tables of another stack are not used.
    i1.append(image(3000, 5, 500));
    a.prepareBlocks();
    QVERIFY(blockMatches(a, 6, 5, 3, 3));
    // Not prepared for the stack: nothing written.
    i1.append(image(3000, 6, 600));
    QVERIFY(!a.valuesAt(6, 5, 1, 1, v));

    clearImageStack(i1);
    clearImageStack(i0);
}

// Runs of blocks along a row, inside the images and cut by their edges,
// read from the rows (the integer pixels summed by columns, then each box
// from its columns): pixels near the top of their type, so that a column of
// a few rows sums past 16 bits (16-bit pixels) or past 32 bits (32-bit
// pixels), a wide box of 25 rows past 32 bits, and a column of the most
// rows summed by columns up to 2^32 - 1; every value has rawXafsAt's bits.
void StackAbsorptionTest::blockRunsOfLargeSums_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("hw");
    QTest::addColumn<int>("hh");
    QTest::newRow("16-bit, 3 x 3: columns past 16 bits") << int(TiffData::ImgU16) << 40 << 1 << 1;
    QTest::newRow("16-bit, 5 x 25: a column run of 25 rows") << int(TiffData::ImgU16) << 40 << 2 << 12;
    QTest::newRow("16-bit, 2801 x 25: boxes past 32 bits") << int(TiffData::ImgU16) << 2900 << 1400 << 12;
    QTest::newRow("32-bit, 3 x 3: columns past 32 bits") << int(TiffData::ImgU32) << 40 << 1 << 1;
    QTest::newRow("32-bit, 7 x 25") << int(TiffData::ImgU32) << 40 << 3 << 12;
    QTest::newRow("16-bit, 61 x 61") << int(TiffData::ImgU16) << 100 << 30 << 30;
    QTest::newRow("32-bit, 5 x 61") << int(TiffData::ImgU32) << 40 << 2 << 30;
    QTest::newRow("16-bit, 3 x 65537: the tallest column run")
        << int(TiffData::ImgU16) << 12 << 1 << int(StackBoxSums::columnRunRows / 2);
}

void StackAbsorptionTest::blockRunsOfLargeSums()
{
    QFETCH(int, kind);
    QFETCH(int, width);
    QFETCH(int, hw);
    QFETCH(int, hh);
    const int height = 2 * hh + 3;
    const double top = kind == TiffData::ImgU32 ? 4294967295.0 : 65535.0;
    auto image = [&](int k, double energy, double below) {
        QList<double> v;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                v.append(top - below - ((x * 7 + y * 13 + k * 5) % 97));
        TiffData *d = ImageFixtures::makeRecord(kind, width, height, v);
        d->energy = energy;
        return d;
    };
    QList<TiffData *> i1, i0;
    for (int k = 0; k < 3; ++k) {
        i1.append(image(k, 100 + 50 * k, 2000));
        i0.append(image(k, 90 + 60 * k, 0));
    }
    StackAbsorption a;
    a.i1 = &i1;
    a.i0 = &i0;
    a.imageWidth = width;
    a.imageHeight = height;
    a.prepareBlocks();
    QVERIFY(a.readsRows(hw, hh));
    // Every run of blocks whose boxes lie inside along the middle rows.
    std::vector<int> xs, ys;
    for (int y = hh; y < height - hh; ++y)
        for (int x = hw; x < width - hw && xs.size() < 200; ++x) {
            xs.push_back(x);
            ys.push_back(y);
        }
    // And runs of rows whose boxes reach past the top and the bottom, and of
    // a row in the middle: the blocks at the left and right edges (boxes cut
    // by them) and a few in the middle.
    for (const int y : {0, 1, hh, height / 2, height - 2, height - 1})
        for (int x = 0; x < width; ++x)
            if (x < 10 || x >= width - 10 || std::abs(x - width / 2) < 4) {
                xs.push_back(x);
                ys.push_back(y);
            }
    for (size_t first = 0; first < xs.size(); first += 7) {
        const size_t count = std::min<size_t>(7, xs.size() - first);
        std::vector<double> run(count * 3, -7.0);
        std::vector<char> ok(count, 0);
        a.valuesOfBlocks(xs.data() + first, ys.data() + first, int(count), hw, hh, run.data(), ok.data());
        for (size_t b = 0; b < count; ++b) {
            QVERIFY(ok[b]);
            const Spectrum mu = a.rawXafsAt(xs[first + b], ys[first + b], hw, hh);
            for (int i = 0; i < 3; ++i)
                QVERIFY2(TestUtil::sameBits(run[b * 3 + size_t(i)], mu.points.at(i).y()),
                         qPrintable(QStringLiteral("block (%1, %2), image %3")
                                        .arg(xs[first + b]).arg(ys[first + b]).arg(i)));
        }
    }
    clearImageStack(i1);
    clearImageStack(i0);
}

QTEST_GUILESS_MAIN(StackAbsorptionTest)
#include "StackAbsorptionTest.moc"
