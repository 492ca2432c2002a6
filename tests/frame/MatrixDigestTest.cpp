// The small linear systems keep their bits: generated systems solved by the
// LU decomposition and its substitutions (MatrixHelper's routines and the
// fixed-size solve that shares their steps), and generated point sets fitted
// by the quadratic surface, are hashed and held against constants. The
// routines and the fixed-size solve share one home for each step (the
// elimination, the forward and the back substitution), so a change there
// moves both together and no comparison of the two can see it; the
// constants do. The inputs are made with +, -, *, / only.
//
// Where a digest differs, the test names what moved (a factor, the
// permutation, y or x of the substitutions, a solution, a surface's sums or
// coefficients), the system where each first moved and the first value
// that moved with its old and new bits, from a table of the values' hashes
// system by system, data/MatrixDigestTable.txt; run it with
// DIGEST_TABLE_OUT=<file> to write that table for the present build (see
// Digests::Ledger).

#include <QtTest>

#include "common/Digest.h"
#include "frame/MatrixHelper.h"
#include "frame/QuadSurfaceFit.h"

#include <vector>

using Digests::Lcg;

namespace {

// An n x n system of case k: entries of magnitudes from 1e-3 to 1e3, some
// cases with a row repeated (a zero pivot on the way) or a zero column.
struct System
{
    int n = 0;
    std::vector<double> a;  // row-major
    std::vector<double> b;
};

System generated(Lcg &r, int n, int k)
{
    System s;
    s.n = n;
    s.a.resize(size_t(n) * n);
    s.b.resize(size_t(n));
    for (double &v : s.a) {
        const double scale = r.below(4) == 0 ? 1000.0 : (r.below(3) == 0 ? 0.001 : 1.0);
        v = scale * (2 * r.uniform() - 1);
    }
    for (double &v : s.b)
        v = 10 * r.uniform() - 5;
    if (n >= 3 && k % 7 == 3) {
        for (int j = 0; j < n; j++)
            s.a[size_t(n + j)] = s.a[size_t(j)];  // row 1 repeats row 0
    }
    if (n >= 2 && k % 11 == 5) {
        for (int i = 0; i < n; i++)
            s.a[size_t(i * n + 1)] = 0;  // column 1 zero
    }
    return s;
}

// The routines over one system: the factors, the permutation, y and x of
// the substitutions with their answers, and solveInPlace's solution.
void routines(const System &s, Digests::Ledger &d)
{
    MatrixHelper mh;
    const int n = s.n;
    double **a = mh.newMatrix(n);
    double **l = mh.newMatrix(n);
    double **u = mh.newMatrix(n);
    std::vector<int> perm(static_cast<size_t>(n));
    std::vector<double> b = s.b;
    std::vector<double> y(static_cast<size_t>(n)), x(static_cast<size_t>(n));
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            a[i][j] = s.a[size_t(i * n + j)];
    d.field(QStringLiteral("luDecompose"));
    d.num(qint64(mh.luDecompose(n, a, l, u, perm.data())));
    for (int i = 0; i < n; i++) {
        d.field(QStringLiteral("perm"));
        d.num(qint64(perm[size_t(i)]));
        for (int j = 0; j < n; j++) {
            d.field(QStringLiteral("l"));
            d.num(l[i][j]);
            d.field(QStringLiteral("u"));
            d.num(u[i][j]);
        }
    }
    d.field(QStringLiteral("solveLower"));
    d.num(qint64(mh.solveLower(n, l, b.data(), y.data(), perm.data())));
    d.field(QStringLiteral("solveUpper"));
    d.num(qint64(mh.solveUpper(n, u, y.data(), x.data(), perm.data())));
    for (int i = 0; i < n; i++) {
        d.field(QStringLiteral("y"));
        d.num(y[size_t(i)]);
        d.field(QStringLiteral("x"));
        d.num(x[size_t(i)]);
    }
    d.field(QStringLiteral("solveInPlace"));
    d.num(qint64(mh.solveInPlace(n, a, b.data())));
    d.field(QStringLiteral("solution"));
    for (double v : b)
        d.num(v);
    mh.deleteMatrix(n, u);
    mh.deleteMatrix(n, l);
    mh.deleteMatrix(n, a);
}

template <int N>
void fixedSolve(const System &s, Digests::Ledger &d)
{
    double a[N][N], b[N], x[N];
    for (int i = 0; i < N; i++) {
        b[i] = s.b[size_t(i)];
        for (int j = 0; j < N; j++)
            a[i][j] = s.a[size_t(i * N + j)];
    }
    d.field(QStringLiteral("solveFixed"));
    d.num(qint64(MatrixHelper::solveFixed<N>(a, b, x)));
    d.field(QStringLiteral("x"));
    for (double v : x)
        d.num(v);
}

// A fit's sums, solution and answer.
void surface(QuadSurfaceFit &f, Digests::Ledger &d)
{
    d.field(QStringLiteral("solve"));
    d.num(qint64(f.solve()));
    d.field(QStringLiteral("c"));
    for (double v : f.c)
        d.num(v);
    d.field(QStringLiteral("sums"));
    for (double v : {f.sx4, f.sx3y, f.sx2y2, f.sxy3, f.sy4, f.sx3, f.sx2y, f.sxy2, f.sy3, f.sx2, f.sxy, f.sy2, f.sx,
                     f.sy, f.n, f.szx2, f.szy2, f.szxy, f.szx, f.szy, f.sz})
        d.num(v);
}

} // namespace

class MatrixDigestTest : public QObject
{
    Q_OBJECT

private slots:
    void substitutionsKeepTheirBits();
    void surfaceFitKeepsItsBits();
};

void MatrixDigestTest::substitutionsKeepTheirBits()
{
    Lcg r(20260312);
    Digests::Ledger routinesDigest;
    Digests::Ledger fixedDigest;
    for (int k = 0; k < 120; k++) {
        const int n = 1 + k % 8;
        const System s = generated(r, n, k);
        const QString label = QStringLiteral("system %1 (%2 x %2)").arg(k).arg(n);
        routinesDigest.input(label);
        routines(s, routinesDigest);
        if (n == 2 || n == 3 || n == 6)
            fixedDigest.input(label);
        if (n == 2)
            fixedSolve<2>(s, fixedDigest);
        else if (n == 3)
            fixedSolve<3>(s, fixedDigest);
        else if (n == 6)
            fixedSolve<6>(s, fixedDigest);
    }
    constexpr quint64 routinesHeld = Q_UINT64_C(7743665297449614009);
    constexpr quint64 fixedHeld = Q_UINT64_C(7881035685176303257);
    routinesDigest.writeTable(QStringLiteral("routines"));
    fixedDigest.writeTable(QStringLiteral("fixed"));
    const bool routinesKept = routinesDigest.h() == routinesHeld;
    const bool fixedKept = fixedDigest.h() == fixedHeld;
    const QString table = QStringLiteral(LUMETRA_TEST_DATA_DIR "/MatrixDigestTable.txt");
    QVERIFY2(routinesKept && fixedKept,
             qPrintable(QStringLiteral("routines: digest %1%2; fixed-size solve: digest %3%4")
                            .arg(routinesDigest.h())
                            .arg(routinesKept ? QString() : QStringLiteral(" (")
                                 + routinesDigest.whatMoved(table, QStringLiteral("routines"), routinesHeld)
                                 + QLatin1Char(')'))
                            .arg(fixedDigest.h())
                            .arg(fixedKept ? QString() : QStringLiteral(" (")
                                 + fixedDigest.whatMoved(table, QStringLiteral("fixed"), fixedHeld)
                                 + QLatin1Char(')'))));
}

void MatrixDigestTest::surfaceFitKeepsItsBits()
{
    Lcg r(20260313);
    Digests::Ledger d;
    // A map's pixels (whole coordinates) under a tilted bowl with noise.
    d.input(QStringLiteral("a map's pixels"));
    {
        QuadSurfaceFit f;
        for (int y = 0; y < 34; y++)
            for (int x = 0; x < 45; x++)
                f.addPoint(x, y, 0.003 * x * x - 0.002 * y * y + 0.001 * x * y + 0.7 * x - 0.4 * y + 5 + r.uniform());
        surface(f, d);
    }
    // Scattered points far from the origin, coordinates and values not whole.
    d.input(QStringLiteral("scattered points"));
    {
        QuadSurfaceFit f;
        for (int k = 0; k < 400; k++) {
            const double x = 1500 + 700 * r.uniform();
            const double y = 900 + 1200 * r.uniform();
            f.addPoint(x, y, 1e-4 * x * y - 2e-5 * x * x + 3 * r.uniform());
        }
        surface(f, d);
    }
    // The blocks of a scan: every third pixel of a band, a block's mean.
    d.input(QStringLiteral("a scan's blocks"));
    {
        QuadSurfaceFit f;
        for (int y = 2; y < 200; y += 3)
            for (int x = 1; x < 60; x += 3)
                f.addPoint(x, y, (x + 0.5 * y) / 7 - 2.25 * r.uniform());
        surface(f, d);
    }
    // Points on a line: a system singular but for its rounding.
    d.input(QStringLiteral("points on a line"));
    {
        QuadSurfaceFit f;
        for (int k = 0; k < 30; k++)
            f.addPoint(k, 2 * k + 1, r.uniform());
        surface(f, d);
    }
    // Points all at one place: a zero pivot, no coefficients.
    d.input(QStringLiteral("points at one place"));
    {
        QuadSurfaceFit f;
        for (int k = 0; k < 5; k++)
            f.addPoint(0, 0, r.uniform());
        QVERIFY(!f.solve());
        surface(f, d);
    }
    constexpr quint64 held = Q_UINT64_C(16095240461127723271);
    d.writeTable(QStringLiteral("surface"));
    QVERIFY2(d.h() == held,
             qPrintable(QStringLiteral("digest %1: %2")
                            .arg(d.h())
                            .arg(d.whatMoved(QStringLiteral(LUMETRA_TEST_DATA_DIR "/MatrixDigestTable.txt"),
                                             QStringLiteral("surface"), held))));
}

QTEST_GUILESS_MAIN(MatrixDigestTest)
#include "MatrixDigestTest.moc"
