#include "calibration/EnergyCalibration.h"

#include "analysis/Analyzed2DRes.h"
#include "common/TestUtil.h"
#include "spectra/SpectrumFixtures.h"
#include "spectra/XafsSpectrum.h"

#include <QtTest>

namespace {

constexpr double kE0 = 8980;

// The spectrum of the block centred at column x: the standard's edge moved
// up by 0.5 x eV.
Spectrum blockSpectrum(int x)
{
    SpectrumFixtures::Shape shape;
    shape.edge = kE0;
    return SpectrumFixtures::edgeSeries(shape, kE0 - 100, 1.0, 250, 0.5 * x);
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
                     const EnergyCalibration::Settings &s, Analyzed2DRes &map)
{
    QList<double> progress;
    bool more = true;
    while (more) {
        if (cal.cond().newLine)
            progress << cal.progress();
        more = cal.calibrateBlock(blockSpectrum(cal.cond().ix), stdS, s, map);
    }
    return progress;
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
    void scanConditionClipsToTheImage_data();
    void scanConditionClipsToTheImage();
    void blockWithoutSpectrumIsSkipped();
    void normalizeReplacesSpikesAndKeepsOtherCells();
};

void EnergyCalibrationTest::runGivesEachBlocksOffset_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("useSurface");
    QTest::newRow("dMidx") << int(EnergyCalibration::DMidx) << false;
    QTest::newRow("dMidx, fitted surface") << int(EnergyCalibration::DMidx) << true;
    QTest::newRow("inner P.") << int(EnergyCalibration::InnerP) << false;
}

void EnergyCalibrationTest::runGivesEachBlocksOffset()
{
    QFETCH(int, method);
    QFETCH(bool, useSurface);
    const XafsSpectrum stdS = standard();
    EnergyCalibration::Settings s;
    s.method = EnergyCalibration::Method(method);
    Analyzed2DRes map("a2d esm");
    EnergyCalibration cal;
    // 12 x 6 image, 3 x 3 blocks: centres x = 1, 4, 7, 10 and y = 1, 4.
    QVERIFY(cal.begin(stdS, 12, 6, 1, 1, QRectF(0, 0, 12, 6), map));
    QVERIFY(cal.running());
    const QList<double> progress = runAll(cal, stdS, s, map);
    cal.finish(map, useSurface);
    QVERIFY(!cal.running());

    QCOMPARE(progress.size(), 2);
    QVERIFY(TestUtil::near(progress.at(0), 100.0 / 6));
    QVERIFY(TestUtil::near(progress.at(1), 400.0 / 6));
    QCOMPARE(cal.calibCount, 8);
    for (int cx : {1, 4, 7, 10})
        for (int y = 0; y < 6; ++y)
            for (int x = cx - 1; x <= cx + 1; ++x)
                QVERIFY2(qAbs(map.valueAt(x, y) - 0.5 * cx) < 0.05,
                         qPrintable(QString("%1 %2: %3").arg(x).arg(y).arg(map.valueAt(x, y))));
    QVERIFY(qAbs(cal.calibMin - 0.5) < 0.05);
    QVERIFY(qAbs(cal.calibMax - 5.0) < 0.05);
    QVERIFY(qAbs(cal.calibSum - 2.75) < 0.05);               // the average
    QVERIFY(qAbs(cal.calibRms - std::sqrt(2.8125)) < 0.05);  // spread of 0.5, 2, 3.5, 5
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

void EnergyCalibrationTest::scanConditionClipsToTheImage_data()
{
    QTest::addColumn<QRectF>("area");
    QTest::addColumn<int>("half");
    QTest::addColumn<QList<int>>("expected"); // x0, x1, y0, y1, xw
    QTest::newRow("view larger than the image") << QRectF(-5, -5, 100, 100) << 1
                                                << QList<int>{0, 12, 0, 6, 1};
    QTest::newRow("reversed selection") << QRectF(10, 5, -6, -3) << 0
                                        << QList<int>{4, 10, 2, 5, 0};
    QTest::newRow("negative half size") << QRectF(0, 0, 12, 6) << -2 << QList<int>{0, 12, 0, 6, 0};
    QTest::newRow("not finite") << QRectF(qQNaN(), 0, 5, 5) << 0 << QList<int>{0, 12, 0, 6, 0};
}

void EnergyCalibrationTest::scanConditionClipsToTheImage()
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
