/*
 * Draws a QImage held only by pointer through a view window stretched over the whole widget. The
 * window covers the whole image when the first image arrives, and it zooms about the pointer on
 * wheel steps. Pointer moves are reported in image pixels. After each paint, cc maps widget pixels
 * to the window.
 */
#include "display/ProcDispA.h"

#include "display/ImageBuffer.h"

#include <QPainter>

// Keeps the point at fractions (fx, fy) in place. For a window 0..100 with fx 0.5 and f 0.5, the
// width becomes 50 and x becomes 0 + 50 − 25 = 25, so the window is 25..75 and 50 stays centred.
QRectF zoomedViewAbout(const QRectF &view, double fx, double fy, double f)
{
    const double nw = view.width() * f;
    const double nh = view.height() * f;
    return QRectF(view.x() + fx * view.width() - fx * nw, view.y() + fy * view.height() - fy * nh, nw, nh);
}

ProcDispA::ProcDispA(QWidget *parent)
    : DispA(parent)
{
    connect(this, &DispA::drawImage1, this, &ProcDispA::drawOnScreen);
    connect(this, &DispA::mousePressed0, this, &ProcDispA::onMousePressed);
    connect(this, &DispA::mouseReleased0, this, &ProcDispA::onMouseReleased);
    connect(this, &DispA::mouseMoved0, this, &ProcDispA::onMouseMoved);
    connect(this, &DispA::wheelMoved0, this, &ProcDispA::onWheelMoved);
}

ProcDispA::~ProcDispA() = default;

void ProcDispA::setImage(QImage *p)
{
    image = p;
    // Only while no window has been set, so later images keep the current zoom.
    if (viewW == 0 && p)
        resetViewWindow();
    update();
}

void ProcDispA::resetViewWindow()
{
    if (!image)
        return;
    viewX = 0;
    viewY = 0;
    viewW = image->width();
    viewH = image->height();
    update();
}

void ProcDispA::drawOnScreen(QPainter *p)
{
    if (!image)
        return;
    // The window's part of the image fills the widget, drawn from a converted copy reused while
    // cachedKey matches.
    p->drawImage(QRectF(0, 0, width(), height()), rgb32Cached(*image, cached, cachedKey),
                 QRectF(viewX, viewY, viewW, viewH));
    cc.setScreen(0, 0, width(), height());
    cc.setReal(viewX, viewY, viewX + viewW, viewY + viewH);
}

QPointF ProcDispA::pointerFraction() const
{
    // A widget with no size reads as fraction 0.
    return QPointF(width() > 0 ? double(mc.x) / width() : 0.0, height() > 0 ? double(mc.y) / height() : 0.0);
}

void ProcDispA::onMousePressed()
{
    update();
}

void ProcDispA::onMouseReleased()
{
    update();
}

void ProcDispA::onMouseMoved()
{
    const QPointF f = pointerFraction();
    emit mouseMoved(viewX + f.x() * viewW, viewY + f.y() * viewH);
    update();
}

void ProcDispA::onWheelMoved()
{
    // With wheelZoom off the wheel does nothing. Each step scales the window by zoomFactor.
    if (!wheelZoom)
        return;
    const QPointF f = pointerFraction();
    const QRectF v = zoomedViewAbout(QRectF(viewX, viewY, viewW, viewH), f.x(), f.y(), zoomFactor);
    viewX = v.x();
    viewY = v.y();
    viewW = v.width();
    viewH = v.height();
    update();
}
