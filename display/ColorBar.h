#pragma once

#include "display/ColorBarSnapshot.h"
#include "display/ColorTables.h"
#include "display/DispA.h"
#include "frame/DrawText.h"

#include <QColor>
#include <QMutex>
#include <QPixmap>

// The colour bar: maps values already normalised to a picture's value range
// (0 at its minimum, 1 at its maximum) to colours, stretching [lower, upper]
// over the grey (24) or heat (13) ramp, and shows the ramp with its two
// draggable limits and the real range min..max as labels.
//
// Threads: the widget, its drags and its own colour calls belong to the GUI
// thread. A worker thread (the loaders' reader threads, several at once)
// colours through snapshot(), taken once per image; the limits and the
// format are written under stateLock (setLimits, setImageFormat, drags) so
// that a snapshot is always consistent. The GUI thread, their only writer,
// reads them without the lock. Once workers may run, write lower, upper and
// imageFormat only through those.
class ColorBar : public DispA
{
    Q_OBJECT
public:
    explicit ColorBar(QWidget *parent = nullptr);
    ~ColorBar() override;

    // See ColorBarSnapshot::colorBytesOf. GUI thread.
    uchar *colorBytesOf(double v, uchar *out) const;
    // (g, g, g) for 24, (r, g, b) for 13, invalid for any other format. GUI thread.
    QColor colorOf(double v) const;

    // A consistent copy of {lower, upper, imageFormat}; any thread.
    ColorBarSnapshot snapshot() const;
    // The snapshot of `bar`, or the default mapping {0, 1, displayImageFormat}
    // when there is no bar.
    static ColorBarSnapshot snapshotOf(const ColorBar *bar);
    void setLimits(double lowerLimit, double upperLimit);
    void setImageFormat(int format);

    DrawText dt;
    int imageFormat = displayImageFormat; // 24 grey ramp, 13 heat ramp
    QPixmap bar;                          // the rendered bar, 20 x 600, drawn scaled
    bool dragging = false;                // a limit is being dragged
    double *dragged = &lower;             // the limit being dragged
    // Colour limits as fractions of the value range: at or below lower the
    // first table entry, at or above upper the last. Changed by dragging.
    double lower = 0, upper = 1;
    // Real values at the bottom and the top of the bar (labels); written by
    // whoever shows a picture, followed by paintCBar().
    double min = 0, max = 1;

signals:
    void cBarUpdated();  // a press-and-release on the bar has ended
    void cBarUpdating(); // a limit is moving

public slots:
    // Re-renders `bar` and schedules a repaint.
    void paintCBar();
    void draw1(QPainter *p);
    void onMouseMoved();
    void onMousePressed();
    void onMouseReleased();
    // Colour at h pixels above the widget's bottom: the fraction h / height,
    // clamped to 0..1, through the limits; opaque black for an unknown format.
    QColor colorOfH(int h);

private:
    // The pointer's height fraction (H - y) / H of the widget height H.
    double pointerFraction() const;

    mutable QMutex stateLock; // guards lower, upper and imageFormat against snapshot()
};
