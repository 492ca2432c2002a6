#pragma once

// Line parsers of the two spectrum file formats, free of any spectrum type so
// that a reader can fill temporaries and commit only on success.
//
// 9809 format: a header (first line beginning with "9809") up to a line whose
// first item is "Offset"; "D=" followed by a number anywhere in the header sets
// the crystal lattice spacing in Angstrom. Each later line with at least five
// items is a data line: item 1 the Bragg angle in degrees, item 3 I0, item 4
// I1.
//
// Two-column text: each line with at least two items whose first item does not
// begin with "#" is a point (energy in eV, value).

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <cmath>
#include <functional>

class QTextStream;

namespace XafsFileFormat {

// hc in eV x Angstrom.
inline constexpr double kHc = 12398.424360387684;
// Lattice spacing (Angstrom) of the monochromator crystal when a file names none.
inline constexpr double kDefaultD = 3.13553;

// Items of a line: simplified (white-space runs collapsed, ends trimmed) and
// split at single blanks; an empty line gives one empty item.
QStringList itemsOf(const QString &line);

// True when the simplified line's first four characters are "9809".
bool begins9809(const QString &line);

// Energy in eV of a Bragg angle in degrees for the lattice spacing d in Angstrom.
double energyOfAngle(double angleDeg, double d);

// ln(I0 / I1), or 1 when I0 x I1 is not positive.
double absorptionOf(double i0, double i1);

// One data line of a 9809 file: a line of at least five items after the
// "Offset" line.
struct DataLine9809 {
    qsizetype line = 0; // its number in the stream, from 1
    // eV; NaN where the angle (item 1) gives none: not a finite number, not
    // above 0 degrees, or an energy that is not finite (an angle of 1e308 or
    // 1e-320 degrees).
    double energy = 0;
    double i0 = 0; // item 3; NaN where it is not a finite number
    double i1 = 0; // item 4; likewise
    bool hasEnergy() const { return !std::isnan(energy); }
};

struct Points9809 {
    QList<QPointF> mu; // (E, ln(I0/I1))
    QList<QPointF> i0; // (E, I0)
    QList<QPointF> i1; // (E, I1)
    // Data lines left out for their angle: it gives no energy.
    int withoutEnergy = 0;
    // Data lines with an energy left out as their I0 or I1 is not a finite
    // number.
    int withoutIntensity = 0;
};

// Calls take(const DataLine9809 &) for every data line of the stream, from
// its current position, in the file's order; a "D=" value that is not a
// positive number is ignored.
// (XafsFileFormatTest::everyDataLineWithItsNumber)
void forEach9809DataLine(QTextStream &in, const std::function<void(const DataLine9809 &)> &take);

// The points of a 9809 stream for a spectrum read by its energies: every
// data line with an energy and finite I0 and I1, in the file's order; the
// others are left out and counted, since every such reader sorts and
// bisects the points by their energies.
// (XafsFileFormatTest::dataLines, parse9809LeavesOutAndCounts)
Points9809 parse9809(QTextStream &in);

// Reads the whole stream from its current position as two-column text; lines
// whose energy or value is not a finite number are skipped.
QList<QPointF> parseTwoColumns(QTextStream &in);

} // namespace XafsFileFormat
