/*
 * Compares spectra through TestUtil::sameBits, so a fast kernel and its plain twin must agree in
 * every bit rather than within a tolerance. The Spectrum overload checks flags and offset, then
 * bounds, then points, then the smoothed list, and returns at the first group that fails. The
 * XafsSpectrum overload runs that on its base part and then walks its own fields, its two VictLine
 * fits and its derived spectra. Tests create a PlainKernels around the plain run of the pair they
 * compare.
 */
#pragma once

// Bit-for-bit comparison of spectra, for the tests that hold a faster reading
// against the plain one. Each returns an empty text when equal, else the
// first field that differs.

#include <QString>

#include "common/TestUtil.h"
#include "frame/TwoLanes.h"
#include "spectra/Spectrum.h"
#include "spectra/VictLine.h"
#include "spectra/XafsSpectrum.h"

namespace SpectrumBits {

// While one lives, the kernels run their plain twins (FastPaths off): the
// scalar steps over the whole input, the walks, the readings through the
// interpolation. For holding a fast path against its plain run, in the
// test's thread while no kernel runs in another.
class PlainKernels
{
public:
    // Clears the process-wide FastPaths::enabled flag; the destructor sets it to true, not to the
    // value it had before construction.
    PlainKernels() { FastPaths::enabled = false; }
    ~PlainKernels() { FastPaths::enabled = true; }
    // Copying is deleted, so each instance is the only one that turns the flag back on when its
    // scope ends.
    PlainKernels(const PlainKernels &) = delete;
    PlainKernels &operator=(const PlainKernels &) = delete;
};

inline QString diff(const Spectrum &a, const Spectrum &b, const QString &what)
{
    using TestUtil::sameBits;
    // Doubles go through sameBits; bools and the indices iYMin and iYMax are compared with ==.
    if (a.valid != b.valid || a.smoothedValid != b.smoothedValid || a.useOffset != b.useOffset
        || !sameBits(a.offset, b.offset))
        return what + QStringLiteral(": flags or offset");
    if (!sameBits(a.xMin, b.xMin) || !sameBits(a.xMax, b.xMax) || !sameBits(a.yMin, b.yMin)
        || !sameBits(a.yMax, b.yMax) || a.iYMin != b.iYMin || a.iYMax != b.iYMax)
        return what + QStringLiteral(": bounds");
    // Sizes are compared first, so the loop below can index b at every k it takes from a.
    if (a.points.size() != b.points.size())
        return what + QStringLiteral(": %1 against %2 points").arg(a.points.size()).arg(b.points.size());
    for (qsizetype k = 0; k < a.points.size(); k++) {
        if (!sameBits(a.points[k].x(), b.points[k].x()) || !sameBits(a.points[k].y(), b.points[k].y()))
            return what + QStringLiteral(": point %1").arg(k);
    }
    // The smoothed lists are compared even when smoothedValid is false in both.
    if (a.smoothed.size() != b.smoothed.size())
        return what + QStringLiteral(": smoothed size");
    for (qsizetype k = 0; k < a.smoothed.size(); k++) {
        if (!sameBits(a.smoothed[k], b.smoothed[k]))
            return what + QStringLiteral(": smoothed %1").arg(k);
    }
    return {};
}

inline QString diff(const VictLine &a, const VictLine &b, const QString &what)
{
    using TestUtil::sameBits;
    // One conjunction covers all fields, so a mismatch returns only the caller's label, not the
    // field. The join terms j0, j1, h0 and h1 are compared even when joined is false.
    const bool same = a.fitOk == b.fitOk && a.lineType == b.lineType && sameBits(a.C, b.C) && sameBits(a.A, b.A)
                      && sameBits(a.B, b.B) && sameBits(a.slope, b.slope) && sameBits(a.rms, b.rms)
                      && a.nPoints == b.nPoints && sameBits(a.fitStart, b.fitStart)
                      && sameBits(a.fitEnd, b.fitEnd) && a.joined == b.joined && a.joinAbove == b.joinAbove
                      && sameBits(a.j0, b.j0) && sameBits(a.j1, b.j1) && sameBits(a.h0, b.h0)
                      && sameBits(a.h1, b.h1);
    return same ? QString() : what;
}

inline QString diff(const XafsSpectrum &a, const XafsSpectrum &b)
{
    using TestUtil::sameBits;
    // Casting to Spectrum reuses the flags, bounds, points and smoothing check under the label
    // "base".
    QString d = diff(static_cast<const Spectrum &>(a), static_cast<const Spectrum &>(b), QStringLiteral("base"));
    // Each later step runs only while d is still empty, so the first mismatch in this order is
    // reported and later fields are not examined.
    if (d.isEmpty() && (a.fileKind != b.fileKind || a.name != b.name || a.bgType != b.bgType))
        d = QStringLiteral("kind, name or background type");
    if (d.isEmpty()
        && (a.sElm.use != b.sElm.use || a.sElm.Z != b.sElm.Z || a.sElm.edge != b.sElm.edge
            || !sameBits(a.sElm.E0, b.sElm.E0) || !sameBits(a.sElm.low, b.sElm.low)
            || !sameBits(a.sElm.high, b.sElm.high) || !sameBits(a.sElm.noiseFactor, b.sElm.noiseFactor)))
        d = QStringLiteral("suggestion");
    if (d.isEmpty())
        d = diff(a.pre, b.pre, QStringLiteral("pre line"));
    if (d.isEmpty())
        d = diff(a.post, b.post, QStringLiteral("post line"));
    if (d.isEmpty() && (!sameBits(a.preEnd, b.preEnd) || !sameBits(a.postStart, b.postStart)))
        d = QStringLiteral("fit ends");
    // i0 and i1 and the four normalised results below each go through the Spectrum overload under
    // their own label.
    if (d.isEmpty())
        d = diff(a.i0, b.i0, QStringLiteral("i0"));
    if (d.isEmpty())
        d = diff(a.i1, b.i1, QStringLiteral("i1"));
    if (d.isEmpty())
        d = diff(a.jumpNormPostBase, b.jumpNormPostBase, QStringLiteral("jumpNormPostBase"));
    if (d.isEmpty())
        d = diff(a.doubleNormPostBase, b.doubleNormPostBase, QStringLiteral("doubleNormPostBase"));
    if (d.isEmpty())
        d = diff(a.jumpNormalized, b.jumpNormalized, QStringLiteral("jumpNormalized"));
    if (d.isEmpty())
        d = diff(a.doubleNormalized, b.doubleNormalized, QStringLiteral("doubleNormalized"));
    if (d.isEmpty()
        && (!sameBits(a.eShift, b.eShift) || a.outOfRange != b.outOfRange || a.noisy != b.noisy
            || !sameBits(a.midx, b.midx) || !sameBits(a.dMut, b.dMut) || !sameBits(a.midFraction, b.midFraction)))
        d = QStringLiteral("edge results");
    return d;
}

} // namespace SpectrumBits
