#pragma once

#include <QList>

#include <functional>

class AnalyzeCond;
class FftBuffers;
class Spectrum;
class TiffData;

// The Fourier check: for every frequency index f of the stack's spectra,
// how the box sums of the first image correlate over the scan's blocks with
// the magnitude of component f of each block's raw spectrum. A diagnostic
// whose only output is its debug lines. GUI thread (FFTW planning).
class FourierCheck
{
public:
    struct Result {
        int f;
        double saa;  // sum of a^2 (a: box sum of the first image)
        double sbb;  // sum of b^2 (b: magnitude of component f)
        double sab;  // sum of a b
        double correlation;  // sab / sqrt(|saa sbb|); 0 when that is 0
    };
    // The raw spectrum (box sums against energy) of the block at (x, y) with
    // half sizes (hw, hh).
    using SpectrumAt = std::function<Spectrum(int x, int y, int hw, int hh)>;

    // One result per f = 0 .. frequencies - 1 over the blocks of ac, each
    // block's spectrum and transform computed once; a debug line
    // "Res f saa sbb sab correlation" per f. Nothing without a first image
    // or frequencies < 1.
    static QList<Result> run(const TiffData *first, int frequencies, const AnalyzeCond &ac,
                             const SpectrumAt &spectrumAt, FftBuffers &fft);
};
