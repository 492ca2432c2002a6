/*
 * Allocates row-pointer matrices and vectors and solves square systems by LU factorisation with
 * partial pivoting. luDecompose copies a into l, lets the shared eliminate step factor it in
 * place, then splits the result into l and u. solveLower and solveUpper run the shared
 * substitutions, and luSolve chains the three with its own L and U. Each step leaves component i
 * at perm[i]; solveInPlace alone puts it back in natural order.
 */
#include "frame/MatrixHelper.h"

#include <cmath>
#include <cstdio>
#include <utility>

// n = 0 still allocates an empty row array, so the result is non-null and still goes to
// deleteMatrix.
double **MatrixHelper::newMatrix(int n)
{
    if (n < 0)
        return nullptr;
    double **m = new double *[n];
    for (int i = 0; i < n; i++)
        m[i] = new double[n];
    return m;
}

double *MatrixHelper::newVector(int n)
{
    return n < 0 ? nullptr : new double[n];
}

int *MatrixHelper::newIntVector(int n)
{
    return n < 0 ? nullptr : new int[n];
}

// n must be the count newMatrix was given: only rows 0 .. n - 1 are released.
void MatrixHelper::deleteMatrix(int n, double **m)
{
    if (m == nullptr)
        return;
    for (int i = 0; i < n; i++)
        delete[] m[i];
    delete[] m;
}

void MatrixHelper::deleteVector(double *v)
{
    delete[] v;
}

void MatrixHelper::deleteIntVector(int *v)
{
    delete[] v;
}

void MatrixHelper::newSystem(int n, double **&m, double *&v)
{
    m = newMatrix(n);
    v = newVector(n);
}

void MatrixHelper::deleteSystem(int n, double **m, double *v)
{
    deleteMatrix(n, m);
    deleteVector(v);
}

void MatrixHelper::zeroMatrix(int n, double **m)
{
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            m[i][j] = 0;
}

void MatrixHelper::zeroVector(int n, double *v)
{
    for (int i = 0; i < n; i++)
        v[i] = 0;
}

void MatrixHelper::zeroIntVector(int n, int *v)
{
    for (int i = 0; i < n; i++)
        v[i] = 0;
}

void MatrixHelper::identity(int n, double **m)
{
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            m[i][j] = (i == j) ? 1.0 : 0.0;
}

void MatrixHelper::copyMatrix(int n, double **src, double **dst)
{
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            dst[i][j] = src[i][j];
}

void MatrixHelper::copyVector(int n, double *src, double *dst)
{
    for (int i = 0; i < n; i++)
        dst[i] = src[i];
}

void MatrixHelper::multiply(int n, double **a, double **b, double **c)
{
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
            double s = 0;
            for (int k = 0; k < n; k++)
                s += a[i][k] * b[k][j];
            c[i][j] = s;
        }
    }
}

void MatrixHelper::multiplyVector(int n, double **a, double *v, double *w)
{
    for (int i = 0; i < n; i++) {
        double s = 0;
        for (int k = 0; k < n; k++)
            s += a[i][k] * v[k];
        w[i] = s;
    }
}

// Only NaN counts, so infinities pass; the first NaN found ends the scan.
bool MatrixHelper::matrixHasNaN(int n, double **m)
{
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            if (std::isnan(m[i][j]))
                return true;
    return false;
}

bool MatrixHelper::vectorHasNaN(int n, double *v)
{
    for (int i = 0; i < n; i++)
        if (std::isnan(v[i]))
            return true;
    return false;
}

namespace {

// The debug dump layout: "# name = ", then rowCount rows of columnCount
// elements, each row followed by "\n# ", then a bare newline.
// element(i, j) prints element j of the i-th row shown.
template <typename Element>
void dump(const char *name, int rowCount, int columnCount, Element element)
{
    // printVector("v", 2, {1, 2}) prints "# v = ", a newline, "# 1 2 ", a newline, "# " and a
    // final newline.
    printf("# %s = \n# ", name);
    for (int i = 0; i < rowCount; i++) {
        for (int j = 0; j < columnCount; j++)
            element(i, j);
        printf("\n# ");
    }
    printf("\n");
}

} // namespace

void MatrixHelper::printMatrix(const char *name, int n, double **m)
{
    dump(name, n, n, [m](int i, int j) { printf("%g ", m[i][j]); });
}

// Row i shown is input row perm[i], so the rows appear in pivot order.
void MatrixHelper::printMatrixPermuted(const char *name, int n, double **m, int *perm)
{
    dump(name, n, n, [m, perm](int i, int j) { printf("%g ", m[perm[i]][j]); });
}

void MatrixHelper::printVector(const char *name, int n, double *v)
{
    dump(name, 1, n, [v](int, int j) { printf("%g ", v[j]); });
}

void MatrixHelper::printIntVector(const char *name, int n, int *v)
{
    dump(name, 1, n, [v](int, int j) { printf("%d ", v[j]); });
}

// Element j shown is v[perm[j]], putting the solution components in natural order.
void MatrixHelper::printVectorPermuted(const char *name, int n, double *v, int *perm)
{
    dump(name, 1, n, [v, perm](int, int j) { printf("%g ", v[perm[j]]); });
}

bool MatrixHelper::luDecompose(int n, double **a, double **l, double **u, int *perm)
{
    for (int i = 0; i < n; i++)
        perm[i] = i;
    // The elimination overwrites the rows it works on, so it runs on the copy in l.
    copyMatrix(n, a, l);
    const bool ok = eliminate(n, l, perm);

    // Splits the in-place factors by pivot position i: row perm[i] keeps its multipliers left of
    // column i in l, with 1 on the diagonal, and moves column i onward into u. For a = [[1, 2],
    // [3, 4]], perm becomes [1, 0], u[1] = [3, 4], u[0] = [0, 2/3], l[1] = [1, 0] and l[0] = [1/3,
    // 1].
    for (int i = 0; i < n; i++) {
        const int v = perm[i];
        for (int j = 0; j < n; j++) {
            if (j < i) {
                u[v][j] = 0;
            } else {
                u[v][j] = l[v][j];
                l[v][j] = 0;
            }
        }
        l[v][i] = 1;
    }
    return ok;
}

bool MatrixHelper::solveLower(int n, double **l, double *b, double *y, int *perm)
{
    copyVector(n, b, y);
    // y starts as b, so y[perm[i]] is component i of P b; the diagonal read is the 1 that
    // luDecompose writes.
    return substituteLower(n, l, y, perm, [l, perm](int i) { return l[perm[i]][i]; });
}

bool MatrixHelper::solveUpper(int n, double **u, double *y, double *x, int *perm)
{
    copyVector(n, y, x);
    return substituteUpper(n, u, x, perm);
}

bool MatrixHelper::luSolve(int n, double **a, double *b, double *x, int *perm)
{
    if (n < 0)
        return false;
    double **l = newMatrix(n);
    double **u = newMatrix(n);
    bool ok = luDecompose(n, a, l, u, perm);
    if (ok) {
        double *y = newVector(n);
        ok = solveLower(n, l, b, y, perm);
        // solveUpper comes before && so that it still runs after solveLower fails; x is then
        // written but the result is false.
        ok = solveUpper(n, u, y, x, perm) && ok;
        deleteVector(y);
    }
    deleteMatrix(n, u);
    deleteMatrix(n, l);
    return ok;
}

bool MatrixHelper::solveInPlace(int n, double **a, double *b)
{
    if (n < 0)
        return false;
    double *x = newVector(n);
    int *perm = newIntVector(n);
    const bool ok = luSolve(n, a, b, x, perm);
    if (ok) {
        // With perm [1, 0], b[0] takes x[1], which is component 0 of the solution.
        for (int i = 0; i < n; i++)
            b[i] = x[perm[i]];
    }
    deleteIntVector(perm);
    deleteVector(x);
    return ok;
}
