#pragma once

#include <QList>

class TiffData;

// An image stack kept in rising energy as its images arrive, and what keeps
// a stack from rising strictly. Every spectrum of a stack is one point per
// image in stack order, and the readings of a spectrum and of the I0 stack
// bisect over rising energies. Window-free; GUI thread (the stacks').
namespace StackOrder {

// Whether an image at energy e (eV) can take its place on a spectrum: a
// number, and not the "no energy" mark of the energy assignment
// (EOFSetup::NoEnergy).
bool hasEnergy(double e);

// Where an image at energy e goes in a stack kept in rising energy: after
// every image at e or below (images at one energy stay in the order they
// came) and before the images without energy, which come last, in the order
// they came; an image without energy goes last. At or above the last
// energy: the stack's end, in constant time. The stack is taken to be kept
// so; where it is not, the place is still within 0 .. size.
qsizetype placeOf(const QList<TiffData *> &stack, double e);

// The first image that keeps the stack's energies from rising strictly:
// one without energy, or one not above the image before it; -1 when they
// rise (an empty stack or one of one image with energy does).
qsizetype firstOutOfOrder(const QList<TiffData *> &stack);

} // namespace StackOrder
