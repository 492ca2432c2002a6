#pragma once

#include "display/ChCoord.h"
#include "display/MouseC.h"

#include <QFrame>

class QPainter;
class QPaintEvent;
class QMouseEvent;
class QWheelEvent;

// The canvas of every view: paints a white ground and hands its painter to
// the listeners of drawImage1 (content) and then drawImage2 (overlays). Mouse
// and wheel events are recorded in `mc` / `zoomFactor` and announced by
// argument-less signals. At the start of every paint `cc` is reset to the
// widget's pixel rectangle with y running upwards (x 0..w, y h..0).
// GUI thread only; listeners connect directly and draw synchronously.
class DispA : public QFrame
{
    Q_OBJECT
public:
    explicit DispA(QWidget *parent = nullptr);
    ~DispA() override;

    bool wheelZoom = true; // the wheel zooms the view
    bool dragPan = true;   // dragging may pan the view
    ChCoord cc;
    MouseC mc;
    double zoomFactor = 1; // of the last wheel event: 1.1 (towards the user) or 1/1.1

signals:
    // The painter is valid only during the emission.
    void drawImage1(QPainter *p);
    void drawImage2(QPainter *p);
    void mouseMoved0();
    void mousePressed0();
    void mouseReleased0();
    void mouseDoubleClicked0();
    void wheelMoved0();

private slots:
    void paintEvent(QPaintEvent *p) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

public slots:
    // Moves the recorded pointer as if the mouse had moved there; pressed
    // state, buttons and modifiers stay.
    void setScreenMousePos(int x, int y);
    // The same for a real position, mapped through the window of the last
    // paint. A position without a finite pixel (degenerate window) is ignored.
    void setRealMousePos(double x, double y);
};
