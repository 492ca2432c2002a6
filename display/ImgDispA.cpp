#include "display/ImgDispA.h"

#include "analysis/Analyzed2DRes.h"
#include "display/ColorBar.h"
#include "display/ColorTables.h"
#include "display/ImageBuffer.h"
#include "input/TiffData.h"

#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <climits>
#include <cmath>

QPointF imagePointOf(QPointF p, QSizeF widget, const QRectF &view)
{
    const double fx = widget.width() > 0 ? p.x() / widget.width() : 0.0;
    const double fy = widget.height() > 0 ? p.y() / widget.height() : 0.0;
    return QPointF(view.x() + fx * view.width(), view.y() + fy * view.height());
}

QRectF fittedView(int w, int h, QSizeF widget, bool cropFill)
{
    const double W = widget.width();
    const double H = widget.height();
    if (!(W > 0) || !(H > 0))
        return QRectF(0, 0, w, h);
    const double sx = w > 0 ? W / w : 1.0;
    const double sy = h > 0 ? H / h : 1.0;
    // A widget that differs from the image's shape by less than a pixel
    // (the picture area of a shape no whole multiple of which fits, a strip
    // one pixel across) shows the image itself, stretched by that fraction:
    // a band would be thinner than a pixel, and a crop could cut whole rows
    // of a thin image.
    if (w > 0 && h > 0) {
        const double s = std::min(sx, sy);
        if (W - w * s < 1 && H - h * s < 1)
            return QRectF(0, 0, w, h);
    }
    const bool padX = (sx > sy) != cropFill;
    if (padX) {
        const double g = (W * h / H - w) / 2;
        return QRectF(-g, 0, w + 2 * g, h);
    }
    const double g = (H * w / W - h) / 2;
    return QRectF(0, -g, w, h + 2 * g);
}

QRectF zoomedView(const QRectF &view, double fx, double fy, double f)
{
    double nw = view.width();
    double nh = view.height();
    if (fx < 0.1 || fx > 0.9)
        nh *= f;
    else if (fy < 0.1 || fy > 0.9)
        nw *= f;
    else {
        nw *= f;
        nh *= f;
    }
    const double nx = view.x() + fx * view.width() - fx * nw;
    const double ny = view.y() + fy * view.height() - fy * nh;
    return QRectF(nx, ny, nw, nh);
}

ImgDispA::ImgDispA(QWidget *parent)
    : DispA(parent)
{
    connect(this, &DispA::mousePressed0, this, &ImgDispA::onMousePressed);
    connect(this, &DispA::mouseReleased0, this, &ImgDispA::onMouseReleased);
    connect(this, &DispA::mouseMoved0, this, &ImgDispA::onMouseMoved);
    connect(this, &DispA::wheelMoved0, this, &ImgDispA::onWheelMoved);
    connect(this, &DispA::drawImage1, this, &ImgDispA::drawImage);
}

ImgDispA::~ImgDispA() = default;

void ImgDispA::setImageData(TiffData *d)
{
    if (!d) {
        clearImage();
        return;
    }
    data = d;
    if (!d->image)
        d->makeDisplayImage();
    image = d->image;
    const QSize size(d->width, d->height);
    const bool otherSize = size != shownSize;
    shownSize = size;
    emit showingImage(size);
    update();
    // The first image fits the window, and so does one of another size than
    // the last shown (a stack of another size): the window of the last would
    // show a part of this one, or none of it.
    if (viewW == 0 || otherSize)
        resetImageViewWindow();
}

void ImgDispA::clearImage()
{
    data = nullptr;
    image = nullptr;
    cached = QImage();
    cachedKey = 0;
    update();
}

void ImgDispA::setView(const QRectF &v)
{
    viewX = v.x();
    viewY = v.y();
    viewW = v.width();
    viewH = v.height();
    viewFitted = false;
}

void ImgDispA::resetImageViewWindow()
{
    // The picture pointer is checked as well: a caller that cleared only the
    // picture must not make us read a deleted record.
    if (!data || !image)
        return;
    setView(fittedView(data->width, data->height, QSizeF(size()), resetMax));
    viewFitted = true;
    update();
}

void ImgDispA::resizeEvent(QResizeEvent *e)
{
    DispA::resizeEvent(e);
    if (viewW == 0 || viewH == 0)
        return;
    // A window the program fitted is fitted again to the new size (it may
    // have been fitted before the widget had its final size); any other
    // window keeps its scale in each direction, so the picture keeps the
    // shape it had, about the image point at the widget's centre.
    if (viewFitted && data && image) {
        resetImageViewWindow();
        return;
    }
    const QSize old = e->oldSize();
    if (old.width() <= 0 || old.height() <= 0 || width() <= 0 || height() <= 0)
        return;
    const double cx = viewX + viewW / 2;
    const double cy = viewY + viewH / 2;
    const double w = viewW * width() / old.width();
    const double h = viewH * height() / old.height();
    const bool fitted = viewFitted;
    setView(QRectF(cx - w / 2, cy - h / 2, w, h));
    viewFitted = fitted;
}

void ImgDispA::setShowOverLayer(bool f)
{
    showOverLayer = f;
}

void ImgDispA::setSelectedArea(int x1, int y1, int x2, int y2)
{
    areaX = std::min(x1, x2);
    areaY = std::min(y1, y2);
    areaW = std::fabs(double(x2) - double(x1));
    areaH = std::fabs(double(y2) - double(y1));
    areaSet = true;
    update();
}

void ImgDispA::setViewWAsSelectedArea()
{
    // An area without width or height (a plain click) would leave an empty
    // window; keep the current one then.
    if (hasArea()) {
        setView(selectedArea());
        update();
    }
}

void ImgDispA::recallOldSelectedArea()
{
    areaX = oldAreaX;
    areaY = oldAreaY;
    areaW = oldAreaW;
    areaH = oldAreaH;
}

void ImgDispA::setResetMax(bool f)
{
    resetMax = f;
}

QPointF ImgDispA::pointerImagePoint(int px, int py) const
{
    return imagePointOf(QPointF(px, py), QSizeF(size()), viewWindow());
}

const QImage &ImgDispA::drawable(const QImage &picture)
{
    return rgb32Cached(picture, cached, cachedKey);
}

void ImgDispA::drawImage(QPainter *p)
{
    // The mapping first: the overlay of the second pass is drawn through it
    // also when there is no picture to draw (a map without values).
    const int W = width();
    const int H = height();
    cc.setScreen(0, 0, W, H);
    cc.setReal(viewX, viewY, viewX + viewW, viewY + viewH);
    const QImage *picture = nullptr;
    if (showOverLayer) {
        // A map with no picture (none rendered yet) leaves the bar without
        // labels rather than with the range of what was shown before.
        if (globalColorBar) {
            double lo = qQNaN(), hi = qQNaN();
            shownRange(lo, hi);
            globalColorBar->min = lo;
            globalColorBar->max = hi;
            globalColorBar->paintCBar();
        }
        if (!overlay || !overlay->imgValid || !overlay->img())
            return;
        picture = overlay->img();
    } else {
        if (!image)
            return;
        if (data)
            data->setColorBarRange();
        picture = image;
    }
    if (!picture->isNull() && viewW != 0 && viewH != 0 && std::isfinite(viewW)
        && std::isfinite(viewH)) {
        p->drawImage(QRectF(0, 0, W, H), drawable(*picture), viewWindow());
    }
}

bool ImgDispA::shownRange(double &lo, double &hi) const
{
    if (showOverLayer) {
        if (!overlay || !overlay->imgValid || !overlay->img())
            return false;
        lo = overlay->shownMin();
        hi = overlay->shownMax();
        return true;
    }
    if (!data || !image)
        return false;
    lo = data->min;
    hi = data->max;
    return true;
}

QImage ImgDispA::currentViewImage() const
{
    const QImage *picture = nullptr;
    if (showOverLayer) {
        if (overlay && overlay->imgValid)
            picture = overlay->img();
    } else {
        picture = image;
    }
    if (!picture || picture->isNull())
        return QImage();
    // The pixels the window shows, whole or in part: from the one holding
    // its near corner up to its far corner, which is an end and holds no
    // pixel of the window when it lies on a pixel's edge (a fitted window
    // ends at the image's width and height).
    const int x0 = ChCoord::truncToInt(std::floor(viewX));
    const int y0 = ChCoord::truncToInt(std::floor(viewY));
    const qint64 w = qint64(ChCoord::truncToInt(std::ceil(viewX + viewW))) - x0;
    const qint64 h = qint64(ChCoord::truncToInt(std::ceil(viewY + viewH))) - y0;
    if (w <= 0 || h <= 0 || w > INT_MAX || h > INT_MAX)
        return QImage();
    return picture->copy(x0, y0, int(w), int(h));
}

void ImgDispA::onMousePressed()
{
    const int mode = MouseC::mouseModeCode(mc.pressButton, mc.pressModifiers);
    if (mode == 0 || mode == 2) {
        selecting = true;
        oldAreaX = areaX;
        oldAreaY = areaY;
        oldAreaW = areaW;
        oldAreaH = areaH;
        const QPointF pt = pointerImagePoint(mc.x, mc.y);
        areaX = pt.x();
        areaY = pt.y();
        areaW = areaH = 0;
    } else if (mode == 8) {
        selecting = false;
        areaSet = false;
        areaX = areaY = areaW = areaH = 0;
        emit mouseRPressed();
    }
    update();
}

void ImgDispA::onMouseMoved()
{
    const QPointF pt = pointerImagePoint(mc.x, mc.y);
    if (!mc.isPressed) {
        emit mouseMoved(pt.x(), pt.y());
        update();
        return;
    }
    if (!image)
        return;
    const int mode = MouseC::mouseModeCode(mc.pressButton, mc.pressModifiers);
    if (mode == 0 || mode == 2) {
        areaW = pt.x() - areaX;
        areaH = pt.y() - areaY;
    } else if (mode == 1 && dragPan) {
        const QPointF prev = pointerImagePoint(mc.prevX, mc.prevY);
        viewX += prev.x() - pt.x();
        viewY += prev.y() - pt.y();
        viewFitted = false;
    }
    update();
}

bool ImgDispA::finishSelection()
{
    selecting = false;
    if (areaW == 0 || areaH == 0)
        return false;
    if (areaW < 0) {
        areaX += areaW;
        areaW = -areaW;
    }
    if (areaH < 0) {
        areaY += areaH;
        areaH = -areaH;
    }
    areaSet = true;
    emit newAreaSelected();
    return true;
}

void ImgDispA::onMouseReleased()
{
    const int mode = MouseC::mouseModeCode(mc.pressButton, mc.pressModifiers);
    if (selecting && mode == 0) {
        finishSelection();
    } else if (selecting && mode == 2) {
        if (finishSelection())
            setView(selectedArea());
    }
    update();
}

void ImgDispA::onWheelMoved()
{
    if (!wheelZoom)
        return;
    const double W = width();
    const double H = height();
    const double fx = W > 0 ? mc.x / W : 0.0;
    const double fy = H > 0 ? mc.y / H : 0.0;
    setView(zoomedView(viewWindow(), fx, fy, zoomFactor));
    update();
}
