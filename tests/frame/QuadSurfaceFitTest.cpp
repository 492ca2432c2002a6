#include "common/TestUtil.h"
#include "frame/MatrixHelper.h"
#include "frame/QuadSurfaceFit.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

double surface(const double *c, double x, double y)
{
    return c[0] * x * x + c[1] * y * y + c[2] * x * y + c[3] * x + c[4] * y + c[5];
}

} // namespace

class QuadSurfaceFitTest : public QObject
{
    Q_OBJECT
private slots:
    void sampledQuadraticComesBack_data()
    {
        QTest::addColumn<double>("origin");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("tolerance");
        QTest::newRow("5x5 grid at the origin") << 0.0 << 1.0 << 5 << 1e-9;
        // Pixel coordinates of a large detector: the raw sums span 1e13.
        QTest::newRow("2048 pixel frame") << 0.0 << 128.0 << 17 << 1e-7;
        QTest::newRow("far from origin") << 1500.0 << 4.0 << 9 << 1e-6;
    }
    void sampledQuadraticComesBack()
    {
        QFETCH(double, origin);
        QFETCH(double, spacing);
        QFETCH(int, count);
        QFETCH(double, tolerance);
        const double want[6] = {2, -1, 3, 1, -4, 5};
        QuadSurfaceFit fit;
        for (int i = 0; i < count; i++)
            for (int j = 0; j < count; j++) {
                const double x = origin + i * spacing - (origin == 0 ? 2 * spacing : 0);
                const double y = origin + j * spacing - (origin == 0 ? 2 * spacing : 0);
                fit.addPoint(x, y, surface(want, x, y));
            }
        QVERIFY(fit.solve());
        // Compare the fitted surface, not raw coefficients: their scales differ
        // by the coordinate range.
        for (int i = 0; i < count; i += 2)
            for (int j = 0; j < count; j += 3) {
                const double x = origin + i * spacing, y = origin + j * spacing;
                const double z = surface(want, x, y);
                QVERIFY2(qAbs(surface(fit.c, x, y) - z) <= tolerance * qMax(1.0, qAbs(z)),
                         qPrintable(QString("at %1,%2: %3 vs %4").arg(x).arg(y).arg(surface(fit.c, x, y)).arg(z)));
            }
        if (spacing == 1.0) {
            for (int k = 0; k < 6; k++)
                QVERIFY(qAbs(fit.c[k] - want[k]) < 1e-9);
        }
    }

    // Points whose coordinates and values are no whole numbers (block
    // centres between pixels, measured values), so that every product and
    // every sum rounds: each running sum is its products as addPoint forms
    // them from the point's squares and cross product (x^3 y = x^2 times
    // x y, ...), added point by point, and the coefficients are the solve
    // of the normal equations in raw coordinates built from them: those
    // bits, not a rescaled solve's nor those of products grouped otherwise.
    void coefficientsAreTheRawNormalEquationsSolution_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<double>("side"); // coordinates in 0 .. side
        QTest::newRow("small map") << quint32(3) << 37.0;
        QTest::newRow("detector-sized map") << quint32(11) << 2048.0;
    }
    void coefficientsAreTheRawNormalEquationsSolution()
    {
        QFETCH(quint32, seed);
        QFETCH(double, side);
        QRandomGenerator g(seed);
        QuadSurfaceFit fit;
        double sums[21] = {};
        for (int p = 0; p < 200; p++) {
            const double x = side * g.generateDouble();
            const double y = side * g.generateDouble();
            const double z = 0.3 * x * x - 0.7 * y * y + 1.1 * x * y + x / 3 + 7.25 + g.generateDouble() - 0.5;
            fit.addPoint(x, y, z);
            const double xx = x * x, yy = y * y, xy = x * y;
            const double products[21] = {xx * xx, xx * xy, xx * yy, xy * yy, yy * yy, xx * x, xx * y,
                                         x * yy,  yy * y,  xx,      xy,      yy,      x,       y,
                                         1,       z * xx,  z * yy,  z * xy,  z * x,   z * y,   z};
            for (int k = 0; k < 21; k++)
                sums[k] += products[k];
            // One point alone: its sums are its products, each rounding
            // seen before later sums can absorb it.
            QuadSurfaceFit one;
            one.addPoint(x, y, z);
            const double alone[21] = {one.sx4,  one.sx3y, one.sx2y2, one.sxy3, one.sy4, one.sx3, one.sx2y,
                                      one.sxy2, one.sy3,  one.sx2,   one.sxy,  one.sy2, one.sx,  one.sy,
                                      one.n,    one.szx2, one.szy2,  one.szxy, one.szx, one.szy, one.sz};
            for (int k = 0; k < 21; k++)
                QVERIFY2(TestUtil::sameBits(alone[k], products[k]),
                         qPrintable(QStringLiteral("point %1, product %2: %3 against %4").arg(p).arg(k)
                                        .arg(alone[k], 0, 'g', 17).arg(products[k], 0, 'g', 17)));
        }
        const double held[21] = {fit.sx4,  fit.sx3y, fit.sx2y2, fit.sxy3, fit.sy4, fit.sx3, fit.sx2y,
                                 fit.sxy2, fit.sy3,  fit.sx2,   fit.sxy,  fit.sy2, fit.sx,  fit.sy,
                                 fit.n,    fit.szx2, fit.szy2,  fit.szxy, fit.szx, fit.szy, fit.sz};
        for (int k = 0; k < 21; k++)
            QVERIFY2(TestUtil::sameBits(held[k], sums[k]),
                     qPrintable(QStringLiteral("sum %1: %2 against %3").arg(k).arg(held[k], 0, 'g', 17)
                                    .arg(sums[k], 0, 'g', 17)));
        // The normal equations as laid out for the basis (x^2, y^2, x y, x,
        // y, 1), by index into the sums above.
        const int at[6][7] = {{0, 2, 1, 5, 6, 9, 15},  {2, 4, 3, 7, 8, 11, 16}, {1, 3, 2, 6, 7, 10, 17},
                              {5, 7, 6, 9, 10, 12, 18}, {6, 8, 7, 10, 11, 13, 19}, {9, 11, 10, 12, 13, 14, 20}};
        MatrixHelper mh;
        double **a = nullptr;
        double *b = nullptr;
        mh.newSystem(6, a, b);
        for (int i = 0; i < 6; i++) {
            for (int j = 0; j < 6; j++)
                a[i][j] = sums[at[i][j]];
            b[i] = sums[at[i][6]];
        }
        QVERIFY(mh.solveInPlace(6, a, b));
        QVERIFY(fit.solve());
        for (int k = 0; k < 6; k++)
            QVERIFY2(TestUtil::sameBits(fit.c[k], b[k]), qPrintable(QStringLiteral("c%1").arg(k)));
        mh.deleteSystem(6, a, b);
    }

    void singularSystems()
    {
        QuadSurfaceFit fit;
        QVERIFY(!fit.solve()); // fresh
        fit.addPoint(1, 1, 1);
        fit.clear();
        QVERIFY(!fit.solve()); // cleared
        fit.addPoint(0, 0, 3);
        fit.addPoint(0, 0, 3);
        QCOMPARE(fit.n, 2.0); // the same point counts twice
        QVERIFY(!fit.solve());
        for (double v : fit.c)
            QCOMPARE(v, 0.0);
    }

    void sumsAccumulate()
    {
        QuadSurfaceFit fit;
        fit.addPoint(2, 3, 5);
        fit.addPoint(2, 3, 5);
        QCOMPARE(fit.sx4, 32.0);
        QCOMPARE(fit.sx3y, 48.0);
        QCOMPARE(fit.sxy3, 108.0);
        QCOMPARE(fit.szxy, 60.0);
        QCOMPARE(fit.sz, 10.0);
    }
};

QTEST_GUILESS_MAIN(QuadSurfaceFitTest)
#include "QuadSurfaceFitTest.moc"
