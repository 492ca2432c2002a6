/*
 * Reference panel for a linear-combination fit: it is both the widget and the XafsSpectrum it
 * analyses. A chosen file is read, analysed with the chosen background and shown. A file that
 * fails drops every point so that stale data is never fitted. The DeltaE field drives both the
 * energy shift and the base offset. refData() copies the spectrum part for a request.
 */
#include "analysis/LCFReference.h"

#include "frame/FieldWidth.h"
#include "frame/Logging.h"

#include <QDebug>

namespace {

const char *const kShowIndicator =
    "::indicator:unchecked { background-color: #ccddcc; border-radius: 5px; border: 2px solid #999999; }"
    "::indicator:checked   { background-color: #ffffaa; border-radius: 5px; border: 2px solid #ffaa00; }";

// Background type of the reference's own analysis: 0 Victoreen, 1 straight line.
int bgTypeFor(bool victoreen)
{
    return victoreen ? 0 : 1;
}

// isVic empty, "VIC" in any case, or a whole 32-bit number above 0.
bool victoreenRequested(const QString &isVic)
{
    if (isVic.isEmpty())
        return true;
    if (isVic.toUpper() == QLatin1String("VIC"))
        return true;
    bool ok = false;
    const int n = isVic.toInt(&ok, 10);
    return ok && n > 0;
}

} // namespace

LCFReference::LCFReference(QWidget *parent)
    : QFrame(parent)
    , XafsSpectrum()
{
    setupUi(this);
    FieldWidth::fit({DeltaE, MidE, R}, FieldWidth::parameter());
    FieldWidth::fit({DMut, T}, FieldWidth::result());
    Show->setStyleSheet(QLatin1String(kShowIndicator));
    // The panel owns these two maps and deletes them in its destructor.
    maps.append(new Analyzed2DRes(QStringLiteral("LCF Ref 1")));
    maps.append(new Analyzed2DRes(QStringLiteral("LCF Ref 2")));
    XFS->showUse(true);
    // The offset is switched on before the field is read, so that deltaE() reports the typed shift
    // from the start.
    useOffset = true;
    editedDeltaE();
    weight = 0;

    connect(XFS, &XafsFileSelect::newFile, this, &LCFReference::newFile);
    connect(XFS, &XafsFileSelect::changedUse, this, &LCFReference::changedUse);
    connect(DeltaE, &QLineEdit::editingFinished, this, &LCFReference::editedDeltaE);
    connect(IsVictreen, &QCheckBox::toggled, this, &LCFReference::toggledIsVictreen);
}

LCFReference::~LCFReference()
{
    qDeleteAll(maps);
    maps.clear();
}

void LCFReference::setFraction(double w)
{
    weight = w;
    // The fraction is shown as a percentage, e.g. 0.256 is shown as "25.60".
    R->setText(QString::asprintf("%5.2f", w * 100));
}

void LCFReference::setAmount(double a)
{
    T->setText(QString::number(a, 'g', 6));
}

bool LCFReference::isUsed() const
{
    // All three conditions are needed: ticked, a file chosen, and points read.
    return XFS->Use->isChecked() && XFS->chosen && !points.isEmpty();
}

LCFRefData LCFReference::refData() const
{
    // Only the XafsSpectrum base is copied; the widget part does not go into the request.
    return LCFRefData(isUsed(), static_cast<const XafsSpectrum &>(*this));
}

void LCFReference::setStd(bool use, double dE, QString fname, QString isVic)
{
    // Setting the box emits toggled only when its state changes; a change reanalyses the points
    // currently held.
    IsVictreen->setChecked(victoreenRequested(isVic));
    XFS->load(fname);
    XFS->setUse(use);
    setDeltaE(dE);
    // The text is written after setDeltaE, because setText does not emit editingFinished.
    DeltaE->setText(QString::number(dE, 'g', 6));
}

void LCFReference::newFile(QString fname)
{
    // A file that reads but holds no points counts as a failure too.
    if (!readForAnalysis(fname) || points.isEmpty()) {
        // Never fit with the data of an earlier file.
        qCDebug(lcAnalysis) << "Can't read the reference file" << fname;
        dropPoints();
        XFS->chosen = false;
        XFS->fileNameValid(false);
        emit fileSaid(readSaid());
        return;
    }
    XFS->fileNameValid(true);
    emit fileSaid(readSaid());
    // The reference is analysed with the background the checkbox selects: 0 for Victoreen, 1 for a
    // straight line.
    analyzeSpectrum(bgTypeFor(IsVictreen->isChecked()));
    DMut->setText(QString::number(dMut, 'g', 6));
    MidE->setText(QString::number(midx, 'g', 6));
    emit newFileSelected();
}

void LCFReference::changedUse(bool)
{
}

void LCFReference::editedDeltaE()
{
    setDeltaE(DeltaE->text().toDouble());
    emit newDeltaE();
}

void LCFReference::toggledIsVictreen(bool f)
{
    analyzeSpectrum(bgTypeFor(f));
}

void LCFReference::setDeltaE(double dE)
{
    // The shift and the base offset are kept equal, so refData() carries the typed DeltaE.
    eShift = dE;
    offset = dE;
}

void LCFReference::dropPoints()
{
    points.clear();
    resetBounds();
    smoothed.clear();
    smoothedValid = false;
    // The derived spectra are cleared as well, so nothing left from the earlier file can be shown
    // or fitted.
    i0 = Spectrum();
    i1 = Spectrum();
    jumpNormPostBase = Spectrum();
    doubleNormPostBase = Spectrum();
    jumpNormalized = Spectrum();
    doubleNormalized = Spectrum();
}
