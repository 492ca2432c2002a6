// Body: overlay, cross sections, read-outs and remembered positions.

#include "mainwindow/Body.h"

#include "analysis/AElemsConds.h"
#include "analysis/Analyzer.h"
#include "analysis/Analyzer2.h"
#include "analysis/AnalyzeProc.h"
#include "analysis/ElemCtrl.h"
#include "analysis/LCFReference.h"
#include "analysis/FeatureValue.h"
#include "automation/BatchCtrl.h"
#include "automation/BatchDispatcher.h"
#include "automation/CmdActions.h"
#include "automation/CmdExecutor.h"
#include "automation/CmdLine.h"
#include "calibration/CalibCtrl.h"
#include "calibration/EShiftMapFile.h"
#include "display/ColorTables.h"
#include "earlier/Edition.h"
#include "frame/ConfigStore.h"
#include "frame/ElementTable.h"
#include "frame/Globals.h"
#include "frame/Logging.h"
#include "frame/Utils.h"
#include "frame/VictoreenTable.h"
#include "input/BoxSumTable.h"
#include "input/ErrPoints.h"
#include "input/LoadTiff.h"
#include "input/SelectDataFiles.h"
#include "input/TiffData.h"
#include "frame/_FileDialog.h"
#include "mainwindow/AreaSpectraWriter.h"
#include "mainwindow/BodyFormFields.h"
#include "mainwindow/DarkCheck.h"
#include "mainwindow/FourierCheck.h"
#include "mainwindow/ImageOverlay.h"
#include "mainwindow/ImageProfiles.h"
#include "mainwindow/RememberedPositions.h"
#include "mainwindow/SaveDataCfg.h"
#include "mainwindow/SaveDataFiles.h"
#include "mainwindow/ScanArea.h"
#include "mainwindow/SumUpCtrl.h"
#include "mainwindow/SumUpMap.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QThread>

#include <cmath>
#include <limits>

// ---- overlay, profiles, read-outs and remembered positions

void Body::connectOverlay()
{
    connect(dispA, &DispA::drawImage2, this, &Body::draw);
    connect(dispA, &DispA::mouseMoved0, this, &Body::onMouseMovedInDispA);
    connect(dispA, &DispA::mousePressed0, this, &Body::onMousePressedInDispA);
    // After XafsView::toStars: a plain right click sends the spectrum first.
    connect(dispA, &ImgDispA::mouseRPressed, this, &Body::savePos);
    connect(SelAreaFull, &QAbstractButton::clicked, this, &Body::selAreaFull);
    connect(PosX, &QLineEdit::editingFinished, this, &Body::newCurPos);
    connect(PosY, &QLineEdit::editingFinished, this, &Body::newCurPos);
    connect(PosMem, &QAbstractButton::clicked, this, &Body::savePos);
    connect(PosGo, &QAbstractButton::clicked, this, &Body::rememberPos);
    connect(PosDel, &QAbstractButton::clicked, this, &Body::deletePos);
    connect(CheckVals, &QAbstractButton::clicked, this, &Body::showAnalyzedVals);
}

const TiffData *Body::profileImage(bool i1Shown) const
{
    const QList<TiffData *> &stack = i1Shown ? i1Data : i0Data;
    const int i = (i1Shown ? SelectI1Files : SelectI0Files)->Selected->currentIndex();
    return i >= 0 && i < stack.size() ? stack.at(i) : nullptr;
}

Spectrum Body::rowProfile(int y, int alongHalf, int acrossHalf, bool i1Shown)
{
    // An I1 profile is normalised by the I0 stack, an I0 profile is not;
    // none is read against I0 images of another size.
    if (i1Shown && StackAbsorption::misfitImage(i1Data, i0Data))
        return Spectrum();
    return ImageProfiles::rowProfile(profileImage(i1Shown), imageWidth, imageHeight, y, alongHalf, acrossHalf,
                                     i1Shown ? &i0Data : nullptr, FluoType->isChecked());
}

Spectrum Body::columnProfile(int x, int alongHalf, int acrossHalf, bool i1Shown)
{
    if (i1Shown && StackAbsorption::misfitImage(i1Data, i0Data))
        return Spectrum();
    return ImageProfiles::columnProfile(profileImage(i1Shown), imageWidth, imageHeight, x, alongHalf,
                                        acrossHalf, i1Shown ? &i0Data : nullptr, FluoType->isChecked());
}

void Body::showValuesAt(int ix, int iy)
{
    pointerValuesShown = true;
    if (ShowResAnalysis->isChecked()) {
        if (const Analyzed2DRes *m = analyzer->currentMap()) {
            Value->setText(ImageOverlay::mapValueText(*m, ix, iy));
            if (!Edition::isEarlier())
                Value->setCursorPosition(0);
            Value2->setText(ImageOverlay::mapSurfaceText(*m, ix, iy));
        }
    } else if (const TiffData *d = currentShownImage()) {
        Value->setText(ImageOverlay::pixelValueText(*d, ix, iy));
        // An image has no fitted surface: a map's, of another pixel or
        // another picture, would stand beside its value.
        Value2->clear();
    }
    if (darkData)
        DarkValue->setText(ImageOverlay::darkValueText(*darkData, ix, iy));
}

void Body::showCrossSections()
{
    const bool i1Shown = ShowData->isChecked();
    HCross->profile = rowProfile(curY, 1, viewHalfH(), i1Shown);
    HCross->markerPos = curX;
    HCross->update();
    VCross->profile = columnProfile(curX, 1, viewHalfW(), i1Shown);
    // The vertical profile runs from the bottom (x = height - row), so the
    // marker of row curY sits where that row's point is drawn.
    VCross->markerPos = ChCoord::truncToInt(double(imageHeight) - curY);
    VCross->update();
}

void Body::clearCrossSections()
{
    HCross->profile = Spectrum();
    HCross->update();
    VCross->profile = Spectrum();
    VCross->update();
}

void Body::alignCrossSections()
{
    const QRectF v = dispA->viewWindow();
    HCross->setSpan(v.left(), v.right());
    VCross->setSpan(double(imageHeight) - v.bottom(), double(imageHeight) - v.top());
}

void Body::onMouseMovedInDispA()
{
    // A move without a button has made the pointer's pixel the current
    // position already; a drag leaves the position, and so the cross
    // sections and the values: all name the pixel the fields show.
    if (dispA->mc.isPressed)
        return;
    showCrossSections();
    showValuesAt(curX, curY);
}

void Body::onMousePressedInDispA()
{
    const MouseC &mc = dispA->mc;
    qCDebug(lcMainWindow) << "pressed" << dispA->cc.screenToRealX(mc.x) << dispA->cc.screenToRealY(mc.y)
             << MouseC::mouseModeCode(mc.button, mc.modifiers)
             << MouseC::mouseModeCode(mc.pressButton, mc.pressModifiers);
}

void Body::draw(QPainter *p)
{
    const ChCoord &cc = dispA->cc;
    const int hw = viewHalfW();
    const int hh = viewHalfH();
    alignCrossSections();
    ImageOverlay::drawCursor(p, cc, curX, curY, hw, hh, imageWidth, imageHeight);

    // A click leaves an area of no width or height, which is none: the
    // label then names the view window the next scan covers.
    if (dispA->hasArea() || dispA->selecting) {
        p->setPen(QColor(192, 192, 255));
        const QRectF area = dispA->selectedArea();
        p->drawRect(ImageOverlay::screenRect(cc, area));
        BoxSize->setText(ImageOverlay::areaText(area));
    } else {
        // Without a selection a scan covers the view window: the label
        // names what the next one will cover, not an area cleared since.
        BoxSize->setText(i1Data.isEmpty() ? QString() : ImageOverlay::areaText(dispA->viewWindow()));
    }
    if (i0DarkAreaOn) {
        p->setPen(QColor(192, 255, 192));
        p->drawRect(ImageOverlay::screenRect(cc, i0DarkArea));
    }
    if (i1DarkAreaOn) {
        p->setPen(QColor(255, 192, 192));
        p->drawRect(ImageOverlay::screenRect(cc, i1DarkArea));
    }
    CBar->update();

    if (statsRangeOn && stats.ShowOverImage->isChecked()) {
        p->setPen(QColor(255, 200, 200));
        if (const Analyzed2DRes *m = analyzer->currentMap()) {
            AnalyzeCond ac;
            askAnalyzeCond(ac);
            ImageOverlay::rangeBlocks(cc, *m, ac, statsRangeLow, statsRangeHigh, rangeRects);
            p->drawRects(rangeRects);
        }
    }
    // The statistics panel follows every repaint, except during a scan.
    if (!analyzing)
        showStatistics();

    QStringList items;
    items.reserve(PosSelect->count());
    for (int i = 0; i < PosSelect->count(); ++i)
        items.append(PosSelect->itemText(i));
    p->setPen(QColor(200, 128, 0));
    ImageOverlay::drawPositions(p, cc, items, hw, hh);

    // The read-outs follow what is shown (another map or image, a map
    // refilled), read at the pixel the position fields name: a repaint
    // after a zoom or a reset with the pointer elsewhere moves no pixel.
    if (pointerValuesShown)
        showValuesAt(curX, curY);
}

void Body::selAreaFull()
{
    if (imageWidth <= 0 || imageHeight <= 0)
        return;
    // The area is half-open, [0, width) x [0, height): every pixel.
    dispA->setSelectedArea(0, 0, imageWidth, imageHeight);
}

// A typed coordinate as an int by truncation; -1 (outside) when it has none.
static int typedCoordinate(const QLineEdit *e)
{
    bool ok = false;
    const double v = e->text().toDouble(&ok);
    return ChCoord::truncToInt(ok ? v : 0.0, -1);
}

void Body::moveCurrentTo(int x, int y)
{
    // A coordinate outside the first I1 image leaves that coordinate as it was.
    const TiffData *first = i1Data.first();
    if (x >= 0 && x < first->width)
        curX = x;
    if (y >= 0 && y < first->height)
        curY = y;
    showXafsSpectrum();
    showCrossSections();
}

void Body::newCurPos()
{
    if (i1Data.isEmpty())
        return;
    const int x = typedCoordinate(PosX);
    const int y = typedCoordinate(PosY);
    moveCurrentTo(x, y);
}

void Body::savePos()
{
    PosSelect->addItem(RememberedPositions::itemText(PosLbl->text(), PosX->text(), PosY->text()));
    updatePosLbl();
}

void Body::updatePosLbl()
{
    PosLbl->setText(RememberedPositions::nextLabel(PosLbl->text()));
}

void Body::rememberPos()
{
    if (i1Data.isEmpty())
        return;
    QString label;
    int x = 0;
    int y = 0;
    RememberedPositions::parseItem(PosSelect->currentText(), label, x, y);
    moveCurrentTo(x, y);
}

void Body::deletePos()
{
    const int i = PosSelect->currentIndex();
    if (i >= 0)
        PosSelect->removeItem(i);
    update();
    dispA->update();
}

void Body::showAnalyzedVals()
{
    const Analyzed2DRes *m = analyzer->currentMap();
    if (!m)
        return;
    qCDebug(lcMainWindow) << "vals of " << m->name;
    for (int iy = 0; iy < m->cond.height; ++iy)
        for (int ix = 0; ix < m->cond.width; ++ix)
            qCDebug(lcMainWindow).noquote() << QString::asprintf("%4d %4d %15.6f %15.6f", ix, iy, m->valueAt(ix, iy),
                                                    m->procValueAt(ix, iy));
}
