#pragma once

#include <QList>
#include <QSet>

#include <utility>
#include <vector>

class TiffData;

// An image stack kept in rising energy as its images arrive, and what keeps
// a stack from rising strictly. Every spectrum of a stack is one point per
// image in stack order, and the readings of a spectrum and of the I0 stack
// bisect over rising energies. Window-free; GUI thread (the stacks').
namespace StackOrder {

// Whether an image can take its place on a spectrum: its energy (eV) a
// finite number the energy assignment gave, not its "no energy" mark
// (EOFSetup::NoEnergy, TiffData::energyAssigned false), while a calculated
// energy of -1 eV is one like any other.
// (StackOrderTest::calculatedMinusOneIsAnEnergy, and the rows without
// energy, not a number and infinite of
// StackOrderTest::imagesTakeTheirPlaceInRisingEnergy)
bool hasEnergy(const TiffData *image);

// Where image, at energy e, goes in a stack kept in energy order (every
// image with energy, the energies never falling): after every image at e or
// below, so that images at one energy stay in the order they came (at or
// above the last energy: the end, in constant time). It goes last instead,
// in the order the images came, when it has no energy, when the stack is
// not in energy order, or when an image at e came with an earlier load
// (not in sameLoad, the images its own load has brought): an Add whose
// energies restart (energies by position) stays after the stack, as it
// came. Held by StackOrderTest::imagesTakeTheirPlaceInRisingEnergy; in the
// window, by BodyEnergyOrderTest::stackKeptInRisingEnergy.
qsizetype placeOf(const QList<TiffData *> &stack, const TiffData *image, const QSet<const TiffData *> &sameLoad);

// The first image that keeps the stack's energies from rising strictly:
// one without energy, or one not above the image before it; -1 when they
// rise (an empty stack or one of one image with energy does). Held by
// StackOrderTest::imagesTakeTheirPlaceInRisingEnergy (its last column).
qsizetype firstOutOfOrder(const QList<TiffData *> &stack);

// Whether the images of one load came in another order than rising energy:
// their energies (eV), given with the numbers of their files in the load's
// list, fall somewhere in the order of those files, after an image of the
// stack at energy `before` (an Add's; NaN: none). The order in which the
// readers handed them over does not count; images at one energy do not
// fall. (StackOrderTest::filesFall)
bool filesFall(double before, std::vector<std::pair<int, double>> energyByFile);

} // namespace StackOrder
