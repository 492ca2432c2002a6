/*
 * The calibration panel. The constructor fits the field widths, fills the crystal choice with
 * lattice spacings as item data, makes the two calibration types exclusive, and connects the
 * energy-shift map load and save dialogs, the standard's file chooser and the calibration button.
 * The getters parse the text fields as typed, and the setters write numbers back into them. A
 * standard read by newFile is kept in stdSpectrum and analysed with the chosen background type;
 * toggling the background later re-analyses it in place.
 */
#include "calibration/CalibCtrl.h"

#include "calibration/EShiftMapDialog.h"
#include "frame/DoubleClickAsOne.h"
#include "frame/FieldWidth.h"
#include "frame/WindowPlacement.h"
#include "spectra/XafsSpectrum.h"

#include <QButtonGroup>

namespace {

// A crystal's name, shown in the choice, and its spacing, carried as the item's data.
struct Crystal
{
    const char *name;
    double spacing; // angstrom
};

const Crystal crystals[] = {
    {"Si(111)", 3.1355316},
    {"Si(311)", 1.637478},
    {"Si(333)", 1.0451772},
    {"Ge(111)", 3.2663822},
    {"Ge(333)", 1.0887941},
};

// Parses base 10; empty or non-numeric text gives 0, so "12a" gives 0.
int intOf(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

} // namespace

CalibCtrl::CalibCtrl(QWidget *parent)
    : QFrame(parent)
{
    setupUi(this);
    FieldWidth::fit({EdgeEeV, DEw, DEs, MinDEs}, FieldWidth::parameter());
    FieldWidth::fit({DEMin, DEMax, DEAvr, DESigma}, FieldWidth::result());
    FieldWidth::fit({Width, Height}, FieldWidth::wholeNumber(5));
    FieldWidth::fit({XOffset, YOffset}, FieldWidth::wholeNumber(5, true));
    FieldWidth::fit({EMPFileName}, FieldWidth::fileName());

    // crystalSpacing reads the spacing back from the current item's data, and the choice lists the
    // crystals in this table's order.
    for (const Crystal &c : crystals)
        SelCrystal->addItem(QString::fromLatin1(c.name), c.spacing);

    calibTypeGroup = new QButtonGroup(this);
    calibTypeGroup->setExclusive(true);
    calibTypeGroup->addButton(CalibTypeDMidX);
    calibTypeGroup->addButton(CalibTypeInnerP);
    CalibTypeDMidX->setChecked(true);
    InnerPCtrl->setVisible(true);

    loadDialog = std::make_unique<EShiftMapDialog>();
    WindowPlacement::showOnClick(LoadMap, loadDialog.get());
    connect(loadDialog.get(), &QFileDialog::fileSelected, this, &CalibCtrl::loadEMap);

    saveDialog = std::make_unique<EShiftMapDialog>();
    saveDialog->setFileMode(QFileDialog::AnyFile);
    saveDialog->setAcceptMode(QFileDialog::AcceptSave);
    WindowPlacement::showOnClick(SaveMap, saveDialog.get());
    connect(saveDialog.get(), &QFileDialog::fileSelected, this, &CalibCtrl::saveEMap);

    SelectStd->Select->setText(tr("Select Std."));

    connect(SelectStd, &XafsFileSelect::newFile, this, &CalibCtrl::newFile);
    // The lambda calls calibrationUnderWay only when it has been set; an unset callback counts as
    // no calibration under way.
    connectDoubleClickAsOne(
        ExecCalib, this, [this] { emit execCalibration(); },
        [this] { return calibrationUnderWay && calibrationUnderWay(); });
    connect(StdBGVictreen, &QRadioButton::toggled, this, &CalibCtrl::stdBGToggled);
    connect(ClearMap, &QPushButton::clicked, this, &CalibCtrl::clearMap);
    FieldWidth::openAtSizeHint(this);
}

CalibCtrl::~CalibCtrl() = default;

void CalibCtrl::setWidth(int w)
{
    Width->setText(QString::number(w));
}

void CalibCtrl::setHeight(int h)
{
    Height->setText(QString::number(h));
}

void CalibCtrl::setXOffset(int x)
{
    XOffset->setText(QString::number(x));
}

void CalibCtrl::setYOffset(int y)
{
    YOffset->setText(QString::number(y));
}

int CalibCtrl::xOffset() const
{
    return intOf(XOffset->text());
}

int CalibCtrl::yOffset() const
{
    return intOf(YOffset->text());
}

double CalibCtrl::initialERange() const
{
    return DEw->text().toDouble();
}

double CalibCtrl::eStep() const
{
    return DEs->text().toDouble();
}

double CalibCtrl::minEStep() const
{
    return MinDEs->text().toDouble();
}

void CalibCtrl::setDEMin(double v)
{
    // Results are shown with six significant digits, so 0.1234567 becomes 0.123457.
    DEMin->setText(QString::number(v, 'g', 6));
}

void CalibCtrl::setDEMax(double v)
{
    DEMax->setText(QString::number(v, 'g', 6));
}

void CalibCtrl::setDEAvr(double v)
{
    DEAvr->setText(QString::number(v, 'g', 6));
}

void CalibCtrl::setDESigma(double v)
{
    DESigma->setText(QString::number(v, 'g', 6));
}

double CalibCtrl::crystalSpacing() const
{
    return SelCrystal->currentData().toDouble();
}

double CalibCtrl::edgeEnergy() const
{
    return EdgeEeV->text().toDouble();
}

int CalibCtrl::stdBGType() const
{
    // Gives 0 when the Victoreen button is checked and 1 otherwise, the coding stored in bgType
    // and passed to analyzeSpectrum.
    return StdBGVictreen->isChecked() ? 0 : 1;
}

void CalibCtrl::newFile(QString fname)
{
    // The new spectrum replaces the previous standard before the read. After a failed read,
    // stdSpectrum holds the unread spectrum, the chooser is cleared, and the read message is still
    // emitted.
    stdSpectrum = std::make_unique<XafsSpectrum>();
    if (!stdSpectrum->readForAnalysis(fname)) {
        SelectStd->clear();
        emit stdFileSaid(stdSpectrum->readSaid());
        return;
    }
    emit stdFileSaid(stdSpectrum->readSaid());
    stdSpectrum->bgType = stdBGType();
    stdSpectrum->analyzeSpectrum(stdSpectrum->bgType);
    // The edge field takes the analysed midx, so loading a standard overwrites any edge energy
    // that was typed.
    EdgeEeV->setText(QString::number(stdSpectrum->midx, 'g', 6));
    emit newStdFileLoaded();
}

void CalibCtrl::stdBGToggled(bool)
{
    // There is nothing to re-analyse until a standard has been read.
    if (!stdSpectrum)
        return;
    stdSpectrum->bgType = stdBGType();
    stdSpectrum->analyzeSpectrum(stdSpectrum->bgType);
}

void CalibCtrl::loadStd(QString fname)
{
    SelectStd->load(fname);
}

void CalibCtrl::setEdgeEV(QString eV)
{
    EdgeEeV->setText(eV);
}

void CalibCtrl::loadEShiftMap(QString fname)
{
    emit loadEMap(fname);
}

void CalibCtrl::progress(double p)
{
    // Progress is shown in a width of 5 with one decimal, so 42.37 becomes " 42.4".
    Progress->setText(QStringLiteral("%1").arg(p, 5, 'f', 1));
}
