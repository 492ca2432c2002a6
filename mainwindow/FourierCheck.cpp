/*
 * Walks the blocks of a copy of the analysis condition once. At each block it takes the first
 * image's box sum a and the FFT magnitudes b of that block's spectrum. It adds a², b² and ab into
 * per-frequency sums, then turns each frequency's sums into a correlation and logs it.
 */
#include "mainwindow/FourierCheck.h"

#include "analysis/AnalyzeCond.h"
#include "frame/FftBuffers.h"
#include "frame/Logging.h"
#include "input/TiffData.h"
#include "spectra/Spectrum.h"

#include <QDebug>

#include <cmath>
#include <vector>

QList<FourierCheck::Result> FourierCheck::run(const TiffData *first, int frequencies,
                                              const AnalyzeCond &ac, const SpectrumAt &spectrumAt,
                                              FftBuffers &fft)
{
    QList<Result> results;
    if (!first || frequencies < 1 || !spectrumAt)
        return results;
    const size_t n = size_t(frequencies);
    // Per frequency the sums run over the blocks in walk order, as a pass
    // per frequency would add them; only the transforms are shared.
    std::vector<double> sab(n, 0.0);
    std::vector<double> sbb(n, 0.0);
    double saa = 0;
    fft.setSize(frequencies);
    // A copy, so the caller's walk keeps its place; restart puts it on the first block, which the
    // do-while visits before the first step.
    AnalyzeCond c = ac;
    c.restart();
    do {
        const double a = first->boxSum(c.ix, c.iy, c.xw, c.yw);
        fft.forward(spectrumAt(c.ix, c.iy, c.xw, c.yw));
        const double *mag = fft.magnitude();
        saa += a * a;
        for (size_t f = 0; f < n; ++f) {
            // A null magnitude buffer counts as all zeros, so no frequency gains anything from
            // that block.
            const double b = mag ? mag[f] : 0.0;
            sab[f] += a * b;
            sbb[f] += b * b;
        }
    } while (c.step());

    for (size_t f = 0; f < n; ++f) {
        const double d = std::sqrt(std::fabs(sbb[f] * saa));
        // Correlation is 0 when either sum of squares is 0; e.g. a first image whose box sums are
        // all 0 gives saa 0 and correlation 0 for every f.
        const Result r{int(f), saa, sbb[f], sab[f], d > 0 ? sab[f] / d : 0.0};
        qCDebug(lcMainWindow) << "Res" << r.f << r.saa << r.sbb << r.sab << r.correlation;
        results.append(r);
    }
    return results;
}
