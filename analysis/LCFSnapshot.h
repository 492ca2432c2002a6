#pragma once

#include <QList>
#include <QPointF>
#include <vector>

#include "analysis/LCFRefData.h"

struct UsedRefCurves;

// What a linear-combination fit computes from its references alone, for one
// set of shift-corrected target energies (eV): the fit and curve ranges, the
// references' values at those energies, the rows of the normal equations and
// the LU factors of their matrix. The analysis worker rebuilds it only when a
// reference, the fit range, the kind of fit or the energies change; a scan
// over one image stack without an energy-shift map reuses it at every point.
//
// Every value is computed with the same expressions in the same order as the
// plain reading of the fit (LCFSums; the references read by a cursor, which
// gives their bisection's bits), so a fit read from the snapshot has the
// same bits: AnalyzeProcFastReadingTest::fitsMatchPlainReading, whose run of
// requests changes every input matches() compares alone (the kind of fit,
// sE0, eE0, the target's energies, count, offset and eShift, and each
// reference's use, energies, offset, range and series), and
// orderViolationsAtEveryPosition (the goodness's readings planned over
// energies that fall back or repeat at every point).
// The snapshot holds a copy of the reference list it was built from: while it
// lives no series it read can be freed or written, so a reference whose
// series still sit at the same addresses is unchanged.
class LCFSnapshot
{
public:
    // True when build() was last called with these inputs (energies compared
    // bit for bit, references by identity of their shared series). The
    // energies are given as the n points' x less o less eShift, the way a
    // fit computes them, so that a scan need not store them to compare them.
    bool matches(bool mlcf, const QList<LCFRefData> &refs, double sE0, double eE0, const QPointF *points,
                 int count, double o, double eShift) const;
    void build(bool mlcf, const QList<LCFRefData> &refs, double sE0, double eE0,
               const std::vector<double> &energies);
    // Drops the held references.
    void clear();

    int n = 0;                  // used references
    int m = 0;                  // unknowns: n (LCF) or n + 2 (MLCF)
    double lo = 0, hi = 0;      // fit range
    double clo = 0, chi = 0;    // curve range
    std::vector<int> fitPoints;   // target points in the fit range, in order
    std::vector<int> curvePoints; // target points in the curve range, in order
    std::vector<double> fitRows;  // m values per fit point: the row of the normal equations
    std::vector<double> refValues; // n values per target point: the normalised curves (read where needed)
    // The fit points are fitFirst, fitFirst + 1, ... when fitDense.
    bool fitDense = false;
    int fitFirst = 0;
    // How the goodness reads the fit curve when the target's normalised
    // series has one point per energy, at these very energies: the points
    // read are readFirst .. readLast (the points 1 .. N - 2 within [lo, hi];
    // none when readLast < readFirst). readsOnPoints: each such reading
    // stops on the curve's point at that energy and takes its value as it
    // stands, the curve's next point being the target's next one, at least
    // landingStep above (frame/Formulas.h), and the curve's energies rising
    // strictly.
    bool readsOnPoints = false;
    int readFirst = 0, readLast = -1;
    // The largest magnitude of the references' values at the points
    // readFirst .. readLast + 1; infinite when one of them is not finite.
    double readBound = 0;
    // The shift-corrected energies it was built for, eV.
    const std::vector<double> &energies() const { return heldEnergies; }
    // LU factors of the normal matrix (rows as MatrixHelper takes them).
    std::vector<double *> rowsL, rowsU;
    std::vector<int> perm;

private:
    bool sameReference(const LCFRefData &a, const LCFRefData &b) const;
    // The steps of build after the ranges and sizes: the system's storage
    // for m unknowns; the references' values at the held energies with the
    // fit and curve points, the fit rows and the normal matrix; the
    // goodness's readings (readsOnPoints and what goes with it).
    void sizeSystem();
    void readReferences(UsedRefCurves &used, bool mlcf);
    void planGoodnessReadings();

    bool built = false;
    bool heldMlcf = false;
    double heldSE0 = 0, heldEE0 = 0;
    QList<LCFRefData> heldRefs;
    std::vector<double> heldEnergies;
    std::vector<double> sysA, sysL, sysU;
    std::vector<double *> rowsA;
};
