#include "analysis/AnalyzeProc.h"

#include <QDebug>
#include <QVarLengthArray>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "analysis/AnalyzerMath.h"
#include "analysis/LCFSums.h"
#include "analysis/RefCurve.h"
#include "analysis/RunAnalyzer.h"
#include "frame/Formulas.h"
#include "frame/Logging.h"
#include "frame/MatrixHelper.h"
#include "frame/Utils.h"
#include "spectra/SpectrumCursor.h"

namespace {

// Energy and absorption of point i; a point outside the spectrum counts 0.
double xAt(const QPointF *p, int n, int i)
{
    return i >= 0 && i < n ? p[i].x() : 0.0;
}

double yAt(const QPointF *p, int n, int i)
{
    return i >= 0 && i < n ? p[i].y() : 0.0;
}

// The first i (0 <= i <= n - 2) whose midpoint (x_i + x_(i+1)) / 2 exceeds e,
// for the points of one spectrum; n - 1 when there is none (-1 for an empty
// spectrum). The plain reading walks the midpoints.
// Fast path (while the midpoints never decrease, "exceeds e" is false up to
// the first such midpoint and true from it on: a bisection finds it): must
// give the walk's index; held by
// AnalyzeProcFastReadingTest::orderViolationsAtEveryPosition (a fall of the
// midpoints at every triple, the last included, and a NaN energy at every
// point, under cells asked on and beside every midpoint) and
// pointAnalysesMatchPlainReading (element and feature-value requests
// against the plain reading).
class CellIndex
{
public:
    CellIndex(const QPointF *p, int n, bool plain) : p(p), n(n)
    {
        bisect = !plain && n >= 2;
        for (int i = 0; bisect && i + 1 <= n - 2; i++)
            bisect = midpointOf(x(i), x(i + 1)) <= midpointOf(x(i + 1), x(i + 2)); // false on a NaN as well
    }

    int operator()(double e) const
    {
        auto energy = [this](int i) { return x(i); };
        return bisect ? firstMidpointAboveByBisection(energy, n, e) : firstMidpointAboveByWalk(energy, n, e);
    }

private:
    double x(int i) const { return p[i].x(); }

    const QPointF *p;
    int n;
    bool bisect;
};

// Mean absorption of the points first .. last (both included, points outside
// the spectrum counting 0); 0 when last < first.
double meanAbsorption(const QPointF *p, int n, int first, int last)
{
    if (last < first)
        return 0;
    double sum = 0;
    for (int i = first; i <= last; i++)
        sum += yAt(p, n, i);
    return sum / (last - first + 1);
}

// LCFSums::addTargetRow over the fit points, t the y of values[j] (j the
// fit points, or first, first + 1, ... when fit is null), for M unknowns,
// the sums held in registers.
template <int M>
void addRows(const double *row, const int *fit, int first, size_t count, const QPointF *values, double *sysB)
{
    double b[M];
    for (int l = 0; l < M; l++)
        b[l] = sysB[l];
#pragma GCC unroll 2
    for (size_t i = 0; i < count; i++) {
        const double t = fit ? values[fit[i]].y() : values[size_t(first) + i].y();
        LCFSums::addTargetRow(b, row, M, t);
        row += M;
    }
    for (int l = 0; l < M; l++)
        sysB[l] = b[l];
}

// addRows for m unknowns; false for an m it has no kernel for.
bool addTargetRows(int m, const double *row, const int *fit, int first, size_t count, const QPointF *values,
                   double *sysB)
{
    switch (m) {
    case 1:
        addRows<1>(row, fit, first, count, values, sysB);
        return true;
    case 2:
        addRows<2>(row, fit, first, count, values, sysB);
        return true;
    case 3:
        addRows<3>(row, fit, first, count, values, sysB);
        return true;
    case 4:
        addRows<4>(row, fit, first, count, values, sysB);
        return true;
    default:
        return false;
    }
}

// The goodness's sum of squared relative deviations of the fit curve from
// the target's normalised values p[i].y() at the points first .. last, the
// curve's values read at those points from refs (n values per point).
template <int R>
double squaredDeviations(const QPointF *p, int first, int last, const double *w, const double *refs, int n)
{
    double sum = 0;
    if (last < first)
        return sum;
    const double *r = refs + size_t(first) * size_t(n);
    auto add = [&sum](double y, double F) { sum += LCFSums::squaredDeviation(y, F); };
    // Two points a turn; each value read once.
    double y = LCFSums::curveValue<R>(w, r, n);
    int i = first;
    for (; i + 1 <= last; i += 2) {
        const double y1 = LCFSums::curveValue<R>(w, r + n, n);
        const double y2 = LCFSums::curveValue<R>(w, r + 2 * n, n);
        add(y, p[i].y());
        add(y1, p[i + 1].y());
        y = y2;
        r += 2 * n;
    }
    if (i == last)
        add(y, p[i].y());
    return sum;
}

} // namespace

AnalyzeProc::AnalyzeProc(QObject *parent)
    : QObject(parent),
      contAccess(false),
      z(0),
      dEdge(0),
      lcfOld(false),
      raDMut(0),
      raScaled(0),
      raRest(0)
{
    registerMetaTypes();
}

AnalyzeProc::~AnalyzeProc()
{
    // The runs under way answer while this object is still whole.
    runAnalyzer.reset();
}

void AnalyzeProc::registerMetaTypes()
{
    XafsSpectrum::registerMetaTypes();
    qRegisterMetaType<XafsSpectrum *>("XafsSpectrum*");
    qRegisterMetaType<FeatureValue>("FeatureValue");
    qRegisterMetaType<LCFRefData>("LCFRefData");
    qRegisterMetaType<QList<LCFRefData>>("QList<LCFRefData>");
    qRegisterMetaType<ElemData>("ElemData");
    qRegisterMetaType<QList<ElemData>>("QList<ElemData>");
    qRegisterMetaType<ElemBGValues>("ElemBGValues");
    qRegisterMetaType<std::shared_ptr<const BlockRun>>("std::shared_ptr<const BlockRun>");
    qRegisterMetaType<std::shared_ptr<const BlockRun::Answers>>("std::shared_ptr<const BlockRun::Answers>");
}

void AnalyzeProc::setContAccess(bool f)
{
    contAccess = f;
}

void AnalyzeProc::analyzeRun(std::shared_ptr<const BlockRun> run)
{
    if (!run)
        return;
    if (!runAnalyzer)
        runAnalyzer = std::make_unique<RunAnalyzer>(
            runThreads, [this](std::shared_ptr<const BlockRun::Answers> a) { emit runFinished(std::move(a)); });
    const bool old = run->lcfOld;
    runAnalyzer->start(std::move(run), old, plainReading);
}

void AnalyzeProc::setLcfOld(bool f)
{
    lcfOld = f;
    qCDebug(lcAnalysis) << "lcf old flg" << f;
}

void AnalyzeProc::analyzeSpectrum0(const XafsSpectrum &s, const QList<LCFRefData> &lcfrs0, XafsSpectrum *,
                                   bool isMLCF, double sE0, double eE0, const SuggestElm &sElm)
{
    const FitKind kind = isMLCF ? FitKind::MLCF : (lcfOld ? FitKind::OldLCF : FitKind::LCF);
    runFit(kind, s, lcfrs0, sE0, eE0, sElm);
}

void AnalyzeProc::analyzeSpectrumByLCF(const XafsSpectrum &s, const QList<LCFRefData> &lcfrs0, XafsSpectrum *,
                                       double sE0, double eE0, const SuggestElm &sElm)
{
    runFit(FitKind::LCF, s, lcfrs0, sE0, eE0, sElm);
}

void AnalyzeProc::analyzeSpectrumByLCF_Old(const XafsSpectrum &s, const QList<LCFRefData> &lcfrs0,
                                           XafsSpectrum *, double sE0, double eE0, const SuggestElm &sElm)
{
    runFit(FitKind::OldLCF, s, lcfrs0, sE0, eE0, sElm);
}

void AnalyzeProc::analyzeSpectrumByMLCF(const XafsSpectrum &s, const QList<LCFRefData> &lcfrs0, XafsSpectrum *,
                                        double sE0, double eE0, const SuggestElm &sElm)
{
    runFit(FitKind::MLCF, s, lcfrs0, sE0, eE0, sElm);
}

void AnalyzeProc::emptyFitAnswer(qsizetype entries)
{
    lcfFractions.fill(0.0, entries);
    lcfAmounts.fill(0.0, entries);
    // This scan point had no fit: its goodness must not be the previous one's.
    z = 0;
}

void AnalyzeProc::runFit(FitKind kind, const XafsSpectrum &s, const QList<LCFRefData> &lcfrs0, double sE0,
                         double eE0, const SuggestElm &sElm)
{
    const int N = static_cast<int>(s.points.size());
    if (N == 0 || lcfrs0.size() < 2 || (kind == FitKind::LCF && s.dMut <= 0)) {
        emptyFitAnswer(lcfrs0.size());
        if (emitsAnswers)
            emit finished();
        return;
    }
    if (!plainReading) {
        runFitFromSnapshot(kind, s, lcfrs0, sE0, eE0, sElm);
        return;
    }
    const bool mlcf = kind == FitKind::MLCF;

    // Used references: their normalised curves (and, for the MLCF, the
    // post-edge-based ones) and their ranges on shift-corrected energies.
    UsedRefCurves used(lcfrs0, mlcf, sE0, eE0);
    QVarLengthArray<RefCurve, 8> &norm = used.norm;
    QVarLengthArray<RefCurve, 8> &postNorm = used.postNorm;
    const double lo = used.lo, hi = used.hi;
    const double clo = used.clo, chi = used.chi;
    const int n = static_cast<int>(norm.size());
    const int m = mlcf ? n + 2 : n;

    const QPointF *pts = s.points.constData();
    const double o = s.useOffset ? s.offset : 0.0;
    const double eShift = s.eShift;
    const QPointF *target = s.doubleNormalized.points.constData();
    const int targetCount = static_cast<int>(s.doubleNormalized.points.size());

    prepareSystem(m);
    refValues.resize(size_t(N) * size_t(n));
    rowValues.resize(size_t(m));
    double *row = rowValues.data();

    // One pass over the target: every reference is read once per energy; the
    // normalised values are kept for the fit curve.
    for (int j = 0; j < N; j++) {
        const double e = LCFSums::shiftCorrected(pts[j].x(), o, eShift);
        const bool inFit = lo <= e && e <= hi;
        const bool inCurve = clo <= e && e <= chi;
        double *r = refValues.data() + size_t(j) * size_t(n);
        if (inCurve || (inFit && !mlcf)) {
            for (int k = 0; k < n; k++)
                r[k] = norm[k].at(e);
        }
        if (!inFit)
            continue;
        double t;
        if (mlcf) {
            row[0] = 1;
            row[1] = e;
            for (int k = 0; k < n; k++)
                row[k + 2] = postNorm[k].at(e);
            t = pts[j].y();
        } else {
            for (int k = 0; k < n; k++)
                row[k] = r[k];
            t = j < targetCount ? target[j].y() : 0.0;
        }
        LCFSums::addMatrixRow(rowsA.data(), row, m);
        LCFSums::addTargetRow(sysB.data(), row, m, t);
    }
    LCFSums::mirrorUpper(rowsA.data(), m);
    solveSystem(m);

    // Results, and the weights of the fit curve on the normalised curves.
    QVarLengthArray<double, 8> weights(n);
    takeResults(mlcf, s, n, weights.data());

    Spectrum curve;
    curve.points.reserve(N);
    for (int j = 0; j < N; j++) {
        const double e = LCFSums::shiftCorrected(pts[j].x(), o, eShift);
        if (!(clo <= e && e <= chi))
            continue;
        const double *r = refValues.data() + size_t(j) * size_t(n);
        curve.append(QPointF(e, LCFSums::curveValue(weights.data(), r, n)));
    }
    fitCurve = XafsSpectrum(curve, mlcf ? QStringLiteral("anal-MLCF") : QStringLiteral("anal-LCF"), 1, 0, sElm);

    z = goodness(s, lo, hi);
    if (emitsAnswers) {
        emit newZ(z);
        emit finished();
    }
}

void AnalyzeProc::takeResults(bool mlcf, const XafsSpectrum &s, int n, double *weights)
{
    // Every entry is written below: lists shared with an owner's copy (or
    // handed over) are replaced by new ones, not copied first.
    if (lcfFractions.size() != n || !lcfFractions.isDetached())
        lcfFractions = QList<double>(n);
    if (lcfAmounts.size() != n || !lcfAmounts.isDetached())
        lcfAmounts = QList<double>(n);
    if (mlcf) {
        double sum = 0;
        for (int k = 0; k < n; k++)
            sum += sol[k + 2];
        for (int k = 0; k < n; k++) {
            const double v = sol[k + 2] < 0 ? 0.0 : sol[k + 2];
            lcfAmounts[k] = v;
            // A sum at or below 0 leaves nothing to divide by: no fraction.
            lcfFractions[k] = sum > 0 ? v / sum : 0.0;
            weights[k] = lcfFractions[k];
        }
    } else {
        const double jump = s.dMut > 0 ? s.dMut : 0.0;
        for (int k = 0; k < n; k++) {
            lcfFractions[k] = sol[k];
            lcfAmounts[k] = sol[k] * jump;
            weights[k] = sol[k];
        }
    }
}

void AnalyzeProc::runFitFromSnapshot(FitKind kind, const XafsSpectrum &s, const QList<LCFRefData> &lcfrs0,
                                     double sE0, double eE0, const SuggestElm &sElm)
{
    const bool mlcf = kind == FitKind::MLCF;
    const int N = static_cast<int>(s.points.size());
    const QPointF *pts = s.points.constData();
    const double o = s.useOffset ? s.offset : 0.0;
    const double eShift = s.eShift;
    if (!snapshot.matches(mlcf, lcfrs0, sE0, eE0, pts, N, o, eShift)) {
        energies.resize(size_t(N));
        for (int j = 0; j < N; j++)
            energies[size_t(j)] = LCFSums::shiftCorrected(pts[j].x(), o, eShift);
        snapshot.build(mlcf, lcfrs0, sE0, eE0, energies);
    }
    const int n = snapshot.n;
    const int m = snapshot.m;

    // The spectrum's half of the normal equations, on the snapshot's rows.
    sysB.assign(size_t(m), 0.0);
    sysY.resize(size_t(m));
    sysX.resize(size_t(m));
    sol.assign(size_t(m), 0.0);
    const QPointF *target = s.doubleNormalized.points.constData();
    const int targetCount = static_cast<int>(s.doubleNormalized.points.size());
    const std::vector<int> &fit = snapshot.fitPoints;
    // The points' own absorption (MLCF) or their normalised values, when
    // every fit point has one.
    const QPointF *values = mlcf ? pts : (fit.empty() || fit.back() < targetCount ? target : nullptr);
    if (!values
        || !addTargetRows(m, snapshot.fitRows.data(), snapshot.fitDense ? nullptr : fit.data(), snapshot.fitFirst,
                          fit.size(), values, sysB.data())) {
        const double *row = snapshot.fitRows.data();
        for (const int j : fit) {
            const double t = mlcf ? pts[j].y() : (j < targetCount ? target[j].y() : 0.0);
            LCFSums::addTargetRow(sysB.data(), row, m, t);
            row += m;
        }
    }
    if (m > 0)
        substitute(m, snapshot.rowsL.data(), snapshot.rowsU.data(), snapshot.perm.data());

    QVarLengthArray<double, 8> weights(n);
    takeResults(mlcf, s, n, weights.data());

    if (analyzeFitCurve) {
        // The fit curve in the buffer the owner no longer shares (it keeps
        // the previous curve until the next answer), so its lists keep their
        // room.
        std::swap(fitCurve, spareCurve);
        writeFitCurve(weights.data());
        fitCurve.resetBounds();
        fitCurve.extendBounds(0);
        fitCurve.reanalyze(mlcf ? QStringLiteral("anal-MLCF") : QStringLiteral("anal-LCF"), 1, 0, sElm);
        if (!goodnessOnCurvePoints(s, weights.data(), z))
            z = goodness(s, snapshot.lo, snapshot.hi);
    } else if (!goodnessOnCurvePoints(s, weights.data(), z)) {
        // A curve nobody keeps is written where it stands, and only when the
        // goodness reads it between its points.
        writeFitCurve(weights.data());
        z = goodness(s, snapshot.lo, snapshot.hi);
    }
    if (emitsAnswers) {
        emit newZ(z);
        emit finished();
    }
}

void AnalyzeProc::writeFitCurve(const double *weights)
{
    const int n = snapshot.n;
    const qsizetype curveSize = qsizetype(snapshot.curvePoints.size());
    if (fitCurve.points.size() != curveSize) {
        fitCurve.points.clear();
        fitCurve.points.resize(curveSize);
    }
    const double *e = snapshot.energies().data();
    QPointF *out = fitCurve.points.data();
    for (const int j : snapshot.curvePoints) {
        const double *r = snapshot.refValues.data() + size_t(j) * size_t(n);
        *out++ = QPointF(e[size_t(j)], LCFSums::curveValue(weights, r, n));
    }
}

bool AnalyzeProc::goodnessOnCurvePoints(const XafsSpectrum &s, const double *weights, double &g) const
{
    const Spectrum &curve = s.doubleNormalized;
    const int m = static_cast<int>(curve.points.size());
    const int N = static_cast<int>(s.points.size());
    if (m < 3 || N == 0) {
        g = 0;
        return true;
    }
    // goodness compares the curve's energies less its offset: none here.
    const double cd = fitCurve.useOffset ? fitCurve.offset : 0.0;
    if (!snapshot.readsOnPoints || m != N || size_t(N) != snapshot.energies().size() || cd != 0)
        return false;
    // The target's normalised series at the snapshot's energies, so that it
    // reads where the snapshot says.
    const QPointF *p = curve.points.constData();
    const double c = curve.useOffset ? curve.offset : 0.0;
    const double eShift = s.eShift;
    const double *e = snapshot.energies().data();
    std::uint64_t differ = 0;
    for (int i = 1; i <= N - 2; i++)
        differ |= Bits::of(LCFSums::shiftCorrected(p[i].x(), c, eShift)) ^ Bits::of(e[i]);
    if (differ != 0)
        return false;
    // No step between neighbouring curve values can exceed landingRise (each
    // value is at most n times the largest weight times the largest
    // reference value, rounding included), so every reading lands on its
    // point and takes its value.
    const int n = snapshot.n;
    double wMax = 0;
    for (int k = 0; k < n; k++) {
        const double a = std::fabs(weights[k]);
        wMax = a > wMax || std::isnan(a) ? a : wMax;
    }
    if (!(4.0 * n * wMax * snapshot.readBound <= landingRise))
        return false;

    const int first = snapshot.readFirst;
    const int last = snapshot.readLast;
    const double *refs = snapshot.refValues.data();
    double sum = 0;
    if (n == 2)
        sum = squaredDeviations<2>(p, first, last, weights, refs, n);
    else
        sum = squaredDeviations<0>(p, first, last, weights, refs, n);
    g = LCFSums::goodnessOf(sum, last >= first ? last - first + 1 : 0, N);
    return true;
}

void AnalyzeProc::prepareSystem(int m)
{
    const size_t mm = size_t(m) * size_t(m);
    sysA.assign(mm, 0.0);
    sysL.resize(mm);
    sysU.resize(mm);
    sysB.assign(size_t(m), 0.0);
    sysY.resize(size_t(m));
    sysX.resize(size_t(m));
    sol.assign(size_t(m), 0.0);
    perm.resize(size_t(m));
    rowsA.resize(size_t(m));
    rowsL.resize(size_t(m));
    rowsU.resize(size_t(m));
    for (int i = 0; i < m; i++) {
        rowsA[i] = sysA.data() + size_t(i) * size_t(m);
        rowsL[i] = sysL.data() + size_t(i) * size_t(m);
        rowsU[i] = sysU.data() + size_t(i) * size_t(m);
    }
}

void AnalyzeProc::solveSystem(int m)
{
    if (m == 0)
        return;
    // A zero pivot is not an error here: the substitutions skip its row and
    // their results stand (the same reference loaded twice gets weights 1 and
    // 0). Only a result that is not finite is dropped.
    MatrixHelper mh;
    mh.luDecompose(m, rowsA.data(), rowsL.data(), rowsU.data(), perm.data());
    substitute(m, rowsL.data(), rowsU.data(), perm.data());
}

void AnalyzeProc::substitute(int m, double **l, double **u, int *p)
{
    MatrixHelper mh;
    mh.solveLower(m, l, sysB.data(), sysY.data(), p);
    mh.solveUpper(m, u, sysY.data(), sysX.data(), p);
    bool ok = true;
    for (int j = 0; ok && j < m; j++) {
        sol[j] = sysX[p[j]];
        ok = std::isfinite(sol[j]);
    }
    if (!ok) {
        debugLog(QStringLiteral("Linear-combination fit: no finite solution of the normal equations, weights set to 0"));
        std::fill(sol.begin(), sol.end(), 0.0);
    }
}

double AnalyzeProc::goodness(const XafsSpectrum &s, double lo, double hi) const
{
    const Spectrum &curve = s.doubleNormalized;
    const int m = static_cast<int>(curve.points.size());
    const int N = static_cast<int>(s.points.size());
    if (m < 3 || N == 0)
        return 0;
    const QPointF *p = curve.points.constData();
    const double c = curve.useOffset ? curve.offset : 0.0;
    // The energies rise along the curve: the fit curve is read by a cursor
    // unless the plain reading is asked for.
    SpectrumCursor fit = plainReading ? SpectrumCursor() : SpectrumCursor(fitCurve);
    // The energies read are mostly the curve's own abscissae (the curve
    // holds the fitted points over a range that takes in the fit range). At
    // an abscissa followed by a greater one, with a finite slope to it, the
    // reading adds 0 times the slope to the point's value, which is then
    // taken as it stands; a value of -0 for 0 there changes no G.
    const QPointF *cp = fitCurve.points.constData();
    const int cn = static_cast<int>(fitCurve.points.size());
    const double cd = fitCurve.useOffset ? fitCurve.offset : 0.0;
    const bool onPoints = !plainReading && fit.ordered();
    int j = 0;
    auto read = [&](double E) {
        if (onPoints) {
            while (j < cn - 1 && cp[j].x() - cd < E)
                j++;
            if (j < cn - 1) {
                const double xa = cp[j].x() - cd;
                const double dx = (cp[j + 1].x() - cd) - xa;
                const double dy = cp[j + 1].y() - cp[j].y();
                if (xa == E && landsOnPoint(dx, dy))
                    return cp[j].y();
            }
        }
        return plainReading ? fitCurve.valueAt(E) : fit.at(E);
    };
    double sum = 0;
    int count = 0;
    for (int i = 1; i <= m - 2; i++) {
        const double E = LCFSums::shiftCorrected(p[i].x(), c, s.eShift);
        if (!(lo <= E && E <= hi))
            continue;
        // The curve is read only where its value counts (F not 0).
        const double F = p[i].y();
        sum += LCFSums::squaredDeviation(F == 0 ? F : read(E), F);
        count++;
    }
    return LCFSums::goodnessOf(sum, count, N);
}

void AnalyzeProc::analyzeSpectrumDEdge0(const XafsSpectrum &s, const SuggestElm &sElm, bool isMidPoint,
                                        double midRatio, const XafsSpectrum &ref, double cwRangeEV,
                                        double cwInitDEeV, double cwMinDEeV)
{
    double result;
    if (s.points.isEmpty()) {
        // No edge to find: read as an edge replaced by E0, like one judged
        // out of range, so the map keeps a finite value.
        result = -s.eShift;
    } else if (isMidPoint) {
        // midx is E0 itself when the analysis judged the edge out of its
        // window or too noisy: the shift is then -eShift, finite, so that one
        // such point cannot poison deglitch, statistics or the text export.
        result = (midRatio == s.midFraction ? s.midx : s.edgeAtFraction(midRatio, plainReading)) - s.eShift
                 - sElm.E0;
    } else {
        result = s.findEnergyShift(ref, cwRangeEV, cwInitDEeV, cwMinDEeV, plainReading) - s.eShift;
    }
    dEdge = result;
    if (emitsAnswers) {
        emit newDEdge(result);
        emit finished();
    }
}

void AnalyzeProc::analyzeSpectrumRA(const XafsSpectrum &s, double raFactor, double atEV)
{
    const double pre = s.pre.value(atEV);
    raDMut = s.post.value(atEV) - pre;
    raScaled = raDMut * raFactor;
    raRest = pre - raScaled;
    if (emitsAnswers)
        emit finished();
}

void AnalyzeProc::analyzeSpectrumFV(const XafsSpectrum &s, const SuggestElm &se, double, double elimReg, bool)
{
    const int n = static_cast<int>(s.points.size());
    const QPointF *p = s.points.constData();
    const bool useSmoothed = s.smoothed.size() == s.points.size();
    const double *sm = s.smoothed.constData();
    auto ys = [&](int i) { return useSmoothed ? sm[i] : p[i].y(); };

    const CellIndex cell(p, n, plainReading);
    const int a = cell(se.E0 - 10);
    const int b = cell(se.E0 + 50);

    FeatureValue fv;
    int start = 0;
    double threshold = elimReg;
    for (int i = std::max(a, 2); i < b && i < n - 2; i++) {
        if (ys(i) > ys(i + 1) && ys(i + 1) > ys(i + 2) && ys(i) > s.post.value(p[i].x())) {
            fv.dM = ys(i) - s.pre.value(p[i].x());
            fv.E1 = p[i].x();
            start = i;
            threshold = fv.E1 + elimReg;
            break;
        }
    }
    for (int i = std::max(start, 0); i <= b - 1 && i + 2 < n; i++) {
        if (p[i].x() > threshold && ys(i) < ys(i + 1) && ys(i + 1) < ys(i + 2)) {
            fv.E2 = p[i].x();
            break;
        }
    }
    emit finishedAFV(fv);
}

void AnalyzeProc::analyzeSpectrumElems0(const XafsSpectrum &s, const QList<ElemData> &elems, int mainT,
                                        const ElemBGValues &aec)
{
    elemDMut.clear();
    elemNDMut.clear();
    elemPostMean.clear();
    elemPreMean.clear();
    elemDE.clear();
    elemROI.clear();
    elemNROI.clear();

    const int n = static_cast<int>(s.points.size());
    const QPointF *p = s.points.constData();
    const CellIndex cell(p, n, plainReading);
    for (const ElemData &el : elems) {
        const double E0 = el.edgeEnergy;
        const double dE = el.prePostDE;
        const int preLo = cell(E0 - 2 * dE);
        const int preHi = cell(E0 - dE);
        const int postLo = cell(E0 + dE);
        const int postHi = cell(E0 + 2 * dE);
        const double P = meanAbsorption(p, n, postLo, postHi);
        const double Q = meanAbsorption(p, n, preLo, preHi);
        const double D = P - Q;

        if (D > el.thDMut) {
            const double h = (P + Q) / 2;
            double crossSum = 0;
            int crossings = 0;
            for (int i = preHi; i < postLo; i++) {
                if (yAt(p, n, i) < h && h <= yAt(p, n, i + 1)) {
                    crossSum += midpointOf(xAt(p, n, i), xAt(p, n, i + 1));
                    crossings++;
                }
            }
            const double shift = crossings > 0 ? crossSum / crossings - E0 : 0.0;

            const int roiLo = cell(el.roiStart);
            const int roiHi = cell(el.roiEnd);
            double roiSum = 0;
            for (int i = roiLo; i < roiHi; i++)
                roiSum += yAt(p, n, i) - Q;
            double roi = roiHi > roiLo ? roiSum / (roiHi - roiLo) : 0.0;
            double nroi;
            if (el.noNeg && roi < 0) {
                roi = aec.bgvROI;
                nroi = aec.bgvNROI;
            } else {
                // Only a negative threshold lets a zero jump through here.
                nroi = D != 0 ? roi / D : 0.0;
            }
            elemDMut.append(D);
            elemPostMean.append(P);
            elemPreMean.append(Q);
            elemDE.append(shift);
            elemROI.append(roi);
            elemNROI.append(nroi);
        } else {
            elemDMut.append(aec.bgvDMut);
            elemPostMean.append(aec.bgvDMut);
            elemPreMean.append(aec.bgvDMut);
            elemDE.append(aec.bgvDE);
            elemROI.append(aec.bgvROI);
            elemNROI.append(aec.bgvNROI);
        }
    }

    double R = 1;
    if (mainT >= 0 && mainT < elemDMut.size() && elemDMut.at(mainT) != 0)
        R = elemDMut.at(mainT);
    for (double d : std::as_const(elemDMut))
        elemNDMut.append(d / R);
    emit finishedAElems();
}

void AnalyzeProc::elemResults(QList<double> (&to)[ElemData::ResultKinds]) const
{
    to[0] = elemDMut;
    to[1] = elemNDMut;
    to[2] = elemPostMean;
    to[3] = elemPreMean;
    to[4] = elemDE;
    to[5] = elemROI;
    to[6] = elemNROI;
}

void AnalyzeProc::lcfTarget(const XafsSpectrum &s, double lo, double hi, XafsSpectrum &into)
{
    static_cast<Spectrum &>(into) = AnalyzerMath::pointsInRange(s, lo, hi);
    into.reanalyze(QStringLiteral("limited-S"), 1, s.eShift, SuggestElm());
}
