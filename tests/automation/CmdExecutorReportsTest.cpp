/*
 * Checks that command lines handed to the main window (Body) through the fixtures' exec set the
 * widgets a user would set, report once through finishBatchExec with their own id, and, when
 * refused, say why in the batch log and on the status bar. Most slots are data-driven: a _data
 * function adds rows, often carrying a Probe that reads one widget, and the test function runs the
 * row's line under a QSignalSpy and compares idsOf(spy) and the probe's value. One window, body,
 * is built in initTestCase and shared by all its users in slot order, so a row sees whatever
 * earlier rows left. A second window, refusalsBody, is built on first use by refusalsWindowReady,
 * and two slots make a short-lived Body of their own.
 */
#include "automation/CmdExecutor.h"

#include "analysis/AElemsConds.h"
#include "analysis/Analyzer.h"
#include "analysis/LCFReference.h"
#include "automation/BatchCtrl.h"
#include "automation/CmdExecutorFixtures.h"
#include "calibration/CalibCtrl.h"
#include "common/TestUtil.h"
#include "frame/VictoreenTable.h"
#include "input/EOFSetup.h"
#include "input/ImageFixtures.h"
#include "input/SelectDataFiles.h"
#include "input/TiffData.h"
#include "mainwindow/SaveDataCfg.h"

#include <QStatusBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

// Reads one piece of widget state of the main window or one of its panels.
using Probe = std::function<QVariant(Body &)>;
// Lets a Probe sit in a QVariant, which addColumn<Probe> and QFETCH need to carry it from
// actions_data and refusedSpectrumFilesSaid_data to their test functions.
Q_DECLARE_METATYPE(Probe)

using namespace CmdExecutorFixtures;

namespace {

// The size of the images of addStack.
constexpr int W = 6;
// The I0 image appended in the dark-area test is made with these sizes so it matches the stack's
// images.
constexpr int H = 6;

} // namespace

// Command lines as the batch interpreter and the command link hand them over:
// each sets what a user would set and reports once, and what one refuses is
// said where the user looks.
class CmdExecutorReportsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // QtTest runs private slots in the order they are declared, so this one runs straight after
    // initTestCase, before reportsOnce clears the batch log it reads.
    void startupBatchWithoutBatchLinesIsTheEndAlone();
    void reportsOnce_data();
    void reportsOnce();
    void actions_data();
    void actions();
    void regionCornersAnyWayRoundMakeAUsableDarkArea();
    void movePositionShowsTheSpectrumThere();
    void refusedSpectrumFilesSaid_data();
    void refusedSpectrumFilesSaid();
    void refusalsSaidWhereTheUserLooks_data();
    void refusalsSaidWhereTheUserLooks();
    void namesWithControlCharactersKeepTheirLine_data();
    void namesWithControlCharactersKeepTheirLine();

private:
    // The window of the refusals, one for every row (each row sets what it
    // needs), built once: true when its start-up batch has ended ("end" in
    // the log), before the first line runs.
    bool refusalsWindowReady();

    // Shared by the start-up, reportsOnce, actions and refusedSpectrumFilesSaid slots; nothing
    // resets it between rows, so settings carry from one row to the next.
    std::unique_ptr<Body> body;
    // Stays null until refusalsWindowReady makes it.
    std::unique_ptr<Body> refusalsBody;
    // Holds the files written by writeLineFiles; it is removed when the test object goes, after
    // cleanupTestCase has destroyed both windows.
    QTemporaryDir tmp;
    // Put in place of "%1" in reportsOnce rows and "$D" elsewhere, so "%1missing.tif" names a file
    // inside the temporary directory.
    QString dir; // with its closing "/"
};

void CmdExecutorReportsTest::initTestCase()
{
    // The defaults are set before any Body exists, so the window built below starts with its links
    // already off.
    defaultsWithLinksOff();
    dir = writeLineFiles(tmp);
    // An empty path means the line files could not be written; failing here aborts the whole test
    // case.
    QVERIFY(!dir.isEmpty());
    // Built last: the start-up slot then waits for this window's own start-up batch to finish.
    body = std::make_unique<Body>();
}

void CmdExecutorReportsTest::cleanupTestCase()
{
    // Both windows are destroyed here, before the temporary directory they may still refer to is
    // removed.
    refusalsBody.reset();
    body.reset();
}

// The log must be exactly the one line "end"; any other start-up output fails the comparison,
// which waits up to 180 s.
void CmdExecutorReportsTest::startupBatchWithoutBatchLinesIsTheEndAlone()
{
    // No "batch" line in the settings: the interpreter still gets its batch.
    TU_TRY_COMPARE(body->batchCtrl->BatchLogs->toPlainText(), QStringLiteral("end\n"), 180000);
}

// inRem passes the line as if inside a comment block; reports lists the ids finishBatchExec must
// carry, in order; errLine says whether the batch log must hold "Err: " followed by the line.
void CmdExecutorReportsTest::reportsOnce_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("inRem");
    QTest::addColumn<QList<int>>("reports");
    QTest::addColumn<bool>("errLine");

    // Inside a comment block the setter is not run: it reports the same id as an unknown word,
    // writes no error, and the check on UseI0 finds it as it was.
    QTest::newRow("known command in a comment block") << "Use_I0 1" << true << QList<int>{162} << false;
    QTest::newRow("unknown word") << "no_such_command 1 2" << false << QList<int>{162} << true;
    // The quoted name of a table entry is not a way to run that entry; it is refused like any
    // unknown word, with an error line.
    QTest::newRow("name of entry 162") << "\"not ex cmd\"" << false << QList<int>{162} << true;
    // A line starting with ":" is not an error even though it runs no command: same id, no "Err: "
    // line.
    QTest::newRow("control word") << ":echo hi" << false << QList<int>{162} << false;
    QTest::newRow("setter") << "cut_f_i1 3.5" << false << QList<int>{10} << false;
    // A load with no file, or with a file that is not there, still reports once with the load's
    // own id.
    QTest::newRow("load without a file") << "load_I1_files NEW" << false << QList<int>{4} << false;
    QTest::newRow("load of a missing file") << "load_I1_files NEW %1missing.tif" << false << QList<int>{4} << false;
    QTest::newRow("pattern load of a missing folder")
        << "load_I0_files_of_pattern NEW %1none/ *.tif" << false << QList<int>{5} << false;
    QTest::newRow("2D analysis without images") << "analyzer_exec_2da run1" << false << QList<int>{116} << false;
    QTest::newRow("RA analysis without images") << "analyzer_exec_ra" << false << QList<int>{116} << false;
    QTest::newRow("missing map file") << "calib_load_map %1none.emp" << false << QList<int>{142} << false;
    QTest::newRow("calibration without images") << "calib_exec" << false << QList<int>{141} << false;
    // quit reports nothing; the test instead counts one finishing signal for it.
    QTest::newRow("quit") << "quit" << false << QList<int>{} << false;
}

// Every command reports exactly once, whatever it did or could not do.
void CmdExecutorReportsTest::reportsOnce()
{
    QFETCH(QString, line);
    QFETCH(bool, inRem);
    QFETCH(QList<int>, reports);
    QFETCH(bool, errLine);
    Body &b = *body;
    // Stacks are cleared for every row, so loads and analyses start without images whatever the
    // previous row did.
    b.clearI1Files();
    b.clearI0Files();
    // Every row must leave UseI0 as it found it; the comment-block row is the one that would
    // change it if the skipped line ran.
    const bool useI0 = b.UseI0->isChecked();
    b.batchCtrl->BatchLogs->clear();
    if (line.contains(QLatin1String("%1")))
        line = line.arg(dir);

    QSignalSpy spy(&b, &Body::finishBatchExec);
    QSignalSpy finishing(&b, &Body::finishing);
    // Counts the Qt messages printed while the line runs; the missing-map row must print its open
    // failure exactly once.
    TestUtil::MessageCapture capture;
    exec(b, line, inRem);
    // Waits up to 180 s for the expected count; for quit the expected count is zero, so it passes
    // at once.
    TU_TRY_COMPARE(spy.size(), reports.size(), 180000);
    // The pause lets a second, unwanted report arrive before the ids are compared, so a double
    // report is caught.
    QTest::qWait(100);
    QCOMPARE(idsOf(spy), reports);
    QCOMPARE(b.UseI0->isChecked(), useI0);
    const QString log = b.batchCtrl->BatchLogs->toPlainText();
    // Compared against CmdLine's cleaned form of the line, the form in which the error line quotes
    // it.
    QCOMPARE(log.contains(QStringLiteral("Err: ") + CmdLine(line).cleanLine), errLine);
    // Only the quit row may start the program's shutdown.
    QCOMPARE(finishing.size(), line == QLatin1String("quit") ? 1 : 0);
    if (line.startsWith(QLatin1String("calib_load_map")))
        QCOMPARE(capture.count(QStringLiteral("Can not open")), 1);
}

void CmdExecutorReportsTest::actions_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<Probe>("probe");
    QTest::addColumn<QVariant>("value");

    // Keeps each row to one call; the probe's QVariant is compared with the row's value by
    // QVariant equality, so type and text must match.
    auto row = [](const char *name, const QString &line, Probe probe, const QVariant &value) {
        QTest::newRow(name) << line << probe << value;
    };
    // Image stacks
    row("pattern I1", "set_i1_energy_pattern I1_(\\d+)",
        [](Body &b) { return QVariant(b.SelectI1Files->eofSetup->Pattern->text()); }, "I1_(\\d+)");
    row("pattern I0", "set_i0_energy_pattern x(\\d+)",
        [](Body &b) { return QVariant(b.SelectI0Files->eofSetup->Pattern->text()); }, "x(\\d+)");
    // A word is not a flag: "yes" leaves UseI0 unchecked, while "1" in the next row checks it.
    row("Use_I0 yes is false", "Use_I0 yes", [](Body &b) { return QVariant(b.UseI0->isChecked()); }, false);
    row("Use_I0 1", "Use_I0 1", [](Body &b) { return QVariant(b.UseI0->isChecked()); }, true);
    row("cut first I0", "cut_f_i0 3", [](Body &b) { return QVariant(b.SelectI0Files->CutFirst->text()); }, "3");
    row("cut first I1 of a real", "cut_f_i1 3.5", [](Body &b) { return QVariant(b.SelectI1Files->CutFirst->text()); },
        "0");
    row("cut last I1", "cut_l_i1 2", [](Body &b) { return QVariant(b.SelectI1Files->CutLast->text()); }, "2");
    row("skip I0", "skip_i0 4", [](Body &b) { return QVariant(b.SelectI0Files->Skip->text()); }, "4");
    row("show latest I1", "show_latest_i1 1",
        [](Body &b) { return QVariant(b.SelectI1Files->additionalSetup.ShowLatest->isChecked()); }, true);

    // Energy assignment
    row("energy from numbers I1", "eng_by_calc_i1 1",
        [](Body &b) { return QVariant(b.SelectI1Files->eofSetup->FromFileNum->isChecked()); }, true);
    row("energy from names I1", "eng_by_name_i1",
        [](Body &b) { return QVariant(b.SelectI1Files->eofSetup->FromFileName->isChecked()); }, true);
    row("name pattern I0", "eng_by_name_reg_exp_i0 E(\\d+)",
        [](Body &b) { return QVariant(b.SelectI0Files->eofSetup->Pattern->text()); }, "E(\\d+)");
    // The field keeps two decimals: 8900.1234567 is shown as 8900.12.
    row("calc start I0", "eng_calc_base_i0 8900.1234567",
        [](Body &b) { return QVariant(b.SelectI0Files->eofSetup->Start->text()); }, "8900.12");
    row("even in angle I1", "eng_calc_even_in_deg_i1 1",
        [](Body &b) { return QVariant(b.SelectI1Files->eofSetup->EvenInAngle->isChecked()); }, true);
    row("display unit I0", "eng_calc_disp_unit_i0 1",
        [](Body &b) { return QVariant(b.SelectI0Files->eofSetup->DisplayUnit->currentIndex()); }, 1);
    // 99 lies beyond the list, so the index stays at 1, where the previous row put it.
    row("display unit beyond the list", "eng_calc_disp_unit_i0 99",
        [](Body &b) { return QVariant(b.SelectI0Files->eofSetup->DisplayUnit->currentIndex()); }, 1);

    // Fluorescence, suggested element, bins
    row("fluorescence", "set_fluo_type 1", [](Body &b) { return QVariant(b.FluoType->isChecked()); }, true);
    row("suggest element", "Suggest_Elm 1", [](Body &b) { return QVariant(b.UseSuggestElm->isChecked()); }, true);
    // The expected text is computed from the same table and formatting (six significant digits),
    // so it holds whatever values the table carries.
    row("Fe K edge", "Suggesting_Elm Fe", [](Body &b) { return QVariant(b.SuggestingEeV->text()); },
        QString::number(victoreenTable.edgeEnergy(26, 0) * 1000, 'g', 6));
    // No element is named: the edge applies to Fe, set by the previous row.
    row("Fe L3 edge", "Suggesting_Edge 3", [](Body &b) { return QVariant(b.SuggestingEeV->text()); },
        QString::number(victoreenTable.edgeEnergy(26, 3) * 1000, 'g', 6));
    // A refused edge and, in the next row, a refused element both leave the Fe L3 energy set
    // above.
    row("no edge keeps the energy", "Suggesting_Edge 9", [](Body &b) { return QVariant(b.SuggestingEeV->text()); },
        QString::number(victoreenTable.edgeEnergy(26, 3) * 1000, 'g', 6));
    row("unknown element keeps the energy", "Suggesting_Elm Xx",
        [](Body &b) { return QVariant(b.SuggestingEeV->text()); },
        QString::number(victoreenTable.edgeEnergy(26, 3) * 1000, 'g', 6));
    row("edge energy", "Suggesting_Edge_eV 8979.5", [](Body &b) { return QVariant(b.SuggestingEeV->text()); },
        "8979.5");
    row("pre-edge end", "Suggesting_Pre_End_eV -30", [](Body &b) { return QVariant(b.DPreE->text()); }, "-30");
    row("post-edge start", "Suggesting_Post_Start_eV 45", [](Body &b) { return QVariant(b.DPostS->text()); }, "45");
    row("band width: view", "set_band_w 3", [](Body &b) { return QVariant(b.vHWidth_->text()); }, "3");
    row("band width: analysis", "set_band_w 3", [](Body &b) { return QVariant(b.aHWidth_->text()); }, "3");
    // One command sets both the view and the analysis height, so the two texts joined read "22".
    row("band height", "set_band_h 2", [](Body &b) { return QVariant(b.vVWidth_->text() + b.aVWidth_->text()); },
        "22");
    // The previous row left the view height at "2"; reading "0" shows that the real was taken as
    // zero, not ignored.
    row("view height of a real", "set_view_h 12.7", [](Body &b) { return QVariant(b.vVWidth_->text()); }, "0");
    row("analysis width", "set_analyze_w 5", [](Body &b) { return QVariant(b.aHWidth_->text()); }, "5");
    row("analysis height", "set_analyze_h 6", [](Body &b) { return QVariant(b.aVWidth_->text()); }, "6");

    // Display
    row("display I0", "select_disp_image 1", [](Body &b) { return QVariant(b.ShowI0->isChecked()); }, true);
    // An unknown kind changes nothing, so the I0 display chosen by the previous row stays checked.
    row("no such display kind", "select_disp_image 7", [](Body &b) { return QVariant(b.ShowI0->isChecked()); }, true);
    row("display shift map", "select_disp_image_eShift",
        [](Body &b) { return QVariant(b.ShowShiftMap->isChecked()); }, true);
    row("display results", "select_disp_image_analyzed",
        [](Body &b) { return QVariant(b.ShowResAnalysis->isChecked()); }, true);
    row("display I1", "select_disp_image_i1", [](Body &b) { return QVariant(b.ShowData->isChecked()); }, true);
    // No image loaded: the number field names no image, not the one asked for.
    row("seek", "seek_image 2", [](Body &b) { return QVariant(b.ImgNo->text()); }, "");
    row("colour bar range", "cbar_set_range -1 2.5",
        [](Body &b) { return QVariant(QPointF(b.CBar->min, b.CBar->max)); }, QPointF(-1, 2.5));
    // Corners (10, 20) and (110, 70) give width 110 - 10 = 100 and height 70 - 20 = 50.
    row("region", "select_region 10 20 110 70", [](Body &b) { return QVariant(b.dispA->selectedArea()); },
        QRectF(10, 20, 100, 50));
    row("region of reversed corners", "select_region 110 70 10 20",
        [](Body &b) { return QVariant(b.dispA->selectedArea()); }, QRectF(10, 20, 100, 50));
    // Zooms to the selection left by the two rows before it.
    row("zoom to the region", "zoom_in", [](Body &b) { return QVariant(b.dispA->viewWindow()); },
        QRectF(10, 20, 100, 50));
    row("fitted shift", "select_qs_fitted_eShift 1",
        [](Body &b) { return QVariant(b.QuadSurfFittedEShift->isChecked()); }, true);
    row("spectrum normalized", "xafs_view_normalize 0",
        [](Body &b) { return QVariant(b.spectrumView->Normalized->isChecked()); }, false);
    row("spectrum energy correction", "xafs_view_enerugy_correction 1",
        [](Body &b) { return QVariant(b.spectrumView->ECorrect->isChecked()); }, true);

    // Analyzer
    row("analyzer window", "analyzer_show_window", [](Body &b) { return QVariant(b.analyzer->isVisible()); }, true);
    row("map processing", "analyzer_select_main_mode_procMaps",
        [](Body &b) { return QVariant(b.analyzer->SelZZImgProc2_ProcMaps->isChecked()); }, true);
    row("2D analysis", "analyzer_select_main_mode_2da",
        [](Body &b) { return QVariant(b.analyzer->Sel2DA->isChecked()); }, true);
    // The probe reads five boxes; the five numbers after the first, 1 0 0 0 1, appear in that
    // order as "10001".
    row("sub modes", "analyzer_sub_mode 0 1 0 0 0 1",
        [](Body &b) {
            const Analyzer *a = b.analyzer;
            QString on;
            for (const QAbstractButton *box :
                 {static_cast<QAbstractButton *>(a->Sel2DADEdgeA), static_cast<QAbstractButton *>(a->Sel2DAMLCFA),
                  static_cast<QAbstractButton *>(a->Sel2DAElemA), static_cast<QAbstractButton *>(a->Sel2DARAA),
                  static_cast<QAbstractButton *>(a->Sel2DAFVA)})
                on += box->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
            return QVariant(on);
        },
        "10001");
    // With no flags after the first number the boxes stay as the previous row set them, so the
    // last box is still checked.
    row("sub modes without flags change nothing", "analyzer_sub_mode 0",
        [](Body &b) { return QVariant(b.analyzer->Sel2DAFVA->isChecked()); }, true);
    row("RA on", "analyzer_select_sub_mode_ra 1", [](Body &b) { return QVariant(b.analyzer->Sel2DARAA->isChecked()); },
        true);
    row("sum-up page", "analyzer_select_main_mode_sumUp",
        [](Body &b) { return QVariant(b.analyzer->SelZZImgProc1_SumUp->isChecked()); }, true);
    row("analyzer normalized", "analyzer_view_normalize 0",
        [](Body &b) { return QVariant(b.analyzer->spectrumView->Normalized->isChecked()); }, false);
    row("fixed scale", "analyzer_set_fixed_scale 1", [](Body &b) { return QVariant(b.analyzer->FixedScale->isChecked()); },
        true);
    // One command sets both maxima, so the joined texts read "2.52.5".
    row("both scale maxima", "analyzer_set_scale_max 2.5",
        [](Body &b) { return QVariant(b.analyzer->DMutScaleMax->text() + b.analyzer->RatioScaleMax->text()); },
        "2.52.5");
    row("ratio minimum", "analyzer_set_ratio_scale_min 0.125",
        [](Body &b) { return QVariant(b.analyzer->RatioScaleMin->text()); }, "0.125");
    row("edge by comparison", "analyzer_dEdge_select_mode_comp",
        [](Body &b) { return QVariant(b.analyzer->DEdgeCompWith->isChecked()); }, true);
    row("mid-point ratio", "analyzer_dEdge_mid_point_ratio 0.25",
        [](Body &b) { return QVariant(b.analyzer->DEdgeMidRatio->text()); }, "0.25");
    row("compare with a file", "analzyer_dEdge_comp_w_file",
        [](Body &b) { return QVariant(b.analyzer->DEdgeCWFile->isChecked()); }, true);
    row("step parameters", "analyzer_dEdge_comp_step_params 1 2 3",
        [](Body &b) {
            const Analyzer *a = b.analyzer;
            return QVariant(a->DEdgeCWStepAt->text() + a->DEdgeCWStepWeV->text() + a->DEdgeCWStepDEeV->text());
        },
        "123");
    row("MLCF", "analyzer_set_MLCF 1", [](Body &b) { return QVariant(b.analyzer->MLCF->isChecked()); }, true);
    // Mode 2 unchecks the MLCF box that the previous row checked.
    row("LCF mode 2 is not MLCF", "analyzer_set_LCF_mode 2",
        [](Body &b) { return QVariant(b.analyzer->MLCF->isChecked()); }, false);
    row("LCF as old", "analyzer_set_LCF_as_old 1", [](Body &b) { return QVariant(b.analyzer->AsOldLCF->isChecked()); },
        true);
    row("LCF amount maps", "analyzer_select_image_type 1",
        [](Body &b) { return QVariant(b.analyzer->SelDMut->isChecked()); }, true);
    row("LCF range", "analyzer_set_LCF_range 8950 9030",
        [](Body &b) { return QVariant(b.analyzer->LCFRange1->text() + " " + b.analyzer->LCFRange2->text()); },
        "8950 9030");
    row("target elements", "analyzer_target_elements Cu,Fe",
        [](Body &b) { return QVariant(b.analyzer->AElemNames->text()); }, "Cu,Fe");
    // With a single parameter the background dE stays at 0.0; the next row shows that the value is
    // read from the second place.
    row("background dE of one parameter", "analyzer_elems_bg_dE 0.5",
        [](Body &b) { return QVariant(b.analyzer->AElemsCds->bgvDE()); }, 0.0);
    row("background dE", "analyzer_elems_bg_dE x 0.5",
        [](Body &b) { return QVariant(b.analyzer->AElemsCds->bgvDE()); }, 0.5);
    row("RA energy", "analyzer_set_ra_energy 8990", [](Body &b) { return QVariant(b.analyzer->RAAtEV->text()); },
        "8990");
    row("RA factor", "analyzer_set_ra_factor 2", [](Body &b) { return QVariant(b.analyzer->RAFactor->text()); }, "2");

    // Calibration
    row("calibration window", "calib_show_window", [](Body &b) { return QVariant(b.calibCtrl->isVisible()); }, true);
    row("calibration edge", "calib_set_edge_eV 8979.5",
        [](Body &b) { return QVariant(b.calibCtrl->EdgeEeV->text()); }, "8979.5");
    // Without a value the field is emptied, clearing the 8979.5 of the previous row.
    row("calibration edge emptied", "calib_set_edge_eV", [](Body &b) { return QVariant(b.calibCtrl->EdgeEeV->text()); },
        "");
    row("inner-product calibration", "calib_type 1",
        [](Body &b) { return QVariant(b.calibCtrl->CalibTypeInnerP->isChecked()); }, true);
    row("mid-point calibration", "calib_type 2",
        [](Body &b) { return QVariant(b.calibCtrl->CalibTypeDMidX->isChecked()); }, true);

    // Statistics
    row("statistics shown", "stats_show_window", [](Body &b) { return QVariant(b.stats.isVisible()); }, true);
    // A flag of 0 hides the window the previous row showed, and 1 shows it again.
    row("statistics hidden", "stats_show_window 0", [](Body &b) { return QVariant(b.stats.isVisible()); }, false);
    row("statistics shown by flag", "stats_show_window 1", [](Body &b) { return QVariant(b.stats.isVisible()); },
        true);
    row("bins", "stats_bins 50", [](Body &b) { return QVariant(b.stats.Bins->text()); }, "50");
    row("over image", "stats_over_image 1", [](Body &b) { return QVariant(b.stats.ShowOverImage->isChecked()); },
        true);
    row("in selected region", "stats_in_selected_region 1",
        [](Body &b) { return QVariant(b.stats.ShowStatsInSelectedArea->isChecked()); }, true);

    // Save-data settings
    row("settings window", "saveDataCfg_show_window", [](Body &b) { return QVariant(b.saveDataCfg->isVisible()); },
        true);
    row("save as TIFF", "saveDataCfg_save_as_tiff",
        [](Body &b) { return QVariant(b.saveDataCfg->SaveAsTiff->isChecked()); }, true);
    row("save as text", "saveDataCfg_save_as_text",
        [](Body &b) { return QVariant(b.saveDataCfg->SaveAsTextData->isChecked()); }, true);
    row("fixed TIFF scale", "saveDataCfg_tiff_fix_scale 1",
        [](Body &b) { return QVariant(b.saveDataCfg->TiffFixedScale->isChecked()); }, true);
    row("TIFF scale minimum", "saveDataCfg_tiff_scale_min -0.5",
        [](Body &b) { return QVariant(b.saveDataCfg->TiffScaleMin->text()); }, "-0.5");
    // Six significant digits: 1.23456789 is shown as 1.23457.
    row("TIFF scale maximum", "saveDataCfg_tiff_scale_max 1.23456789",
        [](Body &b) { return QVariant(b.saveDataCfg->TiffScaleMax->text()); }, "1.23457");
    row("TIFF as analysed", "saveDataCfg_tiff_as_analyzed 1",
        [](Body &b) { return QVariant(b.saveDataCfg->TiffAsAnalyzed->isChecked()); }, true);
    row("comma separated", "saveDataCfg_text_as_csv",
        [](Body &b) { return QVariant(b.saveDataCfg->DataCommaSeparated->isChecked()); }, true);
    row("space separated", "saveDataCfg_text_as_ssv",
        [](Body &b) { return QVariant(b.saveDataCfg->DataSpaceSeparated->isChecked()); }, true);
    row("x y value", "saveDataCfg_text_as_xyz",
        [](Body &b) { return QVariant(b.saveDataCfg->DataXYVal->isChecked()); }, true);
    row("values only", "saveDataCfg_text_as_vals",
        [](Body &b) { return QVariant(b.saveDataCfg->DataValValVal->isChecked()); }, true);
}

// A command line sets the widget a user would set, and reports its own id
// once. The rows run in order on one window.
void CmdExecutorReportsTest::actions()
{
    QFETCH(QString, line);
    QFETCH(Probe, probe);
    QFETCH(QVariant, value);
    Body &b = *body;
    // Lets a row name a file in the temporary directory as "$D".
    line.replace(QLatin1String("$D"), dir);
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, line);
    // The expected id comes from the table through the parsed line, so the rows hold no ids of
    // their own.
    QCOMPARE(idsOf(spy), QList<int>{int(exCmdId(CmdLine(line)))});
    QCOMPARE(probe(b), value);
}

// Corners may come in any order; a selection of one pixel still averages
// that pixel, never dividing by zero.
void CmdExecutorReportsTest::regionCornersAnyWayRoundMakeAUsableDarkArea()
{
    // A window of its own, so the shared windows' regions and dark areas are left alone.
    Body b;
    addStack(b);
    // Corners (4, 3) and (1, 1) in reverse order must give the rectangle at (1, 1), 3 wide and 2
    // high.
    exec(b, QStringLiteral("select_region 4 3 1 1"));
    exec(b, QStringLiteral("set_i1_dark_area"));
    QCOMPARE(b.i1DarkArea, QRectF(1, 1, 3, 2));
    QCOMPARE(b.i1DarkValues.size(), 4);
    // Image 1: (40 + 20 x + 60 y) + 100 averaged over x 1..4, y 1..3.
    QCOMPARE(b.i1DarkValues.at(1), 100 + 40 + 20 * 2.5 + 60 * 2.0);

    exec(b, QStringLiteral("select_region 2 2 2 2"));
    exec(b, QStringLiteral("set_i0_dark_area"));
    // Equal corners give an empty rectangle at (2, 2), which must still average the single pixel
    // there.
    QCOMPARE(b.i0DarkArea, QRectF(2, 2, 0, 0));
    // An I0 image is added so that rawXafsAt reads I0 as well, with the dark values of the
    // one-pixel area.
    b.i0Data.append(ImageFixtures::makeRamp(TiffData::ImgU16, W, H));
    const Spectrum mu = b.rawXafsAt(2, 2, 1, 1);
    QVERIFY(!mu.points.isEmpty());
    // A NaN or infinity at any energy would mean an average over zero pixels slipped through.
    for (const QPointF &p : mu.points)
        QVERIFY(std::isfinite(p.y()));
    for (double v : std::as_const(b.i0DarkValues))
        QVERIFY(std::isfinite(v));
}

// move_position puts the pointer on an image point as a mouse move would:
// the spectrum at that point is shown.
void CmdExecutorReportsTest::movePositionShowsTheSpectrumThere()
{
    // A separate window that is shown and painted, since placing the pointer goes through the
    // display's mapping.
    Body b;
    addStack(b);
    b.resize(900, 700);
    b.show();
    QVERIFY(TestUtil::waitForExposed(&b));
    b.showData(0);
    // Paints once before the command so the display has a mapping from image to window to place
    // the pointer with.
    b.dispA->repaint();
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, QStringLiteral("move_position 3 2"));
    QCOMPARE(idsOf(spy), QList<int>{69});
    QCOMPARE(b.curX, 3);
    QCOMPARE(b.curY, 2);
    // Four points: the spectrum at (3, 2) is shown in the spectrum view.
    QCOMPARE(b.spectrumView->target.points.size(), 4);
}

// A spectrum file a command names is read only when it is a regular file
// within the bounds; the batch log says why another was not read, and the
// spectrum is left without points.
void CmdExecutorReportsTest::refusedSpectrumFilesSaid_data()
{
    // /dev/zero is a device rather than a regular file, so every command here must refuse it
    // before reading anything.
    QTest::addColumn<QString>("line");
    QTest::addColumn<Probe>("points");
    QTest::newRow("calibration standard") << "calib_load_std /dev/zero"
                                          << Probe([](Body &b) { return b.calibCtrl->stdSpectrum->points.size(); });
    QTest::newRow("LCF reference") << "analyzer_set_LCF_std 0 1 0 /dev/zero VIC"
                                   << Probe([](Body &b) { return b.analyzer->references.at(0)->points.size(); });
    QTest::newRow("edge comparison") << "analyzer_dEdge_comp_file_name /dev/zero"
                                     << Probe([](Body &b) { return b.analyzer->dEdgeRef.points.size(); });
}

void CmdExecutorReportsTest::refusedSpectrumFilesSaid()
{
    QFETCH(QString, line);
    QFETCH(Probe, points);
    Body &b = *body;
    b.batchCtrl->BatchLogs->clear();
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, line);
    QCOMPARE(spy.size(), 1);
    // The probes return container sizes, whose integer type may vary; toLongLong compares them all
    // as one type.
    QCOMPARE(points(b).toLongLong(), qint64(0));
    // The whole log must be this one line, so the refusal is said exactly once and nothing else is
    // written.
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), QStringLiteral("/dev/zero not read: not a regular file\n"));
}

// stack loads the calibration stack, standard keeps a standard spectrum, setup lines run before
// the tested line, and told is the message expected both in the log and on the status bar.
void CmdExecutorReportsTest::refusalsSaidWhereTheUserLooks_data()
{
    QTest::addColumn<bool>("stack");
    QTest::addColumn<bool>("standard");
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("line");  // in brackets: a panel's button
    QTest::addColumn<QString>("told");
    QTest::newRow("calibration without a standard")
        << true << false << QStringList() << "calib_exec" << "Calibration not started: no standard spectrum";
    QTest::newRow("calibration without an image")
        << false << true << QStringList() << "calib_exec" << "Calibration not started: no image";
    // The selected region lies wholly outside the images the calibration stack provides.
    QTest::newRow("calibration of an area off the image")
        << true << true << QStringList{"select_region 20 20 30 30"} << "calib_exec"
        << "Calibration not started: the area lies wholly off the image";
    QTest::newRow("Exec Calib. without an image")
        << false << true << QStringList() << "[Exec Calib.]" << "Calibration not started: no image";
    QTest::newRow("Exec Calib. without a standard")
        << true << false << QStringList() << "[Exec Calib.]" << "Calibration not started: no standard spectrum";
    QTest::newRow("2D analysis without an image")
        << false << true << QStringList() << "analyzer_exec_2da" << "2D analysis not started: no I1 image is loaded";
    QTest::newRow("Analyze without an image")
        << false << true << QStringList() << "[Analyze]" << "2D analysis not started: no I1 image is loaded";
    // The save adds ".emp" to the name it is given, as the expected message shows.
    QTest::newRow("energy-shift map without a map")
        << false << true << QStringList() << "calib_save_map $Dshift" << "$Dshift.emp not saved: no energy-shift map";
    QTest::newRow("load_I1_files with a file and no mode")
        << true << true << QStringList() << "load_I1_files $Da.tif"
        << "load_I1_files $Da.tif: a mode (NEW or ADD) and at least one file are needed; no files loaded";
    QTest::newRow("load_I0_files with a mode and no file")
        << true << true << QStringList() << "load_I0_files NEW"
        << "load_I0_files NEW: a mode (NEW or ADD) and at least one file are needed; no files loaded";
}

// Builds the window only once; later calls return at once without waiting again.
bool CmdExecutorReportsTest::refusalsWindowReady()
{
    if (refusalsBody)
        return true;
    refusalsBody = std::make_unique<Body>();
    return TestUtil::waitFor(
        [this] { return refusalsBody->batchCtrl->BatchLogs->toPlainText().contains(QLatin1String("end")); }, 180000);
}

// What a command or a panel button refuses is said once: in the batch
// window's log, as the panel's when no command asked (a controller's line
// may be under way), and on the status bar, where the user at the window
// reads it, whoever asked. The command reports at once and nothing changes.
void CmdExecutorReportsTest::refusalsSaidWhereTheUserLooks()
{
    QFETCH(bool, stack);
    QFETCH(bool, standard);
    QFETCH(QStringList, setup);
    QFETCH(QString, line);
    QFETCH(QString, told);
    QVERIFY(refusalsWindowReady());
    Body &b = *refusalsBody;
    b.clearI1Files();
    b.clearI0Files();
    // Image size and selected area are reset so that an earlier row's stack or region does not
    // decide this row's refusal.
    b.imageWidth = b.imageHeight = -1;
    b.dispA->areaSet = false;
    // Without images a standard spectrum is still set directly; the next step removes any standard
    // when the row asks for none.
    if (stack)
        addCalibrationStack(b);
    else
        b.stdSpectrum = XafsSpectrum(SpectrumFixtures::edgeSeries(SpectrumFixtures::Shape(), kE0 - 60, 1.0, 140),
                                     "std", 1, 0, SuggestElm());
    if (!standard)
        b.stdSpectrum = XafsSpectrum();
    for (const QString &l : std::as_const(setup))
        exec(b, l);
    // The count lets the test prove that a refused command loaded or dropped no images.
    const qsizetype images = b.i1Data.size();
    b.batchCtrl->BatchLogs->clear();
    b.statusBar()->clearMessage();
    QSignalSpy spy(&b, &Body::finishBatchExec);
    // A bracketed line stands for a panel button: it is clicked, not run as a command, so the test
    // waits for the log rather than counting reports.
    const bool button = line.startsWith(QLatin1Char('['));
    if (button) {
        (line == QLatin1String("[Analyze]") ? b.analyzer->AskAnalyze : b.calibCtrl->ExecCalib)->click();
        TU_TRY_VERIFY(!b.batchCtrl->BatchLogs->toPlainText().isEmpty(), 10000);
    } else {
        exec(b, QString(line).replace(QLatin1String("$D"), dir));
        QCOMPARE(spy.size(), 1);
    }
    // Gives any late second message time to arrive before the log is compared in full.
    QTest::qWait(20);
    // A refusal must not leave the window marked as calibrating or analysing.
    QVERIFY(!b.calibrating && !b.analyzing);
    QCOMPARE(b.i1Data.size(), images);
    told.replace(QLatin1String("$D"), dir);
    // Exact match: one line, marked "Panel: " only when a button asked, with no further copies.
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), (button ? "Panel: " + told : told) + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), told);
}

// Each row puts a control or line-break character into a file name that does not exist, loads it,
// and checks that the name is shown escaped.
void CmdExecutorReportsTest::namesWithControlCharactersKeepTheirLine_data()
{
    QTest::addColumn<QString>("odd");    // twice in the name of a file that is not there
    QTest::addColumn<QString>("shown");  // as the log and the status bar show it
    QTest::addColumn<bool>("fromPanel"); // loaded from the I1 Data panel, else by a command
    QTest::newRow("line feed, by a command") << "\n" << "\\n" << false;
    QTest::newRow("carriage return, from the panel") << "\r" << "\\r" << true;
    QTest::newRow("line separator, by a command") << QString(QChar(0x2028)) << "\\u2028" << false;
    QTest::newRow("paragraph separator, from the panel") << QString(QChar(0x2029)) << "\\u2029" << true;
    QTest::newRow("the editor's frame mark, by a command") << QString(QChar(0xfdd0)) << "\\ufdd0" << false;
    // Two characters in a row are escaped one by one, as "\x1b\x85".
    QTest::newRow("escape and next line, from the panel") << "\x1b" + QString(QChar(0x85)) << "\\x1b\\x85" << true;
}

// A name in a line for the user (here of a file a load refused) can end no
// line of the batch log or the status bar and begin none: its control
// characters and line breaks are shown escaped, whether a command or a
// panel named it.
void CmdExecutorReportsTest::namesWithControlCharactersKeepTheirLine()
{
    QFETCH(QString, odd);
    QFETCH(QString, shown);
    QFETCH(bool, fromPanel);
    QVERIFY(refusalsWindowReady());
    Body &b = *refusalsBody;
    b.clearI1Files();
    // Text shaped like a log line: an unescaped break around it would make it look like a separate
    // success line.
    const QString forged = QStringLiteral("I1 load: all 10 images loaded");
    // With "\n" the name would span three lines: one ending in "x", the text above, and one
    // starting "end.tif".
    const QString file = dir + QStringLiteral("x") + odd + forged + odd + QStringLiteral("end.tif");
    b.batchCtrl->BatchLogs->clear();
    b.statusBar()->clearMessage();
    QSignalSpy spy(&b, &Body::finishBatchExec);
    // Raises the panel's own signal, as a file choice in the panel would, instead of running a
    // command.
    if (fromPanel)
        emit b.SelectI1Files->filesSelected({file}, true);
    else
        exec(b, QStringLiteral("load_I1_files NEW \"%1\"").arg(file));
    TU_TRY_COMPARE(spy.size(), 1, 180000);
    QTest::qWait(20);
    // The expected name has each odd character replaced by its escaped form from the row.
    const QString name = dir + QStringLiteral("x") + shown + forged + shown + QStringLiteral("end.tif");
    const QStringList told{QStringLiteral("I1 load: 1 of 1 files refused; the first, %1: no such file").arg(name),
                           QStringLiteral("I1 load: no image loaded")};
    const QString mark = fromPanel ? QStringLiteral("Panel: ") : QString();
    // Split on line feeds with empty parts dropped: exactly two lines means no character in the
    // name started a line of its own.
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             QStringList({mark + told.first(), mark + told.last()}));
    // The status bar shows only the last of the two messages.
    QCOMPARE(b.statusBar()->currentMessage(), told.last());
    QVERIFY(b.i1Data.isEmpty());
}

QTEST_MAIN(CmdExecutorReportsTest)
#include "CmdExecutorReportsTest.moc"
