// Analyzer: result display and colour scale.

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

namespace {

// Applies the colour-scale settings to a map and renders it once (the three
// separate setters would render it three times).
void applyScale(Analyzed2DRes *m, bool fixed, double lo, double hi, bool useLimit, double limit)
{
    m->fixedScale = fixed;
    m->fixedMin = lo;
    m->fixedMax = hi;
    m->useUpperLimit = useLimit;
    m->upperLimit = limit;
    m->genImg();
}

} // namespace

// ---------------------------------------------------------------- display and colour scale

Analyzed2DRes *Analyzer::lcfRefMap(int ref, int kind)
{
    // Null for an unknown reference or one with no maps yet; a kind outside the list falls back to
    // kind 0 instead of failing.
    if (ref < 0 || ref >= references.size())
        return nullptr;
    const QList<Analyzed2DRes *> &maps = references.at(ref)->maps;
    if (maps.isEmpty())
        return nullptr;
    if (kind < 0 || kind >= maps.size())
        kind = 0;
    return maps.at(kind);
}

Analyzed2DRes *Analyzer::currentMap()
{
    Analyzed2DRes *c = nullptr;
    // A negative index means the checked display button is not an LCF reference.
    const int k = refIndexOfId(displayGroup->checkedId());
    if (k >= 0) {
        // DMut picks map kind 0 and Ratio kind 1; with neither checked, kind 0 is used.
        const int type = SelDMut->isChecked() ? 0 : (SelRatio->isChecked() ? 1 : 0);
        c = lcfRefMap(k, type);
    }
    // Later tests override earlier ones, so the last matching source in this order wins; e.g. with
    // ShowZ and sumUpButton both checked, sumUpMap is returned.
    if (ShowZ->isChecked())
        c = &zansaMap;
    if (ShowDEdge->isChecked())
        c = &dEdgeMap;
    // These three maps take over only once imgValid is set, so an unfilled map never hides the
    // earlier choice.
    if (ShowDMuT->isChecked() && raDMutMap.imgValid)
        c = &raDMutMap;
    if (ShowRest->isChecked() && raRestMap.imgValid)
        c = &raRestMap;
    if (ShowRatio->isChecked() && raRatioMap.imgValid)
        c = &raRatioMap;
    if (ShowResElemsA->isChecked() && !elemCtrls.isEmpty()) {
        // Without an element show group, or with an id outside elemCtrls, ec stays null: the
        // per-element kinds are skipped, but the two correlation maps can still be chosen.
        const int e = elemShowGroup ? elemShowGroup->checkedId() : -1;
        ElemCtrl *ec = e >= 0 && e < elemCtrls.size() ? elemCtrls.at(e) : nullptr;
        if (ShowElemsDMut0->isChecked() && ec)
            c = ec->map(0);
        if (ShowElemsDMutN->isChecked() && ec)
            c = ec->map(1);
        if (ShowElemsCorr->isChecked())
            c = &elemCorMap;
        if (ShowElemsCorrTh->isChecked())
            c = &elemCorThMap;
        if (ShowElemsMutPlus->isChecked() && ec)
            c = ec->map(2);
        if (ShowElemsMutMinus->isChecked() && ec)
            c = ec->map(3);
        if (ShowElemsDE->isChecked() && ec)
            c = ec->map(4);
        if (ShowElemsROI->isChecked() && ec)
            c = ec->map(5);
        if (ShowElemsNROI->isChecked() && ec)
            c = ec->map(6);
    }
    if (sumUpButton->isChecked())
        c = &sumUpMap;
    // When this page is checked its maps win over all of the above; if none of its three buttons
    // is checked, the earlier choice stands.
    if (SelZZImgProc2_ProcMaps->isChecked()) {
        if (ShowMap1->isChecked())
            c = &map1;
        if (ShowMap2->isChecked())
            c = &map2;
        if (ShowProcessedMap->isChecked())
            c = &processedMap;
    }
    // Null when nothing above matched.
    return c;
}

void Analyzer::selectedNewRef(int)
{
    emit changedSelection();
}

void Analyzer::selectImage(int id)
{
    if (QAbstractButton *b = displayGroup->button(id))
        b->setChecked(true);
    emit changedSelection();
}

void Analyzer::colorScaleChanged()
{
    // Each field is read once and the same values go to every map: DMut-type maps get the DMut
    // bounds, while kind 1 of each reference and raRatioMap get the ratio bounds.
    const bool f = FixedScale->isChecked();
    const double dMin = fieldValue(DMutScaleMin);
    const double dMax = fieldValue(DMutScaleMax);
    const double rMin = fieldValue(RatioScaleMin);
    const double rMax = fieldValue(RatioScaleMax);
    const bool u = UseUpperLimit->isChecked();
    const double v = fieldValue(UpperLimitV);

    Analyzed2DRes *last = nullptr;
    for (LCFReference *r : std::as_const(references)) {
        // Only kinds 0 and 1 of a reference are rescaled; any further kinds keep their settings.
        if (r->maps.size() > 0)
            applyScale(last = r->maps.at(0), f, dMin, dMax, u, v);
        if (r->maps.size() > 1)
            applyScale(last = r->maps.at(1), f, rMin, rMax, u, v);
    }
    for (Analyzed2DRes *m : {&zansaMap, &dEdgeMap, &raDMutMap, &raRestMap})
        applyScale(last = m, f, dMin, dMax, u, v);
    applyScale(last = &raRatioMap, f, rMin, rMax, u, v);
    // Element maps in the order 0, N, MP, MM, DE, ROI, NROI.
    for (ElemCtrl *c : std::as_const(elemCtrls)) {
        for (int kind = 0; kind < ElemCtrl::MapKinds; kind++)
            applyScale(last = c->map(kind), f, dMin, dMax, u, v);
    }
    // The colour bar ends with the range of the last map treated.
    if (globalColorBar && last) {
        globalColorBar->min = last->shownMin();
        globalColorBar->max = last->shownMax();
        globalColorBar->paintCBar();
    }
    emit changedSelection();
}

// Each setter writes its field as text and then reapplies the whole scale, so the value passes
// through sixDigits and fieldValue before it is used.
void Analyzer::setFixedScale(bool f)
{
    FixedScale->setChecked(f);
    colorScaleChanged();
}

void Analyzer::setDMutScaleMax(double max)
{
    DMutScaleMax->setText(sixDigits(max));
    colorScaleChanged();
}

void Analyzer::setDMutScaleMin(double min)
{
    DMutScaleMin->setText(sixDigits(min));
    colorScaleChanged();
}

void Analyzer::setRatioScaleMax(double max)
{
    RatioScaleMax->setText(sixDigits(max));
    colorScaleChanged();
}

void Analyzer::setRatioScaleMin(double min)
{
    RatioScaleMin->setText(sixDigits(min));
    colorScaleChanged();
}

void Analyzer::setUseUpperLimit(bool f)
{
    UseUpperLimit->setChecked(f);
    colorScaleChanged();
}

void Analyzer::setUpperLimitV(double v)
{
    UpperLimitV->setText(sixDigits(v));
    colorScaleChanged();
}

void Analyzer::showPage(QWidget *a, QWidget *b, bool f)
{
    // The earlier form has no folding sections and never shrinks.
    if (Edition::isEarlier())
        return;
    // b is null for sections with one widget; minimizeMe follows every change in either direction.
    a->setVisible(f);
    if (b)
        b->setVisible(f);
    emit minimizeMe();
}

void Analyzer::show2DADEdgeAParams(bool f)
{
    showPage(TwoDA_1_DEdge_Params1, TwoDA_1_DEdge_Params2, f);
}

void Analyzer::show2DAMLCFAParams(bool f)
{
    showPage(TwoDA_2_LCF_Params1, TwoDA_2_LCF_Params2, f);
}

void Analyzer::show2DAElemAParams(bool f)
{
    showPage(TwoDA_3_ElemA_Params1, TwoDA_3_ElemA_Params2, f);
}

void Analyzer::show2DARAAParams(bool f)
{
    showPage(TwoDA_4_ResAbsA_Params, nullptr, f);
}

void Analyzer::show2DAFVAParams(bool f)
{
    showPage(TwoDA_5_FeatureVA_Params, nullptr, f);
}

void Analyzer::showZZImgProc1Params(bool f)
{
    showPage(ZZ_ImgProc1_Params1, ZZ_ImgProc1_Params2, f);
}

void Analyzer::showZZImgProc2Params(bool f)
{
    showPage(ZZ_ImgProc2_Params1, ZZ_ImgProc2_Params2, f);
}
