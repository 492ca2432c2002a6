/*
 * Tests the statistics helpers behind the histogram window: reading a bin count from text,
 * clamping a scaled value to a bin index, spacing and formatting axis labels, walking an
 * AnalyzeCond from its cursor to gather area statistics and histogram counts, summing a bin range,
 * and keeping range markers inside the data range. SmallMap gives both areaStatistics and
 * histogramCounts a 4x3 map of 1 to 12 through a callable.
 */
#include "display/StatsMath.h"

#include <QTest>

#include <limits>
#include <vector>

namespace {

// A 4 x 3 map walked block by block (half size 0, step 1).
struct SmallMap
{
    std::vector<double> v = {1, 2, 3, 4,
                             5, 6, 7, 8,
                             9, 10, 11, 12};
    AnalyzeCond cond;
    SmallMap() { cond.init(4, 3, 0, 0, QRectF(0, 0, 4, 3), 1, 1); }
    double operator()(int x, int y) const
    {
        // Outside the 4x3 grid the map reads 0.
        return x >= 0 && x < 4 && y >= 0 && y < 3 ? v[std::size_t(y) * 4 + x] : 0.0;
    }
};

} // namespace

class StatsMathTest : public QObject
{
    Q_OBJECT
private slots:
    void binCount_data();
    void binCount();
    void binIndex_data();
    void binIndex();
    void labelStepAtLeastOne();
    void histogramLabelsTellValuesApart_data();
    void histogramLabelsTellValuesApart();
    void histogramLabelsBeyondDoublePrecision();
    void smallMap();
    void equalValuesFallIntoBinZero();
    void walkStartsAtCursor();
    void rangeStats();
    void markers();
};

void StatsMathTest::binCount_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bins");
    QTest::newRow("25") << "25" << 25;
    // Text that is not a positive whole number falls back to 100 bins, and a value too large is
    // clamped to kMaxHistogramBins.
    QTest::newRow("letters") << "abc" << 100;
    QTest::newRow("zero") << "0" << 100;
    QTest::newRow("negative") << "-3" << 100;
    QTest::newRow("decimal") << "2.5" << 100;
    QTest::newRow("empty") << "" << 100;
    QTest::newRow("absurd") << "99999999999" << kMaxHistogramBins;
}

void StatsMathTest::binCount()
{
    QFETCH(QString, text);
    QFETCH(int, bins);
    QCOMPARE(binCountOf(text), bins);
}

void StatsMathTest::binIndex_data()
{
    QTest::addColumn<double>("q");
    QTest::addColumn<int>("bin");
    // With 10 bins the index is the floor of q kept within 0 to 9, so 7.9 gives 7, the top edge 10
    // and infinity give 9, and NaN gives 0.
    QTest::newRow("below") << -5.0 << 0;
    QTest::newRow("half") << 0.5 << 0;
    QTest::newRow("one") << 1.0 << 1;
    QTest::newRow("inside") << 7.9 << 7;
    QTest::newRow("top edge") << 10.0 << 9;
    QTest::newRow("far beyond") << 1e300 << 9;
    QTest::newRow("inf") << qInf() << 9;
    QTest::newRow("nan") << qQNaN() << 0;
}

void StatsMathTest::binIndex()
{
    QFETCH(double, q);
    QFETCH(int, bin);
    QCOMPARE(clampBinIndex(q, 10), bin);
}

void StatsMathTest::labelStepAtLeastOne()
{
    // These values match bins / 10 with a floor of one: 25 gives 2, and 5 gives 1 rather than 0.
    QCOMPARE(labelStep(5), 1);
    QCOMPARE(labelStep(1), 1);
    QCOMPARE(labelStep(100), 10);
    QCOMPARE(labelStep(25), 2);
}

void StatsMathTest::histogramLabelsTellValuesApart_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<int>("bins");
    QTest::addColumn<QStringList>("texts");
    // Labels fall on every tenth boundary of 100 bins, so 0 to 10 with width 0.1 gives the
    // integers.
    QTest::newRow("four digits tell them apart")
        << 0.0 << 10.0 << 100 << QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    // Width is 0.00026 / 100 = 2.6e-6, so labels lie 2.6e-5 apart, for example -5.26379 + 0.000026
    // = -5.263764, which prints as -5.26376.
    QTest::newRow("near-constant map: six digits")
        << -5.26379 << -5.26353 << 100
        << QStringList{"-5.26379", "-5.26376", "-5.26374", "-5.26371", "-5.26369", "-5.26366",
                       "-5.26363", "-5.26361", "-5.26358", "-5.26356", "-5.26353"};
    // Zero width gives one label of four significant digits.
    QTest::newRow("one value: one label") << -5.26379 << -5.26379 << 100 << QStringList{"-5.264"};
}

// The eleven labels of a map whose values differ only in the fifth digit
// read eleven different numbers, with no more digits than that takes.
void StatsMathTest::histogramLabelsTellValuesApart()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(int, bins);
    QFETCH(QStringList, texts);
    QStringList got;
    for (const AxisLabel &l : histogramLabels(min, (max - min) / bins, bins))
        got << l.text;
    QCOMPARE(got, texts);
}

// Boundaries closer than a double can hold: equal values read alike, any
// two that differ read differently, and the search for digits ends.
void StatsMathTest::histogramLabelsBeyondDoublePrecision()
{
    // Near 1e16 adjacent doubles are 2 apart, so boundaries only 1 apart can round to the same
    // double.
    const QList<AxisLabel> labels = histogramLabels(1e16, 0.1, 100);
    QCOMPARE(labels.size(), 11);
    for (qsizetype i = 1; i < labels.size(); ++i) {
        QCOMPARE(labels.at(i).text == labels.at(i - 1).text, labels.at(i).x == labels.at(i - 1).x);
        // Each text must read back as exactly its boundary value.
        QCOMPARE(labels.at(i).text.toDouble(), labels.at(i).x);
    }
}

void StatsMathTest::smallMap()
{
    SmallMap m;
    const AreaStats st = areaStatistics(m.cond, m);
    QCOMPARE(st.n, 12);
    QCOMPARE(st.min, 1.0);
    QCOMPARE(st.max, 12.0);
    // The sum is 78, and 78 / 12 = 6.5. The squares sum to 650, and the variance is that mean of
    // squares minus the square of the mean.
    QCOMPARE(st.mean, 6.5);
    QCOMPARE(st.var, 650.0 / 12 - 6.5 * 6.5);
    QCOMPARE(st.sigma, std::sqrt(650.0 / 12 - 6.5 * 6.5));
    // 4 bins of width 2.75: 1..3.75, 3.75..6.5, 6.5..9.25, 9.25..12 (12 into the last).
    const QList<int> c = histogramCounts(m.cond, m, st.min, (st.max - st.min) / 4, 4);
    // 12 sits exactly on the top edge and is counted in the last bin, not past it.
    QCOMPARE(c, (QList<int>{3, 3, 3, 3}));
}

void StatsMathTest::equalValuesFallIntoBinZero()
{
    AnalyzeCond cond;
    cond.init(5, 5, 0, 0, QRectF(0, 0, 5, 5), 1, 1);
    auto v = [](int, int) { return 3.25; };
    const AreaStats st = areaStatistics(cond, v);
    QCOMPARE(st.n, 25);
    QCOMPARE(st.var, 0.0);
    const QList<int> c = histogramCounts(cond, v, st.min, (st.max - st.min) / 100, 100);
    QCOMPARE(c.size(), 100);
    // With width 0 all 25 values land in bin 0 and none in the other 99.
    QCOMPARE(c[0], 25);
}

void StatsMathTest::walkStartsAtCursor()
{
    SmallMap m;
    AnalyzeCond c = m.cond;
    QVERIFY(c.step());
    QVERIFY(c.step()); // now at (2, 0)
    // Two steps from (0, 0) skip values 1 and 2, leaving 10 blocks with minimum 3.
    const AreaStats st = areaStatistics(c, m);
    QCOMPARE(st.n, 10);
    QCOMPARE(st.min, 3.0);
    // An empty default condition still takes its one block.
    QCOMPARE(areaStatistics(AnalyzeCond(), m).n, 1);
}

void StatsMathTest::rangeStats()
{
    const QList<int> counts = {2, 0, 1, 3};
    // Whole range: edges 10, 12, 14, 16.
    RangeStats r = rangeStatistics(counts, 10, 2, 10, 16);
    // Each count is taken at its bin's lower edge: 2 at 10, 1 at 14, 3 at 16, which makes 6 in
    // all.
    QCOMPARE(r.n, 6);
    const double mean = (2 * 10 + 14 + 3 * 16) / 6.0;
    QCOMPARE(r.mean, mean);
    QCOMPARE(r.var, (2 * 100 + 196 + 3 * 256) / 6.0 - mean * mean);
    // One block: its bin's lower edge, no spread.
    r = rangeStatistics(counts, 10, 2, 13, 15);
    // Only the bin starting at 14 lies within 13 to 15.
    QCOMPARE(r.n, 1);
    QCOMPARE(r.mean, 14.0);
    QCOMPARE(r.sigma, 0.0);
    // Reversed range: empty.
    r = rangeStatistics(counts, 10, 2, 16, 10);
    // A reversed range reads as empty and gives zeros rather than a 0 / 0 mean.
    QCOMPARE(r.n, 0);
    QCOMPARE(r.mean, 0.0);
    QCOMPARE(r.sigma, 0.0);    // Bins full to the brim count past the range of an int.
    const int full = std::numeric_limits<int>::max();
    r = rangeStatistics({full, full}, 10, 2, 10, 12);
    // n is 64-bit, and the mean is (10 + 12) / 2 = 11.
    QCOMPARE(r.n, 2 * qint64(full));
    QCOMPARE(r.mean, 11.0);
}

void StatsMathTest::markers()
{
    RangeMarkers m;
    m.fitInto(2, 9); // initial markers take the whole range
    QCOMPARE(m.lo, 2.0);
    QCOMPARE(m.hi, 9.0);
    m.lo = 4;
    m.hi = 6;
    m.fitInto(1, 10); // inside: kept
    QCOMPARE(m.lo, 4.0);
    QCOMPARE(m.hi, 6.0);
    m.fitInto(5, 5.5); // clipped to the new values
    QCOMPARE(m.lo, 5.0);
    QCOMPARE(m.hi, 5.5);
    m.fitInto(20, 30); // wholly below: whole range
    QCOMPARE(m.lo, 20.0);
    QCOMPARE(m.hi, 30.0);
    m.lo = 25;
    m.hi = 22;
    // order swaps lo and hi when lo is the larger.
    m.order();
    QCOMPARE(m.lo, 22.0);
    QCOMPARE(m.hi, 25.0);
}

QTEST_GUILESS_MAIN(StatsMathTest)
#include "StatsMathTest.moc"
