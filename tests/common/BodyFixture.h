#pragma once

// Set-ups of the main window shared by the tests that drive a Body.

#include <QList>
#include <QRect>
#include <QStringList>

class Body;

namespace BodyFixture {

// Four w x h images at 100 .. 400 eV appended to the I1 stack; pixel (x, y)
// of image k is 100 + (40 + 20 x + 60 y) k^2, so every pixel has a spectrum
// of its own.
void addStack(Body &b, int w = 6, int h = 6);

// A fluorescence stack of 140 images of 8 x 3 at e0 - 60 .. e0 + 79 eV (1 eV
// steps) whose edge at column x lies at e0 + 0.5 x; pixel values are
// 10000 mu. Every image gets the detector offsets given.
void addEdgeStack(Body &b, double e0, int xOffset = 0, int yOffset = 0);

// The scan area (image pixels) with the analyze half sizes aw, ah; spectra
// over the centre pixel alone.
void selectArea(Body &b, const QRect &area, int aw, int ah);

// Loads files into the I1 (or I0) stack and waits up to 180 s for the load's
// report; returns the reported id, -1 when none came.
int load(Body &b, bool i1, const QStringList &files, bool newFile);

// Waits up to 180 s for the start-up batch of b to end ("end" alone in the
// batch log), then empties the log, so that it holds the test's lines
// alone; false when it did not end.
bool startupBatchEnded(Body &b);

} // namespace BodyFixture
