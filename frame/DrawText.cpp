#include "frame/DrawText.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

DrawText::DrawText(QObject *parent)
    : QObject(parent)
{
}

DrawText::~DrawText() = default;

double DrawText::fittedPointSize(QSizeF box, QSizeF measured10, double maxPt)
{
    const double sx = measured10.width() == 0 ? 1 : box.width() / measured10.width();
    const double sy = measured10.height() == 0 ? 1 : box.height() / measured10.height();
    double size = 10 * std::min(sx, sy);
    if (0 < maxPt && maxPt < size)
        size = maxPt;
    return size;
}

QRectF DrawText::setFittedFont(QPainter *p, const QFont &f, int flags, const QString &text,
                               QSizeF box, double maxPt)
{
    QFont g(f);
    g.setPointSize(10);
    p->setFont(g);
    const QRectF measured = p->boundingRect(QRectF(0, 0, 5000, 5000), flags, text);
    double size = fittedPointSize(box, measured.size(), maxPt);
    // QFont ignores a size that is not positive (an empty box); keep 10 points then.
    if (!(size > 0 && std::isfinite(size)))
        return measured;
    g.setPointSizeF(size);
    p->setFont(g);
    // Text does not grow exactly in proportion to the point size (glyphs
    // are placed on whole pixels, hinting): the proportional size can
    // overrun the box by a pixel or more, and drawText then clips the end
    // of the text away. Such a size is brought down until the text, as laid
    // out at it, lies within the box.
    for (int step = 0; step < 8; ++step) {
        const QSizeF at = p->boundingRect(QRectF(0, 0, 5000, 5000), flags, text).size();
        if (at.width() <= box.width() && at.height() <= box.height())
            break;
        double ratio = 1;
        if (at.width() > box.width())
            ratio = std::min(ratio, box.width() / at.width());
        if (at.height() > box.height())
            ratio = std::min(ratio, box.height() / at.height());
        const double smaller = size * std::min(ratio, 0.97);
        if (!(smaller > 0))
            break;
        size = smaller;
        g.setPointSizeF(size);
        p->setFont(g);
    }
    return measured;
}

QRectF DrawText::drawFittedText(QPainter *p, QRectF r, QFont f, int flags, int fit, QString text,
                                double maxPt)
{
    r = r.normalized();
    QRectF result(0, 0, 0, 0);
    if (fit == 1)
        result = setFittedFont(p, f, flags, text, r.size(), maxPt);
    else
        p->setFont(f);
    p->drawText(r, flags, text);
    p->setFont(f);
    return result;
}

QRectF DrawText::drawRotatedText(QPainter *p, double deg, QRectF r, QFont f, int flags, int fit,
                                 QString text, double maxPt, bool fill, QColor bg)
{
    QRectF result(0, 0, 0, 0);
    r = r.normalized();
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    const double a = -(deg / 180) * 3.141592653;
    const double cx = x * std::cos(a) - y * std::sin(a);
    const double cy = x * std::sin(a) + y * std::cos(a);
    const QRectF box(cx - w / 2, cy - h / 2, w, h);

    const QTransform saved = p->worldTransform();
    p->rotate(deg);
    if (fit == 1)
        result = setFittedFont(p, f, flags, text, box.size(), maxPt);
    else
        p->setFont(f);
    if (fill)
        p->fillRect(box, bg);
    p->drawText(box, flags, text);
    p->setFont(f);
    // Restoring the saved transformation (instead of rotating back) leaves no
    // rounding residue in it.
    p->setWorldTransform(saved);
    return result;
}
