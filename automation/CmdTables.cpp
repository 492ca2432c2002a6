/*
 * Builds the two name tables that turn batch control words and command words into identifiers and
 * back. initCmdTables fills batchCtrlTable and exCmdTable together with upper-cased name lists in
 * the same order, so an index found in an upper list is the index of the matching table entry. A
 * lookup upper-cases only the searched word and finds its index in the upper list; the reverse
 * lookup from identifier to name walks the command table. Every lookup depends on initCmdTables
 * having run: before that every word gives the none identifier and every id gives the unknown-id
 * text.
 */
#include "automation/CmdTables.h"

// Filled only by initCmdTables, in identifier order, so an entry's index equals its id.
QList<BatchCtrlName> batchCtrlTable;
QList<ExCmdName> exCmdTable;

namespace {

// Indexed by EX_CMD_ID.
const char *const exCmdNames[] = {
    "clear_I1_files",
    "clear_I0_files",
    "set_i1_energy_pattern",
    "set_i0_energy_pattern",
    "load_I1_files",
    "load_I0_files",
    "load_I1_files_of_pattern",
    "load_I0_files_of_pattern",
    "Use_I0",
    "cut_f_i0",
    "cut_f_i1",
    "cut_l_i0",
    "cut_l_i1",
    "skip_i0",
    "skip_i1",
    "show_latest_i0",
    "show_latest_i1",
    "eng_by_name_i0",
    "eng_by_name_i1",
    "eng_by_name_reg_exp_i0",
    "eng_by_name_reg_exp_i1",
    "eng_by_name_factor_i0",
    "eng_by_name_factor_i1",
    "eng_by_calc_i0",
    "eng_by_calc_i1",
    "eng_calc_base_i0",
    "eng_calc_base_i1",
    "eng_calc_delta_i0",
    "eng_calc_delta_i1",
    "eng_calc_end_i0",
    "eng_calc_end_i1",
    "eng_calc_num_i0",
    "eng_calc_num_i1",
    "eng_calc_even_in_eng_i0",
    "eng_calc_even_in_eng_i1",
    "eng_calc_even_in_deg_i0",
    "eng_calc_even_in_deg_i1",
    "eng_calc_disp_unit_i0",
    "eng_calc_disp_unit_i1",
    "eng_by_ref_i0",
    "eng_by_ref_i1",
    "set_fluo_type",
    "Suggest_Elm",
    "Suggesting_Elm",
    "Suggesting_Edge",
    "Suggesting_Edge_eV",
    "Suggesting_Pre_End_eV",
    "Suggesting_Post_Start_eV",
    "set_i0_dark_area",
    "set_i1_dark_area",
    "clear_i0_dark_area",
    "clear_i1_dark_area",
    "set_band_w",
    "set_band_h",
    "set_view_w",
    "set_view_h",
    "set_analyze_w",
    "set_analyze_h",
    "select_disp_image",
    "select_disp_image_i1",
    "select_disp_image_i0",
    "select_disp_image_eShift",
    "select_disp_image_analyzed",
    "seek_image",
    "save_image",
    "save_image_w_num",
    "save_all_images",
    "save_data",
    "save_data_as_tiff",
    "move_position",
    "save_spectra",
    "cbar_set_range",
    "cbar_set_all",
    "select_region",
    "scale_reset",
    "zoom_in",
    "select_qs_fitted_eShift",
    "xafs_view_normalize",
    "xafs_view_enerugy_correction",
    "analyzer_show_window",
    "analyzer_select_analysis_mode",
    "analyzer_main_mode",
    "analyzer_sub_mode",
    "analyzer_select_main_mode_2da",
    "analyzer_select_sub_mode_dEdge",
    "analyzer_select_sub_mode_LCF",
    "analyzer_select_sub_mode_elems",
    "analyzer_select_sub_mode_ra",
    "analyzer_select_main_mode_sumUp",
    "analyzer_select_main_mode_procMaps",
    "analyzer_view_normalize",
    "analyzer_view_enerugy_correction",
    "analyzer_select_image",
    "analyzer_set_fixed_scale",
    "analyzer_set_scale_max",
    "analyzer_set_scale_min",
    "analyzer_set_dMut_scale_max",
    "analyzer_set_dMut_scale_min",
    "analyzer_set_ratio_scale_max",
    "analyzer_set_ratio_scale_min",
    "analyzer_exec_2da",
    "analyzer_dEdge_select_mode",
    "analyzer_dEdge_select_mode_midp",
    "analyzer_dEdge_select_mode_comp",
    "analyzer_dEdge_mid_point_ratio",
    "analyzer_dEdge_comp_target",
    "analzyer_dEdge_comp_w_file",
    "analyzer_dEdge_comp_file_name",
    "analyzer_dEdge_comp_w_step",
    "analyzer_dEdge_comp_step_params",
    "analyzer_dEdge_comp_params",
    "analyzer_set_LCF_std",
    "analyzer_set_LCF_mode",
    "analyzer_set_MLCF",
    "analyzer_set_LCF_as_old",
    "analyzer_select_image_type",
    "analyzer_exec_LCF",
    "analyzer_set_LCF_range",
    "analyzer_target_elements",
    "analyzer_elems_select_target",
    "analyzer_elems_sort_by_an",
    "analyzer_elems_select_show",
    "analyzer_elems_set_deVs",
    "analyzer_elems_set_corr_th",
    "analyzer_elems_select_disp_mode",
    "analyzer_elems_set_use",
    "analyzer_elems_roi",
    "analyzer_elems_thdmut",
    "analyzer_elems_no_neg",
    "analyzer_elems_bg_dMut",
    "analyzer_elems_bg_dMutR",
    "analyzer_elems_bg_dE",
    "analyzer_elems_bg_ROI",
    "analyzer_elems_bg_NROI",
    "analyzer_exec_elems",
    "analyzer_set_ra_energy",
    "analyzer_set_ra_factor",
    "analyzer_exec_ra",
    "calib_show_window",
    "calib_load_std",
    "calib_set_edge_eV",
    "calib_exec",
    "calib_load_map",
    "calib_clear_map",
    "calib_save_map",
    "calib_type",
    "stats_show_window",
    "stats_bins",
    "stats_over_image",
    "stats_in_selected_region",
    "saveDataCfg_show_window",
    "saveDataCfg_save_as_tiff",
    "saveDataCfg_save_as_text",
    "saveDataCfg_tiff_fix_scale",
    "saveDataCfg_tiff_scale_min",
    "saveDataCfg_tiff_scale_max",
    "saveDataCfg_tiff_as_analyzed",
    "saveDataCfg_text_as_csv",
    "saveDataCfg_text_as_ssv",
    "saveDataCfg_text_as_xyz",
    "saveDataCfg_text_as_vals",
    "quit",
    "not ex cmd",
};
// Ties the name array to the enum: an identifier without a name, or a name without an identifier,
// stops compilation, which keeps exCmdNames[i] the name of id i in the fill loop.
static_assert(sizeof(exCmdNames) / sizeof(exCmdNames[0]) == not_ex_cmd + 1, "one name per command identifier");

// Upper-cased names in table order, made with the tables, so that a lookup
// upper-cases only the word.
QStringList batchCtrlUpper;
QStringList exCmdUpper;

} // namespace

void initCmdTables()
{
    // A non-empty command table marks a finished fill; both tables are filled in one call, so
    // testing one is enough and a second call appends no duplicates.
    if (!exCmdTable.isEmpty())
        return;
    // Listed in BATCH_CTRL_ID order, so ctrlNames[i] is the word of id i, for ids 0 to 6.
    const char *const ctrlNames[] = {":for", ":next", ":echo", ":rem_start", ":rem_end", ":end", ":let"};
    // Stops before ctrl_none, which has no word, so that id stays the no-match answer of
    // batchCtrlIdOf.
    for (int i = ctrl_for; i < ctrl_none; ++i) {
        batchCtrlTable.append({BATCH_CTRL_ID(i), QString::fromLatin1(ctrlNames[i])});
        batchCtrlUpper.append(batchCtrlTable.last().name.toUpper());
    }
    // Includes not_ex_cmd, so the table holds 163 entries and the last name is "not ex cmd";
    // looking up that name gives not_ex_cmd, the same as no match.
    for (int i = 0; i <= not_ex_cmd; ++i) {
        exCmdTable.append({EX_CMD_ID(i), QString::fromLatin1(exCmdNames[i])});
        exCmdUpper.append(exCmdTable.last().name.toUpper());
    }
}

QString exCmdName(EX_CMD_ID id)
{
    // Linear search in table order; with one entry per id the first hit is the only one.
    for (const ExCmdName &entry : exCmdTable) {
        if (entry.id == id)
            return entry.name;
    }
    return QStringLiteral("UnKnow ExCMD id");
}

BATCH_CTRL_ID batchCtrlIdOf(const QString &word)
{
    // A short-cut: no name is empty, so indexOf would not find the empty word either.
    if (word.isEmpty())
        return ctrl_none;
    // indexOf compares whole strings, so ":fo" or ":forx" give -1 and thus ctrl_none; ":Next"
    // becomes ":NEXT", found at index 1, giving ctrl_next.
    const qsizetype at = batchCtrlUpper.indexOf(word.toUpper());
    return at >= 0 ? batchCtrlTable.at(at).id : ctrl_none;
}

EX_CMD_ID exCmdIdOf(const QString &word)
{
    if (word.isEmpty())
        return not_ex_cmd;
    // Same scheme for commands: "Quit" becomes "QUIT", found at index 161, giving quit.
    const qsizetype at = exCmdUpper.indexOf(word.toUpper());
    return at >= 0 ? exCmdTable.at(at).id : not_ex_cmd;
}
