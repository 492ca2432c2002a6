#pragma once

// The vocabulary shared by batch files, the batch window, the start-up batch
// and the TCP command link: the control words of the batch language and the
// command identifiers with their names. Both tables are filled once by
// initCmdTables at start-up, before any other thread exists, and only read
// afterwards (no locking needed).

#include <QList>
#include <QMetaType>
#include <QString>

// Command identifiers. The numbers travel in signals (completion reports carry
// them as int, load jobs carry one each), so every command keeps its number.
// The fixed int base keeps any int, also an unknown one, a valid value.
enum EX_CMD_ID : int {
    clear_I1_files = 0,
    clear_I0_files = 1,
    set_i1_energy_pattern = 2,
    set_i0_energy_pattern = 3,
    load_I1_files = 4,
    load_I0_files = 5,
    load_I1_files_of_pattern = 6,
    load_I0_files_of_pattern = 7,
    Use_I0 = 8,
    cut_f_i0 = 9,
    cut_f_i1 = 10,
    cut_l_i0 = 11,
    cut_l_i1 = 12,
    skip_i0 = 13,
    skip_i1 = 14,
    show_latest_i0 = 15,
    show_latest_i1 = 16,
    eng_by_name_i0 = 17,
    eng_by_name_i1 = 18,
    eng_by_name_reg_exp_i0 = 19,
    eng_by_name_reg_exp_i1 = 20,
    eng_by_name_factor_i0 = 21,
    eng_by_name_factor_i1 = 22,
    eng_by_calc_i0 = 23,
    eng_by_calc_i1 = 24,
    eng_calc_base_i0 = 25,
    eng_calc_base_i1 = 26,
    eng_calc_delta_i0 = 27,
    eng_calc_delta_i1 = 28,
    eng_calc_end_i0 = 29,
    eng_calc_end_i1 = 30,
    eng_calc_num_i0 = 31,
    eng_calc_num_i1 = 32,
    eng_calc_even_in_eng_i0 = 33,
    eng_calc_even_in_eng_i1 = 34,
    eng_calc_even_in_deg_i0 = 35,
    eng_calc_even_in_deg_i1 = 36,
    eng_calc_disp_unit_i0 = 37,
    eng_calc_disp_unit_i1 = 38,
    eng_by_ref_i0 = 39,
    eng_by_ref_i1 = 40,
    set_fluo_type = 41,
    Suggest_Elm = 42,
    Suggesting_Elm = 43,
    Suggesting_Edge = 44,
    Suggesting_Edge_eV = 45,
    Suggesting_Pre_End_eV = 46,
    Suggesting_Post_Start_eV = 47,
    set_i0_dark_area = 48,
    set_i1_dark_area = 49,
    clear_i0_dark_area = 50,
    clear_i1_dark_area = 51,
    set_band_w = 52,
    set_band_h = 53,
    set_view_w = 54,
    set_view_h = 55,
    set_analyze_w = 56,
    set_analyze_h = 57,
    select_disp_image = 58,
    select_disp_image_i1 = 59,
    select_disp_image_i0 = 60,
    select_disp_image_eShift = 61,
    select_disp_image_analyzed = 62,
    seek_image = 63,
    save_image = 64,
    save_image_w_num = 65,
    save_all_images = 66,
    save_data = 67,
    save_data_as_tiff = 68,
    move_position = 69,
    save_spectra = 70,
    cbar_set_range = 71,
    cbar_set_all = 72,
    select_region = 73,
    scale_reset = 74,
    zoom_in = 75,
    select_qs_fitted_eShift = 76,
    xafs_view_normalize = 77,
    xafs_view_enerugy_correction = 78,
    analyzer_show_window = 79,
    analyzer_select_analysis_mode = 80,
    analyzer_main_mode = 81,
    analyzer_sub_mode = 82,
    analyzer_select_main_mode_2da = 83,
    analyzer_select_sub_mode_dEdge = 84,
    analyzer_select_sub_mode_LCF = 85,
    analyzer_select_sub_mode_elems = 86,
    analyzer_select_sub_mode_ra = 87,
    analyzer_select_main_mode_sumUp = 88,
    analyzer_select_main_mode_procMaps = 89,
    analyzer_view_normalize = 90,
    analyzer_view_enerugy_correction = 91,
    analyzer_select_image = 92,
    analyzer_set_fixed_scale = 93,
    analyzer_set_scale_max = 94,
    analyzer_set_scale_min = 95,
    analyzer_set_dMut_scale_max = 96,
    analyzer_set_dMut_scale_min = 97,
    analyzer_set_ratio_scale_max = 98,
    analyzer_set_ratio_scale_min = 99,
    analyzer_exec_2da = 100,
    analyzer_dEdge_select_mode = 101,
    analyzer_dEdge_select_mode_midp = 102,
    analyzer_dEdge_select_mode_comp = 103,
    analyzer_dEdge_mid_point_ratio = 104,
    analyzer_dEdge_comp_target = 105,
    analzyer_dEdge_comp_w_file = 106,
    analyzer_dEdge_comp_file_name = 107,
    analyzer_dEdge_comp_w_step = 108,
    analyzer_dEdge_comp_step_params = 109,
    analyzer_dEdge_comp_params = 110,
    analyzer_set_LCF_std = 111,
    analyzer_set_LCF_mode = 112,
    analyzer_set_MLCF = 113,
    analyzer_set_LCF_as_old = 114,
    analyzer_select_image_type = 115,
    analyzer_exec_LCF = 116,
    analyzer_set_LCF_range = 117,
    analyzer_target_elements = 118,
    analyzer_elems_select_target = 119,
    analyzer_elems_sort_by_an = 120,
    analyzer_elems_select_show = 121,
    analyzer_elems_set_deVs = 122,
    analyzer_elems_set_corr_th = 123,
    analyzer_elems_select_disp_mode = 124,
    analyzer_elems_set_use = 125,
    analyzer_elems_roi = 126,
    analyzer_elems_thdmut = 127,
    analyzer_elems_no_neg = 128,
    analyzer_elems_bg_dMut = 129,
    analyzer_elems_bg_dMutR = 130,
    analyzer_elems_bg_dE = 131,
    analyzer_elems_bg_ROI = 132,
    analyzer_elems_bg_NROI = 133,
    analyzer_exec_elems = 134,
    analyzer_set_ra_energy = 135,
    analyzer_set_ra_factor = 136,
    analyzer_exec_ra = 137,
    calib_show_window = 138,
    calib_load_std = 139,
    calib_set_edge_eV = 140,
    calib_exec = 141,
    calib_load_map = 142,
    calib_clear_map = 143,
    calib_save_map = 144,
    calib_type = 145,
    stats_show_window = 146,
    stats_bins = 147,
    stats_over_image = 148,
    stats_in_selected_region = 149,
    saveDataCfg_show_window = 150,
    saveDataCfg_save_as_tiff = 151,
    saveDataCfg_save_as_text = 152,
    saveDataCfg_tiff_fix_scale = 153,
    saveDataCfg_tiff_scale_min = 154,
    saveDataCfg_tiff_scale_max = 155,
    saveDataCfg_tiff_as_analyzed = 156,
    saveDataCfg_text_as_csv = 157,
    saveDataCfg_text_as_ssv = 158,
    saveDataCfg_text_as_xyz = 159,
    saveDataCfg_text_as_vals = 160,
    quit = 161,
    not_ex_cmd = 162,
};

// The id a 2D scan reports its end with (Body::finishBatchExec), whichever of
// analyzer_exec_2da, analyzer_exec_LCF, analyzer_exec_elems or
// analyzer_exec_ra asked for it, and also when the request starts no scan or
// stops one. The batch interpreter tells reports apart by their job token;
// listeners to the report know the end of a scan by this id.
constexpr EX_CMD_ID scanEndReportId = analyzer_exec_LCF;

// Control words of the batch language; ctrl_none means "not a control word".
enum BATCH_CTRL_ID : int {
    ctrl_for = 0,
    ctrl_next = 1,
    ctrl_echo = 2,
    ctrl_rem_start = 3,
    ctrl_rem_end = 4,
    ctrl_end = 5,
    ctrl_let = 6,
    ctrl_none = 7,
};

struct BatchCtrlName
{
    BATCH_CTRL_ID id;
    QString name;
};

struct ExCmdName
{
    EX_CMD_ID id;
    QString name;
};

// The seven control words (":for" ... ":let") and the 163 command names, one
// per identifier; names are unique also when case is ignored.
extern QList<BatchCtrlName> batchCtrlTable;
extern QList<ExCmdName> exCmdTable;

// Fills both tables; calling it again leaves them as they are.
void initCmdTables();

// The name of the first entry with that id; "UnKnow ExCMD id" for an id
// outside the table.
QString exCmdName(EX_CMD_ID id);

// The entry whose name equals the word when both are upper-cased; only whole
// words match, an empty word matches nothing.
BATCH_CTRL_ID batchCtrlIdOf(const QString &word);
EX_CMD_ID exCmdIdOf(const QString &word);

Q_DECLARE_METATYPE(EX_CMD_ID)
