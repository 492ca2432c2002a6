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
// thread. A worker thread (the loaders' reader threads, several at once,
// through TiffData::makeDisplayImage) colours through snapshot(), taken once
// per image. stateLock guards the mapping (the two limits and the format):
// it is private, written only under the lock (setLimits, setImageFormat, a
// drag) so that a snapshot is always consistent, and read by the GUI thread,
// its only writer, without the lock (lowerLimit, upperLimit, format).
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

    // A consistent copy of the limits and the format; any thread.
    ColorBarSnapshot snapshot() const;
    // The snapshot of `bar`, or the default mapping {0, 1, displayImageFormat}
    // when there is no bar.
    static ColorBarSnapshot snapshotOf(const ColorBar *bar);
    // Colour limits as fractions of the value range: at or below the lower
    // the first table entry, at or above the upper the last. Changed also
    // by dragging. GUI thread.
    void setLimits(double lo, double hi);
    double lowerLimit() const { return mapping.lower; }
    double upperLimit() const { return mapping.upper; }
    // 24 grey ramp, 13 heat ramp. GUI thread.
    void setImageFormat(int format);
    int format() const { return mapping.format; }
    // The limit a drag moves: the upper one, else the lower.
    bool draggingUpper() const { return upperDragged; }

    DrawText dt;
    QPixmap bar;           // the rendered bar with its labels, 20 x 600 (saved beside pictures)
    bool dragging = false; // a limit is being dragged
    // Real values at the bottom and the top of the bar (labels); written by
    // whoever shows a picture, followed by paintCBar(). NaN: no picture, no
    // label.
    double min = 0, max = 1;

    // The bar as `bar` holds it (20 x 600: ramp and limit lines of the
    // current mapping, labels) for a picture whose real range is lo .. hi,
    // drawn afresh whatever was painted last: the bar saved beside a
    // picture. GUI thread.
    QPixmap picture(double lo, double hi);

signals:
    void cBarUpdated();  // a press-and-release on the bar has ended
    void cBarUpdating(); // a limit is moving

public slots:
    // Re-renders `bar` and schedules a repaint.
    void paintCBar();
    // The ramp and the limit lines stretched over the widget, and the labels
    // drawn whole at the widget's scale.
    void draw1(QPainter *p);
    void onMouseMoved();
    void onMousePressed();
    void onMouseReleased();
    // Colour at h pixels above the widget's bottom: the fraction h / height,
    // clamped to 0..1, through the limits; opaque black for an unknown format.
    QColor colorOfH(int h);

private:
    // The hi label at the top, the lo label at the bottom and, while a
    // limit is dragged, its value in the middle, turned to read downwards
    // on a bar W pixels across and H along.
    void drawLabels(QPainter *p, double W, double H, double lo, double hi);
    // The ramp and the two limit lines over the whole of pm.
    void drawRamp(QPixmap &pm) const;
    // A copy of rampPicture with the labels of lo .. hi.
    QPixmap withLabels(const QPixmap &rampPicture, double lo, double hi);
    // The pointer's height fraction (H - y) / H of the widget height H.
    double pointerFraction() const;

    // The dragged limit to f, under the lock.
    void moveDragged(double f);

    bool upperDragged = false;
    QPixmap ramp; // `bar` without the labels
    // Guarded by stateLock: written only under it; read without it only by
    // the GUI thread, its only writer.
    ColorBarSnapshot mapping{0, 1, displayImageFormat};
    mutable QMutex stateLock;
};
