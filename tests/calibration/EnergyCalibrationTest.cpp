#include "calibration/EnergyCalibration.h"

#include "analysis/Analyzed2DRes.h"
#include "common/TestUtil.h"
#include "spectra/SpectrumFixtures.h"
#include "spectra/XafsSpectrum.h"

#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kE0 = 8980;

// Over the block centres x = 1, 4, 7, 10 of a 12-pixel row: -1, 3, -3, 1,
// a cubic with no share of 1, x or x^2, so a quadratic surface fitted to
// 0.5 x + k wiggle(x) (any y) is 0.5 x whatever k.
double wiggle(int x)
{
    static const double w[] = {-1, 3, -3, 1};
    return (x >= 1 && x <= 10 && (x - 1) % 3 == 0) ? w[(x - 1) / 3] : 0.0;
}

// The shift (eV) of the block centred at column x.
double shiftOf(int x, double bump)
{
    return 0.5 * x + bump * wiggle(x);
}

// The spectrum of the block centred at column x: the standard's edge moved
// up by shiftOf(x, bump).
Spectrum blockSpectrum(int x, double bump = 0)
{
    SpectrumFixtures::Shape shape;
    shape.edge = kE0;
    return SpectrumFixtures::edgeSeries(shape, kE0 - 100, 1.0, 250, shiftOf(x, bump));
}

XafsSpectrum standard()
{
    SpectrumFixtures::Shape shape;
    shape.edge = kE0;
    return XafsSpectrum(SpectrumFixtures::edgeSeries(shape, kE0 - 100, 1.0, 250), "std", 1, 0,
                        SuggestElm());
}

// Drives a run as the main window's queued slot does; returns the progress
// values reported at row starts.
QList<double> runAll(EnergyCalibration &cal, const XafsSpectrum &stdS,
                     const EnergyCalibration::Settings &s, Analyzed2DRes &map, double bump = 0)
{
    QList<double> progress;
    bool more = true;
    while (more) {
        if (cal.cond().newLine)
            progress << cal.progress();
        more = cal.calibrateBlock(blockSpectrum(cal.cond().ix, bump), stdS, s, map);
    }
    return progress;
}

// Drives a run over a width x height image as the main window does: a block
// whose centre lies off the image gets a spectrum without points, and the
// block centred on noFinite one whose shift is not finite. Returns the
// number of blocks walked.
int runOverImage(EnergyCalibration &cal, const XafsSpectrum &stdS, const EnergyCalibration::Settings &s,
                 Analyzed2DRes &map, int width, int height, QPoint noFinite = QPoint(-1, -1))
{
    int walked = 0;
    bool more = true;
    while (more) {
        const int x = cal.cond().ix;
        const int y = cal.cond().iy;
        Spectrum mu;
        if (QPoint(x, y) == noFinite)
            mu.append(QPointF(qInf(), 1.0));  // its edge lies at infinity
        else if (x >= 0 && y >= 0 && x < width && y < height)
            mu = blockSpectrum(x, 0.5);
        ++walked;
        more = cal.calibrateBlock(mu, stdS, s, map);
    }
    return walked;
}

} // namespace

class EnergyCalibrationTest : public QObject
{
    Q_OBJECT

private slots:
    void runGivesEachBlocksOffset_data();
    void runGivesEachBlocksOffset();
    void stopMidRunKeepsWrittenBlocks();
    void refusals_data();
    void refusals();
    void scanConditionTakesTheAreaAsItIs_data();
    void scanConditionTakesTheAreaAsItIs();
    void blockWithoutSpectrumIsSkipped();
    void sigmaOverTheBlocksOfTheMean_data();
    void sigmaOverTheBlocksOfTheMean();
    void areaPastTheImageGivesTheImageStatistics_data();
    void areaPastTheImageGivesTheImageStatistics();
    void normalizeReplacesSpikesAndKeepsOtherCells();
};

void EnergyCalibrationTest::runGivesEachBlocksOffset_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("useSurface");
    QTest::addColumn<double>("bump"); // share of wiggle in the shifts
    QTest::newRow("dMidx") << int(EnergyCalibration::DMidx) << false << 0.0;
    // Shifts off any quadratic surface: the raw and the fitted sigma differ.
    QTest::newRow("dMidx, uneven shifts") << int(EnergyCalibration::DMidx) << false << 0.5;
    QTest::newRow("dMidx, fitted surface") << int(EnergyCalibration::DMidx) << true << 0.5;
    QTest::newRow("inner P.") << int(EnergyCalibration::InnerP) << false << 0.0;
}

void EnergyCalibrationTest::runGivesEachBlocksOffset()
{
    QFETCH(int, method);
    QFETCH(bool, useSurface);
    QFETCH(double, bump);
    const XafsSpectrum stdS = standard();
    EnergyCalibration::Settings s;
    s.method = EnergyCalibration::Method(method);
    Analyzed2DRes map("a2d esm");
    EnergyCalibration cal;
    // 12 x 9 image, 3 x 3 blocks: centres x = 1, 4, 7, 10 and y = 1, 4, 7
    // (three rows, so the surface's y^2 term is determined).
    QVERIFY(cal.begin(stdS, 12, 9, 1, 1, QRectF(0, 0, 12, 9), map));
    QVERIFY(cal.running());
    const QList<double> progress = runAll(cal, stdS, s, map, bump);
    cal.finish(map, useSurface);
    QVERIFY(!cal.running());

    QCOMPARE(progress.size(), 3);
    QVERIFY(TestUtil::near(progress.at(0), 100.0 / 9));
    QVERIFY(TestUtil::near(progress.at(1), 400.0 / 9));
    QVERIFY(TestUtil::near(progress.at(2), 700.0 / 9));
    QCOMPARE(cal.calibCount, 12);
    double lo = 1e300, hi = -1e300;
    for (int cx : {1, 4, 7, 10}) {
        const double shift = shiftOf(cx, bump);
        lo = std::min(lo, shift);
        hi = std::max(hi, shift);
        for (int y = 0; y < 9; ++y)
            for (int x = cx - 1; x <= cx + 1; ++x)
                QVERIFY2(qAbs(map.valueAt(x, y) - shift) < 0.05,
                         qPrintable(QString("%1 %2: %3").arg(x).arg(y).arg(map.valueAt(x, y))));
    }
    QVERIFY(qAbs(cal.calibMin - lo) < 0.05);
    QVERIFY(qAbs(cal.calibMax - hi) < 0.05);
    // The wiggle has no mean: the average is that of 0.5, 2, 3.5, 5.
    QVERIFY(qAbs(cal.calibSum - 2.75) < 0.05);
    // Around it the fitted surface (0.5 x) spreads by 2.8125 in the square,
    // the raw shifts by the wiggle's mean square, 5 bump^2, more.
    const double spread = useSurface ? 2.8125 : 2.8125 + 5 * bump * bump;
    QVERIFY2(qAbs(cal.calibRms - std::sqrt(spread)) < 0.05, qPrintable(QString::number(cal.calibRms)));
    QVERIFY(map.imgValid);
}

void EnergyCalibrationTest::stopMidRunKeepsWrittenBlocks()
{
    const XafsSpectrum stdS = standard();
    EnergyCalibration::Settings s;
    Analyzed2DRes map;
    EnergyCalibration cal;
    QVERIFY(cal.begin(stdS, 12, 6, 1, 1, QRectF(0, 0, 12, 6), map));
    for (int i = 0; i < 3; ++i)
        QVERIFY(cal.calibrateBlock(blockSpectrum(cal.cond().ix), stdS, s, map));
    cal.stop();
    QVERIFY(!cal.running());
    QVERIFY(!cal.calibrateBlock(blockSpectrum(cal.cond().ix), stdS, s, map));
    QCOMPARE(cal.calibCount, 3);
    QVERIFY(qAbs(map.valueAt(7, 0) - 3.5) < 0.05);
    QCOMPARE(map.valueAt(10, 0), 0.0);
    QCOMPARE(map.valueAt(1, 4), 0.0);
    QVERIFY(!map.imgValid); // a stopped run renders nothing
}

void EnergyCalibrationTest::refusals_data()
{
    QTest::addColumn<bool>("withStandard");
    QTest::addColumn<int>("width");
    QTest::addColumn<QRectF>("area");
    QTest::newRow("no standard") << false << 12 << QRectF(0, 0, 12, 6);
    QTest::newRow("no image") << true << 0 << QRectF(0, 0, 12, 6);
    QTest::newRow("area beside the image") << true << 12 << QRectF(20, 0, 5, 6);
    // Block centres -9, -6, -3: blocks past the image, none with a spectrum.
    QTest::newRow("area reaching the image, no centre on it") << true << 12 << QRectF(-10, 0, 9, 6);
}

void EnergyCalibrationTest::refusals()
{
    QFETCH(bool, withStandard);
    QFETCH(int, width);
    QFETCH(QRectF, area);
    Analyzed2DRes map;
    AnalyzeCond old;
    old.init(3, 3, 0, 0, QRectF(0, 0, 3, 3), -1, -1);
    map.setCond(old);
    map.setData(1, 1, 0, 0, 7);
    EnergyCalibration cal;
    QVERIFY(!cal.begin(withStandard ? standard() : XafsSpectrum(), width, 6, 1, 1, area, map));
    QVERIFY(!cal.running());
    QCOMPARE(map.cond.width, 3);
    QCOMPARE(map.valueAt(1, 1), 7.0);
}

void EnergyCalibrationTest::scanConditionTakesTheAreaAsItIs_data()
{
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<int>("half");
    QTest::addColumn<QList<int>>("expected"); // x0, x1, y0, y1, xw
    // The grid starts at the area's corner, as the 2D analysis's does.
    QTest::newRow("view larger than the image") << QRectF(-5, -5, 40, 40) << 1
                                                << QList<int>{-5, 35, -5, 35, 1};
    // Past three times the image's longer side (36) the walk is cut, as the
    // 2D analysis's is.
    QTest::newRow("view far past the image") << QRectF(-5, -5, 100, 100) << 1
                                             << QList<int>{-5, 48, -5, 42, 1};
    QTest::newRow("area of 2^31") << QRectF(0, 0, 2147483647.0, 2147483647.0) << 1
                                  << QList<int>{0, 48, 0, 42, 1};
    QTest::newRow("reversed selection") << QRectF(10, 5, -6, -3) << 0
                                        << QList<int>{4, 10, 2, 5, 0};
    QTest::newRow("negative half size") << QRectF(0, 0, 12, 6) << -2 << QList<int>{0, 12, 0, 6, 0};
    QTest::newRow("not finite") << QRectF(qQNaN(), 0, 5, 5) << 0 << QList<int>{0, 12, 0, 6, 0};
}

void EnergyCalibrationTest::scanConditionTakesTheAreaAsItIs()
{
    QFETCH(QRectF, area);
    QFETCH(int, half);
    QFETCH(QList<int>, expected);
    const AnalyzeCond c = EnergyCalibration::scanCondition(12, 6, half, half, area);
    QCOMPARE((QList<int>{c.x0, c.x1, c.y0, c.y1, c.xw}), expected);
    QCOMPARE(c.dx, 2 * c.xw + 1);
    QCOMPARE(c.width, 12);
}

void EnergyCalibrationTest::blockWithoutSpectrumIsSkipped()
{
    const XafsSpectrum stdS = standard();
    EnergyCalibration::Settings s;
    Analyzed2DRes map;
    EnergyCalibration cal;
    QVERIFY(cal.begin(stdS, 12, 6, 1, 1, QRectF(0, 0, 12, 6), map));
    QVERIFY(cal.calibrateBlock(Spectrum(), stdS, s, map));
    QCOMPARE(cal.calibCount, 0);
    QCOMPARE(map.max, -1e300);
    QCOMPARE(cal.cond().ix, 4); // the walk went on
    while (cal.calibrateBlock(blockSpectrum(cal.cond().ix), stdS, s, map)) {
    }
    cal.finish(map, false);
    QCOMPARE(cal.calibCount, 7);
    QVERIFY(std::isfinite(cal.calibSum));
    QVERIFY(std::isfinite(cal.calibRms));
}

void EnergyCalibrationTest::sigmaOverTheBlocksOfTheMean_data()
{
    QTest::addColumn<bool>("useSurface");
    QTest::newRow("map values") << false;
    QTest::newRow("fitted surface") << true;
}

// A block whose shift is not finite is left out of the average, and so of
// the spread around it: the sigma is that of the other blocks.
void EnergyCalibrationTest::sigmaOverTheBlocksOfTheMean()
{
    QFETCH(bool, useSurface);
    const XafsSpectrum stdS = standard();
    EnergyCalibration::Settings s;
    Analyzed2DRes map;
    EnergyCalibration cal;
    QVERIFY(cal.begin(stdS, 12, 9, 1, 1, QRectF(0, 0, 12, 9), map));
    TestUtil::MessageCapture log;
    QCOMPARE(runOverImage(cal, stdS, s, map, 12, 9, QPoint(4, 4)), 12);
    QCOMPARE(log.count(QStringLiteral("no finite shift")), 1);
    cal.finish(map, useSurface);
    QCOMPARE(cal.calibCount, 11);
    QCOMPARE(map.valueAt(4, 4), 0.0);  // nothing written there
    double sum = 0;
    QList<QPoint> centres;
    for (int y : {1, 4, 7})
        for (int x : {1, 4, 7, 10})
            if (QPoint(x, y) != QPoint(4, 4)) {
                centres << QPoint(x, y);
                sum += map.valueAt(x, y);
            }
    const double mean = sum / 11;
    double squares = 0;
    for (const QPoint &c : std::as_const(centres)) {
        const double g = useSurface ? map.surfaceAt(c.x(), c.y()) : map.valueAt(c.x(), c.y());
        squares += (g - mean) * (g - mean);
    }
    QVERIFY(TestUtil::near(cal.calibSum, mean, 1e-12));
    QVERIFY2(TestUtil::near(cal.calibRms, std::sqrt(squares / 11), 1e-12), qPrintable(QString::number(cal.calibRms)));
}

void EnergyCalibrationTest::areaPastTheImageGivesTheImageStatistics_data()
{
    QTest::addColumn<bool>("useSurface");
    QTest::newRow("map values") << false;
    QTest::newRow("fitted surface") << true;
}

// The calibration walks its area as it is; the blocks centred off the
// image have no spectrum and leave the map, the statistics and the sigma
// as the run over the image alone leaves them.
void EnergyCalibrationTest::areaPastTheImageGivesTheImageStatistics()
{
    QFETCH(bool, useSurface);
    const XafsSpectrum stdS = standard();
    EnergyCalibration::Settings s;
    Analyzed2DRes maps[2];
    EnergyCalibration cals[2];
    // Centres x = 1, 4, 7, 10 and y = 1, 4, 7 on the 12 x 9 image; the wider
    // area adds x = -2, 13 and y = -2, 10 around them.
    const QRectF areas[2] = {QRectF(0, 0, 12, 9), QRectF(-3, -3, 18, 15)};
    const int walked[2] = {4 * 3, 6 * 5};
    for (int k = 0; k < 2; ++k) {
        QVERIFY(cals[k].begin(stdS, 12, 9, 1, 1, areas[k], maps[k]));
        QCOMPARE(runOverImage(cals[k], stdS, s, maps[k], 12, 9), walked[k]);
        cals[k].finish(maps[k], useSurface);
    }
    QCOMPARE(cals[1].calibCount, 12);
    for (auto field : {&EnergyCalibration::calibMin, &EnergyCalibration::calibMax, &EnergyCalibration::calibSum,
                       &EnergyCalibration::calibRms})
        QVERIFY(TestUtil::sameBits(cals[1].*field, cals[0].*field));
    QVERIFY(cals[0].calibRms > 0);
    QVERIFY(TestUtil::sameBits(maps[1].min, maps[0].min));
    QVERIFY(TestUtil::sameBits(maps[1].max, maps[0].max));
    for (int i = 0; i < 6; ++i)
        QVERIFY(TestUtil::sameBits(maps[1].surfaceFit.c[i], maps[0].surfaceFit.c[i]));
    QCOMPARE(maps[1].cellCount(), maps[0].cellCount());
    QVERIFY(std::equal(maps[0].values, maps[0].values + maps[0].cellCount(), maps[1].values));
}

void EnergyCalibrationTest::normalizeReplacesSpikesAndKeepsOtherCells()
{
    Analyzed2DRes map;
    AnalyzeCond c;
    c.init(9, 9, 0, 0, QRectF(0, 0, 6, 6), -1, -1);
    map.setCond(c);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            map.setData(x, y, 0, 0, (x < 6 && y < 6) ? 1.0 : 7.0);
    map.setData(4, 4, 0, 0, 100.0);
    TestUtil::MessageCapture log;
    EnergyCalibration::normalizeEShift(map);
    QCOMPARE(map.valueAt(4, 4), 1.0);
    QCOMPARE(map.valueAt(2, 3), 1.0);
    QCOMPARE(map.valueAt(7, 7), 7.0); // outside the scan's blocks
    QCOMPARE(map.valueAt(8, 0), 7.0);
    QVERIFY(map.imgValid);
    QCOMPARE(log.count("Start Normalize E Shift"), 1);
    QCOMPARE(log.count("End Normalize E Shift  "), 1);
}

QTEST_GUILESS_MAIN(EnergyCalibrationTest)
#include "EnergyCalibrationTest.moc"
