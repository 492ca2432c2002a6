/*
 * Widget for one target element: line edits hold its parameters and read-outs, and seven result
 * maps are named after the element. setElement fills the atomic number, edge and tabulated energy
 * and renames the maps through setName. data() takes a snapshot of the fields for a request.
 * takeSettingsOf copies another control's parameters. Writes use 6 significant digits; a text that
 * is not a number reads as 0.
 */
#include "analysis/ElemCtrl.h"

#include "frame/FieldWidth.h"
#include "frame/VictoreenTable.h"

#include <iterator>

namespace {

QString sixDigits(double v)
{
    return QString::number(v, 'g', 6);
}

// Map names; "%1" is the element's name.
const char *const kMapSuffix[ElemCtrl::MapKinds] = {"0", "N", "MP", "MM", "DE", "ROI", "NROI"};

} // namespace

ElemCtrl::ElemCtrl(QWidget *parent)
    : QFrame(parent)
{
    // Until setName runs, each map has a name without the element, e.g. "Elem Ctrl ROI".
    for (int k = 0; k < MapKinds; ++k)
        maps[k].name = QStringLiteral("Elem Ctrl %1").arg(QLatin1String(kMapSuffix[k]));
    setupUi(this);
    FieldWidth::fit({Name}, FieldWidth::elementEdges());
    FieldWidth::fit({No}, FieldWidth::wholeNumber(3));
    FieldWidth::fit({Eng, ROIs, ROIe}, FieldWidth::energy());
    FieldWidth::fit({PrePostDE, Th, ThDMut}, FieldWidth::parameter());
    // The standard ratio is set from the ratio found.
    FieldWidth::fit({DMuT, Ratio, DE, StdRatio}, FieldWidth::result());
    // Five characters of the value at most.
    FieldWidth::fit({ROI, NROI}, FieldWidth::wholeNumber(5));
    connect(StdRatio, &QLineEdit::editingFinished, this, &ElemCtrl::newStdRatio);
}

ElemCtrl::~ElemCtrl() = default;

void ElemCtrl::setElement(int z, int e, QString name)
{
    atomicNumber = z;
    edge = e;
    setName(name);
    No->setText(QString::number(z));
    // The table's value is multiplied by 1000 to show eV, e.g. 8.979 becomes "8979".
    Eng->setText(sixDigits(victoreenTable.edgeEnergy(z, e) * 1000));
}

void ElemCtrl::setName(QString name)
{
    Name->setText(name);
    for (int k = 0; k < MapKinds; ++k)
        maps[k].name = QStringLiteral("%1 Elem Ctrl %2").arg(name, QLatin1String(kMapSuffix[k]));
}

double ElemCtrl::edgeEnergy() const
{
    return Eng->text().toDouble();
}

double ElemCtrl::prePostDE() const
{
    return PrePostDE->text().toDouble();
}

double ElemCtrl::roiStart() const
{
    return ROIs->text().toDouble();
}

double ElemCtrl::roiEnd() const
{
    return ROIe->text().toDouble();
}

double ElemCtrl::thDMut() const
{
    return ThDMut->text().toDouble();
}

ElemData ElemCtrl::data() const
{
    ElemData d;
    d.edgeEnergy = edgeEnergy();
    d.prePostDE = prePostDE();
    d.roiStart = roiStart();
    d.roiEnd = roiEnd();
    d.thDMut = thDMut();
    d.noNeg = NoNeg->isChecked();
    return d;
}

void ElemCtrl::setPrePostDE(double v)
{
    PrePostDE->setText(sixDigits(v));
}

void ElemCtrl::setROIs(double v)
{
    ROIs->setText(sixDigits(v));
}

void ElemCtrl::setROIe(double v)
{
    ROIe->setText(sixDigits(v));
}

void ElemCtrl::setThDMut(double v)
{
    ThDMut->setText(sixDigits(v));
}

void ElemCtrl::setStdRatio(double v)
{
    // The member is set as well as the text, because setText does not emit editingFinished and so
    // never reaches newStdRatio.
    stdRatio = v;
    StdRatio->setText(sixDigits(v));
}

void ElemCtrl::setDMuT(double v)
{
    dMuT = v;
    DMuT->setText(sixDigits(v));
}

void ElemCtrl::setRatio(double v)
{
    ratio = v;
    Ratio->setText(sixDigits(v));
}

void ElemCtrl::setDE(double v)
{
    DE->setText(sixDigits(v));
}

void ElemCtrl::setROI(double v)
{
    // Only the first five characters are shown, e.g. 1234.56 shows "1234." and 0.000123456 shows
    // "0.000".
    ROI->setText(sixDigits(v).left(5));
}

void ElemCtrl::setNROI(double v)
{
    NROI->setText(sixDigits(v).left(5));
}

void ElemCtrl::setPostMean(double v)
{
    postMean = v;
}

void ElemCtrl::setPreMean(double v)
{
    preMean = v;
}

void ElemCtrl::takeSettingsOf(const ElemCtrl &other)
{
    // The two arrays are paired by index, so a field added to one must go in the same place in the
    // other.
    QLineEdit *const to[] = {Eng, PrePostDE, Th, ROIs, ROIe, ThDMut, StdRatio};
    const QLineEdit *const from[] = {other.Eng,  other.PrePostDE, other.Th,      other.ROIs,
                                     other.ROIe, other.ThDMut,    other.StdRatio};
    for (size_t i = 0; i < std::size(to); ++i)
        to[i]->setText(from[i]->text());
    // stdRatio is copied directly, because setting the text does not run newStdRatio.
    stdRatio = other.stdRatio;
    NoNeg->setChecked(other.NoNeg->isChecked());
    // Use is copied too, so the copy takes part in the analysis exactly as the source does.
    Use->setChecked(other.Use->isChecked());
}

Analyzed2DRes *ElemCtrl::map(int kind)
{
    // Kinds outside 0..6 give null rather than reading past maps.
    if (kind < 0 || kind >= MapKinds)
        return nullptr;
    return &maps[kind];
}

void ElemCtrl::newStdRatio()
{
    // Reading and writing back turns a typed "1.50000001" into "1.5" and sets stdRatio to the
    // value read.
    setStdRatio(StdRatio->text().toDouble());
}
