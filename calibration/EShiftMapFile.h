#pragma once

#include "calibration/EMPHeader.h"
#include "frame/MemoryBudget.h"
#include "frame/TextFile.h"

#include <QString>

class Analyzed2DRes;
class AnalyzeCond;

// The energy-shift map file (suffix "emp"): a labelled text header, then one
// value per map pixel, row by row. A value is not the shift B itself but the
// difference of Bragg angles theta(E_std - B) - theta(E_std) in degrees, with
// the standard's edge energy E_std (eV) and the crystal spacing d (Angstrom)
// of the header; the reader turns it back into B.
//
// Stateless; GUI thread (the map is a GUI-thread object). Nothing is shown to
// the user here: failures are debug lines, the return values and, for a load,
// what its caller says (LoadReport).
class EShiftMapFile
{
public:
    // Largest map side and cell count a header may claim; the result map's
    // own limit, so a header that passes never yields a map without buffers.
    static constexpr int MaxSide = 65536;
    static constexpr qint64 MaxCells = qint64(1) << 26;
    // Largest map a file with fewer bytes than values is read into (missing
    // values 0); a larger map needs at least one byte per value.
    static constexpr qint64 MaxShortFileCells = qint64(4096) * 4096;
    // A map file is read (through TextFile) only within these bounds: the
    // largest map at 64 bytes a value, a value a line or a row a line of
    // the widest map.
    static constexpr TextFile::Bounds fileBounds{qint64(4) << 30, MaxCells + 2 * qint64(MaxSide) + 64,
                                                 qint64(4) << 20};

    enum class LoadResult {
        Loaded,        // map, map.cond and empH hold the file's content
        CannotOpen,    // nothing changed
        Invalid,       // not a map file, incomplete or absurd header: nothing changed
        SizeMismatch,  // checkSize and another image size: nothing changed
        NoMemory,      // the map's memory refused: nothing changed
    };

    // What a load has to say. A refusal's reason in the user's language
    // ("cannot be opened (No such file or directory)", "not a regular
    // file", "not an energy-shift map file", "the map is 6 x 4, the images
    // 3 x 3 (Chk. Size)", "not enough memory (...)", ...), with the bytes
    // wanted and left for NoMemory in shortfall. A map loaded from a file
    // that lacked values (a copy cut short) or held values that are not
    // numbers or give no energy counts them, and note says so, naming the
    // file; the note is empty for a whole file.
    // (EShiftMapFileTest::failedLoadChangesNothing, its column "reason";
    // shortFileSaid)
    struct LoadReport
    {
        QString reason;
        MemoryShortfall shortfall;
        qint64 missing = 0;
        qint64 unreadable = 0;
        QString note;
    };

    // One header label: the name padded to 24 characters and ": ".
    static QString label(const char *name);

    // Reads the header from the first line up to and including the end line
    // "##-----------------". valid is true only when the first line begins
    // with "###Lumetra::LMTR" or "###LMTR", the end line was reached, the
    // width, height, standard-edge-energy and spacing lines were seen, the
    // size is positive and within MaxSide / MaxCells, the bin half sizes are
    // not negative, the spacing is a positive number and the area (columns
    // X0 .. X1, rows Y0 .. Y1, either way round) reaches past the map by at
    // most the map's width (height) on each side. Labels may come in any
    // order; a later line overrides an earlier one.
    static EMPHeader readHeader(TextFile &in);

    // The standard edge energy the reader uses and the writer must use: the
    // calibration panel's edge energy when it is above 0, else the other one
    // (the header's when reading, the standard spectrum's when writing).
    static double stdEdgeEnergyFor(double panelEdgeEnergy, double otherEdgeEnergy);

    // Reads fname into map. empH receives the header as read (valid false on
    // every failure). Checks come before any change: with checkSize set and
    // an image size known (imageWidth or imageHeight >= 0) a header of another
    // size is refused; with checkSize set and no image (both -1) the image
    // size becomes the header's. A map of more than MaxShortFileCells cells
    // whose file has fewer bytes than values is refused, as is a standard
    // edge energy without a Bragg angle, and a file TextFile refuses (not a
    // regular file, beyond fileBounds). Then the memory of the map at the
    // header's size is claimed (what map holds now counting as free, since
    // it goes first); where it is refused, nothing changes. Every refusal
    // says why in report, when given. On success map takes the header's
    // size and scan record (map.cond, which the caller copies into its
    // calibration record when map is its energy-shift map), every pixel its
    // shift (eV), and its picture is rendered. Missing values read as an
    // angle difference of 0 (one "run out!" line with their count), tokens
    // that are not numbers likewise; report counts both and its note says
    // so.
    static LoadResult load(const QString &fname, Analyzed2DRes &map, EMPHeader &empH,
                           double panelEdgeEnergy, bool checkSize, int &imageWidth,
                           int &imageHeight, LoadReport *report = nullptr);

    // Writes map to withSuffix(fname, "emp", keep, absolute): the header
    // (size := the map's own, bin half sizes and area from calibCond, the
    // area narrowed in whole blocks to those whose centre lies on the map,
    // E_std := stdEdgeEnergyFor(panelEdgeEnergy, stdSpectrumEdgeEnergy),
    // "Std File Name" := stdFileName) and one angle difference per map pixel.
    // A map without values is written as shifts of 0 with calibCond's size.
    // Refuses (false, the old file left as it was) an empty map whose
    // calibCond has no size either, a spacing that is not a positive number,
    // and any value B for which E_std or E_std - B has no Bragg angle
    // (energies <= hc / (2 d)) or is not finite. False also when the file
    // could not be written whole. Why, into result when given; for a file
    // not written (Unwritten), the system's reason into writeWhy when given
    // (WholeFile).
    enum class SaveResult { Saved, NoMap, Refused, Unwritten };
    static bool save(const QString &fname, const Analyzed2DRes &map, const AnalyzeCond &calibCond,
                     double panelEdgeEnergy, double stdSpectrumEdgeEnergy, double spacing,
                     int xOffset, int yOffset, const QString &stdFileName, SaveResult *result = nullptr,
                     QString *writeWhy = nullptr);
    // The file save writes for fname.
    static QString savePath(const QString &fname);
};
