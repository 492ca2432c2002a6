#pragma once

// The demonstration data set: a small Cu K-edge image stack (I1, I0 and a
// dark image) of a sample with two copper phases whose edges lie 5 eV apart,
// two reference spectra of those phases and a batch file that loads the stack,
// runs a 2D analysis with edge position and LCF and saves the maps as PNG,
// text and TIFF.
//
// Everything is computed from closed formulas, without noise, so the result
// maps can be checked against the phase fractions put into each region.

#include <QList>
#include <QString>

class DemoStack
{
public:
    // Image geometry in pixels. Rows 0 .. ShadedRows - 1 are behind the beam
    // stop and hold only the dark signal; below them three bands of
    // BandWidth columns hold phase A, a half-and-half mixture and phase B.
    static constexpr int Width = 45;
    static constexpr int Height = 34;
    static constexpr int ShadedRows = 4;
    static constexpr int BandWidth = 15;
    static constexpr int DarkCounts = 100; // every pixel of every image, 100 ms

    // Edge energies (eV) of the two phases: metallic copper at the Cu K edge
    // and an oxidised phase a few eV higher.
    static constexpr double EdgeA = 8979.0;
    static constexpr double EdgeB = 8984.0;
    // The edge-position map holds each edge less the Cu K energy of the
    // program's edge table (8984.36 eV); its TIFF is scaled over this range.
    static constexpr double EdgeShiftMin = -8.0;
    static constexpr double EdgeShiftMax = 2.0;

    // Energies of the images in eV, ascending: 5 eV steps before and after
    // the edge region, 1 eV steps through it.
    static QList<double> energies();

    // Fraction of phase A at image column x below the shaded rows (1, 0.5, 0);
    // phase B makes up the rest.
    static double fractionA(int x);

    // Absorption mu t of one phase with the given edge energy at energy e (eV):
    // a falling pre-edge line, an arctangent edge step of jump 1 and a white
    // line 8 eV above the edge.
    static double muOf(double e, double edge);

    // Incident intensity in counts (dark signal excluded) at a pixel and energy:
    // a broad beam profile that weakens slowly with energy.
    static double beamCounts(int x, int y, double e);

    // "I1_8979_5000.tif" for stack "I1" at 8979.5 eV: four digits, "_", four
    // decimals, which the energy pattern below reads back.
    static QString imageName(const QString &stack, double e);
    // The energy-from-name pattern the batch sets; it must not match the
    // demo folder's own path, since the first match anywhere counts.
    static QString energyPattern();

    // Writes the data set into folder (created when missing): I1/, I0/,
    // dark.tif, refA_Cu.dat, refB_Cu2O.dat, demo.bat and the empty maps/
    // folder for the results. False with a message in error when the folder
    // cannot be used or a file cannot be written.
    static bool write(const QString &folder, QString *error);

    // The text of demo.bat for a data set in absFolder (absolute, no closing
    // "/").
    static QString batchText(const QString &absFolder);
};
