/*
 * Draws a target XAFS spectrum with its standard and references, as absorption with pre- and
 * post-edge lines, as a double-normalised curve, or as the raw signal or its Fourier magnitude,
 * and saves them as data files. The energy window lives in xFrom and xTo, with xFullFrom and
 * xFullTo as the range that resetXScale goes back to. Every paint or pointer event rebuilds the
 * mapping cc from the widget's size with setUpMapping, then sets the real window with setWindowX
 * and setWindowY, and only then turns energies into pixels with screenPoint. Mouse panning and
 * wheel zooming change only the energy window; the vertical scale always comes from the curve that
 * is drawn.
 */
#include "spectra/XafsView.h"

#include "analysis/ElemCtrl.h"
#include "display/ColorTables.h"
#include "display/DispA.h"
#include "display/MouseC.h"
#include "frame/FieldWidth.h"
#include "frame/Logging.h"
#include "frame/Utils.h"
#include "frame/WindowPlacement.h"
#include "frame/_FileDialog.h"
#include "spectra/XafsViewMath.h"

#include <QDebug>
#include <QPainter>
#include <cfloat>
#include <cmath>

using namespace XafsViewMath;

namespace {

// The pen comes by value, so the caller's pen keeps its pattern; the dashed copy is returned.
QPen dashed(QPen pen, const QList<qreal> &pattern)
{
    pen.setDashPattern(pattern);
    return pen;
}

// Pen of reference i: its own when the owner gave one, else palette colour i.
QPen referencePen(const QList<QPen> &pens, int i)
{
    return i < pens.size() ? pens[i] : QPen(lineColor(i));
}

} // namespace

XafsView::XafsView(QWidget *parent)
    : QFrame(parent)
{
    setupUi(this);
    FieldWidth::fit({XVal, YVal}, FieldWidth::result());
    // The display's own mouse state, whose x, y and prevX the pointer handlers read in screen
    // pixels.
    mouse = &Xafs->mc;
    toStars_->hide();
    // The view zooms and pans its energy axis itself.
    Xafs->wheelZoom = false;
    Xafs->dragPan = false;

    // Owned by the view; the Save button shows it, and its fileSelected signal starts saveData.
    saveDialog = std::make_unique<_FileDialog>();
    saveDialog->setFileMode(QFileDialog::AnyFile);
    saveDialog->setAcceptMode(QFileDialog::AcceptSave);
    saveDialog->setNameFilters({QStringLiteral("Data File (*.dat)"), QStringLiteral("Any Files (* *.*)")});

    // DispA paints through this signal, handing draw the painter of each frame.
    connect(Xafs, &DispA::drawImage1, this, &XafsView::draw);
    WindowPlacement::showOnClick(Save, saveDialog.get());
    connect(saveDialog.get(), &QFileDialog::fileSelected, this, &XafsView::saveData);
    connect(Xafs, &DispA::mouseMoved0, this, &XafsView::onMouseMoved);
    connect(Xafs, &DispA::wheelMoved0, this, &XafsView::onWheelMoved);
    connect(ResetXScale, &QPushButton::clicked, this, &XafsView::resetXScale);
    connect(toStars_, &QPushButton::clicked, this, &XafsView::toStars);
    FieldWidth::openAtSizeHint(this);
}

XafsView::~XafsView() = default;

// Returns the target's edge energy less the standard's: a target midx of 8981.5 against a
// standard's 8979.0 gives 2.5.
double XafsView::setXafsSpectrum(const XafsSpectrum &s)
{
    target = s;
    fitXRange();
    Xafs->update();
    emit updated();
    return target.midx - standard.midx;
}

void XafsView::setRawSpectrum(const Spectrum &s)
{
    raw = s;
    Xafs->update();
    emit updated();
}

// An empty notice leaves ExtMsg's text as it is until the next draw, which then shows the status
// line in its place.
void XafsView::setNotice(const QString &line)
{
    if (line == notice)
        return;
    notice = line;
    if (!notice.isEmpty())
        ExtMsg->setText(notice);
    Xafs->update();
}

// Both the shown and the full range are set, so resetXScale comes back here; with xMin 8900 and an
// offset of 10 in use, xFrom becomes 8890.
void XafsView::fitXRange()
{
    if (!autoXRange)
        return;
    const double d = target.useOffset ? target.offset : 0;
    xFrom = xFullFrom = target.xMin - d;
    xTo = xFullTo = target.xMax - d;
}

// Only the pointer is kept: the list may hold nulls, which draw and saveData skip, and the default
// destructor deletes none of them.
void XafsView::addReference(XafsSpectrum *s)
{
    references.append(s);
}

void XafsView::update()
{
    Xafs->update();
    emit updated();
}

void XafsView::setNormalize(bool f)
{
    Normalized->setChecked(f);
}

void XafsView::setEnergyCorrection(bool f)
{
    ECorrect->setChecked(f);
}

// These four values are read only by saveData, which builds them into the position tag of the file
// names.
void XafsView::currentPosition(int ix_, int iy_, int hw_, int vw_)
{
    ix = ix_;
    iy = iy_;
    hw = hw_;
    vw = vw_;
}

void XafsView::resetXScale()
{
    xFrom = xFullFrom;
    xTo = xFullTo;
    Xafs->update();
    emit updated();
}

// The block goes out without the energy shift, unlike the target file that saveData writes.
void XafsView::toStars()
{
    QByteArray data;
    target.writeXafsText(&data, false);
    emit sendXafsDataToStars(data);
}

void XafsView::saveData(QString fname)
{
    // Without a spectrum shown there is nothing to write: the standard and a
    // picture of the main window would pass for a saved spectrum.
    if (target.points.isEmpty()) {
        emit nothingToSave(fname);
        return;
    }
    // Each file below adds its own tag to this base ("T", "std" or "other" with the reference's
    // index) and then the "dat" suffix; only the target is written with its energy shift applied.
    const QString base = withTag(fname, positionTag(ix, iy, hw, vw), true);
    const auto nameWith = [&base](const QString &tag) {
        return withSuffix(withTag(base, tag, true), QStringLiteral("dat"), false, true);
    };
    // A failed write emits cannotWrite with the reason and returns false; the other files are
    // still tried.
    const auto save = [this](const XafsSpectrum &s, const QString &name, bool applyShift) {
        QString why;
        const bool written = s.saveXafsText(name, applyShift, &why);
        if (!written)
            emit cannotWrite(name, why);
        return written;
    };
    const QString targetName = nameWith(QStringLiteral("T"));
    const bool targetSaved = save(target, targetName, true);
    save(standard, nameWith(QStringLiteral("std")), false);
    for (int i = 0; i < references.size(); ++i) {
        if (references[i])
            save(*references[i], nameWith(QStringLiteral("other%1").arg(i)), false);
    }
    qCDebug(lcSpectra).noquote() << "xafs view : save data" << base << targetName;
    // Only a file that exists may be reported as saved.
    if (targetSaved)
        emit savedXafsData(targetName);
    // The screen picture is asked for even when the target file failed.
    emit saveScreenAs(base);
}

// ---- mapping ----------------------------------------------------------------

void XafsView::setUpMapping()
{
    // Taken from the widget's present size on each call, so a resize between events is picked up;
    // it must come before setWindowX, setWindowY and screenPoint.
    cc.setScreen(0, Xafs->height(), Xafs->width(), 0);
    cc.applyMargins();
}

void XafsView::setWindowX(double x0, double x1)
{
    usableWindow(x0, x1);
    cc.setRealX(x0, x1);
}

void XafsView::setWindowY(double y0, double y1)
{
    usableWindow(y0, y1);
    cc.setRealY(y0, y1);
}

QPoint XafsView::screenPoint(double x, double y) const
{
    return QPoint(toPixel(cc.realToScreenX(x)), toPixel(cc.realToScreenY(y)));
}

// Yields an empty list when no element list is set; null entries are skipped, and each edge pairs
// the element's edge energy with its name.
QList<QPair<double, QString>> XafsView::elementEdges() const
{
    QList<QPair<double, QString>> edges;
    if (!elements)
        return edges;
    for (const ElemCtrl *e : *elements) {
        if (e)
            edges.append({e->edgeEnergy(), e->Name->text()});
    }
    return edges;
}

// ---- pointer and wheel ------------------------------------------------------

void XafsView::onMouseMoved()
{
    // Without target points there is no window to read, and the readouts keep their last text.
    if (target.points.isEmpty())
        return;
    setUpMapping();
    // The vertical window must be that of the curve on screen, or the Y readout would not match
    // what the pointer is over.
    const Spectrum &shown = Normalized->isChecked() ? target.doubleNormalized : target;
    setWindowX(xFrom, xTo);
    setWindowY(shown.yMin, shown.yMax);

    const double e = cc.screenToRealX(mouse->x);
    XVal->setText(QStringLiteral("%1").arg(e, 0, 'f', 1));
    YVal->setText(QStringLiteral("%1").arg(cc.screenToRealY(mouse->y), 0, 'f', 3));
    const double offset = target.useOffset ? target.offset : 0;
    // fitXRange took the offset off the axis, so adding it back gives the energy that the points
    // themselves are stored at.
    Position->setText(QString::number(pointIndexAt(target.points, e + offset)));

    // With a button held in mode 0 the window follows the drag: if the previous pointer maps to
    // 9000 eV and the current one to 9010 eV, it pans by -10.
    if (mouse->isPressed && MouseC::mouseModeCode(mouse->pressButton, mouse->pressModifiers) == 0)
        panBy(xFrom, xTo, cc.screenToRealX(mouse->prevX) - cc.screenToRealX(mouse->x));
}

void XafsView::onWheelMoved()
{
    if (target.points.isEmpty())
        return;
    setUpMapping();
    const double anchor = cc.screenToRealX(mouse->x);
    // The energy under the pointer stays under it while the window scales by the display's zoom
    // factor.
    zoomAbout(xFrom, xTo, anchor, Xafs->zoomFactor);
    setWindowX(xFrom, xTo);
    // The readouts are taken again through the new window, so they show the energy now under the
    // pointer.
    XVal->setText(QString::number(cc.screenToRealX(mouse->x), 'g', 6));
    YVal->setText(QString::number(cc.screenToRealY(mouse->y), 'g', 6));
    Xafs->update();
    emit updated();
}

// ---- paint ------------------------------------------------------------------

void XafsView::draw(QPainter *p)
{
    const bool eCorr = ECorrect->isChecked();
    setUpMapping();

    const bool showRaw = ShowRaw->isChecked();
    QPolygon rawLine;
    QColor rawColor;
    // Exactly one of three pictures: normalised, absorption, or the raw curve, which is drawn
    // after the grid.
    if (!showRaw) {
        if (Normalized->isChecked())
            drawNormalized(p, eCorr);
        else
            drawAbsorption(p, eCorr);
    } else {
        // The raw and Fourier windows are set before anything is drawn, so
        // the grid below labels the curve that is shown.
        const bool showFft = ShowFFT->isChecked();
        // rawCurve sets the window itself, so the marker, edge lines and grid below are placed in
        // point indices, not energies.
        rawLine = rawCurve(showFft);
        rawColor = showFft ? QColor(0, 192, 0) : QColor(192, 0, 0);
    }

    // A marker energy of zero or below draws no marker.
    if (markerE > 0) {
        p->setPen(QColor(0, 224, 0));
        drawVerticalLine(p, markerE);
    }
    const QList<QPair<double, QString>> edges = elementEdges();
    p->setPen(QPen(QColor(255, 0, 0), 1));
    for (const auto &edge : edges)
        drawVerticalLine(p, edge.first);
    p->setPen(QPen(QColor(255, 0, 0), 2));
    drawVerticalLine(p, target.midx);

    drawGrid(p);
    drawElementNames(p, edges);

    if (showRaw) {
        p->setPen(rawColor);
        p->drawPolyline(rawLine);
    }

    // A notice takes the place of the status text for as long as it is set.
    ExtMsg->setText(notice.isEmpty() ? statusText(target.dMut,
                                                  withThousandsSeparators(QString::number(target.midx, 'g', 6)),
                                                  target.outOfRange, target.noisy)
                                     : notice);
}

void XafsView::drawNormalized(QPainter *p, bool eCorr)
{
    const Spectrum &tn = target.doubleNormalized;
    setWindowX(xFrom, xTo);
    setWindowY(tn.yMin, tn.yMax);

    // Standard and references: normalised value k at the energy of point k.
    const auto normalizedCurve = [this](const XafsSpectrum &s) {
        // Value k of the normalised curve goes at the energy of point k; a normalised series
        // shorter than the points gives 0 for the rest.
        const QList<QPointF> &dn = s.doubleNormalized.points;
        QPolygon line;
        line.reserve(s.points.size());
        for (int k = 0; k < s.points.size(); ++k)
            line.append(screenPoint(s.energyAt(k), k < dn.size() ? dn[k].y() : 0.0));
        return line;
    };
    if (!standard.doubleNormalized.points.isEmpty()) {
        p->setPen(QColor(255, 0, 0));
        p->drawPolyline(normalizedCurve(standard));
    }
    for (int i = 0; i < references.size(); ++i) {
        const XafsSpectrum *ref = references[i];
        // The pen index stays i even when earlier references are skipped, so each reference keeps
        // the colour of its slot.
        if (!ref || !ref->valid)
            continue;
        p->setPen(referencePen(pens, i));
        p->drawPolyline(normalizedCurve(*ref));
    }

    p->setPen(QPen(Qt::black, 2));
    // With energy correction the normalised curve moves left by eShift; the gap test uses the
    // moved energies.
    const double shift = eCorr ? target.eShift : 0.0;
    QPolygon line;
    double previous = 0;
    for (int k = 0; k < tn.points.size(); ++k) {
        const double e = tn.points[k].x() - shift;
        // A scan gap ends the polyline, so no straight segment bridges the missing energies.
        if (k > 0 && isScanGap(previous, e)) {
            p->drawPolyline(line);
            line.clear();
        }
        line.append(screenPoint(e, tn.points[k].y()));
        previous = e;
    }
    p->drawPolyline(line);
}

void XafsView::drawAbsorption(QPainter *p, bool eCorr)
{
    setWindowX(xFrom, xTo);
    setWindowY(target.yMin, target.yMax);

    // Each absorption curve gets its own vertical scale.
    const auto drawWithLines = [this, p](const XafsSpectrum &s, const QPen &linePen, const QPen &curvePen) {
        // Each spectrum draws against its own yMin and yMax, so curves of different heights all
        // fill the plot.
        setWindowY(s.yMin, s.yMax);
        QPolygon pre, post, curve;
        pre.reserve(s.points.size());
        post.reserve(s.points.size());
        curve.reserve(s.points.size());
        for (int k = 0; k < s.points.size(); ++k) {
            const double e = s.energyAt(k);
            pre.append(screenPoint(e, s.pre.value(e)));
            post.append(screenPoint(e, s.post.value(e)));
            curve.append(screenPoint(e, s.points[k].y()));
        }
        p->setPen(linePen);
        p->drawPolyline(pre);
        p->drawPolyline(post);
        p->setPen(curvePen);
        p->drawPolyline(curve);
    };
    if (!standard.points.isEmpty())
        drawWithLines(standard, dashed(QPen(QColor(220, 192, 0)), {6, 2}), QPen(QColor(255, 0, 0)));
    for (int i = 0; i < references.size(); ++i) {
        const XafsSpectrum *ref = references[i];
        if (!ref || !ref->valid)
            continue;
        const QPen pen = referencePen(pens, i);
        drawWithLines(*ref, dashed(pen, {6, 2}), pen);
    }

    // Target: the edge lines stay at the measured energies while the curve
    // moves with the energy correction; scan gaps break all three.
    setWindowY(target.yMin, target.yMax);
    // The target's vertical window was set again just above, after the standard and references
    // changed it.
    const QPen curvePen(Qt::black, 2);
    const QPen prePen = dashed(QPen(QColor(0, 192, 220)), {8, 3});
    const QPen postPen = dashed(QPen(QColor(0, 220, 192)), {8, 3, 3, 3});
    const double shift = eCorr ? target.eShift : 0.0;
    QPolygon pre, post, curve;
    const auto flush = [&]() {
        p->setPen(prePen);
        p->drawPolyline(pre);
        p->setPen(postPen);
        p->drawPolyline(post);
        p->setPen(curvePen);
        p->drawPolyline(curve);
        pre.clear();
        post.clear();
        curve.clear();
    };
    double previous = 0;
    for (int k = 0; k < target.points.size(); ++k) {
        const double x = target.energyAt(k);
        const double e = x - shift;
        if (k > 0 && isScanGap(previous, e))
            flush();
        // The edge lines use the measured energy x while the curve uses the corrected e, so only
        // the curve moves with the correction.
        pre.append(screenPoint(x, target.pre.value(x)));
        post.append(screenPoint(x, target.post.value(x)));
        curve.append(screenPoint(e, target.points[k].y()));
        previous = e;
    }
    flush();
}

QPolygon XafsView::rawCurve(bool showFft)
{
    QPolygon line;
    const int n = int(raw.points.size());
    if (showFft) {
        // The transform is sized to the raw point count on each draw, so a new raw spectrum needs
        // no other step.
        fft.setSize(n);
        fft.forward(raw);
        const double *v = fft.magnitude();
        double lo, hi;
        // fftWindow gives the number of magnitudes to draw and their vertical bounds in lo and hi.
        const int m = fftWindow(v, n, lo, hi);
        // Only the first tenth of the range is shown, by integer division: 1000 points give 0 to
        // 100.
        setWindowX(0, n / 10);
        setWindowY(lo, hi);
        line.reserve(m);
        for (int k = 0; k < m; ++k)
            line.append(screenPoint(k, v[k]));
        return line;
    }
    // An empty raw spectrum passes the inverted window DBL_MAX to -DBL_MAX, not its bounds, and
    // draws no point.
    const double lo = n > 0 ? raw.yMin : DBL_MAX;
    const double hi = n > 0 ? raw.yMax : -DBL_MAX;
    setWindowX(0, n);
    setWindowY(lo, hi);
    line.reserve(n);
    for (int k = 0; k < n; ++k)
        line.append(screenPoint(k, raw.points[k].y()));
    return line;
}

void XafsView::drawVerticalLine(QPainter *p, double e)
{
    // The line spans the inner plot from innerY0 to innerY1 at the energy's pixel column.
    const int x = toPixel(cc.realToScreenX(e));
    p->drawLine(x, toPixel(cc.innerY0), x, toPixel(cc.innerY1));
}

void XafsView::drawGrid(QPainter *p)
{
    const QPen framePen(QColor(192, 192, 192), 2);
    p->setPen(framePen);
    const int x0 = toPixel(cc.innerX0), x1 = toPixel(cc.innerX1);
    const int y0 = toPixel(cc.innerY0), y1 = toPixel(cc.innerY1);
    p->drawLine(x0, y0, x1, y0);
    p->drawLine(x0, y1, x1, y1);
    p->drawLine(x0, y0, x0, y1);
    p->drawLine(x1, y0, x1, y1);

    p->setPen(QPen(QColor(192, 192, 192), 1));
    // One label cell: r is negative, since y runs upwards.
    const int r = toPixel((cc.innerY1 - cc.innerY0) / cc.labelRowsDiv);
    // A label cell's width is one column of the inner plot, scaled by labelScale.
    const int c = toPixel(toPixel((cc.innerX1 - cc.innerX0) / cc.labelColsDiv) * cc.labelScale);
    const int labelHeight = toPixel(cc.labelScale * r);
    const int flags = Qt::AlignHCenter | Qt::AlignTop;

    double step, first, last;
    ChCoord::niceTicks(cc.realX0, cc.realX1, step, first, last);
    for (double t : tickValues(first, last, step)) {
        const double x = cc.realToScreenX(t);
        drawVerticalLine(p, t);
        // Each energy label is centred on its tick in a box ten cells wide, one label row from
        // innerY0.
        dt.drawFittedText(p, QRectF(x - 5 * c, cc.innerY0 - r, 10 * c, labelHeight), QFont(), flags, 1,
                          QString::number(t, 'g', 6), 12);
    }
    ChCoord::niceTicks(cc.realY0, cc.realY1, step, first, last);
    for (double t : tickValues(first, last, step)) {
        const double y = cc.realToScreenY(t);
        p->drawLine(x0, toPixel(y), x1, toPixel(y));
        // Each value label sits right-aligned in the left margin, ending one cell before innerX0,
        // half a row around its grid line.
        dt.drawFittedText(p, QRectF(0, y - r / 2, cc.innerX0 - c, r), QFont(),
                          Qt::AlignRight | Qt::AlignTop, 1, QString::number(t, 'g', 6), 12);
    }
}

void XafsView::drawElementNames(QPainter *p, const QList<QPair<double, QString>> &edges)
{
    if (edges.isEmpty())
        return;
    p->setPen(QColor(192, 192, 0));
    const int r = toPixel((cc.innerY1 - cc.innerY0) / cc.labelRowsDiv);
    const int cp = toPixel(r * cc.labelScale);
    // The name reads upwards along the element's edge line.
    for (const auto &edge : edges) {
        // The box is as long as the plot is high and one label cell thick, starting half a cell to
        // the right of the edge line at mid height, so turned by 270 degrees the name runs along
        // the line.
        const QRectF box(cc.realToScreenX(edge.first) + cp / 2, (cc.innerY0 + cc.innerY1) / 2,
                         cc.innerY0 - cc.innerY1, cp);
        dt.drawRotatedText(p, 270, box, QFont(), Qt::AlignHCenter | Qt::AlignTop, 1, edge.second, 12,
                           false, QColor());
    }
}
