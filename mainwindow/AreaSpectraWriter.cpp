/*
 * Writes the spectra of every block of a scan area into one text file: a banner and a header
 * giving the ranges, block counts, bin and step, then one line per block. The blocks are walked by
 * a copy of the condition's cursor. Each line holds the block centre, then the energy shift for
 * the XAFS kinds, then energy/value pairs. Spectra and shifts come from the caller's functions,
 * and WholeFile::writeText reports whether the file was written.
 */
#include "mainwindow/AreaSpectraWriter.h"

#include "frame/Logging.h"
#include "frame/Utils.h"
#include "frame/WholeFile.h"
#include "mainwindow/ScanArea.h"
#include "spectra/XafsSpectrum.h"

#include <QDebug>
#include <QTextStream>

namespace {

void writePairs(QTextStream &s, const Spectrum &sp)
{
    // Each point adds " energy value"; a spectrum without points adds nothing, so the line ends
    // after its centre.
    for (int k = 0; k < sp.points.size(); ++k)
        s << " " << sp.energyAt(k) << " " << sp.points.at(k).y();
}

} // namespace

QString AreaSpectraWriter::fileName(const QString &fname)
{
    return withSuffix(fname, QStringLiteral("dat"), false, true);
}

QString AreaSpectraWriter::banner(Kind kind)
{
    switch (kind) {
    case NormalizedXafs:
        return QStringLiteral("# Lumetra Save Normalized Xafs Spectra 1.0");
    case RawXafs:
        return QStringLiteral("# Lumetra Save Raw Xafs Spectra 1.0");
    case Raw:
    default:
        return QStringLiteral("# Lumetra Save Raw Spectra 1.0");
    }
}

void AreaSpectraWriter::writeHeader(QTextStream &s, Kind kind, const AnalyzeCond &c)
{
    const QSize n = ScanArea::blockCounts(c);
    s << banner(kind) << "\n";
    s << "# X-Range (x0, x1), steps : " << c.x0 << " " << c.x1 << " " << n.width() << "\n";
    s << "# Y-Range (y0, y1), steps : " << c.y0 << " " << c.y1 << " " << n.height() << "\n";
    s << "# Full Width, Height      : " << c.width << " " << c.height << "\n";
    s << "# Bin Half Width, Height  : " << c.xw << " " << c.yw << "\n";
    s << "# Step dX, dY             : " << c.dx << " " << c.dy << "\n";
    s << "# End of Header\n";
}

bool AreaSpectraWriter::write(const QString &fname, Kind kind, const AnalyzeCond &cond,
                              const SpectrumAt &spectrumAt, const ShiftAt &shiftAt, int bgType,
                              const SuggestElm &sElm, QString *why)
{
    const QString name = fileName(fname);
    const bool written = WholeFile::writeText(name, [&](QTextStream &s) {
        writeHeader(s, kind, cond);
        AnalyzeCond c = cond;
        // The walk steps a copy, so the caller's condition stays as passed.
        c.restart();
        do {
            if (c.newLine) {
                // Progress in percent of the y range, e.g. y0=0, y1=100, iy=25 gives 25; a range
                // with y1 <= y0 gives 0 instead of dividing by zero or less.
                const double progress = c.y1 > c.y0 ? double(c.iy - c.y0) / (c.y1 - c.y0) * 100 : 0.0;
                qCDebug(lcMainWindow) << "Save Xafs Spectra : Progress" << progress;
            }
            // Without a callback every block gets an empty spectrum.
            const Spectrum sp = spectrumAt ? spectrumAt(c.ix, c.iy) : Spectrum();
            if (kind == Raw) {
                s << QStringLiteral("%1 %2").arg(c.ix).arg(c.iy);
                writePairs(s, sp);
            } else {
                const double shift = shiftAt ? shiftAt(c.ix, c.iy) : 0.0;
                s << QStringLiteral("%1 %2 %3").arg(c.ix).arg(c.iy).arg(shift, 0, 'g', 6);
                // Only the normalised kind applies the shift, through the XafsSpectrum analysis;
                // RawXafs writes the spectrum unshifted.
                if (kind == NormalizedXafs)
                    writePairs(s, XafsSpectrum(sp, QStringLiteral("Body-SaveEach"), bgType, shift, sElm)
                                      .doubleNormPostBase);
                else
                    writePairs(s, sp);
            }
            s << "\n";
        } while (c.step());
    }, why);
    if (!written)
        qCDebug(lcMainWindow).noquote() << "Can't open" << name;
    return written;
}
