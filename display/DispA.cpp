/*
 * Base canvas: each paint resets cc to the widget rectangle, clears it to white, then emits
 * drawImage1 and drawImage2 so listeners draw content and then overlays. Mouse events are stored
 * in mc before their signal fires, so listeners read the updated state.
 */
#include "display/DispA.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

DispA::DispA(QWidget *parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setAttribute(Qt::WA_MouseTracking);
}

DispA::~DispA() = default;

void DispA::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int w = width();
    const int h = height();
    cc.setScreen(0, h, w, 0);
    p.fillRect(0, 0, w, h, Qt::white);
    emit drawImage1(&p);
    emit drawImage2(&p);
}

void DispA::mouseMoveEvent(QMouseEvent *e)
{
    // Moves made with Alt held are dropped entirely: mc keeps its last position and no listener
    // hears of them.
    if (e->modifiers() & Qt::AltModifier)
        return;
    mc.moved(e);
    emit mouseMoved0();
    update();
}

void DispA::mousePressEvent(QMouseEvent *e)
{
    mc.pressed(e);
    emit mousePressed0();
}

void DispA::mouseReleaseEvent(QMouseEvent *e)
{
    mc.released(e);
    emit mouseReleased0();
}

void DispA::mouseDoubleClickEvent(QMouseEvent *e)
{
    mc.doubleClicked(e);
    emit mouseDoubleClicked0();
}

void DispA::wheelEvent(QWheelEvent *e)
{
    // Only the sign matters: scrolling down gives 1.1, and any other delta, zero included, gives
    // 1/1.1.
    zoomFactor = e->angleDelta().y() < 0 ? 1.1 : 1 / 1.1;
    emit wheelMoved0();
}

void DispA::setScreenMousePos(int x, int y)
{
    mc.prevX = mc.x;
    mc.prevY = mc.y;
    mc.x = x;
    mc.y = y;
    emit mouseMoved0();
    update();
}

void DispA::setRealMousePos(double x, double y)
{
    const double sx = cc.realToScreenX(x);
    const double sy = cc.realToScreenY(y);
    if (!std::isfinite(sx) || !std::isfinite(sy))
        return;
    setScreenMousePos(ChCoord::truncToInt(sx), ChCoord::truncToInt(sy));
}
