#pragma once

// Two doubles in one SSE2 register, for the kernels that run a formula over
// two points at a time. The operators are the scalar ones lane by lane, each
// lane rounding as the scalar operation does, so a formula written once as a
// template over its number type (double or TwoLanes) gives the two-lane path
// the scalar path's bits: the formula has one home that both paths call.
// Without SSE2 only the scalar paths exist.
//
// The strict steps lowerOf and higherOf are the walk of
// Spectrum::extendBounds, for both types: a value replaces the extreme only
// when it lies strictly beyond it, so NaN never enters and, of +0 and -0,
// the one met first stays (_mm_min_pd(a, b) is a < b ? a : b, NaN in a
// leaving b; _mm_max_pd likewise).
//
// The scalar steps (the strict walks, keptWhere, firstEqual) are the plain
// twin of every two-lane loop, so a change in them moves both:
// FormulasDigestTest::formulasKeepTheirBits holds them, over walks with +0
// and -0 side by side and with NaN, where such a change shows. The lanes
// against the scalar steps: XafsSpectrumTest::lanesGiveTheScalarBits.

#include <atomic>

// The kernels' fast paths are taken while this is on, as it is unless a test
// switches it off (and only while no kernel runs) to get their plain twins:
// every two-lane loop then runs its scalar steps over the whole input, the
// smoothing's running sum takes one step a turn, and the edge analysis
// walks where it would bisect over rising energies and reads every smoothed
// value through the interpolation.
namespace FastPaths {
inline std::atomic<bool> enabled{true};
inline bool on()
{
    return enabled.load(std::memory_order_relaxed);
}
} // namespace FastPaths

#ifdef __SSE2__
#include <emmintrin.h>

struct TwoLanes
{
    __m128d v;

    TwoLanes() = default;
    explicit TwoLanes(__m128d lanes) : v(lanes) {}
    // Both lanes x: constants enter formulas as they do for double.
    TwoLanes(double x) : v(_mm_set1_pd(x)) {}

    static TwoLanes load(const double *p) { return TwoLanes(_mm_loadu_pd(p)); }
    void store(double *p) const { _mm_storeu_pd(p, v); }
    double lane0() const { return _mm_cvtsd_f64(v); }
    double lane1() const { return _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
};

inline TwoLanes operator+(TwoLanes a, TwoLanes b) { return TwoLanes(_mm_add_pd(a.v, b.v)); }
inline TwoLanes operator-(TwoLanes a, TwoLanes b) { return TwoLanes(_mm_sub_pd(a.v, b.v)); }
inline TwoLanes operator*(TwoLanes a, TwoLanes b) { return TwoLanes(_mm_mul_pd(a.v, b.v)); }
inline TwoLanes operator/(TwoLanes a, TwoLanes b) { return TwoLanes(_mm_div_pd(a.v, b.v)); }

// A lane mask (all bits set where a comparison holds), and a value kept
// where it is set, +0 elsewhere: what `keep ? x : 0.0` gives a double.
struct LaneMask
{
    __m128d m;
    bool any() const { return _mm_movemask_pd(m) != 0; }
    bool all() const { return _mm_movemask_pd(m) == 3; }
};
inline LaneMask nonZero(TwoLanes a) { return LaneMask{_mm_cmpneq_pd(a.v, _mm_setzero_pd())}; }
inline LaneMask everyLane(bool on) { return LaneMask{on ? _mm_castsi128_pd(_mm_set1_epi32(-1)) : _mm_setzero_pd()}; }
inline LaneMask operator<(TwoLanes a, TwoLanes b) { return LaneMask{_mm_cmplt_pd(a.v, b.v)}; }
inline LaneMask operator>(TwoLanes a, TwoLanes b) { return LaneMask{_mm_cmpgt_pd(a.v, b.v)}; }
inline LaneMask operator==(TwoLanes a, TwoLanes b) { return LaneMask{_mm_cmpeq_pd(a.v, b.v)}; }
inline LaneMask operator&(LaneMask a, LaneMask b) { return LaneMask{_mm_and_pd(a.m, b.m)}; }
inline TwoLanes keptWhere(LaneMask keep, TwoLanes x) { return TwoLanes(_mm_and_pd(x.v, keep.m)); }

inline TwoLanes lowerOf(TwoLanes v, TwoLanes m) { return TwoLanes(_mm_min_pd(v.v, m.v)); }
inline TwoLanes higherOf(TwoLanes v, TwoLanes m) { return TwoLanes(_mm_max_pd(v.v, m.v)); }
// The lowest (highest) of the two lanes by the strict step, lane 0 first.
inline double lowestLane(TwoLanes a) { return a.lane1() < a.lane0() ? a.lane1() : a.lane0(); }
inline double highestLane(TwoLanes a) { return a.lane1() > a.lane0() ? a.lane1() : a.lane0(); }
#endif

inline bool nonZero(double a) { return a != 0; }
inline double keptWhere(bool keep, double x) { return keep ? x : 0.0; }
inline double lowerOf(double v, double m) { return v < m ? v : m; }
inline double higherOf(double v, double m) { return v > m ? v : m; }

// out[k] = f(in[k]) for k of first .. end - 1, f a formula written once for
// a double or two lanes (a generic lambda): two points a step, the one left
// by the scalar step. With FastPaths off, the scalar steps over them all.
template <typename F>
void overTwoLanes(const double *in, double *out, int first, int end, F f)
{
    int k = first;
#ifdef __SSE2__
    if (FastPaths::on()) {
        for (; k + 2 <= end; k += 2)
            f(TwoLanes::load(in + k)).store(out + k);
        if (k < end)
            out[k] = f(in[k]);
        return;
    }
#endif
    for (; k < end; k++)
        out[k] = f(in[k]);
}

// The first k of from .. end - 1 with valueAt(k) == m: where the strict
// walk took its extreme m, for a faster walk that kept only the value (an
// earlier equal point would have been taken first, and +0 equals -0, so the
// point's own value is the one to keep, with its sign). Some k must hold m;
// should none (a fault of the faster walk), end, so that the fault shows as
// a wrong bound and never as a read past the points.
template <typename ValueAt>
long long firstEqual(ValueAt valueAt, long long from, long long end, double m)
{
    long long k = from;
    // Four points a test of the bound.
    for (; k + 4 <= end; k += 4) {
        if (valueAt(k) == m)
            return k;
        if (valueAt(k + 1) == m)
            return k + 1;
        if (valueAt(k + 2) == m)
            return k + 2;
        if (valueAt(k + 3) == m)
            return k + 3;
    }
    while (k < end && !(valueAt(k) == m))
        ++k;
    return k;
}
