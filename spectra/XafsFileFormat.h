#pragma once

// The points of the two spectrum file formats, free of any spectrum type so
// that a reader can fill temporaries and commit only on success. The lines
// are walked as frame/AngleFile walks them.
//
// 9809 format: see AngleFile; every whole data line (five items or more)
// whose angle gives an energy and whose I0 and I1 are numbers is a point.
// Two-column text: each line with at least two items whose first item does
// not begin with "#" is a point (energy in eV, value).

#include "frame/AngleFile.h"

#include <QList>
#include <QPointF>

namespace XafsFileFormat {

// ln(I0 / I1), or 1 when I0 x I1 is not positive.
double absorptionOf(double i0, double i1);

struct Points9809 {
    QList<QPointF> mu; // (E, ln(I0/I1))
    QList<QPointF> i0; // (E, I0)
    QList<QPointF> i1; // (E, I1)
    // Data lines left out for having fewer than five items.
    int shortLines = 0;
    // Whole data lines left out for their angle: it gives no energy.
    int withoutEnergy = 0;
    // Whole data lines with an energy left out as their I0 or I1 is not a
    // finite number.
    int withoutIntensity = 0;
};

// The points of a 9809 file for a spectrum read by its energies, in the
// file's order; the data lines that give none are left out and counted,
// since every such reader sorts and bisects the points by their energies.
// (XafsFileFormatTest::dataLines, parse9809LeavesOutAndCounts)
Points9809 parse9809(TextFile &in);

// Reads the whole file as two-column text; lines whose energy or value is
// not a finite number are skipped.
QList<QPointF> parseTwoColumns(TextFile &in);

} // namespace XafsFileFormat
