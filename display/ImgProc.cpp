/*
 * Turns the record it is given into pictures for the Image Processor window. The record's pixels
 * are bordered and run through edge detection, the edges are binarised at a threshold set by
 * slider or text field, and the result is shown either as a heat picture through the colour bar or
 * compared with a stored reference at the offset in the shift fields. Control runs setImageData,
 * edgeDetect, applySliderPosition, binarize, drawOnImage, drawPicture, showPicture in that order.
 * The shift fields are relative to baseShiftX/Y, the record's shift when its edges were computed;
 * emitShift adds them back.
 */
#include "display/ImgProc.h"

#include "display/ColorBar.h"
#include "display/ProcDispA.h"
#include "frame/FieldWidth.h"
#include "frame/Logging.h"
#include "input/TiffData.h"

#include <QDebug>
#include <QImage>

#include <algorithm>

namespace {

// Shift fields are whole pixels; far beyond any image size they are cut so
// that a neighbour of the offset never overflows an int.
constexpr int kMaxShift = 1000000000;

// Works in qint64 so that a sum of two shifts cannot overflow before it is cut: a field at
// 999999999 plus a base of 5 gives 1000000004, which comes back as 1000000000.
int clampShift(qint64 v)
{
    return int(std::clamp<qint64>(v, -kMaxShift, kMaxShift));
}

int shiftOf(const QLineEdit *field)
{
    // QString::toInt gives 0 for empty, non-numeric or out-of-range text, so such a field reads as
    // offset 0.
    return clampShift(field->text().toInt());
}

} // namespace

ImgProc::ImgProc(QWidget *parent)
    : QFrame(parent)
{
    // Gives TiffData* a meta-type name, which imgShift needs to travel over a queued connection.
    qRegisterMetaType<TiffData *>("TiffData*");
    setupUi(this);
    FieldWidth::fit({BinThV, MinEdgeV, MaxEdgeV}, FieldWidth::result());
    FieldWidth::fit({NormScolarP}, FieldWidth::wholeNumber(6));
    FieldWidth::fit({ShiftX, ShiftY}, FieldWidth::wholeNumber(5, true));
    // sp starts from the value the form puts in the field.
    sp = NormScolarP->text().toDouble();
    CBar->setImageFormat(kHeatFormat);
    CBar->paintCBar();

    connect(EdgeDetect, &QCheckBox::toggled, this, &ImgProc::toggledEdgeDetect);
    // BinaryImage and Compare share the Edge Detect slot: every mode change asks for the record
    // again, so the whole chain runs anew.
    connect(BinaryImage, &QCheckBox::toggled, this, &ImgProc::toggledEdgeDetect);
    connect(BinThV, &QLineEdit::editingFinished, this, &ImgProc::setBinThV);
    connect(BinThVSlider, &QSlider::sliderMoved, this, &ImgProc::movedBinThVSlider);
    connect(SetRef, &QPushButton::clicked, this, &ImgProc::setRefBin);
    connect(Compare, &QCheckBox::toggled, this, &ImgProc::toggledEdgeDetect);
    connect(ShiftX, &QLineEdit::editingFinished, this, &ImgProc::drawOnImage);
    connect(ShiftY, &QLineEdit::editingFinished, this, &ImgProc::drawOnImage);
    connect(ShiftL, &QToolButton::clicked, this, &ImgProc::shiftBinImg);
    connect(ShiftR, &QToolButton::clicked, this, &ImgProc::shiftBinImg);
    connect(ShiftU, &QToolButton::clicked, this, &ImgProc::shiftBinImg);
    connect(ShiftD, &QToolButton::clicked, this, &ImgProc::shiftBinImg);
    connect(ShiftAuto, &QPushButton::clicked, this, &ImgProc::autoShiftBinImg);
    connect(SetShift, &QPushButton::clicked, this, &ImgProc::setShift);
    connect(AAutoShift, &QCheckBox::toggled, this, &ImgProc::drawOnImage);
    connect(ClearAllShifts, &QPushButton::clicked, this, &ImgProc::clearAllShifts);
    connect(CBar, &ColorBar::cBarUpdating, this, &ImgProc::drawOnImage);
    connect(this, &ImgProc::updateImg, this, &ImgProc::drawOnImage);
    FieldWidth::openAtSizeHint(this);
}

ImgProc::~ImgProc()
{
    // DispA lets go of the picture before it is deleted, so it is never left pointing at freed
    // memory.
    DispA->setImage(nullptr);
    delete picture;
}

void ImgProc::setImageData(TiffData *d)
{
    // Null clears the record even with Edge Detect unchecked. With it unchecked, a non-null record
    // is not taken.
    if (!d)
        data = nullptr;
    if (!EdgeDetect->isChecked())
        return;
    data = d;
    if (!d) {
        width = height = 0;
        return;
    }
    width = d->width;
    height = d->height;
    edgeDetect();
}

void ImgProc::toggledEdgeDetect(bool)
{
    // The flag is not used: the main window answers by calling setImageData, which checks the
    // boxes itself.
    emit askGiveData();
}

void ImgProc::edgeDetect()
{
    if (!data)
        return;
    const TiffData *d = data;
    fillPadded(padded, width, height, [d](int x, int y) { return d->pixelValue(x, y); });
    if (!edge)
        edge = std::make_unique<ProcImage>();
    prewittEdges(padded, width, height, *edge);

    // Keep the fields at the same absolute shift against this image's own.
    const QPoint f = shiftFields();
    // Keeps the absolute shift fixed. Fields at 3, an old base of 10 and a new record shift of 12
    // give 3 + 10 − 12 = 1, which is still 13 in absolute terms.
    setShiftFields(QPoint(clampShift(qint64(f.x()) + baseShiftX - d->shiftX),
                          clampShift(qint64(f.y()) + baseShiftY - d->shiftY)));
    baseShiftX = d->shiftX;
    baseShiftY = d->shiftY;

    MinEdgeV->setText(QString::number(edge->min, 'g', 6));
    MaxEdgeV->setText(QString::number(edge->max, 'g', 6));
    // Puts the slider's position on the new edge range, so the threshold follows the record.
    applySliderPosition(BinThVSlider->value());
}

void ImgProc::movedBinThVSlider(int pos)
{
    // sliderMoved arrives before the slider takes the position as its value.
    applySliderPosition(pos);
}

void ImgProc::newBinThV()
{
    applySliderPosition(BinThVSlider->value());
}

void ImgProc::applySliderPosition(int pos)
{
    const double mn = MinEdgeV->text().toDouble();
    const double mx = MaxEdgeV->text().toDouble();
    // The slider runs 0..1000 across the range. Position 500 with edges from 0 to 2 gives
    // threshold 1. The text keeps only six significant digits.
    const double t = pos / 1000.0 * (mx - mn) + mn;
    BinThV->setText(QString::number(t, 'g', 6));
    binarize();
    drawOnImage();
}

void ImgProc::setBinThV()
{
    // The inverse of applySliderPosition. Threshold 1 with edges from 0 to 2 gives q = 500 and
    // position 500. A negative or NaN q gives 0, and equal ends give 0.
    const double t = BinThV->text().toDouble();
    const double mn = MinEdgeV->text().toDouble();
    const double mx = MaxEdgeV->text().toDouble();
    int pos = 0;
    if (mx != mn) {
        // Clamped while still a double: a far-off threshold must not reach
        // an int conversion out of range.
        const double q = (t - mn) / (mx - mn) * 1000;
        if (q > 999)
            pos = 999;
        else if (q > 0)
            pos = int(q);
    }
    BinThVSlider->setValue(pos);
    binarize();
    drawOnImage();
}

void ImgProc::binarize()
{
    // No-op until edges exist.
    if (!data || !edge)
        return;
    if (!bin)
        bin = std::make_unique<ProcImage>();
    ::binarize(*edge, BinThV->text().toDouble(), *bin);
    // The matcher always compares against the latest binary image.
    matcher.setImage(*bin);
}

void ImgProc::setRefBin()
{
    if (!bin)
        return;
    if (!refBin)
        refBin = std::make_unique<ProcImage>();
    *refBin = *bin;
    refBin->computeRange();
    matcher.setReference(*refBin);
    drawOnImage();
}

void ImgProc::shiftBinImg()
{
    QPoint s = shiftFields();
    const QObject *b = sender();
    // The sender tells which arrow was clicked. Any other sender leaves the offset as it is.
    if (b == ShiftU)
        s.ry() -= 1;
    else if (b == ShiftD)
        s.ry() += 1;
    else if (b == ShiftR)
        s.rx() += 1;
    else if (b == ShiftL)
        s.rx() -= 1;
    setShiftFields(s);
    drawOnImage();
}

void ImgProc::autoShiftBinImg()
{
    autoShiftBinImg0();
    // A redraw through drawOnImage would search again when AAutoShift is checked.
    drawPicture(false); // the search has just run
}

bool ImgProc::comparable() const
{
    if (!bin) {
        qCDebug(lcDisplay) << "no bin image";
        return false;
    }
    if (!refBin) {
        qCDebug(lcDisplay) << "no ref bin image";
        return false;
    }
    // comparisonPicture walks both images with one row stride, so their sizes must match.
    if (bin->width != refBin->width || bin->height != refBin->height) {
        qCDebug(lcDisplay) << "size mis-match";
        return false;
    }
    return true;
}

bool ImgProc::autoShiftBinImg0()
{
    if (!comparable())
        return false;
    const QPoint centre = shiftFields();
    auto product = [this](QPoint s) { return matcher.product(s.x(), s.y()); };
    // The hill climb starts at the fields' offset and its product there. The best offset found
    // goes back into the fields.
    const ClimbResult r = climbShift(centre, product(centre), product);
    setShiftFields(r.shift);
    if (ASetShift->isChecked())
        emitShift();
    return true;
}

void ImgProc::setShift()
{
    emitShift();
}

void ImgProc::emitShift()
{
    if (!data)
        return; // the image the offset was found for is gone
    const QPoint s = shiftFields();
    // Base 12 with a field of 1 sends 13.
    emit imgShift(data, clampShift(qint64(baseShiftX) + s.x()), clampShift(qint64(baseShiftY) + s.y()));
}

void ImgProc::clearAllShifts()
{
    emit askClearAllShifts();
}

void ImgProc::drawOnImage()
{
    drawPicture(AAutoShift->isChecked());
}

void ImgProc::drawPicture(bool search)
{
    if (Compare->isChecked()) {
        if (!comparable())
            return;
        if (search)
            autoShiftBinImg0();
        // The picture is sized by width/height, so bin must have the current record's size.
        if (bin->width != width || bin->height != height || width <= 0 || height <= 0)
            return;
        const QPoint s = shiftFields();
        sp = matcher.product(s.x(), s.y());
        // The field is cut to six characters: 0.987654 shows as 0.9876.
        NormScolarP->setText(QString::number(sp, 'g', 6).left(6));
        showPicture(comparisonPicture(s.x(), s.y()));
        return;
    }
    const ProcImage *shown = BinaryImage->isChecked() ? bin.get() : edge.get();
    // Binary image or raw edges, as BinaryImage says. The colour bar takes the shown image's
    // range.
    if (!shown || shown->width != width || shown->height != height || width <= 0 || height <= 0)
        return;
    CBar->min = shown->min;
    CBar->max = shown->max;
    CBar->paintCBar();
    showPicture(heatPicture(*shown));
}

QImage *ImgProc::comparisonPicture(int sx, int sy) const
{
    // Red is the reference and green is bin shifted by (sx, sy). Output pixel x takes bin column x
    // − sx, so with sx = 2, columns 0 and 1 have no source and are pure blue.
    auto *p = new QImage(width, height, QImage::Format_RGB888);
    // qint64 keeps y * w from overflowing int on large images.
    const qint64 w = width;
    for (qint64 y = 0; y < height; ++y) {
        uchar *out = p->scanLine(int(y));
        const qint64 by = y - sy;
        const bool rowInside = by >= 0 && by < height;
        const double *ref = refBin->values.data() + y * w;
        const double *b = rowInside ? bin->values.data() + by * w : nullptr;
        for (qint64 x = 0; x < w; ++x, out += 3) {
            const qint64 bx = x - sx;
            if (!rowInside || bx < 0 || bx >= w) {
                out[0] = 0;
                out[1] = 0;
                out[2] = 255;
                continue;
            }
            out[0] = uchar(int(255 * ref[x]));
            out[1] = uchar(int(255 * b[bx]));
            out[2] = 0;
        }
    }
    return p;
}

QImage *ImgProc::heatPicture(const ProcImage &shown) const
{
    auto *p = new QImage(width, height, QImage::Format_RGB888);
    const ColorBarSnapshot bar = CBar->snapshot();
    const ColorRange range(shown.min, shown.max);
    // A flat image paints every pixel at fraction 0 rather than dividing its values by an empty
    // span.
    const bool flat = shown.max == shown.min;
    for (int y = 0; y < height; ++y) {
        uchar *out = p->scanLine(y);
        const double *v = shown.values.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x)
            out = bar.colorBytesOf(flat ? 0.0 : range.fraction(v[x]), out);
    }
    return p;
}

void ImgProc::showPicture(QImage *p)
{
    // The new picture goes to DispA before the old one is freed. The window owns whichever picture
    // is current.
    DispA->setImage(p);
    delete picture;
    picture = p;
    update();
}

QPoint ImgProc::shiftFields() const
{
    return QPoint(shiftOf(ShiftX), shiftOf(ShiftY));
}

void ImgProc::setShiftFields(QPoint s)
{
    ShiftX->setText(QString::number(s.x()));
    ShiftY->setText(QString::number(s.y()));
}
