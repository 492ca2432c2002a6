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
    // Starting false means the first correlation above the threshold sets the highlight colour.
    corAbove = false;
    // Going through setElemsCorrTh starts the CorTh text and corThreshold in agreement.
    setElemsCorrTh(0.999);
    connect(SetSTD, &QAbstractButton::clicked, this, &Analyzer::setElemsStd);
    // calcCorrelation reaches setCorrelation only through this signal.
    connect(this, &Analyzer::setNewCorrelation, this, &Analyzer::setCorrelation);
    connect(CorTh, &QLineEdit::editingFinished, this, &Analyzer::newCorTh);
    connect(ReCalcCor, &QAbstractButton::clicked, this, &Analyzer::recalcCorMap);
    // The view keeps a pointer to the list itself, so rebuilds that change elemCtrls in place are
    // seen there without resetting it.
    spectrumView->elements = &elemCtrls;
    connect(AElemNames, &QLineEdit::editingFinished, this, &Analyzer::newElems);

    // The group makes the nine display kinds exclusive, and every click re-emits changedSelection.
    elemShowTypeGroup = new QButtonGroup(this);
    for (QAbstractButton *b : {ShowElemsDMut0, ShowElemsDMutN, ShowElemsCorr, ShowElemsCorrTh, ShowElemsMutPlus,
                               ShowElemsMutMinus, ShowElemsDE, ShowElemsROI, ShowElemsNROI})
        elemShowTypeGroup->addButton(b);
    ShowElemsDMut0->setChecked(true);
    connect(elemShowTypeGroup, &QButtonGroup::buttonClicked, this, &Analyzer::changedSelection);
    // Null means no groups exist yet, so rebuildElems has nothing to delete on its first run.
    elemTargetGroup = nullptr;
    elemShowGroup = nullptr;
}

void Analyzer::newElems()
{
    // Names confirmed as they stand (Return in the field, the same command
    // again) change nothing: the controls stay, with their settings and the
    // maps of the last scan; an edit still waiting is taken back.
    if (elemsAsNamed()) {
        // Resetting to None also cancels a deferred AtNextScan or AfterAnswers edit, because the
        // text matches the controls again.
        elemsEdit = ElemsEdit::None;
        return;
    }
    // The maps of a running 2D analysis belong to the present controls: the
    // edit is the next scan's, and they stay to be shown and saved.
    if (contAccess) {
        // Only the deferral is recorded here; nothing is rebuilt.
        elemsEdit = ElemsEdit::AtNextScan;
        emit elementsNote(tr("Target elements %1: taken when the next 2D analysis starts; the running one keeps "
                             "its elements and maps")
                              .arg(AElemNames->text()));
        return;
    }
    // The answers of a pending request belong to the present controls too.
    if (outstanding > 0) {
        // This deferral sends no note; it is only recorded in elemsEdit.
        elemsEdit = ElemsEdit::AfterAnswers;
        return;
    }
    rebuildElems(false);
}

QList<AnalyzerMath::TargetElement> Analyzer::namedElems() const
{
    // Items keep the order of the text unless SortByANo is checked.
    QList<TargetElement> items = parseTargetElements(AElemNames->text());
    if (SortByANo->isChecked() && items.size() >= 2)
        sortByAtomicNumber(items);
    return items;
}

bool Analyzer::elemsAsNamed() const
{
    const QList<TargetElement> items = namedElems();
    // The comparison is by position, so the same elements in another order count as a change and
    // lead to a rebuild.
    if (items.size() != elemCtrls.size())
        return false;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const TargetElement &e = items.at(i);
        const ElemCtrl *c = elemCtrls.at(i);
        // All three must agree; e.g. a new name with the same atomic number and edge still counts
        // as a change.
        if (c->atomicNumber != e.z || c->edge != e.edge || c->Name->text() != e.name())
            return false;
    }
    return true;
}

void Analyzer::rebuildElems(bool forNextScan)
{
    // Any pending edit is cleared first, so nothing stays waiting even when the early return is
    // taken.
    elemsEdit = ElemsEdit::None;
    if (elemsAsNamed())
        return;

    // Checked before the old controls go, to decide the note at the end; the inner loop stops at
    // the first map that holds values.
    bool mapsGo = false;
    for (ElemCtrl *c : std::as_const(elemCtrls))
        for (int k = 0; k < ElemCtrl::MapKinds && !mapsGo; ++k)
            mapsGo = c->map(k)->holdsValues();
    const ElemCtrl *oldTarget = nullptr;
    const ElemCtrl *oldShown = nullptr;
    // Only a rebuild for the next scan carries the main-target and shown choices over; otherwise
    // the first element gets both.
    if (forNextScan) {
        for (const ElemCtrl *c : std::as_const(elemCtrls)) {
            if (c->MainTarget->isChecked())
                oldTarget = c;
            if (c->Show->isChecked())
                oldShown = c;
        }
    }
    // A copy is needed because elemCtrls is cleared below while the old controls are still read
    // for matching.
    const QList<ElemCtrl *> old = elemCtrls;

    // deleteLater frees objects only once control returns to the event loop, so the old controls
    // stay readable for the matching below.
    if (elemTargetGroup)
        elemTargetGroup->deleteLater();
    if (elemShowGroup)
        elemShowGroup->deleteLater();
    elemTargetGroup = new QButtonGroup(this);
    elemShowGroup = new QButtonGroup(this);
    connect(elemShowGroup, &QButtonGroup::buttonClicked, this, &Analyzer::changedSelection);

    for (ElemCtrl *c : old) {
        AElemBaseLayout->removeWidget(c);
        c->hide();
        c->deleteLater();
    }
    elemCtrls.clear();

    const QList<TargetElement> items = namedElems();
    // An old control passes its settings on at most once because it leaves this list when taken;
    // with "Fe Fe", only the first new Fe inherits the old Fe's settings.
    QList<const ElemCtrl *> unmatched(old.cbegin(), old.cend());
    ElemCtrl *target = nullptr;
    ElemCtrl *shown = nullptr;
    for (int i = 0; i < items.size(); i++) {
        const TargetElement &e = items.at(i);
        auto *c = new ElemCtrl(AElemBaseFrame);
        c->setElement(e.z, e.edge, e.name());
        if (forNextScan) {
            for (qsizetype j = 0; j < unmatched.size(); ++j) {
                const ElemCtrl *o = unmatched.at(j);
                // Matching uses atomic number and edge, not the name.
                if (o->atomicNumber != e.z || o->edge != e.edge)
                    continue;
                c->takeSettingsOf(*o);
                if (o == oldTarget && !target)
                    target = c;
                if (o == oldShown && !shown)
                    shown = c;
                unmatched.removeAt(j);
                break;
            }
        }
        elemCtrls.append(c);
        // Row i and id i in both groups, so a group id is also an index into elemCtrls; currentMap
        // and the show group rely on this.
        AElemBaseLayout->addWidget(c, i, 0);
        elemTargetGroup->addButton(c->MainTarget, i);
        elemShowGroup->addButton(c->Show, i);
    }
    // With at least one element, a main target and a shown element are always checked.
    if (!elemCtrls.isEmpty()) {
        (target ? target : elemCtrls.first())->MainTarget->setChecked(true);
        (shown ? shown : elemCtrls.first())->Show->setChecked(true);
    }
    emit elementsRebuilt();
    // A scan that begins fills maps of its own; otherwise the values of the
    // last scan's element maps go with their controls, and the user hears it.
    if (mapsGo && !forNextScan)
        emit elementsNote(tr("Target elements %1: the element maps of the last 2D analysis are cleared")
                              .arg(AElemNames->text()));
}

void Analyzer::setTargetElements(QString elements)
{
    // Goes through newElems, so a command is ignored or deferred in the same cases as typing.
    AElemNames->setText(elements);
    newElems();
}

void Analyzer::setElemsStd()
{
    // Each element's current ratio becomes its standard, and then the correlation maps are
    // refilled against the new standards.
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
        // Only elements with Use checked add to the sums; with none, or with undefined sums, no
        // signal is sent and the read-out keeps its old value.
        if (c->Use->isChecked())
            sums.add(c->ratio, c->stdRatio);
    }
    if (sums.defined())
        emit setNewCorrelation(sums.value());
}

void Analyzer::setCorrelation(double cor)
{
    // correlation is stored even on reentry; the guard protects only the display update.
    correlation = cor;
    if (settingCorrelation)
        return;
    settingCorrelation = true;
    ElemsCorrelation->setText(sixDigits(cor));
    // Strictly above, where the thresholded map takes a correlation that
    // reaches it (AnalyzerMath::correlationReachingThreshold): at the
    // threshold the read-out is grey and the map keeps the value.
    const bool above = cor > corThreshold;
    // The style sheet changes only when the value crosses to the other side; e.g. with threshold
    // 0.999, 0.9995 is highlighted but 0.999 is not.
    if (above != corAbove) {
        ElemsCorrelation->setStyleSheet(above ? QStringLiteral("background-color: rgb(211, 255, 241);")
                                              : QStringLiteral("background-color: rgb(176, 192, 192);"));
        corAbove = above;
    }
    settingCorrelation = false;
}

void Analyzer::recalcCorMap()
{
    // The walk is copied from elemCorMap's own condition, so the refill covers the same area and
    // block sizes as before.
    AnalyzeCond walk = elemCorMap.cond;
    // Refilled from scratch: extremes and surface fits of an earlier fill go.
    // From element maps a stopped scan left, they stay as partial as those.
    const Analyzed2DRes::StoppedWalk stopped = elemCorMap.stoppedWalk;
    elemCorMap.setCond(walk);
    elemCorThMap.setCond(walk);
    elemCorMap.stoppedWalk = elemCorThMap.stoppedWalk = stopped;
    walk.restart();
    do {
        // Progress is updated once per row, as the percentage of iy between y0 and y1.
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
        elemCorThMap.setData(walk.ix, walk.iy, walk.xw, walk.yw,
                             AnalyzerMath::correlationReachingThreshold(cor, corThreshold));
    } while (walk.step());
    setProgress(100);
    elemCorMap.genImg();
    elemCorThMap.genImg();
    emit changedSelection();
}

void Analyzer::newCorTh()
{
    // Non-numeric text gives 0, which becomes the threshold and is written back to the field as
    // "0".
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
    // Names are tried first, so an element named like a number wins over the index; text that is
    // neither gives index 0, e.g. "Xx" with two elements selects the first.
    int i = nameOrIndex.toInt(&ok);
    if (!ok)
        i = 0;
    // -1 when the index is out of range or there are no elements.
    return i >= 0 && i < elemCtrls.size() ? i : -1;
}

void Analyzer::selectElemsTarget(QString nameOrIndex)
{
    const int i = elemIndexOf(nameOrIndex);
    // Unlike selectElemsShow, an unknown element returns without emitting changedSelection.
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
    // Same order as the elemShowTypeGroup buttons; modes outside 0 to 8 change nothing but still
    // emit changedSelection.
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
    // Applied to every element; the name-based setters below change every element whose name
    // matches, so duplicates all change.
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
