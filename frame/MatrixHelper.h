#pragma once

#include <cmath>
#include <utility>

// Small dense square systems for the least-squares fits (line fits, the
// quadratic surface fit, the linear-combination fits).
//
// A matrix is an array of n row pointers, each to n doubles; element (i, j)
// is m[i][j]. Rows are never moved: the LU decomposition records in perm the
// order in which input rows served as pivot rows, and the factors stay under
// the input row index (row i of L is l[perm[i]], of U is u[perm[i]]).
// The substitutions leave solution component i at x[perm[i]]; only
// solveInPlace() returns the solution in natural order.
//
// Stateless: make one on the stack per fit. Buffers are owned by the caller.
class MatrixHelper
{
public:
    MatrixHelper() = default;
    ~MatrixHelper() = default;

    // Elements are not initialised. A negative size gives nullptr.
    double **newMatrix(int n);
    double *newVector(int n);
    int *newIntVector(int n);
    // Releases the n rows (null rows skipped) and the row array; null is allowed.
    void deleteMatrix(int n, double **m);
    void deleteVector(double *v);
    void deleteIntVector(int *v);
    void newSystem(int n, double **&m, double *&v);
    void deleteSystem(int n, double **m, double *v);

    // With n <= 0 these do nothing.
    void zeroMatrix(int n, double **m);
    void zeroVector(int n, double *v);
    void zeroIntVector(int n, int *v);
    void identity(int n, double **m);
    void copyMatrix(int n, double **src, double **dst);
    void copyVector(int n, double *src, double *dst);
    // c := a b (c must not alias a or b).
    void multiply(int n, double **a, double **b, double **c);
    // w := a v (w must not alias v).
    void multiplyVector(int n, double **a, double *v, double *w);
    bool matrixHasNaN(int n, double **m);
    bool vectorHasNaN(int n, double *v);

    // Debug dumps to standard output.
    void printMatrix(const char *name, int n, double **m);
    void printMatrixPermuted(const char *name, int n, double **m, int *perm);
    void printVector(const char *name, int n, double *v);
    void printIntVector(const char *name, int n, int *v);
    void printVectorPermuted(const char *name, int n, double *v, int *perm);

    // LU decomposition with partial pivoting (largest magnitude, first wins on
    // ties). a is left unchanged; l and u receive the factors. Returns false
    // when a pivot was exactly 0; the factors are written regardless.
    bool luDecompose(int n, double **a, double **l, double **u, int *perm);
    // L y = P b. False when a diagonal element it would divide by is 0 (that
    // row is skipped).
    bool solveLower(int n, double **l, double *b, double *y, int *perm);
    // U x = y. False when a diagonal element is 0 (that row is skipped).
    bool solveUpper(int n, double **u, double *y, double *x, int *perm);
    // Decompose and substitute; solution component i at x[perm[i]].
    // False, x untouched, when the decomposition fails.
    bool luSolve(int n, double **a, double *b, double *x, int *perm);
    // Solves a x = b and writes x into b in natural order. On failure b is
    // left unchanged.
    bool solveInPlace(int n, double **a, double *b);

    // luDecompose, solveLower and solveUpper of an N x N system held in
    // arrays, with every operation of theirs in the same order (the same
    // pivots, the same bits) but no copies, row pointers or heap: for the
    // small fits that run once per scan point. The solution goes to x in
    // natural order, written in any case; true when the three steps would
    // all have returned true. Held equal to the routines by
    // MatrixHelperTest::solveFixedMatchesRoutines.
    template <int N>
    static bool solveFixed(const double (&a)[N][N], const double (&b)[N], double (&x)[N]);

private:
    // The steps the routines and solveFixed share, over rows reached as
    // rows[i][j] (row pointers or a fixed array): the elimination with
    // partial pivoting in place (multipliers left of the diagonal, U from it
    // on), the forward substitution of y in place (diagonal(i) giving L's
    // diagonal element of row i: l's own, or 1 where l holds the factors in
    // place) and the back substitution of x in place. False where a pivot or
    // diagonal element is 0 (that step is skipped). A change in any of them
    // moves the routines and solveFixed together, which
    // MatrixHelperTest::solveFixedMatchesRoutines cannot see:
    // MatrixDigestTest::substitutionsKeepTheirBits holds their bits (and
    // surfaceFitKeepsItsBits the surface fit's, which takes the routines),
    // and says which values moved.
    template <typename Rows>
    static bool eliminate(int n, Rows l, int *perm);
    template <typename Rows, typename Diagonal>
    static bool substituteLower(int n, Rows l, double *y, const int *perm, Diagonal diagonal);
    template <typename Rows>
    static bool substituteUpper(int n, Rows u, double *x, const int *perm);
};

template <typename Rows>
bool MatrixHelper::eliminate(int n, Rows l, int *perm)
{
    bool ok = true;
    for (int k = 0; k < n; k++) {
        double maxAbs = 0;
        int m = k;
        for (int r = k; r < n; r++) {
            const double v = std::fabs(l[perm[r]][k]);
            if (v > maxAbs) {
                maxAbs = v;
                m = r;
            }
        }
        std::swap(perm[k], perm[m]);

        const double *pivotRow = l[perm[k]];
        const double p = pivotRow[k];
        if (p == 0) {
            ok = false;
            continue;
        }
        for (int f = k + 1; f < n; f++) {
            double *r = l[perm[f]];
            r[k] = r[k] / p;
            for (int h = k + 1; h < n; h++)
                r[h] = r[h] - r[k] * pivotRow[h];
        }
    }
    return ok;
}

template <typename Rows, typename Diagonal>
bool MatrixHelper::substituteLower(int n, Rows l, double *y, const int *perm, Diagonal diagonal)
{
    bool ok = true;
    for (int i = 0; i < n - 1; i++) {
        const double d = diagonal(i);
        if (d == 0) {
            ok = false;
            continue;
        }
        y[perm[i]] = y[perm[i]] / d;
        for (int j = i + 1; j < n; j++)
            y[perm[j]] = y[perm[j]] - y[perm[i]] * l[perm[j]][i];
    }
    return ok;
}

template <typename Rows>
bool MatrixHelper::substituteUpper(int n, Rows u, double *x, const int *perm)
{
    bool ok = true;
    for (int c = n - 1; c >= 0; c--) {
        const double d = u[perm[c]][c];
        if (d == 0) {
            ok = false;
            continue;
        }
        x[perm[c]] = x[perm[c]] / d;
        for (int r = c - 1; r >= 0; r--)
            x[perm[r]] = x[perm[r]] - x[perm[c]] * u[perm[r]][c];
    }
    return ok;
}

template <int N>
bool MatrixHelper::solveFixed(const double (&a)[N][N], const double (&b)[N], double (&x)[N])
{
    int perm[N];
    double l[N][N];
    for (int i = 0; i < N; i++) {
        perm[i] = i;
        for (int j = 0; j < N; j++)
            l[i][j] = a[i][j];
    }
    bool ok = eliminate(N, l, perm);
    // The factors stay in l: row perm[i] holds L's multipliers left of
    // column i (its diagonal is 1) and U from column i on.
    double y[N];
    for (int i = 0; i < N; i++)
        y[i] = b[i];
    // L's diagonal is 1, as luDecompose writes it.
    substituteLower(N, l, y, perm, [](int) { return 1.0; });
    ok = substituteUpper(N, l, y, perm) && ok;
    for (int i = 0; i < N; i++)
        x[i] = y[perm[i]];
    return ok;
}
