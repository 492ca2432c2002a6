/*
 * Builds the save-options frame from its form, sets the text-layout defaults and keeps the TIFF
 * and text option groups enabled in turn, following the TIFF radio button; the other slots only
 * check a button or set a field's text, so a command changes what the main window reads at its
 * next save.
 */
#include "mainwindow/SaveDataCfg.h"

#include "frame/FieldWidth.h"

SaveDataCfg::SaveDataCfg(QWidget *parent)
    : QFrame(parent)
{
    setupUi(this);
    FieldWidth::fit({TiffScaleMin, TiffScaleMax}, FieldWidth::parameter());
    // The form marks the other button of each pair; these are the defaults.
    DataCommaSeparated->setChecked(true);
    DataXYVal->setChecked(true);
    connect(SaveAsTiff, &QRadioButton::toggled, this, &SaveDataCfg::toggledSaveAs);
    // Called once by hand because toggled fires only on a change; without it, both groups would
    // stay as the form left them until the first switch.
    toggledSaveAs(SaveAsTiff->isChecked());
    FieldWidth::openAtSizeHint(this);
}

SaveDataCfg::~SaveDataCfg() = default;

double SaveDataCfg::tiffScaleMin() const
{
    return TiffScaleMin->text().toDouble();
}

double SaveDataCfg::tiffScaleMax() const
{
    return TiffScaleMax->text().toDouble();
}

void SaveDataCfg::toggledSaveAs(bool f)
{
    TiffCfg->setEnabled(f);
    TextCfg->setEnabled(!f);
}

void SaveDataCfg::setSaveAsTiff()
{
    SaveAsTiff->setChecked(true);
}

void SaveDataCfg::setSaveAsText()
{
    SaveAsTextData->setChecked(true);
}

void SaveDataCfg::setSaveTiffScaleFixed(bool f)
{
    TiffFixedScale->setChecked(f);
}

void SaveDataCfg::setSaveTiffScaleMin(double min)
{
    // Six significant digits, so a value set by a command reads back through tiffScaleMin rounded:
    // 0.1234567 becomes 0.123457.
    TiffScaleMin->setText(QString::number(min, 'g', 6));
}

void SaveDataCfg::setSaveTiffScaleMax(double max)
{
    TiffScaleMax->setText(QString::number(max, 'g', 6));
}

void SaveDataCfg::setSaveTiffAsAnalyzed(bool f)
{
    TiffAsAnalyzed->setChecked(f);
}

void SaveDataCfg::setSaveTextAsCSV()
{
    DataCommaSeparated->setChecked(true);
}

void SaveDataCfg::setSaveTextAsSSV()
{
    DataSpaceSeparated->setChecked(true);
}

void SaveDataCfg::setSaveTextAsXYVal()
{
    DataXYVal->setChecked(true);
}

void SaveDataCfg::setSaveTextAsValValVal()
{
    DataValValVal->setChecked(true);
}
