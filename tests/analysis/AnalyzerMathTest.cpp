/*
 * Tests the AnalyzerMath helpers without any GUI. It covers parsing typed target elements, sorting
 * them by atomic number, correlation sums, and the generated edge-step reference spectrum with its
 * refusals and cap. It also covers clipping a spectrum to an energy range, combining map blocks,
 * row progress text and thresholding correlations. Most checks are data-driven, each foo_data slot
 * supplying the rows its foo slot fetches by column name, and since the slots share no state each
 * can run alone.
 */
#include <QtTest>

#include <cmath>
#include <limits>

#include "analysis/AnalyzerMath.h"

using namespace AnalyzerMath;

class AnalyzerMathTest : public QObject
{
    Q_OBJECT

private slots:
    void parsesTargetNames_data();
    void parsesTargetNames();
    void sortKeepsSelectionSortOrder();
    void correlation_data();
    void correlation();
    void stepReferenceOnItsGrid_data();
    void stepReferenceOnItsGrid();
    void stepReferenceRefusesBadSteps_data();
    void stepReferenceRefusesBadSteps();
    void stepReferenceIsCapped();
    void rangeKeepsBothEnds();
    void rangeSharesAWholeSpectrum();
    void combinesBlocks_data();
    void combinesBlocks();
    void progress_data();
    void progress();
    void correlationReachingThreshold_data();
    void correlationReachingThreshold();
};

void AnalyzerMathTest::parsesTargetNames_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("sort");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("edges");

    // Commas and blanks both separate entries; a bare symbol is named with -K appended and gets
    // edge 0.
    QTest::newRow("commas and blanks") << "Cu-K, Zn-K" << true << QStringList{"Cu-K", "Zn-K"} << QList<int>{0, 0};
    // Sorting puts Cu (Z 29) ahead of Zn (Z 30).
    QTest::newRow("sorted by Z") << "Zn Cu" << true << QStringList{"Cu-K", "Zn-K"} << QList<int>{0, 0};
    QTest::newRow("unsorted") << "Zn Cu" << false << QStringList{"Zn-K", "Cu-K"} << QList<int>{0, 0};
    // The L3 suffix gives edge 3; with equal Z for both Fe entries the sort keeps them in written
    // order.
    QTest::newRow("edges as written") << "Fe-L3,Fe" << true << QStringList{"Fe-L3", "Fe-K"} << QList<int>{3, 0};
    // The edge suffix is matched without regard to case, but the name keeps the letters as typed.
    QTest::newRow("lower-case edge") << "Fe-l3" << false << QStringList{"Fe-l3"} << QList<int>{3};
    // An unrecognised edge keeps its written name while its edge number falls back to 0.
    QTest::newRow("unknown edge counts as K") << "Pb-M5" << false << QStringList{"Pb-M5"} << QList<int>{0};
    QTest::newRow("unknown symbol skipped") << "Xx Cu" << true << QStringList{"Cu-K"} << QList<int>{0};
    // Only the exact spelling Cu is recognised, so fe and CU are dropped.
    QTest::newRow("symbols are case-sensitive") << "fe CU Cu" << true << QStringList{"Cu-K"} << QList<int>{0};
    QTest::newRow("leading dash skipped") << "-K Cu" << true << QStringList{"Cu-K"} << QList<int>{0};
    QTest::newRow("empty") << "" << true << QStringList{} << QList<int>{};
    QTest::newRow("only separators") << " ,, , " << true << QStringList{} << QList<int>{};
    QTest::newRow("repeats kept") << "Cu,Cu" << true << QStringList{"Cu-K", "Cu-K"} << QList<int>{0, 0};
}

void AnalyzerMathTest::parsesTargetNames()
{
    QFETCH(QString, text);
    QFETCH(bool, sort);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, edges);

    QList<TargetElement> elems = parseTargetElements(text);
    // Sorting is only called with two or more elements.
    if (sort && elems.size() >= 2)
        sortByAtomicNumber(elems);
    QStringList gotNames;
    QList<int> gotEdges;
    for (const TargetElement &e : elems) {
        gotNames << e.name();
        gotEdges << e.edge;
        // Every element that survives parsing must have a positive atomic number.
        QVERIFY(e.z > 0);
    }
    QCOMPARE(gotNames, names);
    QCOMPARE(gotEdges, edges);
}

void AnalyzerMathTest::sortKeepsSelectionSortOrder()
{
    // Zn(30) Cu(29) Zn(30) Fe(26): position 0 takes Fe, position 1 takes Cu,
    // position 2 swaps nothing (equal Z is not smaller).
    QList<TargetElement> elems = parseTargetElements("Zn-K Cu Zn-L3 Fe");
    sortByAtomicNumber(elems);
    QStringList names;
    for (const TargetElement &e : elems)
        names << e.name();
    // The first swap moves Zn-K from the front to where Fe stood, behind Zn-L3, so the two Zn
    // entries end reversed from their written order.
    QCOMPARE(names, QStringList({"Fe-K", "Cu-K", "Zn-L3", "Zn-K"}));
}

void AnalyzerMathTest::correlation_data()
{
    QTest::addColumn<QList<double>>("v");
    QTest::addColumn<QList<double>>("s");
    QTest::addColumn<bool>("defined");
    QTest::addColumn<double>("value");

    // Proportional lists give 1 and orthogonal ones 0.
    QTest::newRow("proportional") << QList<double>{1, 2} << QList<double>{2, 4} << true << 1.0;
    QTest::newRow("orthogonal") << QList<double>{1, 0} << QList<double>{0, 1} << true << 0.0;
    // When either list is all zero or there are no pairs at all, the sums are undefined and the
    // value is 0.
    QTest::newRow("all ratios zero") << QList<double>{0, 0} << QList<double>{1, 1} << false << 0.0;
    QTest::newRow("all standards zero") << QList<double>{1, 2} << QList<double>{0, 0} << false << 0.0;
    QTest::newRow("nothing") << QList<double>{} << QList<double>{} << false << 0.0;
}

void AnalyzerMathTest::correlation()
{
    QFETCH(QList<double>, v);
    QFETCH(QList<double>, s);
    QFETCH(bool, defined);
    QFETCH(double, value);
    CorrelationSums sums;
    for (int i = 0; i < v.size(); i++)
        sums.add(v[i], s[i]);
    QCOMPARE(sums.defined(), defined);
    QCOMPARE(sums.value(), value);
    // The undefined cases give 0 and never NaN or infinity.
    QVERIFY(std::isfinite(sums.value()));
}

void AnalyzerMathTest::stepReferenceOnItsGrid_data()
{
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("firstOne");
    // 9000 eV, width 300 eV: 300 / step points, the step on the middle one.
    QTest::newRow("0.3 eV") << 0.3 << 1000 << 500;
    QTest::newRow("0.05 eV") << 0.05 << 6000 << 3000;
    QTest::newRow("0.01 eV") << 0.01 << 30000 << 15000;
}

void AnalyzerMathTest::stepReferenceOnItsGrid()
{
    QFETCH(double, step);
    QFETCH(int, count);
    QFETCH(int, firstOne);
    // The grid starts half the width below the edge: 9000 - 300 / 2 = 8850. With step 0.3, point
    // 500 lies at 8850 + 500 * 0.3 = 9000, the first point at height 1.
    const Spectrum s = dEdgeStepPoints(9000, 300, step);
    QCOMPARE(s.points.size(), qsizetype(count));
    QCOMPARE(s.points.at(firstOne), QPointF(9000, 1));
    QCOMPARE(s.points.at(firstOne - 1).y(), 0.0);
    for (int k = 0; k < count; ++k) {
        // Each x is compared with start + k * step under QCOMPARE's fuzzy double comparison.
        QCOMPARE(s.points.at(k).x(), 8850 + double(k) * step);
        QCOMPARE(s.points.at(k).y(), k >= firstOne ? 1.0 : 0.0);
    }
    QCOMPARE(s.xMin, 8850.0);
    QCOMPARE(s.yMax, 1.0);

    // A zero or negative width yields no points.
    QVERIFY(dEdgeStepPoints(9000, 0, step).points.isEmpty());
    QVERIFY(dEdgeStepPoints(9000, -10, step).points.isEmpty());
}

void AnalyzerMathTest::stepReferenceRefusesBadSteps_data()
{
    QTest::addColumn<double>("step");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative") << -0.01;
    // A NaN step fails every comparison, and the function must still return nothing.
    QTest::newRow("NaN") << std::nan("");
}

void AnalyzerMathTest::stepReferenceRefusesBadSteps()
{
    QFETCH(double, step);
    QVERIFY(dEdgeStepPoints(9000, 300, step).points.isEmpty());
}

void AnalyzerMathTest::stepReferenceIsCapped()
{
    // Width 1e9 at step 0.01 would need 1e11 points; the count stops at kMaxStepPoints.
    QCOMPARE(dEdgeStepPoints(9000, 1e9, 0.01).points.size(), qsizetype(kMaxStepPoints));
    // A step too small to move the energy ends at the cap as well.
    QCOMPARE(dEdgeStepPoints(1e17, 1e6, 1e-3).points.size(), qsizetype(kMaxStepPoints));
    // An infinite width also ends at the cap rather than running without end.
    QCOMPARE(dEdgeStepPoints(0, std::numeric_limits<double>::infinity(), 1).points.size(),
             qsizetype(kMaxStepPoints));
}

void AnalyzerMathTest::rangeKeepsBothEnds()
{
    Spectrum s;
    for (double e : {8899.0, 8900.0, 9000.0, 9100.0, 9100.5})
        s.append(QPointF(e, e / 1000));
    // Both bounds are inclusive: 8900 and 9100 are kept while 8899 and 9100.5 are dropped.
    const Spectrum r = pointsInRange(s, 8900, 9100);
    QCOMPARE(r.points, QList<QPointF>({QPointF(8900, 8.9), QPointF(9000, 9), QPointF(9100, 9.1)}));
    QCOMPARE(r.xMin, 8900.0);
    QCOMPARE(r.xMax, 9100.0);
    // iYMax indexes the clipped list, where 9.1 sits at 2, not at its position 3 in the source.
    QCOMPARE(r.iYMax, 2);
    // A range lying below every point keeps nothing.
    QVERIFY(pointsInRange(s, 0, 0).points.isEmpty());
    // A NaN bound compares false and keeps nothing.
    QVERIFY(pointsInRange(s, std::nan(""), 1e9).points.isEmpty());
}

void AnalyzerMathTest::rangeSharesAWholeSpectrum()
{
    Spectrum s;
    s.append(QPointF(1, 5));
    s.append(QPointF(2, 3));
    s.append(QPointF(3, 7));
    s.useOffset = true;
    s.offset = 4;
    const Spectrum r = pointsInRange(s, 0, 30000);
    // When the range covers every point, the result shares the source's point storage instead of
    // holding a separate copy.
    QCOMPARE(r.points.constData(), s.points.constData());
    // The offset setting is not carried over to the clipped spectrum.
    QVERIFY(!r.useOffset);
    QCOMPARE(r.xMin, 1.0);
    QCOMPARE(r.xMax, 3.0);
    // Extremes and their indices are recomputed: the minimum 3 is at index 1 and the maximum 7 at
    // index 2.
    QCOMPARE(r.yMin, 3.0);
    QCOMPARE(r.iYMin, 1);
    QCOMPARE(r.yMax, 7.0);
    QCOMPARE(r.iYMax, 2);
}

void AnalyzerMathTest::combinesBlocks_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<double>("s1");
    QTest::addColumn<double>("s2");
    QTest::addColumn<double>("expected");

    // The op column is cast to MapOp: 0 subtracts, 1 divides and 2 masks s1 by the sign of s2.
    QTest::newRow("sub") << 0 << 5.0 << 2.0 << 3.0;
    QTest::newRow("div") << 1 << 5.0 << 2.0 << 2.5;
    // Dividing by zero, of either sign, gives 1 rather than an infinity.
    QTest::newRow("div by zero gives 1") << 1 << 5.0 << 0.0 << 1.0;
    QTest::newRow("div by minus zero gives 1") << 1 << 5.0 << -0.0 << 1.0;
    // The mask keeps s1 only when s2 is above zero; zero and negative s2 give 0.
    QTest::newRow("mask positive") << 2 << 5.0 << 0.1 << 5.0;
    QTest::newRow("mask zero") << 2 << 5.0 << 0.0 << 0.0;
    QTest::newRow("mask negative") << 2 << 5.0 << -1.0 << 0.0;
}

void AnalyzerMathTest::combinesBlocks()
{
    QFETCH(int, op);
    QFETCH(double, s1);
    QFETCH(double, s2);
    QFETCH(double, expected);
    QCOMPARE(combineBlocks(MapOp(op), s1, s2), expected);
}

void AnalyzerMathTest::progress_data()
{
    QTest::addColumn<int>("iy");
    QTest::addColumn<int>("y0");
    QTest::addColumn<int>("y1");
    QTest::addColumn<QString>("text");

    QTest::newRow("first row") << 2 << 2 << 10 << " 0.00";
    // Here (iy - y0) / (y1 - y0) = (5 - 2) / (10 - 2) = 37.5 percent, printed with two decimals;
    // the first-row case shows a value below 10 padded with a leading space to five characters.
    QTest::newRow("middle") << 5 << 2 << 10 << "37.50";
    QTest::newRow("end") << 10 << 2 << 10 << "100.00";
    // With y0 equal to y1 there is no span, and the text is 0 instead of a division by zero.
    QTest::newRow("one row position") << 3 << 3 << 3 << " 0.00";
    // Here y1 - y0 is 2^32 - 1, beyond int, yet the result must come out as 100.00.
    QTest::newRow("no int overflow") << 2147483647 << -2147483647 - 1 << 2147483647 << "100.00";
}

void AnalyzerMathTest::progress()
{
    QFETCH(int, iy);
    QFETCH(int, y0);
    QFETCH(int, y1);
    QFETCH(QString, text);
    QCOMPARE(progressText(rowProgress(iy, y0, y1)), text);
}

void AnalyzerMathTest::correlationReachingThreshold_data()
{
    QTest::addColumn<double>("cor");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<double>("kept");
    QTest::newRow("below") << 0.8 << 0.9 << 0.0;
    // Equality counts as reaching the threshold, so 0.999 is kept.
    QTest::newRow("at the threshold, kept") << 0.999 << 0.999 << 0.999;
    QTest::newRow("above") << 0.95 << 0.9 << 0.95;
    QTest::newRow("negative above a negative threshold") << -0.5 << -0.6 << -0.5;
    // NaN compares false against any threshold and is replaced by 0.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.9 << 0.0;
}

// The thresholded correlation map keeps a correlation that reaches the
// threshold, the equal one too, and holds 0 for the others.
void AnalyzerMathTest::correlationReachingThreshold()
{
    QFETCH(double, cor);
    QFETCH(double, threshold);
    QFETCH(double, kept);
    QCOMPARE(AnalyzerMath::correlationReachingThreshold(cor, threshold), kept);
}

// No widgets are made, so only a core application object is needed.
QTEST_GUILESS_MAIN(AnalyzerMathTest)
#include "AnalyzerMathTest.moc"
