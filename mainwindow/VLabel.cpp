/*
 * Draws a label's text turned a quarter turn and swaps QLabel's size hints, so layouts give it a
 * tall, narrow box.
 */
#include "mainwindow/VLabel.h"

#include <QPainter>

void drawTurnedText(QPainter &p, QSize widgetSize, const QString &text)
{
    const int w = widgetSize.width();
    const int h = widgetSize.height();
    p.setPen(Qt::black);
    // After rotate(90), the painter's x runs down the widget and its y to the left, hence the
    // rectangle's negative y.
    p.rotate(90);
    // In the turned frame the widget covers x 0..h and y -w..0.
    p.drawText(QRect(0, -w, h, w), Qt::AlignHCenter | Qt::AlignVCenter, text);
}

VLabel::VLabel(QWidget *parent)
    : QLabel(parent)
{
}

VLabel::VLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
}

VLabel::~VLabel() = default;

QSize VLabel::sizeHint() const
{
    return QLabel::sizeHint().transposed();
}

QSize VLabel::minimumSizeHint() const
{
    return QLabel::minimumSizeHint().transposed();
}

void VLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    drawTurnedText(p, size(), text());
}
