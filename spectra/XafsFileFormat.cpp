/*
 * Turns the data lines of a text file into point lists. A 9809 file gives absorption and the two
 * intensities at each energy. Two-column text gives energy-value pairs.
 */
#include "spectra/XafsFileFormat.h"

#include <cmath>

namespace XafsFileFormat {

double absorptionOf(double i0, double i1)
{
    // The product is positive only when both have the same sign, so the ratio is positive. Zero, a
    // NaN or mixed signs give 1: i0 = 2 and i1 = -1 gives 1.
    return (i0 * i1 > 0) ? std::log(i0 / i1) : 1.0;
}

Points9809 parse9809(TextFile &in)
{
    Points9809 out;
    // Room for a point a line at most: no list grows by copies.
    out.mu.reserve(in.lineCount());
    out.i0.reserve(in.lineCount());
    out.i1.reserve(in.lineCount());
    AngleFile::forEach9809DataLine(in, [&out](const AngleFile::Line9809 &line) {
        // The tests run in order, so a left-out line is counted once, under the first test it
        // fails.
        if (!line.whole()) {
            ++out.shortLines;
            return;
        }
        if (!line.hasEnergy()) {
            ++out.withoutEnergy;
            return;
        }
        if (std::isnan(line.i0) || std::isnan(line.i1)) {
            ++out.withoutIntensity;
            return;
        }
        const double e = line.energy;
        // The three lists grow together, so point k of each comes from the same line and carries
        // the same energy.
        out.mu.append(QPointF(e, absorptionOf(line.i0, line.i1)));
        out.i0.append(QPointF(e, line.i0));
        out.i1.append(QPointF(e, line.i1));
    });
    return out;
}

QList<QPointF> parseTwoColumns(TextFile &in)
{
    QList<QPointF> out;
    out.reserve(in.lineCount());
    AngleFile::forEachColumnLine(in, false, [&out](const TextItems &items, qint64) {
        if (items.size() < 2)
            return;
        const double e = AngleFile::finiteOrNone(items.at(0));
        const double v = AngleFile::finiteOrNone(items.at(1));
        // A pair is kept only when both items are numbers.
        if (!std::isnan(e) && !std::isnan(v))
            out.append(QPointF(e, v));
    });
    return out;
}

} // namespace XafsFileFormat
