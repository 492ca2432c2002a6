#pragma once

#include "display/DispA.h"

#include <QImage>
#include <QPointF>
#include <QRectF>

class QPainter;

// The view window after a wheel step of factor f with the pointer at the
// widget fractions (fx, fy): both extents are multiplied by f and the image
// point under the pointer stays put. f > 1 zooms out.
QRectF zoomedViewAbout(const QRectF &view, double fx, double fy, double f);

// The processed-picture view of the image-processing panel: a picture
// stretched from a zoomable view window (image pixels, x right, y down) over
// the whole widget. No panning, no selection. The picture is not owned: its
// owner hands over a new one (or null) before deleting the old. GUI thread only.
class ProcDispA : public DispA
{
    Q_OBJECT
public:
    explicit ProcDispA(QWidget *parent = nullptr);
    ~ProcDispA() override;

    // Shows p; the first picture (view window still empty) fits the window.
    void setImage(QImage *p);
    // The view window becomes the whole picture; repaints.
    void resetViewWindow();

    QImage *image = nullptr;
    double viewX = 0;
    double viewY = 0;
    double viewW = 0;
    double viewH = 0;

signals:
    // The image point under the pointer, on every move.
    void mouseMoved(double x, double y);

public slots:
    void drawOnScreen(QPainter *p);
    void onMousePressed();
    void onMouseReleased();
    void onMouseMoved();
    void onWheelMoved();

private:
    // The pointer's position as fractions of the widget's width and height.
    QPointF pointerFraction() const;

    // The picture converted once to the painter's native format.
    QImage cached;
    qint64 cachedKey = 0;
};
