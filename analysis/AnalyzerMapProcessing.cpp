// Analyzer: the map-processing page.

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
#include "frame/WindowPlacement.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QColor>
#include <QGridLayout>
#include <QLoggingCategory>
#include <QPen>
#include <QThread>
#include <QtDebug>

#include <utility>

namespace {
// Per-block lines of map processing; off unless enabled by the logging rules.
Q_LOGGING_CATEGORY(lcMapProcessing, "lumetra.analysis.mapprocessing", QtWarningMsg)
} // namespace

using namespace AnalyzerMath;

// ---------------------------------------------------------------- map processing

void Analyzer::setupMapProcessing()
{
    // The exclusive group picks which map currentMap returns on this page; the processed map is
    // shown first.
    mapSelGroup = new QButtonGroup(this);
    mapSelGroup->addButton(ShowMap1);
    mapSelGroup->addButton(ShowMap2);
    mapSelGroup->addButton(ShowProcessedMap);
    ShowProcessedMap->setChecked(true);
    connect(mapSelGroup, &QButtonGroup::buttonClicked, this, &Analyzer::changedSelection);

    procTypeGroup = new QButtonGroup(this);
    procTypeGroup->addButton(ProcTypeSub);
    procTypeGroup->addButton(ProcTypeDiv);
    procTypeGroup->addButton(ProcTypeMask);
    ProcTypeSub->setChecked(true);

    // Both dialogs accept only an existing file to open.
    for (QFileDialog *d : {static_cast<QFileDialog *>(&map1Dialog), static_cast<QFileDialog *>(&map2Dialog)}) {
        d->setFileMode(QFileDialog::ExistingFile);
        d->setAcceptMode(QFileDialog::AcceptOpen);
    }
    WindowPlacement::showOnClick(SelMap1, &map1Dialog);
    WindowPlacement::showOnClick(SelMap2, &map2Dialog);
    // k selects which map and which name field the chosen file fills.
    connect(&map1Dialog, &QFileDialog::fileSelected, this, [this](const QString &f) { loadMapFile(1, f); });
    connect(&map2Dialog, &QFileDialog::fileSelected, this, [this](const QString &f) { loadMapFile(2, f); });
    connect(CaptureAsMap1, &QAbstractButton::clicked, this, &Analyzer::captureAsMap1);
    connect(CaptureAsMap2, &QAbstractButton::clicked, this, &Analyzer::captureAsMap2);
    connect(AskProcessMaps, &QAbstractButton::clicked, this, &Analyzer::processMaps);
}

void Analyzer::loadMapFile(int k, const QString &fname)
{
    EMPHeader header;
    Analyzed2DRes &map = k == 1 ? map1 : map2;
    // The receiver fills map and header through the references; with a direct connection this
    // happens before emit returns, so header.valid is set when it is checked.
    emit loadMap(fname, map, header);
    // The name field changes only when the header comes back valid.
    if (header.valid)
        (k == 1 ? Map1Name : Map2Name)->setText(fname);
}

void Analyzer::captureAsMap1()
{
    // With no current map, map1 keeps its contents and the field shows its existing name.
    if (Analyzed2DRes *c = currentMap())
        map1.copyFrom(c);
    Map1Name->setText(map1.name);
}

void Analyzer::captureAsMap2()
{
    if (Analyzed2DRes *c = currentMap())
        map2.copyFrom(c);
    Map2Name->setText(map2.name);
}

void Analyzer::processMaps()
{
    // Both maps need valid images, otherwise nothing happens.
    if (!map1.imgValid || !map2.imgValid)
        return;
    AnalyzeCond ac;
    // The condition is filled by the receiver of askAnalyzeCond, in the same way as loadMap.
    emit askAnalyzeCond(ac);
    // Sub is the fallback when no type is checked.
    MapOp op = MapOp::Sub;
    if (ProcTypeSub->isChecked())
        op = MapOp::Sub;
    else if (ProcTypeDiv->isChecked())
        op = MapOp::Div;
    else if (ProcTypeMask->isChecked())
        op = MapOp::Mask;
    processedMap.setCond(ac);
    ac.restart();
    do {
        // Each block sums the same block in both maps and stores the combined value; e.g. Div with
        // sums 6 and 3 gives 2, and a zero divisor gives 1.
        const double s1 = map1.blockSum(ac.ix, ac.iy, ac.xw, ac.yw);
        const double s2 = map2.blockSum(ac.ix, ac.iy, ac.xw, ac.yw);
        const double d = combineBlocks(op, s1, s2);
        processedMap.setData(ac.ix, ac.iy, ac.xw, ac.yw, d);
        qCDebug(lcMapProcessing).noquote() << ac.ix << ac.iy << d << processedMap.valueAt(ac.ix, ac.iy) << ac.xw
                                           << ac.yw << processedMap.cond.width << processedMap.cond.height;
    } while (ac.step());
    processedMap.genImg();
}
