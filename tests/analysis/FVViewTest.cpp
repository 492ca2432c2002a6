#include "analysis/FVView.h"

#include "analysis/FVAccumulator.h"

#include "common/TestUtil.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

void fill(FVAccumulator &acc, const QList<QPointF> &dmGap)
{
    acc.reset();
    for (const QPointF &p : dmGap) {
        FeatureValue fv;
        fv.dM = p.x();
        fv.E1 = 100;
        fv.E2 = 100 + p.y();
        acc.addPoint(fv);
    }
}

int countPixels(const QImage &img, QRgb c)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixel(x, y) == c;
    return n;
}

const QRgb kBlue = qRgba(0, 0, 255, 255);
const QRgb kRed = qRgba(255, 0, 0, 255);

} // namespace

// The view writes its pictures into the working directory, which the test
// moves into a temporary folder.
class FVViewTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString oldCwd;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        oldCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
    }

    void cleanupTestCase() { QDir::setCurrent(oldCwd); }

    void init()
    {
        QFile::remove("fvMap.png");
        QFile::remove("fvHMap.png");
    }

    void form()
    {
        FVView v;
        QCOMPARE(v.windowTitle(), QStringLiteral("Show FV"));
        QCOMPARE(v.kernelHW(), 10);
        QCOMPARE(v.borderValue(), 0.01);
        QCOMPARE(v.colorRange(), 0.002);
        QCOMPARE(v.scatterSide, 512);
        QCOMPARE(v.heatSide, 512);
        QVERIFY(!v.accumulator);
        v.kernelHW_->setText("2.5");
        QCOMPARE(v.kernelHW(), 0);
    }

    void kernelWeights()
    {
        int g = -1;
        const std::vector<double> k = FVView::kernel(10, 0.01, &g);
        QCOMPARE(g, 10);
        QCOMPARE(int(k.size()), 21 * 21);
        const auto at = [&](int dx, int dy) { return k[size_t(dy + 10) * 21 + (dx + 10)]; };
        QCOMPARE(at(0, 0), 1.0);
        QVERIFY(TestUtil::near(at(10, 0), 0.01, 1e-12));
        QVERIFY(TestUtil::near(at(0, -10), 0.01, 1e-12));
        QVERIFY(TestUtil::near(at(-10, 10), 1e-4, 1e-12));
        QVERIFY(TestUtil::near(at(3, 4), std::exp(std::log(0.01) / 100 * 25), 1e-15));
    }

    // Inputs without a defined fall-off: only the point's own cell counts;
    // a huge half width is limited.
    void kernelLimits_data()
    {
        QTest::addColumn<int>("hw");
        QTest::addColumn<double>("border");
        QTest::addColumn<int>("usedHW");
        QTest::addColumn<double>("edgeWeight");
        QTest::newRow("hw 0") << 0 << 0.01 << 0 << 1.0;
        QTest::newRow("hw -4") << -4 << 0.01 << 0 << 1.0;
        QTest::newRow("border 0") << 5 << 0.0 << 0 << 1.0;
        QTest::newRow("border -1") << 5 << -1.0 << 0 << 1.0;
        QTest::newRow("border NaN") << 5 << std::nan("") << 0 << 1.0;
        QTest::newRow("border 1") << 3 << 1.0 << 3 << 1.0;
        QTest::newRow("hw huge") << 1000000 << 0.5 << FVView::maxKernelHW << 0.5;
    }

    void kernelLimits()
    {
        QFETCH(int, hw);
        QFETCH(double, border);
        QFETCH(int, usedHW);
        QFETCH(double, edgeWeight);
        int g = -1;
        const std::vector<double> k = FVView::kernel(hw, border, &g);
        QCOMPARE(g, usedHW);
        const int n = 2 * g + 1;
        QCOMPARE(qsizetype(k.size()), qsizetype(n) * n);
        for (double w : k)
            QVERIFY(std::isfinite(w) && w >= 0 && w <= 1);
        QVERIFY(TestUtil::near(k[size_t(g) * n + 2 * g], edgeWeight, 1e-12));
    }

    // A border above 1 gives weights that grow outward: the border at HW
    // along an axis, its square at the corners. Weights beyond a double are
    // held at the largest finite one; the centre stays 1.
    void kernelAboveOne_data()
    {
        QTest::addColumn<int>("hw");
        QTest::addColumn<double>("border");
        QTest::addColumn<double>("edgeWeight");
        QTest::addColumn<double>("cornerWeight");
        const double top = std::numeric_limits<double>::max();
        QTest::newRow("border 7") << 3 << 7.0 << 7.0 << 49.0;
        QTest::newRow("border 1e300") << 10 << 1e300 << 1e300 << top;
        QTest::newRow("border inf") << 2 << std::numeric_limits<double>::infinity() << top << top;
    }

    void kernelAboveOne()
    {
        QFETCH(int, hw);
        QFETCH(double, border);
        QFETCH(double, edgeWeight);
        QFETCH(double, cornerWeight);
        int g = -1;
        const std::vector<double> k = FVView::kernel(hw, border, &g);
        QCOMPARE(g, hw);
        const int n = 2 * g + 1;
        const auto at = [&](int dx, int dy) { return k[size_t(dy + g) * n + (dx + g)]; };
        QCOMPARE(at(0, 0), 1.0);
        QVERIFY(TestUtil::near(at(g, 0), edgeWeight, 1e-12));
        QVERIFY(TestUtil::near(at(0, -g), edgeWeight, 1e-12));
        QVERIFY(TestUtil::near(at(-g, g), cornerWeight, 1e-12));
        QVERIFY(at(1, 0) > 1);
        for (double w : k)
            QVERIFY(std::isfinite(w) && w >= 1);
    }

    // Growing kernels whose sums pass the largest double still colour every
    // cell: the densest ones full yellow.
    void hugeDensities()
    {
        FVAccumulator acc;
        fill(acc, {{0, 3}, {0.5, 2}, {0.5, 2}, {1, 1}});
        FVView v;
        v.setAccumulator(&acc);
        v.kernelBVal_->setText("1e300");
        v.cRange_->setText("1");
        v.updateVHMap();
        QCOMPARE(v.heatMap.pixel(266, 266), qRgba(255, 255, 0, 255));
        QCOMPARE(v.heatMap.pixel(256, 256), qRgba(255, 0, 0, 255));
    }

    // The pixel is side * (v - min) / (max - min), truncated: over a range
    // of 49 the largest dM lands on pixel 512, outside the picture (the
    // factor side / 49 first would give 511.99999999999994, pixel 511).
    void rangeOf49()
    {
        FVAccumulator acc;
        fill(acc, {{0, 3}, {49, 2}, {10, 1}});
        FVView v;
        v.setAccumulator(&acc);
        v.cRange_->setText("1");
        v.updateMap();
        QCOMPARE(v.scatterMap.pixel(0, 0), kBlue);
        QCOMPARE(v.scatterMap.pixel(511, 256), qRgba(255, 255, 255, 0));
        QCOMPARE(countPixels(v.scatterMap, kBlue), 1);
        // Only the kernel cells left of pixel 512 reach the heat map.
        const int m = int(std::exp(std::log(0.01) / 100) * 255);
        QCOMPARE(v.heatMap.pixel(511, 256), qRgba(255, m, 0, 255));
    }

    // dM 0 .. 1 across, E2 - E1 3 (top) .. 1 (bottom): (0, 3) lands on
    // pixel (0, 0), (0.5, 2) on (256, 256) and (1, 1) on (512, 512), just
    // outside the 512-pixel picture.
    void threePoints()
    {
        FVAccumulator acc;
        fill(acc, {{0, 3}, {0.5, 2}, {1, 1}});
        FVView v;
        v.setAccumulator(&acc);
        v.cRange_->setText("1");
        v.updateMap();

        QCOMPARE(v.scatterMap.size(), QSize(512, 512));
        QCOMPARE(v.scatterMap.pixel(0, 0), kBlue);
        QCOMPARE(v.scatterMap.pixel(256, 256), kBlue);
        QCOMPARE(countPixels(v.scatterMap, kBlue), 2);
        QCOMPARE(v.scatterMap.pixel(10, 10), qRgba(255, 255, 255, 0));

        // Largest density 1 at both inner points; the weight 0.01 ten pixels
        // off along an axis; the far point still reaches the last cells.
        QCOMPARE(v.heatMap.pixel(256, 256), qRgba(255, 255, 0, 255));
        QCOMPARE(v.heatMap.pixel(266, 256), qRgba(255, 2, 0, 255));
        QCOMPARE(v.heatMap.pixel(256, 246), qRgba(255, 2, 0, 255));
        QCOMPARE(v.heatMap.pixel(300, 300), kRed);
        const int corner = int(std::exp(std::log(0.01) / 100 * 2) * 255);
        QCOMPARE(v.heatMap.pixel(511, 511), qRgba(255, corner, 0, 255));

        QImage saved("fvMap.png");
        QCOMPARE(saved.size(), QSize(512, 512));
        QCOMPARE(saved.pixel(256, 256), kBlue);
        QCOMPARE(QImage("fvHMap.png").pixel(256, 256), qRgba(255, 255, 0, 255));
    }

    // The default colour range 0.002 turns everything above 0.2 % of the
    // largest density yellow.
    void defaultColourRange()
    {
        FVAccumulator acc;
        fill(acc, {{0, 3}, {0.5, 2}, {1, 1}});
        FVView v;
        v.setAccumulator(&acc);
        v.updateVHMap();
        QCOMPARE(v.heatMap.pixel(266, 256), qRgba(255, 255, 0, 255));
        QCOMPARE(v.heatMap.pixel(300, 300), kRed);
    }

    // Degenerate inputs draw nothing wrong: no point outside the picture, no
    // NaN made an integer.
    void degenerateInputs_data()
    {
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<QString>("hw");
        QTest::addColumn<QString>("border");
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("blue");
        QTest::addColumn<bool>("allRed");
        QTest::newRow("no points") << QList<QPointF>{} << "10" << "0.01" << "0.002" << 0 << true;
        QTest::newRow("equal dM") << QList<QPointF>{{0.3, 1}, {0.3, 2}, {0.3, 3}} << "10" << "0.01" << "1" << 0
                                  << true;
        QTest::newRow("equal gaps") << QList<QPointF>{{0, 2}, {1, 2}} << "10" << "0.01" << "1" << 0 << true;
        QTest::newRow("NaN dM") << QList<QPointF>{{0, 3}, {std::nan(""), 2}, {1, 1}} << "10" << "0.01" << "1" << 1
                                << false;
        QTest::newRow("hw 0") << QList<QPointF>{{0, 3}, {0.5, 2}, {1, 1}} << "0" << "0.01" << "1" << 2 << false;
        QTest::newRow("hw -3") << QList<QPointF>{{0, 3}, {0.5, 2}, {1, 1}} << "-3" << "0.01" << "1" << 2 << false;
        QTest::newRow("border 0") << QList<QPointF>{{0, 3}, {0.5, 2}, {1, 1}} << "10" << "0" << "1" << 2 << false;
        QTest::newRow("border 5") << QList<QPointF>{{0, 3}, {0.5, 2}, {1, 1}} << "10" << "5" << "1" << 2 << false;
        QTest::newRow("range 0") << QList<QPointF>{{0, 3}, {0.5, 2}, {1, 1}} << "10" << "0.01" << "0" << 2 << false;
        QTest::newRow("range -1") << QList<QPointF>{{0, 3}, {0.5, 2}, {1, 1}} << "10" << "0.01" << "-1" << 2 << false;
    }

    void degenerateInputs()
    {
        QFETCH(QList<QPointF>, points);
        QFETCH(QString, hw);
        QFETCH(QString, border);
        QFETCH(QString, range);
        QFETCH(int, blue);
        QFETCH(bool, allRed);
        FVAccumulator acc;
        fill(acc, points);
        FVView v;
        v.setAccumulator(&acc);
        v.kernelHW_->setText(hw);
        v.kernelBVal_->setText(border);
        v.cRange_->setText(range);
        v.updateMap();
        QCOMPARE(countPixels(v.scatterMap, kBlue), blue);
        QCOMPARE(countPixels(v.heatMap, kRed) == 512 * 512, allRed);
        QVERIFY(QFile::exists("fvMap.png"));
        QVERIFY(QFile::exists("fvHMap.png"));
    }

    // A gap list shorter than the dM list counts the missing gaps as 0.
    void shortGapList()
    {
        FVAccumulator acc;
        fill(acc, {{0, 4}, {1, 0}});
        acc.dMValues.append(0.5);
        FVView v;
        v.setAccumulator(&acc);
        v.updateVMap();
        QCOMPARE(v.scatterMap.pixel(256, 511), qRgba(255, 255, 255, 0));
        QCOMPARE(v.scatterMap.pixel(0, 0), kBlue);
        QCOMPARE(countPixels(v.scatterMap, kBlue), 1);
    }

    void reDrawButtonRepaintsAndRewrites()
    {
        FVAccumulator acc;
        FVView v;
        v.setAccumulator(&acc);
        v.resize(300, 340);
        v.reDraw_->click();
        QCOMPARE(countPixels(v.scatterMap, kBlue), 0);
        fill(acc, {{0, 3}, {0.5, 2}, {1, 1}});
        v.reDraw_->click();
        QCOMPARE(countPixels(v.scatterMap, kBlue), 2);
        QCOMPARE(countPixels(QImage("fvMap.png").convertToFormat(QImage::Format_ARGB32), kBlue), 2);
        // The drawing widget shows the heat map under the points.
        const QImage shown = v.dispA_->grab().toImage();
        QVERIFY(!shown.isNull());
        const QColor c = shown.pixel(shown.width() * 3 / 4, shown.height() / 4);
        QCOMPARE(c.red(), 255);
        QCOMPARE(c.blue(), 0);
    }

    void withoutAccumulator()
    {
        FVView v;
        v.updateMap();
        QCOMPARE(countPixels(v.heatMap, kRed), 512 * 512);
        QCOMPARE(countPixels(v.scatterMap, kBlue), 0);
    }
};

QTEST_MAIN(FVViewTest)
#include "FVViewTest.moc"
