#pragma once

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
};
