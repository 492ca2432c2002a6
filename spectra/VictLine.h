#pragma once

#include <QList>

class Spectrum;

// A pre-edge or post-edge background line, fitted by least squares to the
// points of a spectrum inside an energy range (eV):
//  - Victoreen form (lineType 0): mu(E) = C + A lambda^3 + B lambda^4,
//    lambda = 12398.424360387684 / E in Angstrom;
//  - straight form (any other lineType): mu(E) = C + slope E.
// A straight line may carry a join: a hyperbolic blend towards the other line
// that replaces the line beyond its fit range on the edge side.
// A plain value. Energies of a spectrum are read less its offset when it has
// useOffset set.
class VictLine
{
public:
    VictLine() = default;

    // Sets lineType, fitStart, fitEnd and fits in the chosen form; fitOk is
    // the result. rising: the caller vouches that the spectrum's energies
    // (less its offset) are finite and rise strictly; the passes then visit
    // only the points in range (the same points in the same order: the same
    // bits, held by VictLineTest::risingStretchesAreTheWalk).
    bool fit(const Spectrum &s, double from, double to, int type, bool rising = false);
    // Sums over from <= E < to, residual over from <= E <= to. Needs 4 points
    // in the spectrum, else false and nothing changes.
    bool fitVictoreen(const Spectrum &s, double from, double to, bool rising = false);
    // Sums and residual over from <= E < to. Needs 3 points in the spectrum,
    // else false and nothing changes; fewer than 2 in range fail.
    bool fitStraight(const Spectrum &s, double from, double to, bool rising = false);
    // The line, or its join beyond the fit range.
    double value(double E) const
    {
        if (joined && ((joinAbove && E > fitEnd) || (!joinAbove && E < fitStart)))
            return joinValue(E);
        return ownValue(E);
    }
    // value at the n energies E into out. rising: the caller vouches that E
    // rises strictly.
    // Fast path (straight lines and joins in two lanes, the join's side found
    // by bisection over rising energies): must equal value(E[k]) bit for bit
    // at every k; held by VictLineTest::valuesAtIsValue and, through the edge
    // analysis, XafsSpectrumDigestTest.
    void valuesAt(const double *E, int n, double *out, bool rising = false) const;
    // Join of a pre-edge line towards post, above fitEnd (straight form only).
    void correctInPost(const VictLine &post);
    // Join of a post-edge line towards pre, below fitStart (straight form only).
    void correctInPre(const VictLine &pre);
    // C, slope, A, B.
    QList<double> parameters() const;

    static constexpr double HcEvAngstrom = 12398.424360387684;

    // The formulas of the straight form and of the join at energy E, for a
    // double or two lanes (frame/TwoLanes.h): value, valuesAt and the
    // residual all compute them here.
    template <typename T>
    static T straightAt(T c, T slope, T E)
    {
        return c + slope * E;
    }
    template <typename T>
    static T joinAt(T h0, T h1, T j0, T j1, T E)
    {
        return h1 / (E + h0) + (j0 * E + j1);
    }

    bool fitOk = false;
    qint32 lineType = 1;
    double C = 0;
    double A = 0;
    double B = 0;
    double slope = 0; // 1/eV
    double rms = 0;   // root-mean-square residual of the last fit
    qint32 nPoints = 0;
    double fitStart = 0;
    double fitEnd = 0;
    bool joined = false;
    bool joinAbove = true; // join above fitEnd (pre line) or below fitStart (post line)
    double j0 = 0, j1 = 0; // slope and constant of the line the join follows
    double h0 = 0, h1 = 0; // shift and strength of the join's hyperbolic term

private:
    // Join beyond b towards other: above b (pre line) or below it (post line).
    void joinTowards(const VictLine &other, double b, bool above);
    // The line's own formula (no join).
    double ownValue(double E) const
    {
        if (lineType != 0)
            return straightAt(C, slope, E);
        const double lambda = HcEvAngstrom / E;
        const double lambda3 = lambda * lambda * lambda;
        return C + (A + B * lambda) * lambda3;
    }
    double joinValue(double E) const { return joinAt(h0, h1, j0, j1, E); }
    // rms and nPoints over the points with from <= E < to (or <= to).
    void residual(const Spectrum &s, double from, double to, bool includeEnd, bool rising);
    // The same over the points [first, end) of s; without tested the caller
    // vouches that all of them are in range.
    // Fast path (untested straight lines, the squares in two lanes added in
    // point order): must equal the sum of (y - value(E))^2 over the points,
    // in order, bit for bit; held by VictLineTest::residualIsValue.
    void residualOver(const Spectrum &s, int first, int end, bool tested, double from, double to,
                      bool includeEnd);
};
