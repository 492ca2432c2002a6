#include "display/ColorBar.h"

#include "display/DistinctNumbers.h"

#include <QMutexLocker>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kBarWidth = 20;
constexpr int kBarHeight = 600;
} // namespace

ColorBar::ColorBar(QWidget *parent)
    : DispA(parent)
    , bar(kBarWidth, kBarHeight)
    , ramp(kBarWidth, kBarHeight)
{
    connect(this, &DispA::drawImage1, this, &ColorBar::draw1);
    connect(this, &DispA::mouseMoved0, this, &ColorBar::onMouseMoved);
    connect(this, &DispA::mousePressed0, this, &ColorBar::onMousePressed);
    connect(this, &DispA::mouseReleased0, this, &ColorBar::onMouseReleased);
    paintCBar();
    update();
}

ColorBar::~ColorBar() = default;

uchar *ColorBar::colorBytesOf(double v, uchar *out) const
{
    return mapping.colorBytesOf(v, out);
}

QColor ColorBar::colorOf(double v) const
{
    return mapping.colorOf(v);
}

ColorBarSnapshot ColorBar::snapshot() const
{
    QMutexLocker locker(&stateLock);
    return mapping;
}

ColorBarSnapshot ColorBar::snapshotOf(const ColorBar *bar)
{
    if (bar == nullptr)
        return ColorBarSnapshot{0, 1, displayImageFormat};
    return bar->snapshot();
}

void ColorBar::setLimits(double lo, double hi)
{
    QMutexLocker locker(&stateLock);
    mapping.lower = lo;
    mapping.upper = hi;
}

void ColorBar::setImageFormat(int format)
{
    QMutexLocker locker(&stateLock);
    mapping.format = format;
}

void ColorBar::paintCBar()
{
    drawRamp(ramp);
    bar = withLabels(ramp, min, max);
    update();
}

QPixmap ColorBar::picture(double lo, double hi)
{
    QPixmap fresh(kBarWidth, kBarHeight);
    drawRamp(fresh);
    return withLabels(fresh, lo, hi);
}

void ColorBar::drawRamp(QPixmap &pm) const
{
    const int W = pm.width();
    const int H = pm.height();
    QPainter p(&pm);
    const ColorBarSnapshot &map = mapping;
    for (int d = 0; d < H; ++d) {
        p.setPen(map.colorOf(static_cast<double>(d) / H));
        p.drawLine(0, H - 1 - d, W - 1, H - 1 - d);
    }
    p.setPen(QColor(0, 192, 255));
    const int upperRow = ChCoord::truncToInt((1 - mapping.upper) * H);
    const int lowerRow = ChCoord::truncToInt((1 - mapping.lower) * H);
    p.drawLine(0, upperRow, W - 1, upperRow);
    p.drawLine(0, lowerRow, W - 1, lowerRow);
}

QPixmap ColorBar::withLabels(const QPixmap &rampPicture, double lo, double hi)
{
    QPixmap out = rampPicture.copy();
    QPainter p(&out);
    drawLabels(&p, out.width(), out.height(), lo, hi);
    return out;
}

void ColorBar::drawLabels(QPainter *p, double W, double H, double lo, double hi)
{
    // Boxes 95 pixels along the text (less on a bar under 300 pixels, so
    // that the three never overlap), 2.5 pixels in from either end: on the
    // 20 x 600 bar centred at 50 and H - 50.
    const double along = std::min(95.0, (H - 5) / 3);
    if (!(along > 0) || !(W > 0))
        return;
    const double top = 2.5 + along / 2;
    const double bottom = H - 2.5 - along / 2;
    p->setPen(QColor(0, 255, 192));
    const QFont font;
    // Six digits, or as many more as make two labels of a narrow range (a
    // near-constant map) read differently.
    QList<double> values{lo, hi};
    if (dragging)
        values.insert(1, (hi - lo) * (upperDragged ? mapping.upper : mapping.lower) + lo);
    const QStringList texts = distinctNumberTexts(values, 6);
    // A bound that is not a number labels no picture: no text.
    const auto label = [&](double y, int align, qsizetype k) {
        if (!std::isnan(values.at(k)))
            dt.drawRotatedText(p, 90, QRectF(W / 2, y, along, W), font, align | Qt::AlignVCenter, 1, texts.at(k),
                               10, false, QColor());
    };
    label(top, Qt::AlignLeft, values.size() - 1);
    label(bottom, Qt::AlignRight, 0);
    if (dragging)
        label(H / 2, Qt::AlignRight, 1);
}

void ColorBar::draw1(QPainter *p)
{
    // The ramp is stretched over the widget; the labels are drawn at the
    // widget's own scale, so that a bar shorter than the picture neither
    // squeezes them nor drops rows of their glyphs.
    p->drawPixmap(QRect(0, 0, width(), height()), ramp);
    drawLabels(p, width(), height(), min, max);
}

double ColorBar::pointerFraction() const
{
    const double h = height();
    return (h - mc.y) / h;
}

void ColorBar::onMousePressed()
{
    const double f = pointerFraction();
    const double toLower = std::fabs(mapping.lower - f);
    const double toUpper = std::fabs(mapping.upper - f);
    if (toLower > toUpper) {
        upperDragged = true;
        dragging = true;
    } else if (toUpper > toLower) {
        upperDragged = false;
        dragging = true;
    }
    paintCBar();
}

void ColorBar::onMouseMoved()
{
    if (!mc.isPressed)
        return;
    const double f = pointerFraction();
    if (dragging && std::isfinite(f)) {
        moveDragged(f);
        paintCBar();
    }
    update();
    emit cBarUpdating();
}

void ColorBar::moveDragged(double f)
{
    QMutexLocker locker(&stateLock);
    (upperDragged ? mapping.upper : mapping.lower) = f;
}

void ColorBar::onMouseReleased()
{
    emit cBarUpdated();
    dragging = false;
}

QColor ColorBar::colorOfH(int h)
{
    double f = static_cast<double>(h) / height();
    if (!(f > 0))
        f = 0; // also a zero-height widget
    else if (f > 1)
        f = 1;
    const QColor c = colorOf(f);
    return c.isValid() ? c : QColor(0, 0, 0);
}
