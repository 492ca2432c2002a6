#pragma once

// The arithmetic of the analyzer panel, kept apart from its widgets so that it
// can be tested without a form: target-element parsing and ordering, the
// element correlation, the generated step reference, the fit-range spectrum,
// the block operation of map processing and the progress read-out.

#include <QList>
#include <QString>
#include <QtGlobal>

#include "spectra/Spectrum.h"

namespace AnalyzerMath {

// One target element as written in the target-name field, e.g. "Fe-L3".
struct TargetElement
{
    int z = 0;        // atomic number (> 0)
    int edge = 0;     // 0 K, 1 LI, 2 LII, 3 LIII
    QString symbol;   // as written, e.g. "Fe"
    QString edgeText; // as written, "K" when none was given
    // The control's name: symbol and edge text joined by "-".
    QString name() const { return QStringLiteral("%1-%2").arg(symbol, edgeText); }
};

// Symbols with optional "-edge", separated by blanks and commas in any mix.
// Unknown symbols, empty items and items that begin with "-" are skipped.
QList<TargetElement> parseTargetElements(const QString &text);

// Orders by atomic number with the panel's selection sort: for each position
// the first smallest of the following entries is swapped in when it is
// smaller, so equal atomic numbers may change their order.
void sortByAtomicNumber(QList<TargetElement> &elems);

// Running sums of a normalised correlation Svs / sqrt(Svv Sss).
struct CorrelationSums
{
    double svv = 0;
    double sss = 0;
    double svs = 0;
    void add(double v, double s)
    {
        svv += v * v;
        svs += v * s;
        sss += s * s;
    }
    bool defined() const { return svv > 0 && sss > 0; }
    // The correlation, 0 when it is not defined.
    double value() const;
};

// The value of the thresholded correlation map ("a2d ElemsCorTh") for a
// correlation cor: cor where it reaches the threshold (at or above), else
// 0. The one home of that rule for every fill of the map: a scan's blocks,
// a run's, and the map recalculated (AnalyzerMathTest::correlationReachingThreshold,
// AnalyzerTest::correlationThresholdBoundary).
// The panel's read-out is coloured for a correlation strictly above the
// threshold (Analyzer::setCorrelation): a value at the threshold is kept in
// the map and read out grey, as the two were laid down.
inline double correlationReachingThreshold(double cor, double threshold)
{
    return cor >= threshold ? cor : 0.0;
}

// Largest number of points the generated step reference may hold.
inline constexpr int kMaxStepPoints = 1 << 20;

// The unit step at `at` over [at - w/2, at + w/2) in steps of dE (eV): the
// energies (at - w/2) + k dE, k = 0, 1, ..., while below at + w/2; the value
// is 1 from at on. A step dE <= 0 (or not a number) gives no points; at most
// kMaxStepPoints.
Spectrum dEdgeStepPoints(double at, double w, double dE);

// The points of s whose energy x lies in [lo, hi] (both ends included), in
// order. When every point lies inside, the result shares s's point list.
Spectrum pointsInRange(const Spectrum &s, double lo, double hi);

// Operations of map processing on the block sums s1 (map 1) and s2 (map 2).
enum class MapOp { Sub = 0, Div = 1, Mask = 2 };
double combineBlocks(MapOp op, double s1, double s2);

// Progress of a walk at row iy of rows y0 .. y1, in per cent; 0 when the
// walk has a single row position (y1 == y0).
double rowProgress(int iy, int y0, int y1);

// The progress read-out: "%5.2f".
QString progressText(double perCent);

} // namespace AnalyzerMath
