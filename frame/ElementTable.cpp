/*
 * Defines the constant tables the header declares: elementTable, indexed by atomic number;
 * unitFormatTable, holding a printf format for each unit; and edgeNameTable. It also defines two
 * lookups over them. atomicNumberOf scans elementTable for an exact symbol. edgeIndexOf maps an
 * edge name, in Roman or Arabic form and in any case, to a position in edgeNameTable, and falls
 * back to the K edge. Nothing here is written after static initialisation.
 */
#include "frame/ElementTable.h"

// Atomic weights: standard values (IUPAC, as carried by the periodictable
// package 1.6.0), some in their older conventional form; mass numbers of the
// longest-lived isotope for elements without a stable one. They are kept for
// reference only: lookups use the symbols and atomic numbers.
const ElementEntry elementTable[ElementCount] = {
    {0, QStringLiteral(" "), 0},
    {1, QStringLiteral("H"), 1.0079},
    {2, QStringLiteral("He"), 4.0026},
    {3, QStringLiteral("Li"), 6.941},
    {4, QStringLiteral("Be"), 9.012182},
    {5, QStringLiteral("B"), 10.811},
    {6, QStringLiteral("C"), 12.011},
    {7, QStringLiteral("N"), 14.0067},
    {8, QStringLiteral("O"), 15.9994},
    {9, QStringLiteral("F"), 18.998403},
    {10, QStringLiteral("Ne"), 20.1797},
    {11, QStringLiteral("Na"), 22.98977},
    {12, QStringLiteral("Mg"), 24.305},
    {13, QStringLiteral("Al"), 26.981538},
    {14, QStringLiteral("Si"), 28.0855},
    {15, QStringLiteral("P"), 30.973761},
    {16, QStringLiteral("S"), 32.065},
    {17, QStringLiteral("Cl"), 35.453},
    {18, QStringLiteral("Ar"), 39.948},
    {19, QStringLiteral("K"), 39.0983},
    {20, QStringLiteral("Ca"), 40.078},
    {21, QStringLiteral("Sc"), 44.95591},
    {22, QStringLiteral("Ti"), 47.867},
    {23, QStringLiteral("V"), 50.9415},
    {24, QStringLiteral("Cr"), 51.9961},
    {25, QStringLiteral("Mn"), 54.938049},
    {26, QStringLiteral("Fe"), 55.847},
    {27, QStringLiteral("Co"), 58.9332},
    {28, QStringLiteral("Ni"), 58.6934},
    {29, QStringLiteral("Cu"), 63.546},
    {30, QStringLiteral("Zn"), 65.409},
    {31, QStringLiteral("Ga"), 69.723},
    {32, QStringLiteral("Ge"), 72.64},
    {33, QStringLiteral("As"), 74.9216},
    {34, QStringLiteral("Se"), 78.96},
    {35, QStringLiteral("Br"), 79.904},
    {36, QStringLiteral("Kr"), 83.8},
    {37, QStringLiteral("Rb"), 85.4678},
    {38, QStringLiteral("Sr"), 87.62},
    {39, QStringLiteral("Y"), 88.90585},
    {40, QStringLiteral("Zr"), 91.224},
    {41, QStringLiteral("Nb"), 92.90638},
    {42, QStringLiteral("Mo"), 95.94},
    {43, QStringLiteral("Tc"), 98},
    {44, QStringLiteral("Ru"), 101.07},
    {45, QStringLiteral("Rh"), 102.9055},
    {46, QStringLiteral("Pd"), 106.42},
    {47, QStringLiteral("Ag"), 107.868},
    {48, QStringLiteral("Cd"), 112.411},
    {49, QStringLiteral("In"), 114.818},
    {50, QStringLiteral("Sn"), 118.71},
    {51, QStringLiteral("Sb"), 121.76},
    {52, QStringLiteral("Te"), 127.6},
    {53, QStringLiteral("I"), 126.90447},
    {54, QStringLiteral("Xe"), 131.293},
    {55, QStringLiteral("Cs"), 132.90545},
    {56, QStringLiteral("Ba"), 137.327},
    {57, QStringLiteral("La"), 138.9055},
    {58, QStringLiteral("Ce"), 140.116},
    {59, QStringLiteral("Pr"), 140.90765},
    {60, QStringLiteral("Nd"), 144.24},
    {61, QStringLiteral("Pm"), 145},
    {62, QStringLiteral("Sm"), 150.36},
    {63, QStringLiteral("Eu"), 151.964},
    {64, QStringLiteral("Gd"), 157.25},
    {65, QStringLiteral("Tb"), 158.92534},
    {66, QStringLiteral("Dy"), 162.5},
    {67, QStringLiteral("Ho"), 164.93032},
    {68, QStringLiteral("Er"), 167.259},
    {69, QStringLiteral("Tm"), 168.93421},
    {70, QStringLiteral("Yb"), 173.04},
    {71, QStringLiteral("Lu"), 174.967},
    {72, QStringLiteral("Hf"), 178.49},
    {73, QStringLiteral("Ta"), 180.9479},
    {74, QStringLiteral("W"), 183.84},
    {75, QStringLiteral("Re"), 186.207},
    {76, QStringLiteral("Os"), 190.23},
    {77, QStringLiteral("Ir"), 192.217},
    {78, QStringLiteral("Pt"), 195.078},
    {79, QStringLiteral("Au"), 196.9665},
    {80, QStringLiteral("Hg"), 200.59},
    {81, QStringLiteral("Tl"), 204.3833},
    {82, QStringLiteral("Pb"), 207.2},
    {83, QStringLiteral("Bi"), 208.98038},
    {84, QStringLiteral("Po"), 209},
    {85, QStringLiteral("At"), 210},
    {86, QStringLiteral("Rn"), 222},
    {87, QStringLiteral("Fr"), 223},
    {88, QStringLiteral("Ra"), 226},
    {89, QStringLiteral("Ac"), 227},
    {90, QStringLiteral("Th"), 232.0381},
    {91, QStringLiteral("Pa"), 231.03588},
    {92, QStringLiteral("U"), 238.051},
    {93, QStringLiteral("Np"), 237},
    {94, QStringLiteral("Pu"), 244},
    {95, QStringLiteral("Am"), 243},
    {96, QStringLiteral("Cm"), 247},
    {97, QStringLiteral("Bk"), 247},
    {98, QStringLiteral("Cf"), 251},
    {99, QStringLiteral("Es"), 252},
    {100, QStringLiteral("Fm"), 257.095},
    {101, QStringLiteral("Md"), 0},
    {102, QStringLiteral("No"), 0},
    {103, QStringLiteral("Lr"), 0},
    {104, QStringLiteral("Rf"), 0},
    {105, QStringLiteral("Db"), 0},
    {106, QStringLiteral("Sg"), 0},
    {107, QStringLiteral("Bh"), 0},
    {108, QStringLiteral("Hs"), 0},
    {109, QStringLiteral("Mt"), 0},
    {110, QStringLiteral("D"), 2.01355321},
};

// Scans every entry in index order and returns the first match's Z. Each entry's Z equals its
// index, so the result also indexes elementTable. Each symbol appears once, so there is at most
// one match. Example: "Cu" stops at entry 29 and gives 29.
int atomicNumberOf(const QString &symbol)
{
    for (const ElementEntry &e : elementTable) {
        // QString equality compares code units exactly, so "cu", "CU" and "Cu " all find nothing.
        if (e.symbol == symbol)
            return e.Z;
    }
    // The miss value is -1 because 0 already belongs to the blank entry " ".
    return -1;
}

// Each format starts with the space flag, so a positive value gets a leading blank and lines up
// with negative ones. Example: 8979.0 in eV prints as " 8979.00" and -1.5 in keV as "-1.50000",
// both eight characters.
const UnitFormat unitFormatTable[UnitFormatCount] = {
    {QStringLiteral("eV"), "% 8.2f"},
    {QStringLiteral("keV"), "% 8.5f"},
    {QStringLiteral("A"), "% 8.5f"},
    {QStringLiteral("deg"), "% 8.5f"},
};

// The order matches the indexes edgeIndexOf returns, so edgeNameTable[edgeIndexOf(x)] gives the
// Roman spelling. Example: "l3" gives 3 and then "LIII".
const QString edgeNameTable[EdgeNameCount] = {
    QStringLiteral("K"), QStringLiteral("LI"), QStringLiteral("LII"), QStringLiteral("LIII")};

int edgeIndexOf(const QString &edgeName)
{
    // Upper-casing lets "l2", "Lii" and "LII" all match. Nothing is trimmed, so " L3" with a blank
    // falls through to 0.
    const QString name = edgeName.toUpper();
    if (name == QLatin1String("L1") || name == QLatin1String("LI"))
        return 1;
    if (name == QLatin1String("L2") || name == QLatin1String("LII"))
        return 2;
    if (name == QLatin1String("L3") || name == QLatin1String("LIII"))
        return 3;
    // "K", "k", an empty name and every unrecognised name reach this line.
    return 0;
}
