#include "spectra/XafsSpectrum.h"

#include "frame/Utils.h"
#include "spectra/SpectrumCursor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "frame/TwoLanes.h"

XafsSpectrum::XafsSpectrum()
    : fileKind(1),
      name(QStringLiteral("No Name")),
      bgType(1),
      preEnd(-10),
      postStart(+10),
      eShift(0),
      outOfRange(false),
      noisy(false),
      midx(0),
      dMut(0),
      midFraction(0.5)
{
}

XafsSpectrum::XafsSpectrum(const Spectrum &mu, const QString &name_, int bgType_, double eShift_,
                           const SuggestElm &sElm_)
    : Spectrum(mu),
      fileKind(1),
      name(name_),
      sElm(sElm_),
      bgType(bgType_),
      preEnd(sElm_.use ? sElm_.low : -10),
      postStart(sElm_.use ? sElm_.high : +10),
      eShift(eShift_),
      outOfRange(false),
      noisy(false),
      midx(0),
      dMut(0),
      midFraction(0.5)
{
    analyzeSpectrum(bgType_);
}

void XafsSpectrum::reanalyze(const QString &name_, int bgType_, double eShift_, const SuggestElm &sElm_)
{
    // A spectrum as its default constructor leaves it, but for the room.
    auto blank = [](Spectrum &sp, bool keepPoints = false) {
        sp.valid = true;
        if (!keepPoints)
            sp.points.clear();
        sp.resetBounds();
        sp.smoothed.clear();
        sp.smoothedValid = false;
        sp.useOffset = false;
        sp.offset = 0;
    };
    valid = true;
    smoothed.clear();
    smoothedValid = false;
    useOffset = false;
    offset = 0;
    fileKind = 1;
    name = name_;
    sElm = sElm_;
    pre = VictLine();
    post = VictLine();
    bgType = bgType_;
    preEnd = sElm_.use ? sElm_.low : -10;
    postStart = sElm_.use ? sElm_.high : +10;
    blank(i0);
    blank(i1);
    // The analysis writes every point and the bounds of the normalised
    // series when there are points: their lists then keep their size.
    const bool rewritten = !points.isEmpty();
    for (Spectrum *sp : {&jumpNormPostBase, &doubleNormPostBase, &jumpNormalized, &doubleNormalized})
        blank(*sp, rewritten);
    eShift = eShift_;
    outOfRange = false;
    noisy = false;
    midx = 0;
    dMut = 0;
    midFraction = 0.5;
    analyzeSpectrum(bgType_);
}

void XafsSpectrum::registerMetaTypes()
{
    SuggestElm::registerMetaType();
    qRegisterMetaType<XafsSpectrum>("XafsSpectrum");
}

namespace {

// Per-thread room of the analysis: the GUI thread and the pool's threads
// analyse at once, each allocating only while its room grows.
struct AnalysisRoom
{
    std::vector<double> e;      // energies less the offset
    std::vector<double> preAt;  // the lines at those energies
    std::vector<double> postAt;
};

// The level f post + (1 - f) pre between the two lines, for a double or two
// lanes: the edge search (at one half) and edgeAtFraction take it here.
template <typename T>
T levelBetween(T f, T post, T pre)
{
    return f * post + (1 - f) * pre;
}

// The normalised values of a point of absorption y where the lines are p
// (pre) and q (post), for a double or two lanes: (y - q) / jump, the same
// by the gap q - p, (y - q) / jump + 1 and (y - p) / gap. A zero gap, or a
// jump lost (keepJump not set), gives +0. Every quotient is taken, so that
// no step branches.
template <typename T, typename Keep>
void normalisedValues(T y, T p, T q, T jump, Keep keepJump, T v[4])
{
    const T gap = q - p;
    const auto hasGap = nonZero(gap);
    const T yq = y - q;
    const T j = yq / jump;
    v[0] = keptWhere(keepJump, j);
    v[1] = keptWhere(hasGap, yq / gap);
    v[2] = keptWhere(keepJump, j + 1);
    v[3] = keptWhere(hasGap, (y - p) / gap);
}

// E[k] = x of point k less d.
// Fast path (two lanes): the plain twin is its scalar steps over the whole
// input (FastPaths off); held by XafsSpectrumTest::lanesGiveTheScalarBits
// and XafsSpectrumDigestTest.
void energiesLess(const QPointF *pts, int n, double d, double *E)
{
    auto step = [&](int k) { E[k] = pts[k].x() - d; };
    int k = 0;
#ifdef __SSE2__
    if (FastPaths::on()) {
        for (; k + 2 <= n; k += 2) {
            TwoLanes x, y;
            loadPoints(pts + k, x, y);
            (x - d).store(E + k);
        }
        if (k < n)
            step(k);
        return;
    }
#endif
    for (; k < n; k++)
        step(k);
}

// Whether E[k - 1] < E[k] for every k of 1 .. n - 1.
// Fast path (two comparisons a step): the plain twin is its scalar steps
// over the whole input (FastPaths off); held by
// XafsSpectrumTest::lanesGiveTheScalarBits and XafsSpectrumDigestTest
// (spectra whose energies repeat or fall back).
bool risesStrictly(const double *E, int n)
{
    int k = 1;
#ifdef __SSE2__
    const int laneEnd = FastPaths::on() ? n : 0;
    LaneMask all = everyLane(true);
    for (; k + 2 <= laneEnd; k += 2)
        all = all & (TwoLanes::load(E + k - 1) < TwoLanes::load(E + k));
    if (!all.all())
        return false;
#endif
    for (; k < n; k++) {
        if (!(E[k - 1] < E[k]))
            return false;
    }
    return true;
}

// The first k of lo .. hi - 1 with the largest step s[k + 1] - s[k] above 0,
// as a walk with a strict test keeps it; 0 when no step is above 0.
// Fast path (two lanes keep the largest step, then the first step equal to
// it is the walk's): the plain twin is the strict walk over the steps, the
// scalar steps over the whole input (FastPaths off); held by
// XafsSpectrumTest::firstGuessOfEdge (ties in either lane) and
// XafsSpectrumDigestTest.
int steepestRise(const double *s, int lo, int hi)
{
    double best = 0;
    int k = lo;
#ifdef __SSE2__
    const int laneHi = FastPaths::on() ? hi : lo;
    if (laneHi > lo) {
        TwoLanes best2 = 0.0;
        for (; k + 2 <= laneHi; k += 2)
            best2 = higherOf(TwoLanes::load(s + k + 1) - TwoLanes::load(s + k), best2);
        best = highestLane(best2);
    }
#endif
    for (; k < hi; k++)
        best = higherOf(s[k + 1] - s[k], best);
    if (!(best > 0))
        return 0;
    k = lo;
#ifdef __SSE2__
    for (; k + 2 <= laneHi; k += 2) {
        if ((TwoLanes::load(s + k + 1) - TwoLanes::load(s + k) == TwoLanes(best)).any())
            break;
    }
#endif
    for (; k < hi; k++) {
        if (s[k + 1] - s[k] == best)
            return k;
    }
    return 0;
}

// Where a series' extreme lies: at point `at`, or (not exact) at the first
// point equal to v among the Block points from `at`. at is -1 while no
// point was taken (v the start value).
struct Extreme
{
    double v;
    int at = -1;
    bool exact = false;
};

// Points a step of the two-lane walk below.
constexpr int Block = 16;

// The normalised values of the n points into the four series (jump, by gap
// from post, jump + 1, by gap from pre) with the extremes of each as the
// strict walk of Spectrum::extendBounds keeps them (NaN never taken).
//
// Fast path (blocks of two-lane points): the plain twin is the scalar steps
// below over the whole input (normalisedValues and a strict walk per point,
// appending's bounds; FastPaths off); held by
// XafsSpectrumTest::normalisedBoundsAsAppended (NaN at every point of a
// block), XafsSpectrumTest::lanesGiveTheScalarBits and
// XafsSpectrumDigestTest. A block whose lowest value lies strictly below the
// lowest so far holds the new lowest, and its first point equal to it is
// the one the walk records, since no earlier point equals it.
void normalise(const QPointF *pts, const double *E, const double *preAt, const double *postAt, int n,
               double dMut, bool jumpLost, QPointF *const out[4], Extreme lowest[4], Extreme highest[4])
{
    for (int i = 0; i < 4; i++) {
        lowest[i] = Extreme{1e300};
        highest[i] = Extreme{-1e300};
    }
    int k = 0;
#ifdef __SSE2__
    const LaneMask keepJump = everyLane(!jumpLost);
    const int laneEnd = FastPaths::on() ? n : 0;
    for (; k + Block <= laneEnd; k += Block) {
        TwoLanes lo[4], hi[4], lo0[4], hi0[4];
        for (int i = 0; i < 4; i++) {
            lo[i] = lo0[i] = lowest[i].v;
            hi[i] = hi0[i] = highest[i].v;
        }
        for (int t = k; t < k + Block; t += 2) {
            TwoLanes x, y;
            loadPoints(pts + t, x, y);
            const TwoLanes e = TwoLanes::load(E + t);
            TwoLanes v[4];
            normalisedValues<TwoLanes>(y, TwoLanes::load(preAt + t), TwoLanes::load(postAt + t), dMut, keepJump, v);
            for (int i = 0; i < 4; i++) {
                storePoints(out[i] + t, e, v[i]);
                lo[i] = lowerOf(v[i], lo[i]);
                hi[i] = higherOf(v[i], hi[i]);
            }
        }
        for (int i = 0; i < 4; i++) {
            // A lane below the lowest so far holds a value of this block.
            if ((lo[i] < lo0[i]).any())
                lowest[i] = Extreme{lowestLane(lo[i]), k, false};
            if ((hi[i] > hi0[i]).any())
                highest[i] = Extreme{highestLane(hi[i]), k, false};
        }
    }
#endif
    for (; k < n; k++) {
        double v[4];
        normalisedValues<double>(pts[k].y(), preAt[k], postAt[k], dMut, !jumpLost, v);
        for (int i = 0; i < 4; i++) {
            out[i][k] = QPointF(E[k], v[i]);
            if (v[i] < lowest[i].v)
                lowest[i] = Extreme{v[i], k, true};
            if (v[i] > highest[i].v)
                highest[i] = Extreme{v[i], k, true};
        }
    }
}

// The index of a series' extreme x found by normalise (x.at >= 0) among the
// n points, and the value of that point. Should no point from x.at on equal
// it (a fault of the walk), the value stays with the index n.
void resolveExtreme(const QPointF *pts, int n, const Extreme &x, double *value, qint32 *index)
{
    const int k = x.exact ? x.at : int(firstEqual([pts](long long i) { return pts[i].y(); }, x.at, n, x.v));
    *index = k;
    *value = k < n ? pts[k].y() : x.v;
}

// The edge search's steepest crossing over points read directly: the first
// i of 1 .. n - 2 with the largest rise s(i + 1) - s(i - 1) above 0 among
// those whose level at one half lies strictly between s(i - 1) and
// s(i + 1); sLast stands for the smoothed value of the last point. 0 when
// there is none. n >= 3.
// Fast path (two points a step tell whether either crosses; only those are
// taken): the plain twin is edgeAtFractionBy's own walk; held by
// XafsSpectrumTest::analysedEdgeIsTheLiteralReading,
// XafsSpectrumTest::lanesGiveTheScalarBits and XafsSpectrumDigestTest.
int steepestCrossing(const double *s, double sLast, const double *preAt, const double *postAt, int n)
{
    double best = 0;
    int a = 0;
    auto take = [&](int i, double sPrev, double sNext) {
        const double l = levelBetween(0.5, postAt[i], preAt[i]);
        if (l > sPrev && sNext > l) {
            const double r = sNext - sPrev;
            if (r > best) {
                best = r;
                a = i;
            }
        }
    };
    int i = 1;
#ifdef __SSE2__
    const int laneEnd = FastPaths::on() ? n - 2 : 0;
    for (; i + 2 <= laneEnd; i += 2) {
        const TwoLanes l = levelBetween<TwoLanes>(0.5, TwoLanes::load(postAt + i), TwoLanes::load(preAt + i));
        if (((l > TwoLanes::load(s + i - 1)) & (TwoLanes::load(s + i + 1) > l)).any()) {
            take(i, s[i - 1], s[i + 1]);
            take(i + 1, s[i], s[i + 2]);
        }
    }
#endif
    for (; i < n - 2; i++)
        take(i, s[i - 1], s[i + 1]);
    take(n - 2, s[n - 3], sLast);
    return a;
}

} // namespace

void XafsSpectrum::analyzeSpectrum(int bgType_)
{
    const int n = static_cast<int>(points.size());
    if (n == 0)
        return;
    smooth(2);
    const double *s = smoothed.constData();

    thread_local AnalysisRoom roomOfThread;
    AnalysisRoom &room = roomOfThread;
    room.e.resize(size_t(n));
    double *E = room.e.data();
    energiesLess(points.constData(), n, useOffset ? offset : 0.0, E);
    // Energies finite and rising strictly, smoothed values finite: the fits
    // may bisect for their ranges, the edge search read points directly.
    // Rising strictly between finite ends, every energy is finite. The
    // smoothing's running sum, once not finite, stays so to its last value:
    // that value tells for all.
    // Without the fast paths every step walks as the plain analysis does.
    const double most = std::numeric_limits<double>::max();
    const bool rising = FastPaths::on() && std::fabs(E[0]) <= most && std::fabs(E[n - 1]) <= most
                        && risesStrictly(E, n);
    const bool smoothedFinite = std::fabs(s[n - 1]) <= most;

    // First guess: the steepest rise of the smoothed values in the window;
    // the first point when none rises.
    const EdgeWindow window = edgeSearchWindow(E, rising);
    const double guess = E[window.lo < window.hi ? steepestRise(s, window.lo, window.hi) : 0];
    midx = guess;

    fitLines(midx, bgType_, rising);

    // The two lines at every point's energy, read once for the edge search
    // and the normalised series.
    room.preAt.resize(size_t(n));
    room.postAt.resize(size_t(n));
    double *preAt = room.preAt.data();
    double *postAt = room.postAt.data();
    pre.valuesAt(E, n, preAt, rising);
    post.valuesAt(E, n, postAt, rising);

    midFraction = 0.5;
    midx = edgeAtHalf(E, preAt, postAt, rising && smoothedFinite);
    dMut = post.value(midx) - pre.value(midx);
    // A zero (or undefined) jump is no edge: it must not spread inf or NaN
    // into the jump-normalised series.
    const bool jumpLost = !(dMut != 0) || !std::isfinite(dMut);

    normaliseSeries(E, preAt, postAt, jumpLost, rising);
    judgeEdge(guess, jumpLost);
}

XafsSpectrum::EdgeWindow XafsSpectrum::edgeSearchWindow(const double *E, bool rising) const
{
    const int n = static_cast<int>(points.size());
    EdgeWindow w{0, n - 1};
    if (!sElm.use)
        return w;
    // In point indices, from the midpoints between points.
    // Fast path (over rising energies the midpoints rise too: each end found
    // by bisection): must find the walk's window; held by
    // XafsSpectrumTest::edgeWindowIsTheWalk.
    const double lowE = sElm.E0 + sElm.low;
    const double highE = sElm.E0 + sElm.high;
    auto energy = [E](int k) { return E[k]; };
    auto firstAbove = [&](double level) {
        return rising ? firstMidpointAboveByBisection(energy, n, level) : firstMidpointAboveByWalk(energy, n, level);
    };
    const int loAt = firstAbove(lowE);
    w.hi = firstAbove(highE);
    // A lower end past the upper one leaves no window.
    w.lo = loAt <= w.hi ? loAt : n - 1;
    return w;
}

double XafsSpectrum::edgeAtHalf(const double *E, const double *preAt, const double *postAt, bool direct) const
{
    const int n = static_cast<int>(points.size());
    const double *s = smoothed.constData();
    int crossing = -1;
    if (direct && n >= 3) {
        const double sLast = Spectrum::lineAt(E[n - 1], E[n - 2], s[n - 2], E[n - 1], s[n - 1]);
        crossing = steepestCrossing(s, sLast, preAt, postAt, n);
    }
    return edgeAtFractionBy([preAt, postAt](int k) { return levelBetween(0.5, postAt[k], preAt[k]); }, direct,
                            crossing);
}

void XafsSpectrum::normaliseSeries(const double *E, const double *preAt, const double *postAt, bool jumpLost,
                                   bool rising)
{
    const int n = static_cast<int>(points.size());
    // Written in place (the room kept unless shared), the bounds taken as
    // appending would take them.
    Spectrum *series[4] = {&jumpNormPostBase, &doubleNormPostBase, &jumpNormalized, &doubleNormalized};
    QPointF *out[4];
    for (int i = 0; i < 4; i++) {
        // Every point is written below: a list of the right size is kept.
        if (series[i]->points.size() != n) {
            series[i]->points.clear();
            series[i]->points.resize(n);
        }
        out[i] = series[i]->points.data();
    }
    Extreme lowest[4], highest[4];
    normalise(points.constData(), E, preAt, postAt, n, dMut, jumpLost, out, lowest, highest);

    // Over rising energies the first is the lowest and the last the highest.
    double xMin = 1e300, xMax = -1e300;
    if (rising) {
        xMin = lowerOf(E[0], xMin);
        xMax = higherOf(E[n - 1], xMax);
    } else {
        for (int k = 0; k < n; k++) {
            xMin = lowerOf(E[k], xMin);
            xMax = higherOf(E[k], xMax);
        }
    }
    for (int i = 0; i < 4; i++) {
        Spectrum &sp = *series[i];
        sp.xMin = xMin;
        sp.xMax = xMax;
        sp.yMin = 1e300;
        sp.yMax = -1e300;
        sp.iYMin = NoMinIndex;
        sp.iYMax = NoMaxIndex;
        if (lowest[i].at >= 0)
            resolveExtreme(out[i], n, lowest[i], &sp.yMin, &sp.iYMin);
        if (highest[i].at >= 0)
            resolveExtreme(out[i], n, highest[i], &sp.yMax, &sp.iYMax);
    }
}

void XafsSpectrum::judgeEdge(double guess, bool jumpLost)
{
    outOfRange = false;
    noisy = jumpLost;
    if (sElm.use) {
        const double lowE = sElm.E0 + sElm.low;
        const double highE = sElm.E0 + sElm.high;
        outOfRange = midx > highE || midx < lowE;
        noisy = noisy
                || (dMut < sElm.noiseFactor * post.rms && dMut < sElm.noiseFactor * pre.rms);
        if (outOfRange || noisy) {
            midx = sElm.E0;
            dMut = 0;
        }
    } else if (jumpLost) {
        dMut = 0;
        if (!std::isfinite(midx))
            midx = guess;
    }
}

bool XafsSpectrum::fitPrePostLines(double e0, int bgType_)
{
    return fitLines(e0, bgType_, false);
}

bool XafsSpectrum::fitLines(double e0, int bgType_, bool rising)
{
    const int n = static_cast<int>(points.size());
    const double first = n > 0 ? energyAt(0) : 0.0;
    const double last = n > 0 ? energyAt(n - 1) : 0.0;
    // A join from an earlier analysis belongs to the earlier fit ranges:
    // the gap test below compares the lines themselves.
    pre.joined = false;
    post.joined = false;
    const bool preOk = pre.fit(*this, first, e0 + preEnd, bgType_, rising);
    const bool postOk = post.fit(*this, e0 + postStart, last, bgType_, rising);

    const double g = post.value(e0) - pre.value(e0);
    if (g < 0) {
        // Post line below the pre line at the edge: move both constants by
        // 0.55 |g| towards and past each other (pre down, post up), so the
        // post line ends 0.1 |g| above the pre line and the edge jump stays
        // positive.
        pre.C -= 0.55 * std::fabs(g);
        post.C += 0.55 * std::fabs(g);
    }
    pre.correctInPost(post);
    post.correctInPre(pre);
    return preOk && postOk;
}

double XafsSpectrum::edgeAtFraction(double f, bool plainReading) const
{
    const int n = static_cast<int>(points.size());
    bool direct = !plainReading && FastPaths::on() && smoothedValid && smoothed.size() == points.size();
    for (int k = 0; direct && k < n; k++) {
        const double e = energyAt(k);
        direct = std::isfinite(e) && std::isfinite(smoothed[k]) && (k == 0 || energyAt(k - 1) < e);
    }
    return edgeAtFractionBy(
        [&](int k) {
            const double x = energyAt(k);
            return levelBetween(f, post.value(x), pre.value(x));
        },
        direct);
}

template <typename LevelAt>
double XafsSpectrum::edgeAtFractionBy(LevelAt levelAt, bool direct, int crossing) const
{
    const int n = static_cast<int>(points.size());
    const double *s = smoothed.constData();

    // At a point's own energy the smoothed interpolation is that point's
    // smoothed value (it lands on the point and adds 0) when the energies rise
    // strictly and everything is finite (direct, which the caller checks);
    // the last point goes through the end extrapolation and is read the long
    // way. Saves a bisection per point.
    // Fast path (these direct readings): must give smoothedValueAt at the
    // points' energies bit for bit; held by XafsSpectrumTest
    // (edgeAtFractionIsExact, analysedEdgeIsTheLiteralReading, against the
    // edge read literally).
    auto smoothedAtPoint = [&](int k) {
        return (direct && k < n - 1) ? smoothed[k] : smoothedValueAt(energyAt(k));
    };
    // smoothedValueAt(energyAt(k)) for direct and n >= 2: over energies that
    // rise strictly its bisection ends on the segment from point k (the last
    // one for the last point), whose line is taken here as it takes it.
    auto smoothedAtOwnEnergy = [&](int k) {
        if (!direct)
            return smoothedValueAt(energyAt(k));
        const int a = k < n - 1 ? k : n - 2;
        return Spectrum::lineAt(energyAt(k), energyAt(a), s[a], energyAt(a + 1), s[a + 1]);
    };

    // Steepest point where the level passes between the smoothed neighbours.
    int a = crossing >= 0 ? crossing : 0;
    if (crossing < 0 && n >= 3) {
        double best = 0;
        double sPrev = smoothedAtPoint(0);
        double sHere = smoothedAtPoint(1);
        auto take = [&](int i, double sNext) {
            const double l = levelAt(i);
            if (l > sPrev && sNext > l) {
                const double r = sNext - sPrev;
                if (r > best) {
                    best = r;
                    a = i;
                }
            }
            sPrev = sHere;
            sHere = sNext;
        };
        if (direct) {
            for (int i = 1; i < n - 2; i++)
                take(i, s[i + 1]);
            take(n - 2, smoothedAtOwnEnergy(n - 1));
        } else {
            for (int i = 1; i <= n - 2; i++)
                take(i, smoothedAtPoint(i + 1));
        }
    }
    if (a == 0)
        return midx;

    // Zeros of D = level - smoothed on the chords [a-1, a], [a, a+1], [a-1, a+1].
    const double e0 = energyAt(a - 1);
    const double e1 = energyAt(a);
    const double e2 = energyAt(a + 1);
    const double d0 = levelAt(a - 1) - smoothedAtOwnEnergy(a - 1);
    const double d1 = levelAt(a) - smoothedAtOwnEnergy(a);
    const double d2 = levelAt(a + 1) - smoothedAtOwnEnergy(a + 1);
    const double root1 = e0 + (e1 - e0) * d0 / (d0 - d1);
    const double root2 = e1 + (e2 - e1) * d1 / (d1 - d2);
    const double root3 = e0 + (e2 - e0) * d0 / (d0 - d2);
    return (root1 + root2 + root3) / 3;
}

double XafsSpectrum::findEnergyShift(const XafsSpectrum &ref, double range, double step, double minStep,
                                     bool plainReading) const
{
    if (!(step >= minStep))
        return 0;
    // A step that cannot shrink below minStep, or a grid that cannot be
    // walked, would never end.
    if (!(minStep > 0) || !std::isfinite(step) || !std::isfinite(range))
        return 0;

    const double base = midx - ref.midx;
    double bestScore = -1e300;
    double bestShift = 0;

    const int n = static_cast<int>(points.size());
    const QPointF *pts = points.constData();
    const int nNorm = static_cast<int>(doubleNormalized.points.size());
    const QPointF *norm = doubleNormalized.points.constData();
    const double refMin = ref.xMin;
    const double refMax = ref.xMax;
    // The energies X below rise with k when the stored ones do: ref's curve
    // is read by a cursor, rewound for every shift, and every pass reads
    // ref's segments again: their slopes once per search. The plain reading
    // bisects at every X, as valueAt does.
    // Fast path (the cursor's walk and its slope table, refilled for every
    // search): must read valueAt's bits at every X; held by
    // SpectrumCursorTest (the cursor's readings, with and without the table;
    // slopeTableFollowsItsSeries: one table for references of one size in
    // turn), XafsSpectrumTest::findEnergyShiftIsExact and
    // AnalyzeProcFastReadingTest::edgeShiftMatchesPlainReading (the search).
    SpectrumCursor reader(ref.doubleNormalized);
    thread_local std::vector<double> slopes;
    if (plainReading || !FastPaths::on())
        reader.bisectAlways();
    else
        reader.precomputeSlopes(slopes);

    do {
        if (range >= 0) {
            for (double h = -range; h <= range; h += step) {
                const double shift = base + h;
                double suo = 0, suu = 0, soo = 0;
                reader.rewind();
                for (int k = 0; k < n; k++) {
                    const double X = pts[k].x() - shift;
                    if (refMin <= X && X <= refMax) {
                        const double u = reader.at(X);
                        const double o = k < nNorm ? norm[k].y() : 0.0;
                        suo += u * o;
                        suu += u * u;
                        soo += o * o;
                    }
                }
                // A shift that meets none of ref's range scores 0 like any
                // other shift without a usable product, so with no overlap
                // at all the first grid point, base - range, stands.
                const double score = (soo > 0 && suu > 0) ? suo / std::sqrt(suu * soo) : 0.0;
                if (score > bestScore) {
                    bestScore = score;
                    bestShift = shift;
                }
                if (h + step == h)
                    break; // step too small to advance h
            }
        }
        step = step * 0.1;
        range = range * 0.1;
    } while (step >= minStep);

    // 0 for a negative range: no grid point at all.
    return bestShift;
}
