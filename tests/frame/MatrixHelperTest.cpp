/*
 * Checks MatrixHelper's LU decomposition, its forward and back substitutions, luSolve,
 * solveInPlace, the fixed-size solveFixed and the plain matrix and vector helpers on small systems
 * with known answers. Sys allocates every buffer through one MatrixHelper and frees them in its
 * destructor. The decomposition reports its row order in perm, and the factors and luSolve's
 * solution are read through it: natural row or component i sits at index perm[i]. solveFixed is
 * held to the exact bits and verdict of the decompose, lower, upper chain.
 */
#include "frame/MatrixHelper.h"

#include <QtTest>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// An n x n system owned by the test, filled row by row.
struct Sys {
    MatrixHelper mh;
    int n;
    double **a, **l, **u;
    double *b, *x, *y;
    int *perm;
    // x starts at -999 so a failing luSolve can be seen to leave it untouched; l, u and y stay as
    // newMatrix and newVector give them.
    explicit Sys(const std::vector<std::vector<double>> &rows, const std::vector<double> &rhs)
        : n(static_cast<int>(rows.size()))
    {
        a = mh.newMatrix(n);
        l = mh.newMatrix(n);
        u = mh.newMatrix(n);
        b = mh.newVector(n);
        x = mh.newVector(n);
        y = mh.newVector(n);
        perm = mh.newIntVector(n);
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < n; j++)
                a[i][j] = rows[i][j];
            b[i] = rhs[i];
            x[i] = -999;
        }
    }
    // Frees each buffer the constructor allocated, passing the same n for the matrices; it also
    // runs when a failed check returns from a test early.
    ~Sys()
    {
        mh.deleteMatrix(n, a);
        mh.deleteMatrix(n, l);
        mh.deleteMatrix(n, u);
        mh.deleteVector(b);
        mh.deleteVector(x);
        mh.deleteVector(y);
        mh.deleteIntVector(perm);
    }
};

using Rows = std::vector<std::vector<double>>;
using Vec = std::vector<double>;
using IVec = std::vector<int>;

} // namespace

// Registered so that QTest::addColumn and QFETCH can carry these vector types.
Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(Vec)
Q_DECLARE_METATYPE(IVec)

class MatrixHelperTest : public QObject
{
    Q_OBJECT
private slots:
    void luSolve_data()
    {
        QTest::addColumn<Rows>("a");
        QTest::addColumn<Vec>("b");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<IVec>("perm");
        QTest::addColumn<Vec>("solution"); // read as x[perm[i]]

        // Column 0 is zero in row 0, so row 1 pivots and perm is {1, 0}; the natural solution (3,
        // 2) is stored with component 0 at x[perm[0]] = x[1].
        QTest::newRow("exchange") << Rows{{0, 1}, {1, 0}} << Vec{2, 3} << true << IVec{1, 0} << Vec{3, 2};
        QTest::newRow("n=1") << Rows{{4}} << Vec{8} << true << IVec{0} << Vec{2};
        QTest::newRow("diagonal") << Rows{{2, 0}, {0, 4}} << Vec{2, 8} << true << IVec{0, 1} << Vec{1, 2};
        // Equal magnitudes in column 0: the first row wins.
        QTest::newRow("tie keeps first") << Rows{{-2, 1}, {2, 3}} << Vec{-1, 5} << true << IVec{0, 1}
                                         << Vec{1, 1};
        // Column 0's largest magnitude is 7, in row 2, so perm[0] is 2; each row sums to its
        // right-hand side, so every component is 1.
        QTest::newRow("3x3 pivots") << Rows{{1, 2, 3}, {4, 5, 6}, {7, 8, 10}} << Vec{6, 15, 25} << true
                                    << IVec{2, 0, 1} << Vec{1, 1, 1};
        // Row 1 (magnitude 2) pivots; eliminating row 0 leaves 2 - 0.5 · 4 = 0 as the second
        // pivot, so the solve fails, yet perm is still written.
        QTest::newRow("singular") << Rows{{1, 2}, {2, 4}} << Vec{1, 2} << false << IVec{1, 0} << Vec{};
    }
    void luSolve()
    {
        QFETCH(Rows, a);
        QFETCH(Vec, b);
        QFETCH(bool, ok);
        QFETCH(IVec, perm);
        QFETCH(Vec, solution);
        Sys s(a, b);
        QCOMPARE(s.mh.luSolve(s.n, s.a, s.b, s.x, s.perm), ok);
        for (int i = 0; i < s.n; i++)
            QCOMPARE(s.perm[i], perm[i]);
        if (!ok) {
            for (int i = 0; i < s.n; i++)
                QCOMPARE(s.x[i], -999.0); // untouched
            return;
        }
        for (int i = 0; i < s.n; i++)
            QVERIFY(qAbs(s.x[s.perm[i]] - solution[i]) < 1e-12);
        // a itself is left unchanged by the decomposition.
        for (int i = 0; i < s.n; i++)
            for (int j = 0; j < s.n; j++)
                QCOMPARE(s.a[i][j], a[i][j]);
    }

    void factorsReproduceMatrix()
    {
        Sys s({{1, 2, 3}, {4, 5, 6}, {7, 8, 10}}, {0, 0, 0});
        // Row perm[i] of l holds L's row i with its unit diagonal in column i; multiplied by u's
        // rows taken in perm order, it must give back input row perm[i]. The triangular zeros are
        // checked at the same rows.
        QVERIFY(s.mh.luDecompose(s.n, s.a, s.l, s.u, s.perm));
        // Row i of L times U (both read under perm) gives input row perm[i].
        for (int i = 0; i < 3; i++) {
            QCOMPARE(s.l[s.perm[i]][i], 1.0);
            for (int j = 0; j < 3; j++) {
                double v = 0;
                for (int k = 0; k < 3; k++)
                    v += s.l[s.perm[i]][k] * s.u[s.perm[k]][j];
                QVERIFY(qAbs(v - s.a[s.perm[i]][j]) < 1e-12);
                if (j < i)
                    QCOMPARE(s.u[s.perm[i]][j], 0.0);
                if (j > i)
                    QCOMPARE(s.l[s.perm[i]][j], 0.0);
            }
        }
    }

    void singularStillWritesFactors()
    {
        Sys s({{1, 2}, {2, 4}}, {0, 0});
        QVERIFY(!s.mh.luDecompose(s.n, s.a, s.l, s.u, s.perm));
        // Row 1 pivots, so u's row at index 1 is that input row unchanged, and l[0][0] is row 0's
        // multiplier 1/2, which turns its second entry into 2 - 0.5 · 4 = 0.
        QCOMPARE(s.u[1][0], 2.0); // pivot row is input row 1
        QCOMPARE(s.u[0][1], 0.0); // zero pivot left in place
        QCOMPARE(s.l[0][0], 0.5);
    }

    void substitutionsReportZeroDiagonal()
    {
        Sys s({{1, 0}, {0, 0}}, {1, 1});
        // The factors are set by hand (l the identity, u the matrix itself, perm the natural
        // order), so only the substitutions run. The upper solve reports the zero at u[1][1] and
        // still writes x[0] = 1.
        s.mh.identity(2, s.l);
        s.mh.copyMatrix(2, s.a, s.u);
        s.perm[0] = 0;
        s.perm[1] = 1;
        QVERIFY(s.mh.solveLower(2, s.l, s.b, s.y, s.perm));
        QVERIFY(!s.mh.solveUpper(2, s.u, s.y, s.x, s.perm));
        QCOMPARE(s.x[0], 1.0);
    }

    // Unlike luSolve, the solution replaces b in natural order, as the swapped system t shows.
    void solveInPlace()
    {
        Sys s({{2, 0}, {0, 4}}, {2, 8});
        QVERIFY(s.mh.solveInPlace(2, s.a, s.b));
        QCOMPARE(s.b[0], 1.0);
        QCOMPARE(s.b[1], 2.0);

        Sys t({{0, 1}, {1, 0}}, {2, 3});
        QVERIFY(t.mh.solveInPlace(2, t.a, t.b));
        QCOMPARE(t.b[0], 3.0); // natural order
        QCOMPARE(t.b[1], 2.0);

        Sys f({{1, 2}, {2, 4}}, {5, 6});
        QVERIFY(!f.mh.solveInPlace(2, f.a, f.b));
        QCOMPARE(f.b[0], 5.0); // failure leaves the right-hand side alone
        QCOMPARE(f.b[1], 6.0);
    }

    // The fixed-size solver against the three routines it stands for, run
    // as the line fits ran them: the same bits and the same verdict, also
    // where a pivot or a diagonal element is 0 or an element is not finite.
    void solveFixedMatchesRoutines_data()
    {
        QTest::addColumn<Rows>("a");
        QTest::addColumn<Vec>("b");
        QTest::newRow("straight-line normal equations")
            << Rows{{81072113.5, 9004.5}, {9004.5, 1.0 + 9}} << Vec{912.25, 0.1};
        QTest::newRow("rows swapped by the pivot") << Rows{{1e-3, 3}, {7, 0.25}} << Vec{1, 2};
        // Column 0 is all zero, so the first pivot is 0 whichever row is chosen.
        QTest::newRow("first pivot 0") << Rows{{0, 1}, {0, 2}} << Vec{1, 2};
        QTest::newRow("second pivot 0") << Rows{{1, 2}, {2, 4}} << Vec{5, 6};
        QTest::newRow("all zero") << Rows{{0, 0}, {0, 0}} << Vec{0, 1};
        QTest::newRow("NaN element") << Rows{{std::nan(""), 1}, {1, 2}} << Vec{1, 1};
        QTest::newRow("infinite element") << Rows{{1, HUGE_VAL}, {2, 1}} << Vec{1, 3};
        QTest::newRow("Victoreen normal equations")
            << Rows{{40, 3.1, 2.2}, {3.1, 0.9, 0.61}, {2.2, 0.61, 0.43}} << Vec{12.5, 1.25, 0.75};
        QTest::newRow("3 x 3, middle pivot 0") << Rows{{2, 4, 1}, {1, 2, 3}, {0, 0, 5}} << Vec{1, 2, 3};
        QTest::newRow("3 x 3, pivots swapped twice")
            << Rows{{1e-9, 2, 3}, {4, 5, 6}, {7, 8, 10}} << Vec{1, -2, 3};
    }

    void solveFixedMatchesRoutines()
    {
        QFETCH(Rows, a);
        QFETCH(Vec, b);
        Sys s(a, b);
        const int n = s.n;
        // Each routine runs even after an earlier one fails, because its call stands to the left
        // of && ok; solveFixed must therefore also match whatever values the chain writes on
        // failure.
        bool ok = s.mh.luDecompose(n, s.a, s.l, s.u, s.perm);
        ok = s.mh.solveLower(n, s.l, s.b, s.y, s.perm) && ok;
        ok = s.mh.solveUpper(n, s.u, s.y, s.x, s.perm) && ok;

        // The data rows are only 2 x 2 and 3 x 3, so three entries are enough.
        double x[3] = {-1, -1, -1};
        bool fixedOk = false;
        if (n == 2) {
            const double fa[2][2] = {{a[0][0], a[0][1]}, {a[1][0], a[1][1]}};
            const double fb[2] = {b[0], b[1]};
            double fx[2];
            fixedOk = MatrixHelper::solveFixed<2>(fa, fb, fx);
            std::copy(fx, fx + 2, x);
        } else {
            const double fa[3][3] = {{a[0][0], a[0][1], a[0][2]}, {a[1][0], a[1][1], a[1][2]},
                                     {a[2][0], a[2][1], a[2][2]}};
            const double fb[3] = {b[0], b[1], b[2]};
            double fx[3];
            fixedOk = MatrixHelper::solveFixed<3>(fa, fb, fx);
            std::copy(fx, fx + 3, x);
        }
        QCOMPARE(fixedOk, ok);
        for (int i = 0; i < n; i++) {
            // solveFixed gives x in natural order, while the chain stores component i at index
            // perm[i]. memcmp compares raw bits, so NaNs and the sign of a zero must agree as
            // well.
            const double want = s.x[s.perm[i]];
            QVERIFY2(std::memcmp(&want, &x[i], sizeof want) == 0,
                     qPrintable(QStringLiteral("component %1: %2, routines %3").arg(i).arg(x[i]).arg(want)));
        }
    }

    void elementwise()
    {
        MatrixHelper mh;
        double **a = mh.newMatrix(2), **b = mh.newMatrix(2), **c = mh.newMatrix(2);
        double *v = mh.newVector(2), *w = mh.newVector(2);
        a[0][0] = 1; a[0][1] = 2; a[1][0] = 3; a[1][1] = 4;
        mh.identity(2, b);
        b[0][1] = 1;
        // b is the identity with b[0][1] = 1, so c[0][1] = 1 + 2 = 3 and c[1][1] = 3 + 4 = 7; a ·
        // (1, -1) gives (1 - 2, 3 - 4) = (-1, -1).
        mh.multiply(2, a, b, c);
        QCOMPARE(c[0][1], 3.0);
        QCOMPARE(c[1][1], 7.0);
        v[0] = 1; v[1] = -1;
        mh.multiplyVector(2, a, v, w);
        QCOMPARE(w[0], -1.0);
        QCOMPARE(w[1], -1.0);
        QVERIFY(!mh.matrixHasNaN(2, c));
        c[1][0] = std::nan("");
        QVERIFY(mh.matrixHasNaN(2, c));
        w[1] = std::nan("");
        QVERIFY(mh.vectorHasNaN(2, w));
        mh.zeroMatrix(2, c);
        mh.zeroVector(2, w);
        QCOMPARE(c[1][0], 0.0);
        QCOMPARE(w[1], 0.0);
        // A negative size yields null, and deleteMatrix and deleteVector accept a null pointer.
        QCOMPARE(mh.newMatrix(-1), nullptr);
        mh.deleteMatrix(2, a);
        mh.deleteMatrix(2, b);
        mh.deleteMatrix(2, c);
        mh.deleteMatrix(0, nullptr);
        mh.deleteVector(v);
        mh.deleteVector(w);
        mh.deleteVector(nullptr);
    }
};

QTEST_GUILESS_MAIN(MatrixHelperTest)
#include "MatrixHelperTest.moc"
