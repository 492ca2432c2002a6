#pragma once

#include <QList>
#include <QObject>
#include <memory>
#include <vector>

#include "analysis/BlockRun.h"
#include "analysis/ElemBGValues.h"
#include "analysis/ElemData.h"
#include "analysis/FeatureValue.h"
#include "analysis/LCFRefData.h"
#include "analysis/LCFSnapshot.h"
#include "spectra/SuggestElm.h"
#include "spectra/XafsSpectrum.h"

// The analysis worker: analyses one absorption spectrum per request in the
// thread it has been moved to. Requests arrive as queued calls of its slots;
// every request is answered by exactly one queued signal (finished,
// finishedAElems or finishedAFV), whatever its input. The results stay in the
// public members below, which the owner reads in its own thread only after the
// answer and before it sends the next request (the queued answer orders the
// worker's writes before those reads).
//
// Requests carry copies of all they read; the worker never touches a widget
// or any object of another thread. The fit-curve destination pointer of the
// fit requests is carried for the owner only and never dereferenced here.
//
// Energies are in eV. Shift-corrected energies are a point's energy less the
// spectrum's offset (when switched on) less its eShift.
class RunAnalyzer;

class AnalyzeProc : public QObject
{
    Q_OBJECT

public:
    explicit AnalyzeProc(QObject *parent = nullptr);
    ~AnalyzeProc() override;

    // Registers every type the requests and answers carry for queued
    // connections (also the lists and the XafsSpectrum pointer).
    static void registerMetaTypes();

    bool contAccess;          // a 2D scan is running; changes no result
    double z;                 // goodness of the last LCF or MLCF fit (0 after an empty answer)
    double dEdge;             // last edge shift, eV (always finite for a finite spectrum)
    QList<double> lcfFractions; // per used reference: weights (LCF) or fractions (MLCF)
    QList<double> lcfAmounts;   // per used reference: amounts
    // Element results, one value per element of the last element request.
    QList<double> elemDMut;
    QList<double> elemNDMut;
    QList<double> elemPostMean;
    QList<double> elemPreMean;
    QList<double> elemDE;
    QList<double> elemROI;
    QList<double> elemNROI;
    // The element results in the order of the element maps: dmut,
    // normalised dmut, post mean, pre mean, edge shift, ROI, ROI / dmut.
    void elemResults(QList<double> (&to)[ElemData::ResultKinds]) const;
    // The spectrum an LCF request of the panel fits for s, into `into`: the
    // points of s in [lo, hi] (eV), analysed as "limited-S" with straight
    // lines (form 1), s's energy shift and no suggested element. Keeps the
    // room of into's lists.
    static void lcfTarget(const XafsSpectrum &s, double lo, double hi, XafsSpectrum &into);
    // Plain LCF requests use the old LCF; the panel's requests set it ahead
    // of each LCF request, a run carries its own (BlockRun::lcfOld).
    bool lcfOld;
    double raDMut;            // residual absorption: edge jump at the chosen energy
    double raScaled;          // raDMut times the factor
    double raRest;            // pre-edge value less raScaled
    XafsSpectrum fitCurve;    // "anal-LCF" or "anal-MLCF" of the last fit that ran
    // Read every request the plain way: references bisected at every point
    // and the normal equations summed afresh, no snapshot kept; the edge
    // shift's reference and smoothed values read through the interpolation
    // (XafsSpectrum's plainReading); the element and feature-value cells
    // found by a walk. The faster reading (false, the default) gives the same
    // bits; this one is its reference in the tests.
    bool plainReading = false;
    // Blocks analysed at once (0: one less than the machine's ideal thread
    // count); read when the first run arrives.
    int runThreads = 0;
    // The fit curve gets its bounds and its own edge analysis (lines, edge,
    // normalised series) only while this is set. Else nobody keeps it: its
    // points are written only when the goodness must read them there, so it
    // may hold an earlier fit's points. The run pool clears it for the blocks
    // whose curve nobody keeps.
    bool analyzeFitCurve = true;
    // finished, newZ and newDEdge answer the fits, the edge shift and the
    // residual absorption while this is set. The run pool's kernels, which
    // nobody listens to, clear it.
    bool emitsAnswers = true;

signals:
    void finished();
    void finishedAElems();
    void finishedAFV(FeatureValue fv);
    void newZ(double z);
    void newDEdge(double dEdge);
    // The answers to a run, block by block in run order; emitted from a
    // thread of the run pool, so runs may be answered out of order.
    void runFinished(std::shared_ptr<const BlockRun::Answers> answers);

public slots:
    void setContAccess(bool f);
    // MLCF when isMLCF, else the old LCF when lcfOld, else the LCF.
    void analyzeSpectrum0(const XafsSpectrum &s, const QList<LCFRefData> &lcfrs0, XafsSpectrum *res,
                          bool isMLCF, double sE0, double eE0, const SuggestElm &sElm);
    // Fits of s's normalised curve (LCF) or raw absorption (MLCF) by the used
    // references over [sE0, eE0] (shift-corrected eV) intersected with every
    // used reference's range. lcfrs0 holds every reference of the panel, used
    // or not; fewer than 2 entries, or an empty s, give the empty answer.
    void analyzeSpectrumByLCF(const XafsSpectrum &s, const QList<LCFRefData> &lcfrs0, XafsSpectrum *res,
                              double sE0, double eE0, const SuggestElm &sElm);
    void analyzeSpectrumByLCF_Old(const XafsSpectrum &s, const QList<LCFRefData> &lcfrs0,
                                  XafsSpectrum *res, double sE0, double eE0, const SuggestElm &sElm);
    void analyzeSpectrumByMLCF(const XafsSpectrum &s, const QList<LCFRefData> &lcfrs0, XafsSpectrum *res,
                               double sE0, double eE0, const SuggestElm &sElm);
    // Edge shift against sElm.E0 (mid-point mode) or against ref (compare
    // mode, cwRangeEV the half range of the search).
    void analyzeSpectrumDEdge0(const XafsSpectrum &s, const SuggestElm &sElm, bool isMidPoint,
                               double midRatio, const XafsSpectrum &ref, double cwRangeEV,
                               double cwInitDEeV, double cwMinDEeV);
    // mainT: index of the main target element in elems.
    void analyzeSpectrumElems0(const XafsSpectrum &s, const QList<ElemData> &elems, int mainT,
                               const ElemBGValues &aec);
    void analyzeSpectrumRA(const XafsSpectrum &s, double raFactor, double atEV);
    // eStep and contAccess travel with the request and change nothing.
    void analyzeSpectrumFV(const XafsSpectrum &s, const SuggestElm &se, double eStep, double elimReg,
                           bool contAccess);
    void setLcfOld(bool f);
    // Starts the run's blocks on a pool of threads and returns; runFinished
    // answers when all are analysed. Leaves the single-request results
    // above untouched.
    void analyzeRun(std::shared_ptr<const BlockRun> run);

private:
    // OldLCF ("the old LCF"): the LCF without its edge-jump test; fits dMut <= 0 too, amounts 0.
    enum class FitKind { LCF, OldLCF, MLCF };

    void runFit(FitKind kind, const XafsSpectrum &s, const QList<LCFRefData> &lcfrs0, double sE0,
                double eE0, const SuggestElm &sElm);
    // The fit from the snapshot of the references (rebuilt when they or the
    // energies change) and the reused fit-curve buffers.
    // Fast path: must give runFit's plain reading (references bisected at
    // every point, the normal equations summed afresh, LCFSums for both)
    // bit for bit, fractions, amounts, goodness and fit curve; held by
    // AnalyzeProcFastReadingTest::fitsMatchPlainReading (every field the
    // snapshot is keyed on changed alone) and orderViolationsAtEveryPosition.
    void runFitFromSnapshot(FitKind kind, const XafsSpectrum &s, const QList<LCFRefData> &lcfrs0,
                            double sE0, double eE0, const SuggestElm &sElm);
    // lcfFractions, lcfAmounts and the fit curve's weights from sol.
    void takeResults(bool mlcf, const XafsSpectrum &s, int n, double *weights);
    void emptyFitAnswer(qsizetype entries);
    // Sizes the scratch buffers for an m x m system, A and b zeroed.
    void prepareSystem(int m);
    // Solves the m x m system in the scratch buffers; the solution in natural
    // order in sol. Zero pivots are skipped as the substitutions do; only a
    // solution that is not finite is reported and gives all zeros.
    void solveSystem(int m);
    // The substitutions on LU factors of the system with sysB as right-hand
    // side; the solution into sol, all zeros when it is not finite.
    void substitute(int m, double **l, double **u, int *p);
    // Goodness of fitCurve against s's normalised curve over [lo, hi].
    // The plain reading reads the curve with valueAt at every point; the
    // fast one with a cursor, and at the curve's own points takes their
    // values as they stand: the same bits, held by
    // AnalyzeProcFastReadingTest::fitsMatchPlainReading and
    // orderViolationsAtEveryPosition (target energies that fall back or
    // repeat at every point).
    double goodness(const XafsSpectrum &s, double lo, double hi) const;
    // The goodness of the fit curve the snapshot and the weights give, into
    // g, when every reading goodness would make of that curve stops on one of
    // its points and takes its value as it stands (the fit curve itself need
    // not be written then); false, g untouched, when some reading would not.
    // Fast path: the curve's values are the weights times the snapshot's
    // reference values (LCFSums::curveValue, as writeFitCurve takes them);
    // must equal goodness's plain reading bit for bit, held by
    // AnalyzeProcFastReadingTest::fitsMatchPlainReading (the normalised
    // series' energies moved at its first, middle and last reading) and
    // orderViolationsAtEveryPosition.
    bool goodnessOnCurvePoints(const XafsSpectrum &s, const double *weights, double &g) const;
    // The fit curve's points from the snapshot and the weights, in fitCurve.
    void writeFitCurve(const double *weights);

    // Scratch of the fits, kept between requests so a scan allocates them once.
    std::vector<double> sysA, sysL, sysU, sysB, sysY, sysX, sol;
    std::vector<double *> rowsA, rowsL, rowsU;
    std::vector<int> perm;
    std::vector<double> refValues; // per point of s: one value per used reference
    std::vector<double> rowValues; // one row of the normal equations
    LCFSnapshot snapshot;            // what the fits take from the references alone
    std::vector<double> energies;    // shift-corrected energies of the request's spectrum (to build the snapshot)
    XafsSpectrum spareCurve;         // the fit curve before the last one (the owner may still share it)
    std::unique_ptr<RunAnalyzer> runAnalyzer;  // made on the first run
};
