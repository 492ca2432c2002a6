#include "spectra/XafsSpectrum.h"

#include "frame/Utils.h"
#include "spectra/SpectrumCursor.h"

#include <cmath>
#include <vector>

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
    auto blank = [](Spectrum &sp) {
        sp.valid = true;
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
    blank(jumpNormPostBase);
    blank(doubleNormPostBase);
    blank(jumpNormalized);
    blank(doubleNormalized);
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

void XafsSpectrum::analyzeSpectrum(int bgType_)
{
    const int n = static_cast<int>(points.size());
    if (n == 0)
        return;
    smooth(2);
    const QPointF *pts = points.constData();
    const double *s = smoothed.constData();
    const double d = useOffset ? offset : 0.0;

    // Edge search window in point indices, from the midpoints between points.
    int lo = 0;
    int hi = n - 1;
    if (sElm.use) {
        const double lowE = sElm.E0 + sElm.low;
        const double highE = sElm.E0 + sElm.high;
        lo = n - 1;
        hi = n - 1;
        bool loFound = false;
        for (int k = 0; k < n - 1; k++) {
            const double m = ((pts[k].x() - d) + (pts[k + 1].x() - d)) / 2;
            if (!loFound && m > lowE) {
                lo = k;
                loFound = true;
            }
            if (m > highE) {
                hi = k;
                break;
            }
        }
    }

    // Steepest rise of the smoothed values; the first point when none rises.
    int c = 0;
    if (lo < hi) {
        double best = 0;
        for (int k = lo; k < hi; k++) {
            const double step = s[k + 1] - s[k];
            if (step > best) {
                best = step;
                c = k;
            }
        }
    }
    const double guess = pts[c].x() - d;
    midx = guess;

    fitPrePostLines(midx, bgType_);

    // The two lines at every point's energy, read once for the edge search
    // and the normalised series. Per-thread room: the GUI thread and the
    // analysis worker analyse at once, each allocating only while it grows.
    thread_local std::vector<double> preAt;
    thread_local std::vector<double> postAt;
    preAt.resize(size_t(n));
    postAt.resize(size_t(n));
    for (int k = 0; k < n; k++) {
        const double e = pts[k].x() - d;
        preAt[size_t(k)] = pre.value(e);
        postAt[size_t(k)] = post.value(e);
    }

    midFraction = 0.5;
    midx = edgeAtFractionBy([](int k) { return 0.5 * postAt[size_t(k)] + (1 - 0.5) * preAt[size_t(k)]; });
    dMut = post.value(midx) - pre.value(midx);
    // A zero (or undefined) jump is no edge: it must not spread inf or NaN
    // into the jump-normalised series.
    const bool jumpLost = !(dMut != 0) || !std::isfinite(dMut);

    // Written in place (the room kept unless shared), the bounds then taken
    // as appending would take them.
    Spectrum *series[4] = {&jumpNormPostBase, &doubleNormPostBase, &jumpNormalized, &doubleNormalized};
    QPointF *out[4];
    for (int i = 0; i < 4; i++) {
        series[i]->points.clear();
        series[i]->points.resize(n);
        series[i]->resetBounds();
        out[i] = series[i]->points.data();
    }
    for (int k = 0; k < n; k++) {
        const double e = pts[k].x() - d;
        const double y = pts[k].y();
        const double p = preAt[size_t(k)];
        const double q = postAt[size_t(k)];
        const double gap = q - p;
        const double jump = jumpLost ? 0.0 : (y - q) / dMut;
        out[0][k] = QPointF(e, jump);
        out[1][k] = QPointF(e, gap != 0 ? (y - q) / gap : 0.0);
        out[2][k] = QPointF(e, jumpLost ? 0.0 : jump + 1);
        out[3][k] = QPointF(e, gap != 0 ? (y - p) / gap : 0.0);
    }
    for (Spectrum *sp : series)
        sp->extendBounds(0);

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
    const int n = static_cast<int>(points.size());
    const double first = n > 0 ? energyAt(0) : 0.0;
    const double last = n > 0 ? energyAt(n - 1) : 0.0;
    // A join from an earlier analysis belongs to the earlier fit ranges:
    // the gap test below compares the lines themselves.
    pre.joined = false;
    post.joined = false;
    const bool preOk = pre.fit(*this, first, e0 + preEnd, bgType_);
    const bool postOk = post.fit(*this, e0 + postStart, last, bgType_);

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

double XafsSpectrum::edgeAtFraction(double f) const
{
    return edgeAtFractionBy([&](int k) {
        const double x = energyAt(k);
        return f * post.value(x) + (1 - f) * pre.value(x);
    });
}

template <typename LevelAt>
double XafsSpectrum::edgeAtFractionBy(LevelAt levelAt) const
{
    const int n = static_cast<int>(points.size());

    // At a point's own energy the smoothed interpolation is that point's
    // smoothed value (it lands on the point and adds 0) when the energies rise
    // strictly and everything is finite; the last point goes through the end
    // extrapolation and is read the long way. Saves a bisection per point.
    bool direct = smoothedValid && smoothed.size() == points.size();
    for (int k = 0; direct && k < n; k++) {
        const double e = energyAt(k);
        direct = std::isfinite(e) && std::isfinite(smoothed[k]) && (k == 0 || energyAt(k - 1) < e);
    }
    auto smoothedAtPoint = [&](int k) {
        return (direct && k < n - 1) ? smoothed[k] : smoothedValueAt(energyAt(k));
    };

    // Steepest point where the level passes between the smoothed neighbours.
    int a = 0;
    if (n >= 3) {
        double best = 0;
        double sPrev = smoothedAtPoint(0);
        double sHere = smoothedAtPoint(1);
        for (int i = 1; i <= n - 2; i++) {
            const double sNext = smoothedAtPoint(i + 1);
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
        }
    }
    if (a == 0)
        return midx;

    // Zeros of D = level - smoothed on the chords [a-1, a], [a, a+1], [a-1, a+1].
    const double e0 = energyAt(a - 1);
    const double e1 = energyAt(a);
    const double e2 = energyAt(a + 1);
    const double d0 = levelAt(a - 1) - smoothedValueAt(e0);
    const double d1 = levelAt(a) - smoothedValueAt(e1);
    const double d2 = levelAt(a + 1) - smoothedValueAt(e2);
    const double root1 = e0 + (e1 - e0) * d0 / (d0 - d1);
    const double root2 = e1 + (e2 - e1) * d1 / (d1 - d2);
    const double root3 = e0 + (e2 - e0) * d0 / (d0 - d2);
    return (root1 + root2 + root3) / 3;
}

double XafsSpectrum::findEnergyShift(const XafsSpectrum &ref, double range, double step,
                                     double minStep) const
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
    // is read by a cursor, rewound for every shift (same bits as valueAt).
    SpectrumCursor reader(ref.doubleNormalized);
    // Every pass reads ref's segments again: their slopes once per search.
    thread_local std::vector<double> slopes;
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
