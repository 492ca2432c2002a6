#include "common/TestUtil.h"
#include "frame/MatrixHelper.h"
#include "frame/QuadSurfaceFit.h"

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

    // Small integer points and values keep every sum exact, so the
    // coefficients depend only on the solve of the normal equations in raw
    // coordinates: they must be those bits, not a rescaled solve's.
    void coefficientsAreTheRawNormalEquationsSolution()
    {
        const int xs[] = {0, 1, 3, 6, 10, 15};
        const int ys[] = {2, 5, 7, 11};
        double pts[24][3];
        int np = 0;
        QuadSurfaceFit fit;
        for (int x : xs)
            for (int y : ys) {
                const double z = 3 * x * x - y * y + x * y + 7 - ((x * 7 + y * 3) % 5);
                fit.addPoint(x, y, z);
                pts[np][0] = x;
                pts[np][1] = y;
                pts[np][2] = z;
                np++;
            }
        double m[6][6] = {};
        double r[6] = {};
        for (int p = 0; p < np; p++) {
            const double x = pts[p][0], y = pts[p][1], z = pts[p][2];
            const double basis[6] = {x * x, y * y, x * y, x, y, 1};
            for (int i = 0; i < 6; i++) {
                for (int j = 0; j < 6; j++)
                    m[i][j] += basis[i] * basis[j];
                r[i] += z * basis[i];
            }
        }
        MatrixHelper mh;
        double **a = nullptr;
        double *b = nullptr;
        mh.newSystem(6, a, b);
        for (int i = 0; i < 6; i++) {
            for (int j = 0; j < 6; j++)
                a[i][j] = m[i][j];
            b[i] = r[i];
        }
        QVERIFY(mh.solveInPlace(6, a, b));
        QVERIFY(fit.solve());
        // QCOMPARE on doubles is fuzzy: compare the bit patterns.
        for (int k = 0; k < 6; k++)
            QCOMPARE(TestUtil::bitsOf(fit.c[k]), TestUtil::bitsOf(b[k]));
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
