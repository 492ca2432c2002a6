#pragma once

// The arithmetic of the spectrum plot, kept apart from the widget so that it
// can be tested without a display: energy-axis zoom and pan, the point under
// the pointer, the scan-gap rule, the raw and Fourier windows, tick positions,
// the status line and the names of saved files.

#include <QList>
#include <QPointF>
#include <QString>
#include <cmath>

namespace XafsViewMath {

// Consecutive plotted energies further apart than this (eV, strictly) are not
// joined by a line: they lie on either side of a gap in the energy scan.
inline constexpr double kScanGap = 50.0;

inline bool isScanGap(double previousE, double e)
{
    return std::abs(e - previousE) > kScanGap;
}

// Scales the range [from, to] by factor about the energy anchor, which stays
// at the same place on the axis.
void zoomAbout(double &from, double &to, double anchor, double factor);

// Moves the range [from, to] by delta (eV).
void panBy(double &from, double &to, double delta);

// Index of the point nearest in scan order to energy e: the first k in
// 0 .. n-2 whose midpoint (x_k + x_(k+1)) / 2 exceeds e, n - 1 when none does
// (-1 for an empty list).
int pointIndexAt(const QList<QPointF> &points, double e);

// Makes [lo, hi] usable as a plot window: a reversed, empty or non-finite range
// becomes [0, 1]; a single value v becomes a small interval around v. Ranges
// with lo < hi are left alone.
void usableWindow(double &lo, double &hi);

// Window of the Fourier magnitudes v[0 .. n-1] of an n-point raw series.
// Returns m = n / 10, the number of magnitudes plotted (against the index
// k = 0 .. m-1) when n >= 10 and none otherwise. lo and hi are the smallest
// and largest of v[1] .. v[max(m, 3) - 2] (the constant term v[0] excluded)
// when n >= 10; otherwise the reversed extremes of the double range.
int fftWindow(const double *v, int n, double &lo, double &hi);

// Tick positions first, first + step, ... up to last (inclusive within half a
// step, ChCoord::tickCount), at most maxTicks of them; none for a non-finite
// or non-positive step or a reversed range.
QList<double> tickValues(double first, double last, double step, int maxTicks = 200);

// Pixel coordinate of a screen position: truncated towards zero, with
// non-finite and far-off values held to a range a painter accepts.
int toPixel(double v);

// The status line under the plot; midxText is the edge energy as the view
// shows it (with thousands separators).
QString statusText(double dMut, const QString &midxText, bool outOfRange, bool noisy);

// Tag that names the files of one save: "ix-iy-hwxvw".
QString positionTag(int ix, int iy, int hw, int vw);

} // namespace XafsViewMath
