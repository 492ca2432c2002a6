#include "analysis/FVView.h"

#include "analysis/FVAccumulator.h"
#include "frame/FieldWidth.h"
#include "frame/Logging.h"
#include "frame/WholeFile.h"

#include <QDebug>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// v truncated towards zero when it names a pixel column or row that can
// matter (|v| far beyond any picture is clamped); false for NaN and infinity.
bool toPixel(double v, int &out)
{
    if (!std::isfinite(v))
        return false;
    out = int(std::clamp(v, -1e9, 1e9));
    return true;
}

// The view's pictures go to the working directory on every update; one that
// can't be written keeps the last one written.
void saveMapPicture(const QImage &picture, const QString &name)
{
    if (!WholeFile::writeImage(name, picture))
        qCDebug(lcAnalysis) << "Can't write" << qPrintable(name);
}

} // namespace

FVView::FVView(QWidget *parent)
    : QFrame(parent)
{
    setupUi(this);
    FieldWidth::fit({kernelHW_}, FieldWidth::wholeNumber(4));
    FieldWidth::fit({kernelBVal_, cRange_}, FieldWidth::parameter());
    accumulator = nullptr;
    connect(dispA_, &DispA::drawImage2, this, &FVView::draw);
    connect(reDraw_, &QPushButton::clicked, this, &FVView::updateMap);
    FieldWidth::openAtSizeHint(this);
}

FVView::~FVView() = default;

int FVView::kernelHW() const
{
    return kernelHW_->text().toInt();
}

double FVView::borderValue() const
{
    return kernelBVal_->text().toDouble();
}

double FVView::colorRange() const
{
    return cRange_->text().toDouble();
}

std::vector<double> FVView::kernel(int hw, double border, int *usedHW)
{
    int g = std::min(hw, maxKernelHW);
    // Without a positive half width or a positive border the kernel has no
    // defined fall-off: only the point's own cell counts.
    if (g < 1 || !(border > 0))
        g = 0;
    if (usedHW)
        *usedHW = g;
    if (g == 0)
        return {1.0};
    // A border above 1 makes the weights grow outward; one too large for a
    // double (or an infinite border) is held at the largest finite weight.
    const double L = std::log(border);
    const int n = 2 * g + 1;
    std::vector<double> k(size_t(n) * n);
    for (int dy = -g; dy <= g; ++dy)
        for (int dx = -g; dx <= g; ++dx) {
            const int d2 = dx * dx + dy * dy;
            const double w = d2 == 0 ? 1.0 : std::exp(L / g / g * d2);
            k[size_t(dy + g) * n + (dx + g)] = std::isfinite(w) ? w : std::numeric_limits<double>::max();
        }
    return k;
}

void FVView::setUpCoord(ChCoord &c, int side) const
{
    c.setScreen(0, 0, side, side);
    c.setReal(accumulator->dMMin, accumulator->gapMax, accumulator->dMMax, accumulator->gapMin);
}

bool FVView::pixelOf(const ChCoord &c, int side, int i, int &px, int &py) const
{
    const double gap = i < accumulator->gapValues.size() ? accumulator->gapValues[i] : 0.0;
    // side * (v - min) / (max - min): the largest value lands on pixel side
    // itself, just outside the picture.
    return toPixel(side * (accumulator->dMValues[i] - c.realX0) / (c.realX1 - c.realX0), px)
           && toPixel(side * (gap - c.realY0) / (c.realY1 - c.realY0), py);
}

void FVView::updateMap()
{
    updateVMap();
    updateVHMap();
    dispA_->update();
}

void FVView::updateVMap()
{
    const int side = scatterSide;
    scatterMap = QImage(side, side, QImage::Format_ARGB32);
    scatterMap.fill(qRgba(255, 255, 255, 0));
    if (accumulator) {
        setUpCoord(scatterCoord, side);
        const QRgb blue = qRgba(0, 0, 255, 255);
        for (int i = 0; i < accumulator->dMValues.size(); ++i) {
            int px, py;
            if (pixelOf(scatterCoord, side, i, px, py) && px >= 0 && px < side && py >= 0 && py < side)
                scatterMap.setPixel(px, py, blue);
        }
    }
    saveMapPicture(scatterMap, QStringLiteral("fvMap.png"));
}

void FVView::updateVHMap()
{
    const int side = heatSide;
    heatMap = QImage(side, side, QImage::Format_ARGB32);
    heatMap.fill(qRgba(255, 255, 255, 0));
    std::vector<double> grid(size_t(side) * side, 0.0);
    double largest = 0;

    if (accumulator) {
        int g = 0;
        const std::vector<double> k = kernel(kernelHW(), borderValue(), &g);
        const int n = 2 * g + 1;
        setUpCoord(heatCoord, side);
        for (int i = 0; i < accumulator->dMValues.size(); ++i) {
            int px, py;
            if (!pixelOf(heatCoord, side, i, px, py))
                continue;
            // Only the kernel cells that fall inside the grid.
            const int x0 = std::max(px - g, 0), x1 = std::min(px + g, side - 1);
            const int y0 = std::max(py - g, 0), y1 = std::min(py + g, side - 1);
            for (int y = y0; y <= y1; ++y) {
                const double *kRow = &k[size_t(y - py + g) * n + (x0 - px + g)];
                double *gRow = &grid[size_t(y) * side];
                for (int x = x0; x <= x1; ++x) {
                    const double v = gRow[x] + *kRow++;
                    gRow[x] = v;
                    if (v > largest)
                        largest = v;
                }
            }
        }
    }

    // Full yellow from colorRange of the largest density up; a range that is
    // not positive shows every reached cell yellow, no point at all all red.
    const double range = colorRange();
    const double scale = largest * range;
    for (int i = 0; i < side; ++i) {
        QRgb *line = reinterpret_cast<QRgb *>(heatMap.scanLine(i));
        const double *gRow = &grid[size_t(i) * side];
        for (int j = 0; j < side; ++j) {
            const double v = gRow[j];
            int m = 0;
            if (v > 0) {
                const double q = (scale > 0) ? v / scale * 255 : 255.0;
                // Densities beyond a double (growing kernels) count as full.
                m = !(q < 255) ? 255 : int(q);
            }
            line[j] = qRgba(255, m, 0, 255);
        }
    }
    saveMapPicture(heatMap, QStringLiteral("fvHMap.png"));
}

void FVView::draw(QPainter *p)
{
    dispA_->cc.setReal(0, 0, scatterSide, scatterSide);
    const QRectF target(0, 0, dispA_->width(), dispA_->height());
    if (!heatMap.isNull())
        p->drawImage(target, heatMap, QRectF(0, 0, heatSide, heatSide));
    if (!scatterMap.isNull())
        p->drawImage(target, scatterMap, QRectF(0, 0, scatterSide, scatterSide));
}
