#pragma once

#include <QString>

class QIODevice;

// One row of the absorption-edge table. Edge index 0 to 4: K, LI, LII, LIII
// and M1. A value the data does not give is 0.
struct VictoreenEntry
{
    int Z = 0;
    double edge[5] = {}; // edge energies, keV
    double C[5] = {};    // Victoreen coefficient C of each edge
    double D[5] = {};    // Victoreen coefficient D of each edge
};

// Absorption-edge table: row n holds the element with atomic number n
// (row 0 is the title line and stays zero; rows 1 to 92 are H to U).
struct VictoreenTable
{
    static constexpr int Capacity = 100;
    static constexpr int EdgeCount = 5;

    VictoreenEntry rows[Capacity];
    int rowCount = 0;

    // The row of atomic number z; an all-zero row for any z outside the
    // table, so a lookup never reads past it.
    const VictoreenEntry &row(int z) const;
    // Edge energy in keV of element z and edge index 0..4; 0 outside the
    // table or where the data has no value. Multiply by 1000 for eV.
    double edgeEnergy(int z, int edgeIndex) const;

    // Fills rows 0, 1, ... from the lines of an open text device (columns
    // separated by blanks, "=" or any non-number reading as 0, lines whose
    // first item begins with "#" skipped). Lines beyond the capacity are
    // dropped; a line with fewer than 21 items reads its missing items as 0.
    void read(QIODevice &in);
};

// The program's table, zero until loadVictoreenTable() has run.
extern VictoreenTable victoreenTable;

// Loads victoreenTable from the embedded ":Victoreen1.txt". Call once, in
// the GUI thread, before anything reads the table. When the resource cannot
// be opened the row count is 0 and the rows keep what they held.
void loadVictoreenTable();
