#pragma once

#include "analysis/AnalyzeCond.h"
#include "spectra/Spectrum.h"
#include "spectra/SuggestElm.h"

#include <QString>

#include <functional>

class QTextStream;

// Writes one spectrum per scan block of an area into one text file, each
// block on one line, for analysis outside the program: the normalised XAFS
// spectrum, the raw absorption spectrum or the raw I1 sums. The blocks are
// those of a 2D analysis over the same condition (ScanArea); the spectra
// come from the caller, so the writer runs without the main window. GUI
// thread; the whole area is written in one call.
class AreaSpectraWriter
{
public:
    enum Kind { NormalizedXafs = 0, RawXafs = 1, Raw = 2 };

    // Spectrum of the block centred on (ix, iy): the absorption spectrum for
    // the two XAFS kinds, the raw I1 sums for Raw.
    using SpectrumAt = std::function<Spectrum(int ix, int iy)>;
    // Energy shift (eV) at (ix, iy); written after the centre by the two
    // XAFS kinds, never applied to the energies.
    using ShiftAt = std::function<double(int ix, int iy)>;

    // dir/base.dat, the chosen name's suffix replaced (absolute).
    static QString fileName(const QString &fname);
    // "# Lumetra Save Normalized Xafs Spectra 1.0" and its two siblings.
    static QString banner(Kind kind);
    // The header lines up to "# End of Header", the counts from
    // ScanArea::blockCounts.
    static void writeHeader(QTextStream &s, Kind kind, const AnalyzeCond &cond);

    // Writes fileName(fname): the header, then one line per block of cond
    // (a centre outside the image has a spectrum without points). The normalised kind
    // analyses each absorption spectrum as an XafsSpectrum named
    // "Body-SaveEach" with bgType and sElm. False, with the debug line
    // "Can't open", when the file could not be written whole; an earlier
    // file of that name is then left as it was, and why, when given, gets
    // the system's reason (WholeFile).
    static bool write(const QString &fname, Kind kind, const AnalyzeCond &cond, const SpectrumAt &spectrumAt,
                      const ShiftAt &shiftAt, int bgType = 1, const SuggestElm &sElm = SuggestElm(),
                      QString *why = nullptr);
};
