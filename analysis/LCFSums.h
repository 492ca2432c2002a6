#pragma once

// The arithmetic of the linear-combination fits, one home for each formula
// that the plain reading (AnalyzeProc with plainReading) and the snapshot
// reading (LCFSnapshot, AnalyzeProc's fit from the snapshot) both take, so
// that they give the same bits. A fit point's row holds the m values of the
// unknowns at that point (the references' values; for the MLCF 1, E and the
// post-edge-based values first); t is the target's value there.
//
// A change here moves both readings together, where no comparison of the
// two can see it: LCFDigestTest::fitsKeepTheirBits holds the fits' bits
// (fractions, amounts, goodness and curve of the LCF, the old LCF and the
// MLCF) against a constant, and says which of them moved.

namespace LCFSums {

// The shift-corrected energy of a point at x (eV): x less the spectrum's
// offset o (0 while it is off) less its eShift, as every fit, its snapshot
// and the goodness take it. Held by LCFDigestTest::fitsKeepTheirBits.
inline double shiftCorrected(double x, double o, double eShift)
{
    return x - o - eShift;
}

// The point's part of the normal matrix: a[l][k] += row[l] row[k] for
// k >= l (the upper triangle; rows as MatrixHelper takes them).
inline void addMatrixRow(double *const *a, const double *row, int m)
{
    for (int l = 0; l < m; l++) {
        double *al = a[l];
        const double rl = row[l];
        for (int k = l; k < m; k++)
            al[k] += rl * row[k];
    }
}

// The point's part of the right-hand side: b[l] += row[l] t.
inline void addTargetRow(double *b, const double *row, int m, double t)
{
    for (int l = 0; l < m; l++)
        b[l] += row[l] * t;
}

// The lower triangle of the normal matrix from its upper one.
inline void mirrorUpper(double *const *a, int m)
{
    for (int l = 0; l < m; l++) {
        for (int k = 0; k < l; k++)
            a[l][k] = a[k][l];
    }
}

// The fit curve at one point from the references' values r there: the sum
// of the weights times r, from 0, in the references' order. R references,
// or n when R is 0.
template <int R = 0>
double curveValue(const double *w, const double *r, int n)
{
    double y = 0;
    for (int k = 0; k < (R > 0 ? R : n); k++)
        y += w[k] * r[k];
    return y;
}

// A point's term of the goodness: the squared relative deviation of the
// curve's value y from the target's normalised value F (1 where F is 0).
// This and goodnessOf are held by LCFDigestTest::fitsKeepTheirBits (its z).
inline double squaredDeviation(double y, double F)
{
    const double G = F == 0 ? 1.0 : (y - F) / F;
    return G * G;
}

// The goodness from the sum of count terms, for a target of N points.
inline double goodnessOf(double sum, int count, int N)
{
    return (count > 0 ? sum / count : 0.0) / N;
}

} // namespace LCFSums
