/*
 * Applies one parsed command line to the main window and tells the batch interpreter, through the
 * window's finishBatchExec, when that line's work has ended. execute marks the window as running a
 * command and records the line's job while act runs. act picks a group handler from the ranges of
 * command ids, and the analyzer handlers hand ids they do not know down a chain through their
 * default cases. Each handler returns a Report. Now means the line is done at once. Later means a
 * started load, analysis, calibration or map load reports by itself. None means no report at all,
 * as for quit. Unknown means no handler took the id.
 */
#include "automation/CmdExecutor.h"

#include "analysis/AElemsConds.h"
#include "analysis/Analyzer.h"
#include "analysis/LCFReference.h"
#include "automation/BatchCtrl.h"
#include "automation/CmdActions.h"
#include "automation/CmdLine.h"
#include "automation/CmdParams.h"
#include "calibration/CalibCtrl.h"
#include "calibration/EMPHeader.h"
#include "earlier/Edition.h"
#include "frame/Logging.h"
#include "frame/WindowPlacement.h"
#include "input/SelectDataFiles.h"
#include "mainwindow/Body.h"
#include "mainwindow/SaveDataCfg.h"
#include "spectra/XafsFileSelect.h"
#include "spectra/XafsSpectrum.h"
#include "spectra/XafsView.h"

#include <QAbstractButton>
#include <QDebug>
#include <QScopedValueRollback>

namespace {

// Past the end of the list, value() gives an empty QString, so a missing parameter reaches the
// converter as empty text instead of going out of range.
QString text(const QStringList &p, int i) { return p.value(i); }
int integer(const QStringList &p, int i) { return cmdInt(p.value(i)); }
double real(const QStringList &p, int i) { return cmdReal(p.value(i)); }
bool flag(const QStringList &p, int i) { return cmdFlag(p.value(i)); }

} // namespace

CmdExecutor::CmdExecutor(Body &body)
    : b(body)
{
}

void CmdExecutor::execute(const CmdLine &cmd, bool skip)
{
    // A line the interpreter passes over still reports, as not_ex_cmd with its job, so the batch
    // moves on to its next line.
    if (skip) {
        emit b.finishBatchExec(not_ex_cmd, cmd.job);
        return;
    }
    const EX_CMD_ID id = exCmdId(cmd);
    Report r = Report::Unknown;
    // Only ids in the table reach act; any other id stays Unknown. The rollbacks restore the
    // earlier values of executingCommand and executingJob when act returns, on every path.
    if (id < not_ex_cmd && id >= 0) {
        const QScopedValueRollback<bool> inCommand(b.executingCommand, true);
        const QScopedValueRollback<JobToken> inJob(b.executingJob, cmd.job);
        r = act(id, cmd.params);
    }
    switch (r) {
    case Report::Now:
        emit b.finishBatchExec(id, cmd.job);
        break;
    case Report::Later:
    // Later: the operation just started reports the end itself. None: nothing reports; this is
    // used for quit.
    case Report::None:
        break;
    case Report::Unknown:
        // A control word is the interpreter's own; anything else is the
        // writer's mistake and is shown in the batch window's log.
        if (!isCtrlCmd(cmd))
            b.batchCtrl->showCmdErr(cmd);
        emit b.finishBatchExec(not_ex_cmd, cmd.job);
        break;
    }
}

// The chain of comparisons relies on the enum order: each group is bounded by its highest id and
// taken in rising order. For example, id 20 is above show_latest_i1 (16) and at most eng_by_ref_i1
// (40), so it goes to energyAction. Reordering the table would send commands to the wrong handler.
CmdExecutor::Report CmdExecutor::act(EX_CMD_ID id, const QStringList &p)
{
    if (id <= show_latest_i1)
        return stackAction(id, p);
    if (id <= eng_by_ref_i1)
        return energyAction(id, p);
    if (id <= set_analyze_h)
        return suggestAndBinAction(id, p);
    if (id <= xafs_view_enerugy_correction)
        return displayAction(id, p);
    if (id <= analyzer_exec_ra)
        return analyzerAction(id, p);
    if (id <= calib_type)
        return calibrationAction(id, p);
    return statsAndSaveAction(id, p);
}

// The total shown is the refused count plus the files listed. For example, 3 refused and 47 listed
// read "3 of 50 matching files not loaded", followed by the first refused entry and its reason.
void CmdExecutor::tellListingRefused(EX_CMD_ID id, const CmdLoadRequest &r)
{
    QString why;
    switch (r.refused.firstReason) {
    case PatternRefusals::NotRegular:
        why = Body::tr("not a regular file");
        break;
    case PatternRefusals::LinkToNothing:
        why = Body::tr("a link to no file");
        break;
    case PatternRefusals::NameNotUtf8:
        why = Body::tr("its name is not UTF-8, so it cannot be opened");
        break;
    }
    b.tellUser(Body::tr("%1: %2 of %3 matching files not loaded; the first, %4: %5")
                   .arg(exCmdName(id), QString::number(r.refused.count),
                        QString::number(r.refused.count + r.files.size()), r.refused.first, why),
               true);
}

SelectDataFiles *CmdExecutor::panelOfOddI0(EX_CMD_ID id) const
{
    return id % 2 ? b.SelectI0Files : b.SelectI1Files;
}

// ---- image stacks (0-16)

CmdExecutor::Report CmdExecutor::stackAction(EX_CMD_ID id, const QStringList &p)
{
    switch (id) {
    case clear_I1_files:
        b.clearI1Files();
        return Report::Now;
    case clear_I0_files:
        b.clearI0Files();
        return Report::Now;
    case set_i1_energy_pattern:
        b.SelectI1Files->setEngByNameRegExp(text(p, 0));
        return Report::Now;
    case set_i0_energy_pattern:
        b.SelectI0Files->setEngByNameRegExp(text(p, 0));
        return Report::Now;
    case load_I1_files:
    case load_I0_files:
    case load_I1_files_of_pattern:
    case load_I0_files_of_pattern: {
        const bool ofPattern = id == load_I1_files_of_pattern || id == load_I0_files_of_pattern;
        const CmdLoadRequest r = ofPattern ? loadRequestOfPattern(p) : loadRequestOfFiles(p);
        // Too many filters leaves the request unmade, so after this message the command falls
        // through to the Now report below without touching the stack.
        if (r.filters > kMaxNameFilters)
            b.tellUser(Body::tr("%1: %2 name filters, at most %3 taken; no files loaded")
                           .arg(exCmdName(id))
                           .arg(r.filters)
                           .arg(kMaxNameFilters),
                       true);
        // A mode with no file, or a lone file taken for the mode, loads
        // nothing.
        if (!ofPattern && !r.made)
            b.tellUser(Body::tr("%1: a mode (NEW or ADD) and at least one file are needed; no files loaded")
                           .arg((QStringList{exCmdName(id)} + p).join(QLatin1Char(' '))),
                       true);
        // Refusals are told even when the request was made and files were listed. The user then
        // knows the stack is not every matching entry.
        if (r.refused.count > 0)
            tellListingRefused(id, r);
        // Nothing was queued, so the line must report here; otherwise the batch would wait for a
        // loader report that never comes.
        if (!r.made)
            return Report::Now;
        // The loader reports the end of the job this queues, also of one
        // that loads nothing.
        if (id == load_I1_files || id == load_I1_files_of_pattern)
            b.readI1Files(r.files, r.newStack);
        else
            b.readI0Files(r.files, r.newStack);
        // The loader reports the end of the queued job later, under the job recorded in execute.
        return Report::Later;
    }
    case Use_I0:
        b.UseI0->setChecked(flag(p, 0));
        return Report::Now;
    case cut_f_i0:
    case cut_f_i1:
        panelOfOddI0(id)->setCutF(integer(p, 0));
        return Report::Now;
    case cut_l_i0:
    case cut_l_i1:
        panelOfOddI0(id)->setCutL(integer(p, 0));
        return Report::Now;
    case skip_i0:
    case skip_i1:
        panelOfOddI0(id)->setSkip(integer(p, 0));
        return Report::Now;
    case show_latest_i0:
    case show_latest_i1:
        panelOfOddI0(id)->setShowLatest(flag(p, 0));
        return Report::Now;
    default:
        return Report::Unknown;
    }
}

// ---- energy assignment (17-40; odd ids address I0)

CmdExecutor::Report CmdExecutor::energyAction(EX_CMD_ID id, const QStringList &p)
{
    // The panel is picked before the switch. For an id no case takes, it goes unused and the
    // result is Unknown.
    SelectDataFiles *panel = panelOfOddI0(id);
    switch (id) {
    case eng_by_name_i0:
    case eng_by_name_i1:
        panel->setEngByName(true);
        break;
    case eng_by_name_reg_exp_i0:
    case eng_by_name_reg_exp_i1:
        panel->setEngByNameRegExp(text(p, 0));
        break;
    case eng_by_name_factor_i0:
    case eng_by_name_factor_i1:
        panel->setEngByNameFactor(real(p, 0));
        break;
    case eng_by_calc_i0:
    case eng_by_calc_i1:
        panel->setEngByCalc(flag(p, 0));
        break;
    case eng_calc_base_i0:
    case eng_calc_base_i1:
        panel->setEngCalcStart(real(p, 0));
        break;
    case eng_calc_delta_i0:
    case eng_calc_delta_i1:
        panel->setEngCalcDelta(real(p, 0));
        break;
    case eng_calc_end_i0:
    case eng_calc_end_i1:
        panel->setEngCalcEnd(real(p, 0));
        break;
    case eng_calc_num_i0:
    case eng_calc_num_i1:
        panel->setEngCalcNum(integer(p, 0));
        break;
    case eng_calc_even_in_eng_i0:
    case eng_calc_even_in_eng_i1:
        panel->setEvenInEng(flag(p, 0));
        break;
    case eng_calc_even_in_deg_i0:
    case eng_calc_even_in_deg_i1:
        panel->setEvenInDeg(flag(p, 0));
        break;
    case eng_calc_disp_unit_i0:
    case eng_calc_disp_unit_i1:
        panel->setDispUnit(integer(p, 0));
        break;
    case eng_by_ref_i0:
    case eng_by_ref_i1:
        panel->setEngByRef(text(p, 0));
        break;
    default:
        return Report::Unknown;
    }
    return Report::Now;
}

// ---- fluorescence, suggested element, dark areas, bin sizes (41-57)

CmdExecutor::Report CmdExecutor::suggestAndBinAction(EX_CMD_ID id, const QStringList &p)
{
    switch (id) {
    case set_fluo_type:
        b.FluoType->setChecked(flag(p, 0));
        break;
    case Suggest_Elm:
        b.UseSuggestElm->setChecked(flag(p, 0));
        // Changes to the element checkbox, the element and the edge are each followed by
        // newElmSuggested. The energy and range texts below are set alone, without it.
        b.newElmSuggested();
        break;
    case Suggesting_Elm:
        b.SuggestingElm->setText(text(p, 0));
        b.newElmSuggested();
        break;
    case Suggesting_Edge:
        // An index outside the list leaves no edge selected; the energy
        // field then keeps its text.
        b.SuggestingEdge->setCurrentIndex(integer(p, 0));
        b.newElmSuggested();
        break;
    case Suggesting_Edge_eV:
        b.SuggestingEeV->setText(text(p, 0));
        break;
    case Suggesting_Pre_End_eV:
        b.DPreE->setText(text(p, 0));
        break;
    case Suggesting_Post_Start_eV:
        b.DPostS->setText(text(p, 0));
        break;
    case set_i0_dark_area:
        b.setI0DarkArea();
        break;
    case set_i1_dark_area:
        b.setI1DarkArea();
        break;
    case clear_i0_dark_area:
        b.clearI0DarkArea();
        break;
    case clear_i1_dark_area:
        b.clearI1DarkArea();
        break;
    case set_band_w:
        // set_band_w and set_band_h write one normalised text into both the view field and the
        // analyze field. The view_ and analyze_ commands set only one of them.
        b.vHWidth_->setText(cmdIntText(text(p, 0)));
        b.aHWidth_->setText(cmdIntText(text(p, 0)));
        break;
    case set_band_h:
        b.vVWidth_->setText(cmdIntText(text(p, 0)));
        b.aVWidth_->setText(cmdIntText(text(p, 0)));
        break;
    case set_view_w:
        b.vHWidth_->setText(cmdIntText(text(p, 0)));
        break;
    case set_view_h:
        b.vVWidth_->setText(cmdIntText(text(p, 0)));
        break;
    case set_analyze_w:
        b.aHWidth_->setText(cmdIntText(text(p, 0)));
        break;
    case set_analyze_h:
        b.aVWidth_->setText(cmdIntText(text(p, 0)));
        break;
    default:
        return Report::Unknown;
    }
    return Report::Now;
}

// ---- display and saving (58-78)

void CmdExecutor::selectRegion(const QStringList &p)
{
    // The corners can come in any order. For example, (10, 20) and (4, 8) give x 4, y 8, width 6
    // and height 12.
    const QRectF r = regionOfCorners(integer(p, 0), integer(p, 1), integer(p, 2), integer(p, 3));
    ImgDispA *d = b.dispA;
    // As a drag does: the earlier selection is kept for recallOldSelectedArea,
    // which the dark-area operations call after taking the new one.
    d->oldAreaX = d->areaX;
    d->oldAreaY = d->areaY;
    d->oldAreaW = d->areaW;
    d->oldAreaH = d->areaH;
    d->areaX = r.x();
    d->areaY = r.y();
    d->areaW = r.width();
    d->areaH = r.height();
    d->areaSet = true;
    // A region with zero width or height is still stored and marked set, but it is not announced
    // as a new selection. update repaints the display either way.
    if (r.width() != 0 && r.height() != 0)
        emit d->newAreaSelected();
    d->update();
}

CmdExecutor::Report CmdExecutor::displayAction(EX_CMD_ID id, const QStringList &p)
{
    switch (id) {
    case select_disp_image:
        // A kind number that has no button in the group leaves the display kind as it is.
        if (QAbstractButton *button = b.displayKindGroup.button(integer(p, 0)))
            button->setChecked(true);
        break;
    case select_disp_image_i1:
        b.ShowData->setChecked(true);
        break;
    case select_disp_image_i0:
        b.ShowI0->setChecked(true);
        break;
    case select_disp_image_eShift:
        b.ShowShiftMap->setChecked(true);
        break;
    case select_disp_image_analyzed:
        b.ShowResAnalysis->setChecked(true);
        break;
    case seek_image:
        b.seekImage(integer(p, 0));
        break;
    // Each save runs to its end before it returns. A number that would lead
    // out of the chosen folder is refused by saveImageWNum.
    case save_image:
        b.saveImage(text(p, 0));
        break;
    case save_image_w_num:
        b.saveImageWNum(text(p, 0), text(p, 1));
        break;
    case save_all_images:
        b.saveAllImages(text(p, 0));
        break;
    case save_data:
        b.saveData(text(p, 0));
        break;
    case save_data_as_tiff:
        b.saveDataAsTiff(text(p, 0), b.analyzer->firstCheckedImage());
        break;
    case move_position:
        // The pointer goes through whole screen pixels and back; aimed at the
        // pixel's centre it lands on that pixel, not on its left or upper
        // neighbour.
        b.dispA->setRealMousePos(integer(p, 0) + 0.5, integer(p, 1) + 0.5);
        break;
    case save_spectra:
        // Without a spectrum at the position the view writes nothing and
        // says so.
        b.spectrumView->saveData(text(p, 0));
        break;
    case cbar_set_range:
        b.CBar->min = real(p, 0);
        b.CBar->max = real(p, 1);
        b.CBar->paintCBar();
        // The debug lines of the colour bar and QS commands are written only in the earlier
        // edition.
        if (Edition::isEarlier())
            qCDebug(lcAutomation) << "setting cbar" << real(p, 0) << real(p, 1);
        break;
    case cbar_set_all:
        b.cBarUpdated();
        if (Edition::isEarlier())
            qCDebug(lcAutomation) << "cbar set all";
        break;
    case select_region:
        selectRegion(p);
        break;
    case scale_reset:
        b.dispA->resetImageViewWindow();
        break;
    case zoom_in:
        b.dispA->setViewWAsSelectedArea();
        break;
    case select_qs_fitted_eShift:
        if (Edition::isEarlier())
            qCDebug(lcAutomation) << "QS Eshift";
        b.QuadSurfFittedEShift->setChecked(flag(p, 0));
        break;
    case xafs_view_normalize:
        b.spectrumView->Normalized->setChecked(flag(p, 0));
        break;
    case xafs_view_enerugy_correction:
        b.spectrumView->ECorrect->setChecked(flag(p, 0));
        break;
    default:
        return Report::Unknown;
    }
    return Report::Now;
}

// ---- analyzer panel (79-137)

// The panel, its modes and the start of a 2D analysis.
CmdExecutor::Report CmdExecutor::analyzerAction(EX_CMD_ID id, const QStringList &p)
{
    Analyzer *a = b.analyzer;
    switch (id) {
    case analyzer_show_window:
        a->show();
        break;
    case analyzer_select_analysis_mode:
        a->selectAnalysisMode(integer(p, 0));
        break;
    case analyzer_main_mode:
        a->selectMainMode(integer(p, 0));
        break;
    case analyzer_sub_mode:
        // The first parameter is the main mode; each further one is a flag for sub-mode k-1. For
        // example, "2 a b" calls selectSubMode(2, 0, a) and then selectSubMode(2, 1, b). With
        // fewer than two parameters nothing changes.
        if (p.size() >= 2) {
            const int main = integer(p, 0);
            for (int k = 1; k < p.size(); ++k)
                a->selectSubMode(main, k - 1, flag(p, k));
        }
        break;
    case analyzer_select_main_mode_2da:
        a->selectMainMode(0);
        break;
    case analyzer_select_sub_mode_dEdge:
    case analyzer_select_sub_mode_LCF:
    case analyzer_select_sub_mode_elems:
    case analyzer_select_sub_mode_ra:
        // The four ids must stay consecutive in this order, so the difference gives sub-mode 0
        // (dEdge) up to 3 (ra) of main mode 0.
        a->selectSubMode(0, id - analyzer_select_sub_mode_dEdge, flag(p, 0));
        break;
    case analyzer_select_main_mode_sumUp:
        a->selectAnalysisMode(3);
        break;
    case analyzer_select_main_mode_procMaps:
        a->selectMainMode(1);
        break;
    case analyzer_exec_2da:
    case analyzer_exec_LCF:
    case analyzer_exec_elems:
    case analyzer_exec_ra:
        // Starts with the analyses checked in the panel, or stops the one
        // running; the driver reports 116 once either way. The tag becomes
        // a file-name part of the auto-save, made safe by the save panel.
        // The earlier edition has no save panel and takes no tag.
        b.start2DAnalysis(Edition::isEarlier() ? QString() : text(p, 0));
        return Report::Later;
    default:
        // Any other id goes down the chain analyzerViewAction, dEdgeAction, lcfAction,
        // elementAction; only the last returns Unknown.
        return analyzerViewAction(id, p);
    }
    return Report::Now;
}

// What the panel shows: normalisation, energy correction, the image and its
// scales.
CmdExecutor::Report CmdExecutor::analyzerViewAction(EX_CMD_ID id, const QStringList &p)
{
    Analyzer *a = b.analyzer;
    switch (id) {
    case analyzer_view_normalize:
        a->setNormalize(flag(p, 0));
        break;
    case analyzer_view_enerugy_correction:
        a->setEnergyCorrection(flag(p, 0));
        break;
    case analyzer_select_image:
        a->selectImage(integer(p, 0));
        break;
    case analyzer_set_fixed_scale:
        a->setFixedScale(flag(p, 0));
        break;
    case analyzer_set_scale_max:
        a->setDMutScaleMax(real(p, 0));
        // The combined scale commands set the dMut scale and the ratio scale to the same value.
        a->setRatioScaleMax(real(p, 0));
        break;
    case analyzer_set_scale_min:
        a->setDMutScaleMin(real(p, 0));
        a->setRatioScaleMin(real(p, 0));
        break;
    case analyzer_set_dMut_scale_max:
        a->setDMutScaleMax(real(p, 0));
        break;
    case analyzer_set_dMut_scale_min:
        a->setDMutScaleMin(real(p, 0));
        break;
    case analyzer_set_ratio_scale_max:
        a->setRatioScaleMax(real(p, 0));
        break;
    case analyzer_set_ratio_scale_min:
        a->setRatioScaleMin(real(p, 0));
        break;
    default:
        return dEdgeAction(id, p);
    }
    return Report::Now;
}

// The edge-shift analysis.
CmdExecutor::Report CmdExecutor::dEdgeAction(EX_CMD_ID id, const QStringList &p)
{
    Analyzer *a = b.analyzer;
    switch (id) {
    case analyzer_dEdge_select_mode:
        a->selectDEdgeMode(integer(p, 0));
        break;
    case analyzer_dEdge_select_mode_midp:
        a->selectDEdgeMode(0);
        break;
    case analyzer_dEdge_select_mode_comp:
        a->selectDEdgeMode(1);
        break;
    case analyzer_dEdge_mid_point_ratio:
        a->setDEdgeMidPointRatio(real(p, 0));
        break;
    case analyzer_dEdge_comp_target:
        a->selectDEdgeCompTarget(integer(p, 0));
        break;
    case analzyer_dEdge_comp_w_file:
        a->selectDEdgeCompTarget(0);
        break;
    case analyzer_dEdge_comp_w_step:
        a->selectDEdgeCompTarget(1);
        break;
    case analyzer_dEdge_comp_file_name:
        a->DEdgeCWFileSelect->load(text(p, 0));
        break;
    case analyzer_dEdge_comp_step_params:
        a->setDEdgeCompStepParams(real(p, 0), real(p, 1), real(p, 2));
        break;
    case analyzer_dEdge_comp_params:
        a->setDEdgeCompParams(real(p, 0), real(p, 1), real(p, 2));
        break;
    default:
        return lcfAction(id, p);
    }
    return Report::Now;
}

// The linear-combination fits and the residual absorption.
CmdExecutor::Report CmdExecutor::lcfAction(EX_CMD_ID id, const QStringList &p)
{
    Analyzer *a = b.analyzer;
    switch (id) {
    case analyzer_set_LCF_std:
        a->setLCFStd(integer(p, 0), flag(p, 1), real(p, 2), text(p, 3), text(p, 4));
        break;
    case analyzer_set_LCF_mode:
    case analyzer_set_MLCF:
        // Both ids set the same checkbox from their first flag.
        a->MLCF->setChecked(flag(p, 0));
        break;
    case analyzer_set_LCF_as_old:
        a->setLCFAsOld(flag(p, 0));
        break;
    case analyzer_select_image_type:
        a->selectLCFImageType(integer(p, 0));
        break;
    case analyzer_set_LCF_range:
        a->setLCFRange(real(p, 0), real(p, 1));
        break;
    case analyzer_set_ra_energy:
        a->setRaEnergy(real(p, 0));
        break;
    case analyzer_set_ra_factor:
        a->setRaFactor(real(p, 0));
        break;
    default:
        return elementAction(id, p);
    }
    return Report::Now;
}

CmdExecutor::Report CmdExecutor::elementAction(EX_CMD_ID id, const QStringList &p)
{
    Analyzer *a = b.analyzer;
    switch (id) {
    case analyzer_target_elements:
        a->setTargetElements(text(p, 0));
        break;
    case analyzer_elems_select_target:
        a->selectElemsTarget(text(p, 0));
        // After the target or shown element changes, dispImgSelected(true) is called.
        b.dispImgSelected(true);
        break;
    case analyzer_elems_sort_by_an:
        a->setElemsSortByAN(flag(p, 0));
        break;
    case analyzer_elems_select_show:
        a->selectElemsShow(text(p, 0));
        b.dispImgSelected(true);
        break;
    case analyzer_elems_set_deVs:
        a->setElemsDEVs(real(p, 0));
        break;
    case analyzer_elems_set_corr_th:
        a->setElemsCorrTh(real(p, 0));
        break;
    case analyzer_elems_select_disp_mode:
        a->selectElemsDispMode(integer(p, 0));
        break;
    case analyzer_elems_set_use:
        a->setElemsUse(text(p, 0), flag(p, 1));
        break;
    case analyzer_elems_roi:
        a->setElemsROI(text(p, 0), real(p, 1), real(p, 2));
        break;
    case analyzer_elems_thdmut:
        a->setElemsThDMut(text(p, 0), real(p, 1));
        break;
    case analyzer_elems_no_neg:
        a->setElemsNoNeg(text(p, 0), flag(p, 1));
        break;
    // The background values are the second parameter; the first is not read.
    case analyzer_elems_bg_dMut:
        a->AElemsCds->setBGVDMut(real(p, 1));
        break;
    case analyzer_elems_bg_dMutR:
        a->AElemsCds->setBGVDMutR(real(p, 1));
        break;
    case analyzer_elems_bg_dE:
        a->AElemsCds->setBGVDE(real(p, 1));
        break;
    case analyzer_elems_bg_ROI:
        a->AElemsCds->setBGVROI(real(p, 1));
        break;
    case analyzer_elems_bg_NROI:
        a->AElemsCds->setBGVNROI(real(p, 1));
        break;
    default:
        return Report::Unknown;
    }
    return Report::Now;
}

// ---- calibration (138-145)

CmdExecutor::Report CmdExecutor::calibrationAction(EX_CMD_ID id, const QStringList &p)
{
    CalibCtrl *c = b.calibCtrl;
    switch (id) {
    case calib_show_window:
        WindowPlacement::bringForward(c);
        break;
    case calib_load_std:
        c->loadStd(text(p, 0));
        break;
    case calib_set_edge_eV:
        c->setEdgeEV(text(p, 0));
        break;
    case calib_exec:
        // Starts a calibration, or stops the one running. A run that
        // starts reports when it ends (Body::calibrationEnded).
        b.execCalibration();
        // Asked right after execCalibration: if a run is now under way, the line's job is kept for
        // calibrationEnded and the report waits. If the call stopped a run, or none started, the
        // line reports now.
        if (b.calibrationUnderWay()) {
            b.calibCmdPending = true;
            b.calibJob = b.executingJob;
            return Report::Later;
        }
        break;
    case calib_load_map: {
        EMPHeader header;
        // Reports 142 itself, on every path.
        b.loadMap(text(p, 0), b.eShiftMap, header);
        // Every path of loadMap reports itself, so no report is sent here.
        return Report::Later;
    }
    case calib_clear_map:
        b.clearShiftMap();
        break;
    case calib_save_map:
        b.saveEMap(text(p, 0));
        break;
    case calib_type:
        // Only 1 selects the inner-product type; any other value, including a missing one, selects
        // the mid-point type.
        if (integer(p, 0) == 1)
            c->CalibTypeInnerP->setChecked(true);
        else
            c->CalibTypeDMidX->setChecked(true);
        break;
    default:
        return Report::Unknown;
    }
    return Report::Now;
}

// ---- statistics, save-data settings, quit (146-161)

CmdExecutor::Report CmdExecutor::statsAndSaveAction(EX_CMD_ID id, const QStringList &p)
{
    switch (id) {
    case stats_show_window:
        // With no parameter, or with a true flag, the window is brought forward; any other value
        // hides it.
        if (text(p, 0).isEmpty() || flag(p, 0))
            WindowPlacement::bringForward(&b.stats);
        else
            b.stats.hide();
        break;
    case stats_bins:
        b.stats.setBins(integer(p, 0));
        break;
    case stats_over_image:
        b.stats.setOverImage(flag(p, 0));
        break;
    case stats_in_selected_region:
        b.stats.setCalcInSelectedRegion(flag(p, 0));
        break;
    case saveDataCfg_show_window:
        WindowPlacement::bringForward(b.saveDataCfg);
        break;
    case saveDataCfg_save_as_tiff:
        qCDebug(lcAutomation) << "setting save as tiff";
        b.saveDataCfg->setSaveAsTiff();
        break;
    case saveDataCfg_save_as_text:
        qCDebug(lcAutomation) << "setting save as text";
        b.saveDataCfg->setSaveAsText();
        break;
    case saveDataCfg_tiff_fix_scale:
        b.saveDataCfg->setSaveTiffScaleFixed(flag(p, 0));
        break;
    case saveDataCfg_tiff_scale_min:
        b.saveDataCfg->setSaveTiffScaleMin(real(p, 0));
        break;
    case saveDataCfg_tiff_scale_max:
        b.saveDataCfg->setSaveTiffScaleMax(real(p, 0));
        break;
    case saveDataCfg_tiff_as_analyzed:
        b.saveDataCfg->setSaveTiffAsAnalyzed(flag(p, 0));
        break;
    case saveDataCfg_text_as_csv:
        b.saveDataCfg->setSaveTextAsCSV();
        break;
    case saveDataCfg_text_as_ssv:
        b.saveDataCfg->setSaveTextAsSSV();
        break;
    case saveDataCfg_text_as_xyz:
        b.saveDataCfg->setSaveTextAsXYVal();
        break;
    case saveDataCfg_text_as_vals:
        b.saveDataCfg->setSaveTextAsValValVal();
        break;
    case quit:
        emit b.finishing();
        // Quit sends no end report after finishing is emitted.
        return Report::None;
    default:
        return Report::Unknown;
    }
    return Report::Now;
}
