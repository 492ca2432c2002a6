#pragma once

#include <QString>

// The chemical elements by atomic number, and the names of the absorption
// edges the analyses know. All tables here are constant for the whole run.

struct ElementEntry
{
    int Z;
    QString symbol;
    double atomicWeight; // g/mol; 0 where no standard value is carried
};

// Index = atomic number Z: entry 0 is a blank (" "), 1 "H" to 109 "Mt",
// and 110 is deuterium "D".
constexpr int ElementCount = 111;
extern const ElementEntry elementTable[ElementCount];

// Atomic number of a chemical symbol, compared exactly (case-sensitive) in
// index order; -1 when no entry has that symbol. " " gives 0.
int atomicNumberOf(const QString &symbol);

struct UnitFormat
{
    QString unit;
    const char *format; // printf format for a value in that unit
};

constexpr int UnitFormatCount = 4;
extern const UnitFormat unitFormatTable[UnitFormatCount];

constexpr int EdgeNameCount = 4;
extern const QString edgeNameTable[EdgeNameCount]; // "K", "LI", "LII", "LIII"

// Edge index of an edge name in any case: K 0, L1/LI 1, L2/LII 2, L3/LIII 3.
// Anything else (empty, padded with blanks, "M1", ...) means the K edge, 0.
int edgeIndexOf(const QString &edgeName);
