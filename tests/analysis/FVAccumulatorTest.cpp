/*
 * Tests FVAccumulator, which collects one dM and one gap from each FeatureValue. It keeps both
 * lists together with their minimum, maximum, sum and sum of squares, and reset returns all of
 * these to the empty state.
 */
#include <QtTest>

#include <cmath>
#include <limits>

#include "analysis/FVAccumulator.h"

class FVAccumulatorTest : public QObject
{
    Q_OBJECT

private slots:
    void startsEmpty();
    void collectsValuesExtremesAndSums();
    void nanEntersSumsButNotExtremes();
    void resetEmptiesEverything();
};

void FVAccumulatorTest::startsEmpty()
{
    FVAccumulator a;
    const double big = std::numeric_limits<double>::max();
    QVERIFY(a.dMValues.isEmpty());
    QVERIFY(a.gapValues.isEmpty());
    // The minimum starts at the largest double and the maximum at its negative, so the first value
    // replaces both.
    QCOMPARE(a.dMMin, big);
    QCOMPARE(a.dMMax, -big);
    QCOMPARE(a.gapMin, big);
    QCOMPARE(a.gapMax, -big);
    QCOMPARE(a.dMSum, 0.0);
    QCOMPARE(a.gapSumSq, 0.0);
}

void FVAccumulatorTest::collectsValuesExtremesAndSums()
{
    FVAccumulator a;
    a.addPoint(FeatureValue(0.5, 9000, 9010));
    a.addPoint(FeatureValue(-1.0, 9005, 9030));
    a.addPoint(FeatureValue(2.0, 0, 8990)); // no peak: the gap is an absolute energy

    QCOMPARE(a.dMValues, QList<double>({0.5, -1.0, 2.0}));
    // The gaps are E2 - E1 whenever E1 is set: 9010 - 9000 = 10 and 9030 - 9005 = 25.
    QCOMPARE(a.gapValues, QList<double>({10.0, 25.0, 8990.0}));
    QCOMPARE(a.dMMin, -1.0);
    QCOMPARE(a.dMMax, 2.0);
    // 0.5 - 1.0 + 2.0 = 1.5, and the gap sum is 10 + 25 + 8990 = 9025.
    QCOMPARE(a.dMSum, 1.5);
    QCOMPARE(a.dMSumSq, 0.25 + 1.0 + 4.0);
    QCOMPARE(a.gapMin, 10.0);
    QCOMPARE(a.gapMax, 8990.0);
    QCOMPARE(a.gapSum, 9025.0);
    QCOMPARE(a.gapSumSq, 100.0 + 625.0 + 8990.0 * 8990.0);
}

void FVAccumulatorTest::nanEntersSumsButNotExtremes()
{
    FVAccumulator a;
    a.addPoint(FeatureValue(1.0, 0, 5));
    a.addPoint(FeatureValue(std::nan(""), 0, 7));
    QCOMPARE(a.dMValues.size(), 2);
    QVERIFY(std::isnan(a.dMValues.at(1)));
    // NaN is stored and spoils the sum, but every comparison with NaN is false, so the extremes
    // stay at 1.0.
    QVERIFY(std::isnan(a.dMSum));
    QCOMPARE(a.dMMin, 1.0);
    QCOMPARE(a.dMMax, 1.0);
    QCOMPARE(a.gapMax, 7.0);
}

void FVAccumulatorTest::resetEmptiesEverything()
{
    FVAccumulator a;
    a.addPoint(FeatureValue(1.0, 2.0, 3.0));
    a.reset();
    QVERIFY(a.dMValues.isEmpty());
    QVERIFY(a.gapValues.isEmpty());
    QCOMPARE(a.dMMax, -std::numeric_limits<double>::max());
    QCOMPARE(a.gapSum, 0.0);
    QCOMPARE(a.dMSumSq, 0.0);
}

// GUI-less main, since no widget is created.
QTEST_GUILESS_MAIN(FVAccumulatorTest)
#include "FVAccumulatorTest.moc"
