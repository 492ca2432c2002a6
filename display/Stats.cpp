/*
 * Drives the statistics panel. calcStatistics walks a result map's scan area once per distinct
 * source key to get the moments, extremes and histogram counts, then fits the range markers into
 * the new extremes and commits them through calcSelectedStatistics. draw maps all this onto the
 * canvas on each paint: bars, axis labels, mean and deviation lines, the pointer, the markers and
 * the bar under the image pointer; it also fills the number fields. A press near a marker starts a
 * drag; each move recommits the range and emits rangeSelected when it changed, and release puts
 * the markers back in order.
 */
#include "display/Stats.h"

#include "analysis/Analyzed2DRes.h"
#include "display/ChCoord.h"
#include "display/MouseC.h"
#include "display/StatsMath.h"
#include "frame/DrawText.h"
#include "frame/FieldWidth.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Screen coordinates handed to the painter stay within this many pixels of
// the widget: a marker far outside the values must not reach the rasteriser
// as an int near its limit.
constexpr double kScreenLimit = 1 << 20;
// Pixels the tick marks of the histogram reach below its axis.
constexpr int kTickLength = 10;

} // namespace

QRectF histogramLabelBox(const QRectF &preferred, const QRectF &room)
{
    // An empty room gives a null QRectF, which draw skips.
    if (room.isEmpty())
        return {};
    QRectF box = preferred;
    // e.g. preferred (90, 0, 20, 50) in room (0, 10, 100, 40): the height is cut to 40, the right
    // edge moves to 100 and the top to 10, giving (80, 10, 20, 40).
    box.setWidth(std::min(box.width(), room.width()));
    box.setHeight(std::min(box.height(), room.height()));
    if (box.right() > room.right())
        box.moveRight(room.right());
    if (box.left() < room.left())
        box.moveLeft(room.left());
    if (box.bottom() > room.bottom())
        box.moveBottom(room.bottom());
    if (box.top() < room.top())
        box.moveTop(room.top());
    return box;
}

bool Stats::SourceKey::operator==(const SourceKey &o) const
{
    // The buffer pointer and cell count are compared along with the extremes and fit sums. So a
    // moved or resized buffer invalidates the cache, and so do new values that change the extremes
    // or the fit.
    return map == o.map && values == o.values && cells == o.cells && min == o.min && max == o.max
           && fitN == o.fitN && fitSum == o.fitSum && x0 == o.x0 && x1 == o.x1 && y0 == o.y0
           && y1 == o.y1 && dx == o.dx && dy == o.dy && ix == o.ix && iy == o.iy && xw == o.xw
           && yw == o.yw && bins == o.bins;
}

Stats::SourceKey Stats::keyOf(const Analyzed2DRes *res, const AnalyzeCond &c, int bins)
{
    SourceKey k;
    k.map = res;
    // Only the buffer's address is kept, not its values.
    k.values = res->values;
    k.cells = res->cellCount();
    k.min = res->min;
    k.max = res->max;
    k.fitN = res->surfaceFit.n;
    k.fitSum = res->surfaceFit.sz;
    k.x0 = c.x0;
    k.x1 = c.x1;
    k.y0 = c.y0;
    k.y1 = c.y1;
    k.dx = c.dx;
    k.dy = c.dy;
    k.ix = c.ix;
    k.iy = c.iy;
    k.xw = c.xw;
    k.yw = c.yw;
    k.bins = bins;
    return k;
}

Stats::Stats(QWidget *parent)
    : QFrame(parent)
{
    setupUi(this);
    FieldWidth::fit({Bins}, FieldWidth::wholeNumber(6));
    FieldWidth::fit({Num}, FieldWidth::wholeNumber(8));
    FieldWidth::fit({X, Val, Mean, Sigma, SelMean, SelSigma, SelMin, SelMax}, FieldWidth::result());
    // Both point into DA, the canvas set up by setupUi, so they live as long as it does.
    coord = &DA->cc;
    mouse = &DA->mc;
    pen = QPen(Qt::black);
    pen.setDashPattern({8, 2});
    // Until the first map arrives, counts holds bins zeros and the bins span a range of 1, which
    // gives draw something to lay out.
    bins = binCount();
    binWidth = 1.0 / bins;
    counts = QList<int>(bins, 0);

    connect(DA, &DispA::drawImage2, this, &Stats::draw);
    connect(DA, &DispA::mouseMoved0, this, &Stats::mouseMoved);
    connect(DA, &DispA::mousePressed0, this, &Stats::mousePressed);
    connect(DA, &DispA::mouseReleased0, this, &Stats::mouseReleased);
    connect(ShowOverImage, &QCheckBox::toggled, this, &Stats::toggledShowOverImage);
    // Toggling this box only repaints; the range statistics do not depend on it.
    connect(ShowStatsInSelectedArea, &QCheckBox::toggled, DA, qOverload<>(&QWidget::update));
    FieldWidth::openAtSizeHint(this);
}

Stats::~Stats() = default;

int Stats::binCount()
{
    return binCountOf(Bins->text());
}

void Stats::calcStatistics(Analyzed2DRes *res, const AnalyzeCond &cond)
{
    if (!res)
        return;
    data = res;
    region = cond;
    const int wanted = binCount();
    const SourceKey key = keyOf(res, cond, wanted);
    // The area walk runs only when the key differs, or after releaseMap has cleared cacheValid;
    // moving the markers alone never triggers it.
    if (!cacheValid || !(key == cached)) {
        auto valueAt = [res](int x, int y) { return res->valueAt(x, y); };
        const AreaStats st = areaStatistics(region, valueAt);
        n = st.n;
        min = st.min;
        max = st.max;
        mean = st.mean;
        var = st.var;
        sigma = st.sigma;
        bins = wanted;
        // e.g. min 2, max 4 and 100 bins give 0.02. A map of one value gives 0, which draw and
        // histogramLabels treat as a single bin.
        binWidth = (max - min) / bins;
        counts = histogramCounts(region, valueAt, min, binWidth, bins);
        // A floor of 1 keeps the count axis and the Val ratio from dividing by zero. counts is
        // never empty, since binCountOf returns at least 1.
        maxCount = std::max(1, *std::max_element(counts.cbegin(), counts.cend()));
        cached = key;
        cacheValid = true;
    }
    // This runs on every call, cached or not, so markers left outside new extremes are pulled back
    // in; the initial 1e300 and -1e300 markers take the whole range here.
    RangeMarkers m{lo, hi};
    m.fitInto(min, max);
    lo = m.lo;
    hi = m.hi;
    calcSelectedStatistics();
}

void Stats::releaseMap()
{
    data = nullptr;
    cacheValid = false;
}

void Stats::calcSelectedStatistics()
{
    // The statistics use the committed copy. mouseMoved compares it with the previous copy to
    // decide whether to emit.
    committedLo = lo;
    committedHi = hi;
    const RangeStats r = rangeStatistics(counts, min, binWidth, committedLo, committedHi);
    rangeN = r.n;
    rangeMean = r.mean;
    rangeVar = r.var;
    rangeSigma = r.sigma;
    DA->update();
}

void Stats::toggledShowOverImage(bool)
{
    emit rangeSelected();
}

void Stats::pointedAt(double rx, double ry)
{
    // With no map, e.g. after releaseMap, the pointed value keeps its last reading.
    if (!data)
        return;
    pointed = data->valueAt(ChCoord::truncToInt(rx), ChCoord::truncToInt(ry));
    DA->update();
}

void Stats::setBins(int b)
{
    Bins->setText(QString::number(b));
}

void Stats::setOverImage(bool f)
{
    ShowOverImage->setChecked(f);
}

void Stats::setCalcInSelectedRegion(bool f)
{
    ShowStatsInSelectedArea->setChecked(f);
}

int Stats::screenX(double x) const
{
    const double s = coord->realToScreenX(x);
    // The value is clamped before its conversion to int, so e.g. 1e12 becomes 2^20 and the line
    // simply runs off the widget.
    return ChCoord::truncToInt(std::clamp(s, -kScreenLimit, kScreenLimit));
}

int Stats::screenY(double y) const
{
    const double s = coord->realToScreenY(y);
    return ChCoord::truncToInt(std::clamp(s, -kScreenLimit, kScreenLimit));
}

void Stats::drawVLine(QPainter *p, double x, int yFrom, int yTo)
{
    const int sx = screenX(x);
    p->drawLine(sx, yFrom, sx, yTo);
}

void Stats::draw(QPainter *p)
{
    coord->applyMargins();
    // A histogram of equal values (or none yet) has no extent of its own;
    // give the axis one so the mapping never divides by zero.
    double x0 = min, x1 = max;
    // The negated test also catches NaN and min > max. Example: min = max = 5 gives an axis from
    // 4.5 to 5.5.
    if (!(x1 > x0)) {
        x0 = min - 0.5;
        x1 = min + 0.5;
    }
    coord->setReal(x0, 0, x1, maxCount > 0 ? maxCount : 1);
    // A zero bin width is replaced by 1 here, so the pointer's bin quotient below stays finite.
    const double w = binWidth > 0 ? binWidth : 1;
    const int iy0 = ChCoord::truncToInt(coord->innerY0);
    const int iy1 = ChCoord::truncToInt(coord->innerY1);
    // The screen y of count 0, where every bar starts.
    const int base = screenY(0);

    // A map of one value (or none yet) has no bin width: its one bin, its
    // bar and its one label stand at that value, in the middle of the axis.
    const bool oneValue = !(binWidth > 0);
    auto binCentre = [&](int i) { return oneValue ? min : (i + 0.5) * w + min; };

    p->setPen(QPen(Qt::black, 3));
    // One bar per bin runs from base up to its count, at the bin's centre; e.g. with min 2 and
    // width 0.02, bin 0 stands at 2.01.
    for (int i = 0; i < counts.size(); ++i) {
        const int sx = screenX(binCentre(i));
        p->drawLine(sx, screenY(counts[i]), sx, base);
    }

    p->setPen(QPen(Qt::black, 1));
    // m is the outer width times the left margin fraction, in pixels. labelH truncates twice: once
    // for the row height, then again for its scaled value.
    const int m = int((coord->outerX1 - coord->outerX0) * coord->marginX0);
    const int labelH = int(int((coord->innerY1 - coord->innerY0) / coord->labelRowsDiv) * coord->labelScale);
    // Labels read downwards from under the tick marks: a box 2 m along the
    // text and labelH across it, centred on the tick, kept on the canvas.
    const double across = std::abs(labelH);
    const QRectF room(coord->outerX0, iy0 + kTickLength, coord->outerX1 - coord->outerX0,
                      coord->outerY0 - (iy0 + kTickLength));
    DrawText dt;
    const QFont font = p->font();
    for (const AxisLabel &label : histogramLabels(min, binWidth, bins)) {
        const int sx = screenX(label.x);
        p->drawLine(sx, iy0, sx, iy0 + kTickLength);
        // The preferred box is across pixels wide, centred on the tick, 2 m tall, with its top at
        // iy0 + m/2 - across; histogramLabelBox then moves it into room.
        const QRectF box = histogramLabelBox(QRectF(sx - across / 2, iy0 + 0.5 * m - across, across, 2 * m), room);
        // The room has no height when iy0 + kTickLength reaches outerY0; no labels are drawn then.
        if (box.isEmpty())
            continue;
        // The box's centre is passed with its height and width exchanged, to match the 90-degree
        // turn.
        dt.drawRotatedText(p, 90, QRectF(box.center().x(), box.center().y(), box.height(), box.width()), font,
                           Qt::AlignLeft | Qt::AlignVCenter, 1, label.text, 16, false,
                           QColor());
    }

    p->setPen(QColor(255, 0, 0));
    // The mean line starts 10 pixels past the axis; the deviation lines span iy0 to iy1.
    drawVLine(p, mean, iy0 + 10, iy1);
    p->setPen(QColor(200, 200, 0));
    drawVLine(p, mean - sigma, iy0, iy1);
    drawVLine(p, mean + sigma, iy0, iy1);
    Num->setText(QString::number(n));
    Mean->setText(QString::number(mean, 'g', 6));
    Sigma->setText(QString::number(sigma, 'g', 6));

    // These are dashed copies of the same lines for the range statistics. The Sel fields below are
    // filled whether the lines are shown or not.
    if (ShowStatsInSelectedArea->isChecked()) {
        QPen dashed = pen;
        dashed.setColor(QColor(255, 0, 0));
        p->setPen(dashed);
        drawVLine(p, rangeMean, iy0 + 10, iy1);
        dashed.setColor(QColor(200, 200, 0));
        p->setPen(dashed);
        drawVLine(p, rangeMean - rangeSigma, iy0, iy1);
        drawVLine(p, rangeMean + rangeSigma, iy0, iy1);
    }
    SelMean->setText(QString::number(rangeMean, 'g', 6));
    SelSigma->setText(QString::number(rangeSigma, 'g', 6));

    p->setPen(QColor(0, 200, 200));
    // mouse->x is already in screen pixels, so no mapping is applied.
    p->drawLine(mouse->x, iy0, mouse->x, iy1);
    const double px = coord->screenToRealX(mouse->x);
    X->setText(QString::number(px, 'g', 6));
    // e.g. min 2, w 0.02, pointer at 2.05: quotient 2.5 gives bin 2, and Val shows that bin's
    // count divided by the tallest count.
    const int bi = clampBinIndex((px - min) / w, bins);
    Val->setText(QString::number(maxCount > 0 && bi < counts.size() ? double(counts[bi]) / maxCount : 0.0, 'g', 6));

    p->setPen(QColor(0, 0, 255));
    drawVLine(p, lo, iy0, iy1);
    drawVLine(p, hi, iy0, iy1);
    SelMin->setText(QString::number(lo, 'g', 6));
    SelMax->setText(QString::number(hi, 'g', 6));

    // This divides by binWidth itself. For a zero width, NaN or -inf give bin 0 and +inf gives
    // bins - 1.
    const int pj = clampBinIndex((pointed - min) / binWidth, bins);
    if (pj < counts.size()) {
        p->setPen(QPen(QColor(0, 200, 0), 5));
        const int sx = screenX(binCentre(pj));
        p->drawLine(sx, screenY(counts[pj]), sx, base);
    }
}

void Stats::mousePressed()
{
    const double px = mouse->x;
    // A press within 20 screen pixels grabs a marker. hi is tested last, so when both are near
    // (e.g. lo == hi), hi is the one dragged.
    if (std::fabs(coord->realToScreenX(lo) - px) < 20)
        dragged = &lo;
    if (std::fabs(coord->realToScreenX(hi) - px) < 20)
        dragged = &hi;
}

void Stats::mouseMoved()
{
    if (!dragged)
        return;
    const double x = coord->screenToRealX(mouse->x);
    // A non-finite position leaves the marker where it was.
    if (!std::isfinite(x))
        return;
    *dragged = x;
    const double oldLo = committedLo;
    const double oldHi = committedHi;
    calcSelectedStatistics();
    // This emits only when the committed pair moved, so a move that lands on the same values stays
    // silent.
    if (committedLo != oldLo || committedHi != oldHi)
        emit rangeSelected();
}

void Stats::mouseReleased()
{
    dragged = nullptr;
    RangeMarkers m{lo, hi};
    // lo may pass hi during a drag; release swaps them, so lo <= hi afterwards.
    m.order();
    lo = m.lo;
    hi = m.hi;
}
