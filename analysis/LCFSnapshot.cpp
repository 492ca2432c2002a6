/*
 * Builds and checks the reference-only part of a linear-combination fit. build stores its inputs,
 * narrows the ranges through UsedRefCurves and sizes the normal system. It then reads each
 * reference at every held energy, sums the spectrum-free normal matrix, plans how the goodness
 * reads the curve, and LU-factors the matrix. matches compares a later request with the held
 * inputs, working out each shift-corrected energy as a fit does. Held references keep their series
 * alive, so equal addresses stand for equal contents.
 */
#include "analysis/LCFSnapshot.h"

#include <QVarLengthArray>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "analysis/LCFSums.h"
#include "analysis/RefCurve.h"
#include "frame/Formulas.h"
#include "frame/MatrixHelper.h"

namespace {

// The same shared series: while one copy is held, equal addresses mean equal
// contents.
bool sameSeries(const Spectrum &a, const Spectrum &b)
{
    // The offset and its switch are compared too, since one shared list of points read with
    // another offset gives other energies.
    return a.points.constData() == b.points.constData() && a.points.size() == b.points.size()
           && a.useOffset == b.useOffset && Bits::same(a.offset, b.offset);
}

} // namespace

bool LCFSnapshot::sameReference(const LCFRefData &a, const LCFRefData &b) const
{
    if (a.used != b.used)
        return false;
    // Two unused references match whatever their spectra hold, since neither is read.
    if (!a.used)
        return true;
    const XafsSpectrum &x = a.spectrum;
    const XafsSpectrum &y = b.spectrum;
    // The post-edge-based series is compared only for a held MLCF, the only kind whose rows read
    // it.
    return sameSeries(x, y) && Bits::same(x.xMin, y.xMin) && Bits::same(x.xMax, y.xMax)
           && sameSeries(x.doubleNormalized, y.doubleNormalized)
           && (!heldMlcf || sameSeries(x.doubleNormPostBase, y.doubleNormPostBase));
}

bool LCFSnapshot::matches(bool mlcf, const QList<LCFRefData> &refs, double sE0, double eE0,
                          const QPointF *points, int count, double o, double eShift) const
{
    // After clear, built is false, so nothing matches until the next build.
    if (!built || mlcf != heldMlcf || !Bits::same(sE0, heldSE0) || !Bits::same(eE0, heldEE0))
        return false;
    if (size_t(count) != heldEnergies.size())
        return false;
    // Every energy compared, without a branch per point.
    const double *held = heldEnergies.data();
    std::uint64_t differ = 0;
    // Any bit differing in any pair leaves differ nonzero, so 0.0 against -0.0 fails just as a
    // real change does.
    for (int j = 0; j < count; j++)
        differ |= Bits::of(LCFSums::shiftCorrected(points[j].x(), o, eShift)) ^ Bits::of(held[j]);
    if (differ != 0)
        return false;
    // The very list held (same data and size) holds the same references, with no walk over them.
    if (refs.constData() == heldRefs.constData() && refs.size() == heldRefs.size())
        return true;
    if (refs.size() != heldRefs.size())
        return false;
    for (qsizetype i = 0; i < refs.size(); i++) {
        if (!sameReference(refs.at(i), heldRefs.at(i)))
            return false;
    }
    return true;
}

void LCFSnapshot::clear()
{
    built = false;
    // Letting go of the held copy frees the references' series for other writers.
    heldRefs.clear();
}

void LCFSnapshot::build(bool mlcf, const QList<LCFRefData> &refs, double sE0, double eE0,
                        const std::vector<double> &energies)
{
    // The copy keeps every series read below alive, which sameReference relies on.
    heldRefs = refs;
    heldMlcf = mlcf;
    heldSE0 = sE0;
    heldEE0 = eE0;
    heldEnergies = energies;
    built = true;

    // Used references and the ranges, as the plain reading takes them.
    UsedRefCurves used(heldRefs, mlcf, sE0, eE0);
    lo = used.lo;
    hi = used.hi;
    clo = used.clo;
    chi = used.chi;
    n = static_cast<int>(used.norm.size());
    // The MLCF adds two unknowns, the constant and the E term, so 3 used references give m = 5.
    m = mlcf ? n + 2 : n;

    sizeSystem();
    readReferences(used, mlcf);
    planGoodnessReadings();
    // A zero pivot is no failure: the substitutions skip its row.
    if (m > 0) {
        MatrixHelper mh;
        mh.luDecompose(m, rowsA.data(), rowsL.data(), rowsU.data(), perm.data());
    }
}

void LCFSnapshot::sizeSystem()
{
    const size_t mm = size_t(m) * size_t(m);
    // sysA is zeroed because addMatrixRow only adds to it; luDecompose writes L and U whole.
    sysA.assign(mm, 0.0);
    sysL.resize(mm);
    sysU.resize(mm);
    rowsA.resize(size_t(m));
    rowsL.resize(size_t(m));
    rowsU.resize(size_t(m));
    perm.resize(size_t(m));
    for (int i = 0; i < m; i++) {
        // Row pointers into the flat storage; they are set after the last resize, which may move
        // it.
        rowsA[i] = sysA.data() + size_t(i) * size_t(m);
        rowsL[i] = sysL.data() + size_t(i) * size_t(m);
        rowsU[i] = sysU.data() + size_t(i) * size_t(m);
    }
}

void LCFSnapshot::readReferences(UsedRefCurves &used, bool mlcf)
{
    const std::vector<double> &energies = heldEnergies;
    const int N = static_cast<int>(energies.size());
    fitPoints.clear();
    curvePoints.clear();
    fitRows.clear();
    // Zeroed, so a point outside both ranges, or one only in the fit range of an MLCF, keeps 0.
    refValues.assign(size_t(N) * size_t(n), 0.0);

    for (int j = 0; j < N; j++) {
        const double e = energies[size_t(j)];
        const bool inFit = lo <= e && e <= hi;
        const bool inCurve = clo <= e && e <= chi;
        double *r = refValues.data() + size_t(j) * size_t(n);
        // The normalised curves are read where the curve is drawn, and in the fit range only for
        // the LCF, whose rows are those very values.
        if (inCurve || (inFit && !mlcf)) {
            for (int k = 0; k < n; k++)
                r[k] = used.norm[k].atNear(e);
        }
        if (inCurve)
            curvePoints.push_back(j);
        if (!inFit)
            continue;
        fitPoints.push_back(j);
        const size_t at = fitRows.size();
        // The row pointer is taken after the resize, which may move fitRows.
        fitRows.resize(at + size_t(m));
        double *row = fitRows.data() + at;
        if (mlcf) {
            row[0] = 1;
            row[1] = e;
            for (int k = 0; k < n; k++)
                row[k + 2] = used.postNorm[k].atNear(e);
        } else {
            for (int k = 0; k < n; k++)
                row[k] = r[k];
        }
        // The spectrum-free half of the normal equations.
        LCFSums::addMatrixRow(rowsA.data(), row, m);
    }
    // Only the upper triangle was summed above.
    LCFSums::mirrorUpper(rowsA.data(), m);
    // Dense when the fit points run without a gap, e.g. 4, 5, 6 gives 6 - 4 + 1 = 3 points; none
    // at all counts as dense, from 0.
    fitDense = fitPoints.empty() || fitPoints.back() - fitPoints.front() + 1 == int(fitPoints.size());
    fitFirst = fitPoints.empty() ? 0 : fitPoints.front();
}

void LCFSnapshot::planGoodnessReadings()
{
    const std::vector<double> &energies = heldEnergies;
    const int N = static_cast<int>(energies.size());
    // The walk up to an energy equal to a curve point's stops on that point
    // only while the curve's energies rise strictly.
    const int cn = static_cast<int>(curvePoints.size());
    bool rising = true;
    for (int k = 0; rising && k + 1 < cn; k++)
        rising = energies[size_t(curvePoints[k])] < energies[size_t(curvePoints[k + 1])];
    // curveAt maps a target point to its place among the curve points, -1 where it has none.
    std::vector<int> curveAt(size_t(N), -1);
    for (int k = 0; k < cn; k++)
        curveAt[size_t(curvePoints[k])] = k;
    bool onPoints = rising;
    readFirst = 0;
    readLast = -1;
    // Only points 1 .. N - 2 are read, so i + 1 always exists; a gap between fit-range points ends
    // the plan.
    for (int i = 1; onPoints && i <= N - 2; i++) {
        const double e = energies[size_t(i)];
        if (!(lo <= e && e <= hi))
            continue;
        if (readLast < readFirst)
            readFirst = i;
        else if (i != readLast + 1)
            onPoints = false;
        readLast = i;
        // The next target point must be the next curve point, and at least landingStep above.
        onPoints = onPoints && curveAt[size_t(i)] >= 0 && curveAt[size_t(i) + 1] == curveAt[size_t(i)] + 1
                   && energies[size_t(i) + 1] - e >= landingStep;
    }
    readsOnPoints = onPoints;
    readBound = 0;
    if (onPoints && readLast >= readFirst) {
        // Each reading also looks at the next point, so the bound covers rows readFirst ..
        // readLast + 1, n values each.
        for (size_t v = size_t(readFirst) * size_t(n); v < size_t(readLast + 2) * size_t(n); v++) {
            const double a = std::fabs(refValues[v]);
            // The negated test catches NaN as well as infinity.
            if (!(a <= std::numeric_limits<double>::max()))
                readBound = std::numeric_limits<double>::infinity();
            else if (a > readBound)
                readBound = a;
        }
    }
}
