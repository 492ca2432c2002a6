#pragma once

// Text files of monochromator angles, as the spectrum readers and the
// energy assignment read them: Bragg's law on the energy scale of these
// files, and the data lines of the 9809 format and of column text.
//
// 9809 format: a first line that begins with "9809", a header up to a line
// whose first item is "Offset" ("D=" and a positive number anywhere in the
// header, that line included, sets the crystal spacing in Angstrom), then
// data lines: item 1 the Bragg angle in degrees, item 3 I0, item 4 I1.
// Column text: every line, the angle or energy in item 0.
//
// In both, a line of white space alone and a line whose first item begins
// with "#" is no data line; every other line in the data is one, whatever
// it holds, so that a reader that pairs the data lines with images by their
// place never gives an image another line's values.
// (AngleFileTest::dataLinesKeepTheirPlace)

#include "frame/TextFile.h"

#include <cmath>
#include <limits>

namespace AngleFile {

// hc in eV x Angstrom.
inline constexpr double kHc = 12398.424360387684;
// Pi as these files' energy scale writes it (ten decimals); results must
// match the files and maps written with it.
inline constexpr double kPi = 3.1415926535;
// Lattice spacing (Angstrom) of the monochromator crystal when a file names none.
inline constexpr double kDefaultD = 3.13553;

// A spectrum file, and an energy reference in the same formats, is read
// only within these bounds, far above any real file.
inline constexpr TextFile::Bounds kBounds{qint64(64) << 20, 1000000, 65536};

// hc / (2 sin(deg) d) in eV: not finite for deg = 0 (mod 180).
inline double energyOfAngle(double deg, double d)
{
    return kHc / (2.0 * std::sin(deg * kPi / 180.0) * d);
}

// The energy of an angle read from a file, or NaN where it gives none: an
// energy that is not finite or not above 0 (an angle of 0 degrees or below,
// 180 or above, or so small or large that the division overflows). The one
// rule of every reader of angles.
// (AngleFileTest::energyOrNone, readersAgree)
inline double energyOrNone(double deg, double d)
{
    const double e = energyOfAngle(deg, d);
    return std::isfinite(e) && e > 0 ? e : std::numeric_limits<double>::quiet_NaN();
}

// True when the simplified line's first four characters are "9809".
bool begins9809(QByteArrayView line);

// One data line of a 9809 file.
struct Line9809
{
    qint64 line = 0;     // its number in the file, from 1
    qsizetype items = 0; // how many items it has: five or more for a whole line
    double angle = 0;    // item 1 in degrees; NaN where it is missing or not a finite number
    double energy = 0;   // eV by the file's spacing (energyOrNone); NaN where none
    double i0 = 0;       // item 3; NaN where it is missing or not a finite number
    double i1 = 0;       // item 4; likewise
    bool whole() const { return items >= 5; }
    bool hasEnergy() const { return !std::isnan(energy); }
};

// A finite number read from item, or NaN.
double finiteOrNone(QByteArrayView item);

// Walks the lines of a 9809 file from its first line and calls take(const
// Line9809 &) for every data line after the "Offset" line, in the file's
// order. A "D=" value that is not a positive number is ignored.
template<typename Take>
void forEach9809DataLine(TextFile &in, Take take)
{
    double d = kDefaultD;
    bool data = false;
    QByteArrayView text;
    TextItems items;
    while (in.readLine(text)) {
        items.split(text);
        if (items.isBlank())
            continue;
        if (!data) {
            if (items.at(0) == "Offset")
                data = true;
            for (qsizetype i = 0; i + 1 < items.size(); ++i) {
                if (items.at(i) != "D=")
                    continue;
                const double v = finiteOrNone(items.at(i + 1));
                if (v > 0)
                    d = v;
            }
            continue;
        }
        if (items.at(0).startsWith('#'))
            continue;
        Line9809 line;
        line.line = in.lineNumber();
        line.items = items.size();
        const double none = std::numeric_limits<double>::quiet_NaN();
        line.angle = items.size() > 1 ? finiteOrNone(items.at(1)) : none;
        line.energy = energyOrNone(line.angle, d);
        line.i0 = items.size() > 3 ? finiteOrNone(items.at(3)) : none;
        line.i1 = items.size() > 4 ? finiteOrNone(items.at(4)) : none;
        take(static_cast<const Line9809 &>(line));
    }
}

// Walks the lines of column text, from the first line or from the second
// (firstIsHeader), and calls take(const TextItems &items, qint64 lineNo)
// for every data line.
template<typename Take>
void forEachColumnLine(TextFile &in, bool firstIsHeader, Take take)
{
    QByteArrayView text;
    TextItems items;
    while (in.readLine(text)) {
        if (firstIsHeader && in.lineNumber() == 1)
            continue;
        items.split(text);
        if (items.isBlank() || items.at(0).startsWith('#'))
            continue;
        take(static_cast<const TextItems &>(items), in.lineNumber());
    }
}

} // namespace AngleFile
