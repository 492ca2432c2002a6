// Analyzer: the element-analysis section.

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

// ---------------------------------------------------------------- element section

void Analyzer::setupElementSection()
{
    corAbove = false;
    setElemsCorrTh(0.999);
    connect(SetSTD, &QAbstractButton::clicked, this, &Analyzer::setElemsStd);
    connect(this, &Analyzer::setNewCorrelation, this, &Analyzer::setCorrelation);
    connect(CorTh, &QLineEdit::editingFinished, this, &Analyzer::newCorTh);
    connect(ReCalcCor, &QAbstractButton::clicked, this, &Analyzer::recalcCorMap);
    spectrumView->elements = &elemCtrls;
    connect(AElemNames, &QLineEdit::editingFinished, this, &Analyzer::newElems);

    elemShowTypeGroup = new QButtonGroup(this);
    for (QAbstractButton *b : {ShowElemsDMut0, ShowElemsDMutN, ShowElemsCorr, ShowElemsCorrTh, ShowElemsMutPlus,
                               ShowElemsMutMinus, ShowElemsDE, ShowElemsROI, ShowElemsNROI})
        elemShowTypeGroup->addButton(b);
    ShowElemsDMut0->setChecked(true);
    connect(elemShowTypeGroup, &QButtonGroup::buttonClicked, this, &Analyzer::changedSelection);
    elemTargetGroup = nullptr;
    elemShowGroup = nullptr;
}

void Analyzer::newElems()
{
    // The answers of a pending request and the maps of a running 2D analysis
    // belong to the present controls: rebuild once both are over.
    if (outstanding > 0 || contAccess) {
        newElemsWaiting = true;
        return;
    }
    rebuildElems();
}

void Analyzer::rebuildElems()
{
    newElemsWaiting = false;

    if (elemTargetGroup)
        elemTargetGroup->deleteLater();
    if (elemShowGroup)
        elemShowGroup->deleteLater();
    elemTargetGroup = new QButtonGroup(this);
    elemShowGroup = new QButtonGroup(this);
    connect(elemShowGroup, &QButtonGroup::buttonClicked, this, &Analyzer::changedSelection);

    for (ElemCtrl *c : std::as_const(elemCtrls)) {
        AElemBaseLayout->removeWidget(c);
        c->hide();
        c->deleteLater();
    }
    elemCtrls.clear();

    QList<TargetElement> items = parseTargetElements(AElemNames->text());
    if (SortByANo->isChecked() && items.size() >= 2)
        sortByAtomicNumber(items);
    for (int i = 0; i < items.size(); i++) {
        const TargetElement &e = items.at(i);
        auto *c = new ElemCtrl(AElemBaseFrame);
        c->setElement(e.z, e.edge, e.name());
        elemCtrls.append(c);
        AElemBaseLayout->addWidget(c, i, 0);
        elemTargetGroup->addButton(c->MainTarget, i);
        elemShowGroup->addButton(c->Show, i);
    }
    if (!elemCtrls.isEmpty()) {
        elemCtrls.first()->MainTarget->setChecked(true);
        elemCtrls.first()->Show->setChecked(true);
    }
    emit elementsRebuilt();
}

void Analyzer::setTargetElements(QString elements)
{
    AElemNames->setText(elements);
    newElems();
}

void Analyzer::setElemsStd()
{
    for (ElemCtrl *c : std::as_const(elemCtrls))
        c->setStdRatio(c->ratio);
    recalcCorMap();
}

void Analyzer::calcCorrelation()
{
    if (elemCtrls.isEmpty())
        return;
    CorrelationSums sums;
    for (ElemCtrl *c : std::as_const(elemCtrls)) {
        if (c->Use->isChecked())
            sums.add(c->ratio, c->stdRatio);
    }
    if (sums.defined())
        emit setNewCorrelation(sums.value());
}

void Analyzer::setCorrelation(double cor)
{
    correlation = cor;
    if (settingCorrelation)
        return;
    settingCorrelation = true;
    ElemsCorrelation->setText(sixDigits(cor));
    const bool above = cor > corThreshold;
    if (above != corAbove) {
        ElemsCorrelation->setStyleSheet(above ? QStringLiteral("background-color: rgb(211, 255, 241);")
                                              : QStringLiteral("background-color: rgb(176, 192, 192);"));
        corAbove = above;
    }
    settingCorrelation = false;
}

void Analyzer::recalcCorMap()
{
    AnalyzeCond walk = elemCorMap.cond;
    // Refilled from scratch: extremes and surface fits of an earlier fill go.
    elemCorMap.setCond(walk);
    elemCorThMap.setCond(walk);
    walk.restart();
    do {
        if (walk.newLine)
            setProgress(rowProgress(walk.iy, walk.y0, walk.y1));
        // A block centred off the map had no spectrum: it holds no value.
        if (!elemCorMap.containsCell(walk.ix, walk.iy))
            continue;
        CorrelationSums sums;
        for (ElemCtrl *c : std::as_const(elemCtrls)) {
            if (c->Use->isChecked())
                sums.add(c->map(1)->valueAt(walk.ix, walk.iy), c->stdRatio);
        }
        const double cor = sums.value();
        elemCorMap.setData(walk.ix, walk.iy, walk.xw, walk.yw, cor);
        elemCorThMap.setData(walk.ix, walk.iy, walk.xw, walk.yw, cor >= corThreshold ? cor : 0.0);
    } while (walk.step());
    setProgress(100);
    elemCorMap.genImg();
    elemCorThMap.genImg();
    emit changedSelection();
}

void Analyzer::newCorTh()
{
    setElemsCorrTh(fieldValue(CorTh));
}

void Analyzer::setElemsCorrTh(double th)
{
    CorTh->setText(sixDigits(th));
    corThreshold = th;
    recalcCorMap();
}

int Analyzer::elemIndexOf(const QString &nameOrIndex) const
{
    for (int i = 0; i < elemCtrls.size(); i++) {
        if (elemCtrls.at(i)->Name->text() == nameOrIndex)
            return i;
    }
    bool ok = false;
    int i = nameOrIndex.toInt(&ok);
    if (!ok)
        i = 0;
    return i >= 0 && i < elemCtrls.size() ? i : -1;
}

void Analyzer::selectElemsTarget(QString nameOrIndex)
{
    const int i = elemIndexOf(nameOrIndex);
    if (i < 0)
        return;
    elemCtrls.at(i)->MainTarget->setChecked(true);
    emit changedSelection();
}

void Analyzer::selectElemsShow(QString nameOrIndex)
{
    const int i = elemIndexOf(nameOrIndex);
    if (i >= 0)
        elemCtrls.at(i)->Show->setChecked(true);
    emit changedSelection();
}

void Analyzer::selectElemsDispMode(int mode)
{
    QAbstractButton *const buttons[] = {ShowElemsDMut0, ShowElemsDMutN,    ShowElemsCorr,
                                        ShowElemsCorrTh, ShowElemsMutPlus, ShowElemsMutMinus,
                                        ShowElemsDE,     ShowElemsROI,     ShowElemsNROI};
    if (mode >= 0 && mode < 9)
        buttons[mode]->setChecked(true);
    emit changedSelection();
}

void Analyzer::setElemsUse(QString nameOrIndex, bool f)
{
    const int i = elemIndexOf(nameOrIndex);
    if (i >= 0)
        elemCtrls.at(i)->Use->setChecked(f);
}

void Analyzer::setElemsDEVs(double dE)
{
    for (ElemCtrl *c : std::as_const(elemCtrls))
        c->setPrePostDE(dE);
}

void Analyzer::setElemsROI(QString name, double start, double end)
{
    for (ElemCtrl *c : std::as_const(elemCtrls)) {
        if (c->Name->text() == name) {
            c->setROIs(start);
            c->setROIe(end);
        }
    }
}

void Analyzer::setElemsThDMut(QString name, double th)
{
    for (ElemCtrl *c : std::as_const(elemCtrls)) {
        if (c->Name->text() == name)
            c->setThDMut(th);
    }
}

void Analyzer::setElemsNoNeg(QString name, bool f)
{
    for (ElemCtrl *c : std::as_const(elemCtrls)) {
        if (c->Name->text() == name)
            c->NoNeg->setChecked(f);
    }
}

void Analyzer::setElemsSortByAN(bool f)
{
    SortByANo->setChecked(f);
}
