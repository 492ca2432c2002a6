// Analyzer: operations for commands.

#include "analysis/Analyzer.h"

#include "analysis/AnalyzeProc.h"
#include "analysis/AnalyzerFormFields.h"
#include "analysis/AnalyzerMath.h"
#include "analysis/ElemCtrl.h"
#include "analysis/LCFReference.h"
#include "display/ColorBar.h"
#include "display/ColorTables.h"
#include "earlier/EarlierAnalyzerForm.h"
#include "earlier/Edition.h"
#include "spectra/XafsView.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QColor>
#include <QGridLayout>
#include <QPen>
#include <QThread>
#include <QtDebug>

#include <utility>

using namespace AnalyzerMath;

// ---------------------------------------------------------------- command operations

void Analyzer::selectMainMode(int mode)
{
    // Mode 0 picks the 2D-analysis page and 1 the map-processing page; any other value leaves the
    // selection unchanged.
    if (mode == 0)
        Sel2DA->setChecked(true);
    else if (mode == 1)
        SelZZImgProc2_ProcMaps->setChecked(true);
}

void Analyzer::selectAnalysisMode(int mode)
{
    // Modes that have a sub-analysis check the 2D page first and then its box; modes 3 and 4 pick
    // whole pages, and unknown modes do nothing.
    switch (mode) {
    case 0:
        Sel2DA->setChecked(true);
        Sel2DAMLCFA->setChecked(true);
        break;
    case 1:
        Sel2DA->setChecked(true);
        Sel2DARAA->setChecked(true);
        break;
    case 2:
        Sel2DA->setChecked(true);
        Sel2DAElemA->setChecked(true);
        break;
    case 3:
        sumUpButton->setChecked(true);
        break;
    case 4:
        SelZZImgProc2_ProcMaps->setChecked(true);
        break;
    case 5:
        Sel2DA->setChecked(true);
        Sel2DADEdgeA->setChecked(true);
        break;
    default:
        break;
    }
}

void Analyzer::selectSubMode(int main, int index, bool on)
{
    if (main != 0)
        return;
    // Indices 0 to 4 map to these boxes in this order; out-of-range indices and main pages other
    // than 0 are ignored.
    QAbstractButton *const boxes[] = {Sel2DADEdgeA, Sel2DAMLCFA, Sel2DAElemA, Sel2DARAA, Sel2DAFVA};
    if (index >= 0 && index < 5)
        boxes[index]->setChecked(on);
}

void Analyzer::selectDEdgeMode(int mode)
{
    if (mode == 0)
        DEdgeMidPoint->setChecked(true);
    else if (mode == 1)
        DEdgeCompWith->setChecked(true);
}

void Analyzer::selectDEdgeCompTarget(int target)
{
    if (target == 0)
        DEdgeCWFile->setChecked(true);
    else if (target == 1)
        DEdgeCWStep->setChecked(true);
}

void Analyzer::selectLCFImageType(int type)
{
    // Type 1 selects SelDMut and type 0 SelRatio; any other value leaves the choice as it is.
    if (type == 1)
        SelDMut->setChecked(true);
    else if (type == 0)
        SelRatio->setChecked(true);
}

void Analyzer::setLCFMode(int f)
{
    // Any value other than 1 unchecks MLCF.
    MLCF->setChecked(f == 1);
}

void Analyzer::setLCFAsOld(bool f)
{
    AsOldLCF->setChecked(f);
}

void Analyzer::setLCFRange(double fromEV, double toEV)
{
    // Written with six significant digits, e.g. 7112.5678 becomes "7112.57", so a read-back can
    // differ from the value given.
    LCFRange1->setText(sixDigits(fromEV));
    LCFRange2->setText(sixDigits(toEV));
}

void Analyzer::setLCFStd(int no, bool use, double dE, QString fname, QString isVic)
{
    // Out-of-range reference numbers are ignored; a change sets lcfSnapDirty so code reading that
    // flag knows a standard changed.
    if (no < 0 || no >= references.size())
        return;
    references.at(no)->setStd(use, dE, fname, isVic);
    lcfSnapDirty = true;
}

void Analyzer::setDEdgeMidPointRatio(double ratio)
{
    DEdgeMidRatio->setText(sixDigits(ratio));
}

void Analyzer::setDEdgeCompStepParams(double at, double width, double step)
{
    DEdgeCWStepAt->setText(sixDigits(at));
    DEdgeCWStepWeV->setText(sixDigits(width));
    DEdgeCWStepDEeV->setText(sixDigits(step));
}

void Analyzer::setDEdgeCompParams(double range, double init, double min)
{
    DEdgeCWFullRangeEV->setText(sixDigits(range));
    DEdgeCWInitDEeV->setText(sixDigits(init));
    DEdgeCWMinDEeV->setText(sixDigits(min));
}

void Analyzer::setRaEnergy(double eng)
{
    RAAtEV->setText(sixDigits(eng));
}

void Analyzer::setRaFactor(double factor)
{
    RAFactor->setText(sixDigits(factor));
}

int Analyzer::firstCheckedImage()
{
    // Returns 0 when no reference has Show checked or there are no references, so the index is
    // valid only when at least one reference exists.
    for (int i = 0; i < references.size(); i++) {
        if (references.at(i)->Show->isChecked())
            return i;
    }
    return 0;
}
