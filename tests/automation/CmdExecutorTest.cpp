#include "automation/CmdExecutor.h"

#include "analysis/AElemsConds.h"
#include "analysis/Analyzer.h"
#include "analysis/LCFReference.h"
#include "automation/BatchCtrl.h"
#include "automation/CmdLine.h"
#include "calibration/CalibCtrl.h"
#include "calibration/EShiftMapFile.h"
#include "common/BodyFixture.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "frame/MemoryBudget.h"
#include "frame/VictoreenTable.h"
#include "input/EOFSetup.h"
#include "input/LoadTiff.h"
#include "input/ImageFixtures.h"
#include "input/SelectDataFiles.h"
#include "input/TiffData.h"
#include "input/TiffWriter.h"
#include "mainwindow/Body.h"
#include "mainwindow/SaveDataCfg.h"
#include "spectra/SpectrumFixtures.h"
#include "spectra/XafsSpectrum.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStatusBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

// Reads one piece of widget state of the main window or one of its panels.
using Probe = std::function<QVariant(Body &)>;
Q_DECLARE_METATYPE(Probe)

namespace {

// A flat 16-bit TIFF image of w x h samples of value v.
bool writeFlatTiff(const QString &fname, int w, int h, quint16 v)
{
    const QList<quint16> samples(qsizetype(w) * h, v);
    return TiffWriter().writeTiff16(fname, w, h, samples.constData());
}

void exec(Body &b, const QString &line, bool inRem = false)
{
    b.execCmdSlot(CmdLine(line), inRem);
}

QList<int> idsOf(const QSignalSpy &spy)
{
    QList<int> ids;
    for (const QList<QVariant> &args : spy)
        ids.append(args.first().toInt());
    return ids;
}

// The size of the images of addStack.
constexpr int W = 6;
constexpr int H = 6;
using BodyFixture::addStack;

// A fluorescence stack whose edge lies at 8980 eV + 0.5 x at column x, and a
// standard with its edge at 8980 eV: a calibration of 8 x 3 blocks.
constexpr double kE0 = 8980;
void addCalibrationStack(Body &b)
{
    BodyFixture::addEdgeStack(b, kE0);
    SpectrumFixtures::Shape shape;
    shape.edge = kE0;
    b.FluoType->setChecked(true);
    b.UseSuggestElm->setChecked(false);
    for (QLineEdit *e : {b.aHWidth_, b.aVWidth_, b.vHWidth_, b.vVWidth_})
        e->setText(QStringLiteral("0"));
    b.stdSpectrum = XafsSpectrum(SpectrumFixtures::edgeSeries(shape, kE0 - 60, 1.0, 140), "std", 1, 0,
                                 SuggestElm());
}

} // namespace

class CmdExecutorTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void startupBatchWithoutBatchLinesIsTheEndAlone();
    void reportsOnce_data();
    void reportsOnce();
    void actions_data();
    void actions();
    void loads_data();
    void loads();
    void tooManyNameFiltersLoadNothing_data();
    void tooManyNameFiltersLoadNothing();
    void regionCornersAnyWayRoundMakeAUsableDarkArea();
    void analysisRunsWhatThePanelHasChecked();
    void commandThatStopsThePanelsScanSaysSo_data();
    void commandThatStopsThePanelsScanSaysSo();
    void numberedSavesStayInTheChosenFolder();
    void movePositionShowsTheSpectrumThere();
    void calibrationReportsWhenItEnds_data();
    void calibrationReportsWhenItEnds();
    void stoppedCalibrationReportsAsItsOwnLine();
    void remoteBatchesEndWithEnd();
    void calibrationAndAnalysisRefuseEachOther_data();
    void calibrationAndAnalysisRefuseEachOther();
    void savesWithNothingToSaveWriteNothing_data();
    void savesWithNothingToSaveWriteNothing();
    void savesAfterAScanThatRecordedNothingWriteNothing();
    void refusedFilesSaidOncePerLoad();
    void patternLoadSaysWhatItLeavesOut();
    void loadStopsWhereTheMemoryEnds();
    void newLoadCountsTheStackItReplaces_data();
    void newLoadCountsTheStackItReplaces();
    void stacksOfOtherSizesGiveNoSpectrum();
    void imagesOfAnotherSizeThanTheStackNotTaken_data();
    void imagesOfAnotherSizeThanTheStackNotTaken();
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

    std::unique_ptr<Body> body;
    std::unique_ptr<Body> refusalsBody;
    QTemporaryDir tmp;
    QString dir; // with its closing "/"
};

void CmdExecutorTest::initTestCase()
{
    initGlobalDefaults();
    buildColorTables();
    for (const char *key : {"USE_STARS", "USE_TCP", "USE_SERVER"})
        configStore.setValue(QLatin1String(key), QStringLiteral("0"));
    QVERIFY(tmp.isValid());
    dir = tmp.path() + QLatin1Char('/');
    for (const char *name : {"a.tif", "b.tif", "c.tif"})
        QVERIFY(writeFlatTiff(dir + QLatin1String(name), 4, 3, 1000));
    body = std::make_unique<Body>();
}

void CmdExecutorTest::cleanupTestCase()
{
    refusalsBody.reset();
    body.reset();
}

void CmdExecutorTest::startupBatchWithoutBatchLinesIsTheEndAlone()
{
    // No "batch" line in the settings: the interpreter still gets its batch.
    TU_TRY_COMPARE(body->batchCtrl->BatchLogs->toPlainText(), QStringLiteral("end\n"), 180000);
}

void CmdExecutorTest::reportsOnce_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("inRem");
    QTest::addColumn<QList<int>>("reports");
    QTest::addColumn<bool>("errLine");

    QTest::newRow("known command in a comment block") << "Use_I0 1" << true << QList<int>{162} << false;
    QTest::newRow("unknown word") << "no_such_command 1 2" << false << QList<int>{162} << true;
    QTest::newRow("name of entry 162") << "\"not ex cmd\"" << false << QList<int>{162} << true;
    QTest::newRow("control word") << ":echo hi" << false << QList<int>{162} << false;
    QTest::newRow("setter") << "cut_f_i1 3.5" << false << QList<int>{10} << false;
    QTest::newRow("load without a file") << "load_I1_files NEW" << false << QList<int>{4} << false;
    QTest::newRow("load of a missing file") << "load_I1_files NEW %1missing.tif" << false << QList<int>{4} << false;
    QTest::newRow("pattern load of a missing folder")
        << "load_I0_files_of_pattern NEW %1none/ *.tif" << false << QList<int>{5} << false;
    QTest::newRow("2D analysis without images") << "analyzer_exec_2da run1" << false << QList<int>{116} << false;
    QTest::newRow("RA analysis without images") << "analyzer_exec_ra" << false << QList<int>{116} << false;
    QTest::newRow("missing map file") << "calib_load_map %1none.emp" << false << QList<int>{142} << false;
    QTest::newRow("calibration without images") << "calib_exec" << false << QList<int>{141} << false;
    QTest::newRow("quit") << "quit" << false << QList<int>{} << false;
}

// Every command reports exactly once, whatever it did or could not do.
void CmdExecutorTest::reportsOnce()
{
    QFETCH(QString, line);
    QFETCH(bool, inRem);
    QFETCH(QList<int>, reports);
    QFETCH(bool, errLine);
    Body &b = *body;
    b.clearI1Files();
    b.clearI0Files();
    const bool useI0 = b.UseI0->isChecked();
    b.batchCtrl->BatchLogs->clear();
    if (line.contains(QLatin1String("%1")))
        line = line.arg(dir);

    QSignalSpy spy(&b, &Body::finishBatchExec);
    QSignalSpy finishing(&b, &Body::finishing);
    TestUtil::MessageCapture capture;
    exec(b, line, inRem);
    TU_TRY_COMPARE(spy.size(), reports.size(), 180000);
    QTest::qWait(100);
    QCOMPARE(idsOf(spy), reports);
    QCOMPARE(b.UseI0->isChecked(), useI0);
    const QString log = b.batchCtrl->BatchLogs->toPlainText();
    QCOMPARE(log.contains(QStringLiteral("Err: ") + CmdLine(line).cleanLine), errLine);
    QCOMPARE(finishing.size(), line == QLatin1String("quit") ? 1 : 0);
    if (line.startsWith(QLatin1String("calib_load_map")))
        QCOMPARE(capture.count(QStringLiteral("Can not open")), 1);
}

void CmdExecutorTest::actions_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<Probe>("probe");
    QTest::addColumn<QVariant>("value");

    auto row = [](const char *name, const QString &line, Probe probe, const QVariant &value) {
        QTest::newRow(name) << line << probe << value;
    };
    // Image stacks
    row("pattern I1", "set_i1_energy_pattern I1_(\\d+)",
        [](Body &b) { return QVariant(b.SelectI1Files->eofSetup->Pattern->text()); }, "I1_(\\d+)");
    row("pattern I0", "set_i0_energy_pattern x(\\d+)",
        [](Body &b) { return QVariant(b.SelectI0Files->eofSetup->Pattern->text()); }, "x(\\d+)");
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
    row("calc start I0", "eng_calc_base_i0 8900.1234567",
        [](Body &b) { return QVariant(b.SelectI0Files->eofSetup->Start->text()); }, "8900.12");
    row("even in angle I1", "eng_calc_even_in_deg_i1 1",
        [](Body &b) { return QVariant(b.SelectI1Files->eofSetup->EvenInAngle->isChecked()); }, true);
    row("display unit I0", "eng_calc_disp_unit_i0 1",
        [](Body &b) { return QVariant(b.SelectI0Files->eofSetup->DisplayUnit->currentIndex()); }, 1);
    row("display unit beyond the list", "eng_calc_disp_unit_i0 99",
        [](Body &b) { return QVariant(b.SelectI0Files->eofSetup->DisplayUnit->currentIndex()); }, 1);

    // Fluorescence, suggested element, bins
    row("fluorescence", "set_fluo_type 1", [](Body &b) { return QVariant(b.FluoType->isChecked()); }, true);
    row("suggest element", "Suggest_Elm 1", [](Body &b) { return QVariant(b.UseSuggestElm->isChecked()); }, true);
    row("Fe K edge", "Suggesting_Elm Fe", [](Body &b) { return QVariant(b.SuggestingEeV->text()); },
        QString::number(victoreenTable.edgeEnergy(26, 0) * 1000, 'g', 6));
    row("Fe L3 edge", "Suggesting_Edge 3", [](Body &b) { return QVariant(b.SuggestingEeV->text()); },
        QString::number(victoreenTable.edgeEnergy(26, 3) * 1000, 'g', 6));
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
    row("band height", "set_band_h 2", [](Body &b) { return QVariant(b.vVWidth_->text() + b.aVWidth_->text()); },
        "22");
    row("view height of a real", "set_view_h 12.7", [](Body &b) { return QVariant(b.vVWidth_->text()); }, "0");
    row("analysis width", "set_analyze_w 5", [](Body &b) { return QVariant(b.aHWidth_->text()); }, "5");
    row("analysis height", "set_analyze_h 6", [](Body &b) { return QVariant(b.aVWidth_->text()); }, "6");

    // Display
    row("display I0", "select_disp_image 1", [](Body &b) { return QVariant(b.ShowI0->isChecked()); }, true);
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
    row("region", "select_region 10 20 110 70", [](Body &b) { return QVariant(b.dispA->selectedArea()); },
        QRectF(10, 20, 100, 50));
    row("region of reversed corners", "select_region 110 70 10 20",
        [](Body &b) { return QVariant(b.dispA->selectedArea()); }, QRectF(10, 20, 100, 50));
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
    row("calibration edge emptied", "calib_set_edge_eV", [](Body &b) { return QVariant(b.calibCtrl->EdgeEeV->text()); },
        "");
    row("inner-product calibration", "calib_type 1",
        [](Body &b) { return QVariant(b.calibCtrl->CalibTypeInnerP->isChecked()); }, true);
    row("mid-point calibration", "calib_type 2",
        [](Body &b) { return QVariant(b.calibCtrl->CalibTypeDMidX->isChecked()); }, true);

    // Statistics
    row("statistics shown", "stats_show_window", [](Body &b) { return QVariant(b.stats.isVisible()); }, true);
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
void CmdExecutorTest::actions()
{
    QFETCH(QString, line);
    QFETCH(Probe, probe);
    QFETCH(QVariant, value);
    Body &b = *body;
    line.replace(QLatin1String("$D"), dir);
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, line);
    QCOMPARE(idsOf(spy), QList<int>{int(exCmdId(CmdLine(line)))});
    QCOMPARE(probe(b), value);
}

void CmdExecutorTest::loads_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("i1Count");
    QTest::addColumn<int>("i0Count");

    // $D is the fixture folder with its closing "/", $P the same without it.
    QTest::newRow("new in any case") << QStringList{"LOAD_i1_FILES new $Da.tif"} << 1 << 0;
    QTest::newRow("any other mode adds") << QStringList{"load_I0_files NEW $Da.tif", "load_I0_files add $Db.tif $Dc.tif"}
                                         << 0 << 3;
    QTest::newRow("new replaces") << QStringList{"load_I1_files NEW $Da.tif $Db.tif", "load_I1_files NEW $Dc.tif"} << 1
                                  << 0;
    QTest::newRow("folder of a pattern") << QStringList{"load_I1_files_of_pattern NEW $D *.TIF"} << 3 << 0;
    QTest::newRow("folder without its slash names no file")
        << QStringList{"load_I1_files_of_pattern NEW $P *.tif"} << 0 << 0;
}

// Each load reports once, when its loader has finished the job.
void CmdExecutorTest::loads()
{
    QFETCH(QStringList, lines);
    QFETCH(int, i1Count);
    QFETCH(int, i0Count);
    Body &b = *body;
    b.clearI1Files();
    b.clearI0Files();
    for (const char *line : {"cut_f_i1 0", "cut_l_i1 0", "skip_i1 1", "cut_f_i0 0", "cut_l_i0 0", "skip_i0 1"})
        exec(b, QLatin1String(line));
    for (QString line : lines) {
        line.replace(QLatin1String("$D"), dir).replace(QLatin1String("$P"), tmp.path());
        QSignalSpy spy(&b, &Body::finishBatchExec);
        exec(b, line);
        TU_TRY_COMPARE(spy.size(), 1, 180000);
        QTest::qWait(50);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toInt(), line.contains(QLatin1String("I0")) ? 5 : 4);
    }
    QCOMPARE(int(b.i1Data.size()), i1Count);
    QCOMPARE(int(b.i0Data.size()), i0Count);
}

void CmdExecutorTest::tooManyNameFiltersLoadNothing_data()
{
    QTest::addColumn<int>("filters");
    QTest::addColumn<QList<int>>("reports");
    QTest::addColumn<int>("images");
    QTest::newRow("256 filters load") << 256 << QList<int>{4} << 1;
    QTest::newRow("257 filters are refused") << 257 << QList<int>{6} << 4;
}

// A pattern load with more name filters than anyone types is refused with a
// line in the batch log; the stack, which "NEW" would have emptied, stays.
void CmdExecutorTest::tooManyNameFiltersLoadNothing()
{
    QFETCH(int, filters);
    QFETCH(QList<int>, reports);
    QFETCH(int, images);
    Body b;
    addStack(b);
    QStringList items{QStringLiteral("load_I1_files_of_pattern NEW"), dir, QStringLiteral("a.tif")};
    for (int k = 1; k < filters; ++k)
        items << QStringLiteral("*x%1*").arg(k);
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, items.join(QLatin1Char(' ')));
    TU_TRY_COMPARE(spy.size(), 1, 180000);
    QTest::qWait(50);
    QCOMPARE(idsOf(spy), reports);
    QCOMPARE(int(b.i1Data.size()), images);
    const QString refusal =
        QStringLiteral("load_I1_files_of_pattern: %1 name filters, at most 256 taken; no files loaded\n").arg(filters);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText().contains(refusal), filters > 256);
}

// Corners may come in any order; a selection of one pixel still averages
// that pixel, never dividing by zero.
void CmdExecutorTest::regionCornersAnyWayRoundMakeAUsableDarkArea()
{
    Body b;
    addStack(b);
    exec(b, QStringLiteral("select_region 4 3 1 1"));
    exec(b, QStringLiteral("set_i1_dark_area"));
    QCOMPARE(b.i1DarkArea, QRectF(1, 1, 3, 2));
    QCOMPARE(b.i1DarkValues.size(), 4);
    // Image 1: (40 + 20 x + 60 y) + 100 averaged over x 1..4, y 1..3.
    QCOMPARE(b.i1DarkValues.at(1), 100 + 40 + 20 * 2.5 + 60 * 2.0);

    exec(b, QStringLiteral("select_region 2 2 2 2"));
    exec(b, QStringLiteral("set_i0_dark_area"));
    QCOMPARE(b.i0DarkArea, QRectF(2, 2, 0, 0));
    b.i0Data.append(ImageFixtures::makeRamp(TiffData::ImgU16, W, H));
    const Spectrum mu = b.rawXafsAt(2, 2, 1, 1);
    QVERIFY(!mu.points.isEmpty());
    for (const QPointF &p : mu.points)
        QVERIFY(std::isfinite(p.y()));
    for (double v : std::as_const(b.i0DarkValues))
        QVERIFY(std::isfinite(v));
}

// The four analysis words all start a 2D analysis of what the panel has
// checked; the tag becomes a safe file-name part of the auto-save.
void CmdExecutorTest::analysisRunsWhatThePanelHasChecked()
{
    Body b;
    addStack(b);
    for (const char *line : {"select_region 0 0 6 6", "set_analyze_w 1", "set_analyze_h 1", "set_view_w 0",
                             "set_view_h 0", "analyzer_select_main_mode_2da", "analyzer_sub_mode 0 0 0 0 1 0",
                             "analyzer_set_ra_energy 250", "analyzer_set_ra_factor 1"})
        exec(b, QLatin1String(line));
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, QStringLiteral("analyzer_exec_LCF ../up/run"));
    TU_TRY_COMPARE(spy.size(), 1, 180000);
    QTest::qWait(50);
    QCOMPARE(idsOf(spy), QList<int>{116});
    // Every block has a spectrum of its own, so each holds its own RA value;
    // no LCF map was made.
    QSet<double> rests;
    for (int x : {1, 4})
        for (int y : {1, 4})
            rests.insert(b.analyzer->raRestMap.valueAt(x, y));
    QCOMPARE(rests.size(), 4);
    QVERIFY(b.resultMaps.lcfMaps.isEmpty());
    const QString tag = b.analyzer->twoDASaveAdditionalTag();
    QVERIFY2(!tag.contains(QLatin1Char('/')) && !tag.contains(QLatin1String("..")), qPrintable(tag));
}

void CmdExecutorTest::commandThatStopsThePanelsScanSaysSo_data()
{
    QTest::addColumn<bool>("panelScan");  // the analyzer panel's scan runs
    QTest::addColumn<bool>("byCommand");  // the request: a command, else the panel's button
    QTest::addColumn<bool>("scanning");   // a scan runs after the request
    QTest::addColumn<QString>("told");
    QTest::newRow("command during the panel's scan")
        << true << true << false
        << "2D analysis stopped after 0 of 4 blocks: a 2D analysis command, which starts no new one\n";
    QTest::newRow("panel's button during its scan")
        << true << false << false << "Panel: 2D analysis stopped after 0 of 4 blocks: Analyze clicked in the analyzer panel\n";
    QTest::newRow("command with no scan running") << false << true << true << "";
}

// A start request toggles: one that stops the scan the analyzer panel
// started, rather than starting its own, says so in the batch window's log
// and on the status bar, whoever made it (the panel's own toggle as the
// panel's).
void CmdExecutorTest::commandThatStopsThePanelsScanSaysSo()
{
    QFETCH(bool, panelScan);
    QFETCH(bool, byCommand);
    QFETCH(bool, scanning);
    QFETCH(QString, told);
    Body b;
    addStack(b);
    for (const char *line : {"select_region 0 0 6 6", "set_analyze_w 1", "set_analyze_h 1",
                             "analyzer_select_main_mode_2da", "analyzer_sub_mode 0 0 0 0 1 0",
                             "analyzer_set_ra_energy 250"})
        exec(b, QLatin1String(line));
    // The start-up batch has ended.
    TU_TRY_VERIFY(b.batchCtrl->BatchLogs->toPlainText().contains(QLatin1String("end")), 180000);
    TU_TRY_VERIFY(!b.analyzer->isPending(), 180000);
    b.batchCtrl->BatchLogs->clear();
    QSignalSpy spy(&b, &Body::finishBatchExec);
    if (panelScan) {
        emit b.analyzer->askAnalyze();
        QVERIFY(b.analyzing);
    }
    if (byCommand)
        exec(b, QStringLiteral("analyzer_exec_2da run"));
    else
        emit b.analyzer->askAnalyze();
    QCOMPARE(b.analyzing, scanning);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), told);
    QCOMPARE(b.statusBar()->currentMessage(), told.trimmed().remove(QRegularExpression(QStringLiteral("^Panel: "))));
    TU_TRY_VERIFY(!b.analyzing, 180000);
    QTest::qWait(50);
    QCOMPARE(idsOf(spy), QList<int>{116});
}

// A number that arrives with save_image_w_num becomes part of the file name
// only when it cannot lead out of the folder the file name chose.
void CmdExecutorTest::numberedSavesStayInTheChosenFolder()
{
    Body b;
    addStack(b);
    b.showData(0);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString shots = out.path() + QStringLiteral("/shots/");
    QVERIFY(QDir().mkpath(shots));
    auto everyFile = [&out] {
        QStringList files;
        QDirIterator it(out.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    };
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, QStringLiteral("save_image_w_num %1img.png 7").arg(shots));
    QVERIFY2(QFileInfo::exists(shots + QStringLiteral("img-7.png")), qPrintable(everyFile().join(' ')));
    const QStringList before = everyFile();
    for (const char *num : {"../7", "..", "a/b", "c:x", "d\\e"})
        exec(b, QStringLiteral("save_image_w_num %1img.png %2").arg(shots, QLatin1String(num)));
    QCOMPARE(everyFile(), before);
    QCOMPARE(idsOf(spy), QList<int>({65, 65, 65, 65, 65, 65}));
}

// move_position puts the pointer on an image point as a mouse move would:
// the spectrum at that point is shown.
void CmdExecutorTest::movePositionShowsTheSpectrumThere()
{
    Body b;
    addStack(b);
    b.resize(900, 700);
    b.show();
    QVERIFY(TestUtil::waitForExposed(&b));
    b.showData(0);
    b.dispA->repaint();
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, QStringLiteral("move_position 3 2"));
    QCOMPARE(idsOf(spy), QList<int>{69});
    QCOMPARE(b.curX, 3);
    QCOMPARE(b.curY, 2);
    QCOMPARE(b.spectrumView->target.points.size(), 4);
}

void CmdExecutorTest::calibrationReportsWhenItEnds_data()
{
    QTest::addColumn<QString>("interrupt");
    QTest::newRow("runs to its end") << QString();
    QTest::newRow("stopped from the panel") << "panel";
    QTest::newRow("map cleared") << "calib_clear_map";
}

// calib_exec reports once, when its calibration has ended, so the batch's
// next line (here calib_save_map) sees a finished map.
void CmdExecutorTest::calibrationReportsWhenItEnds()
{
    QFETCH(QString, interrupt);
    Body b;
    addCalibrationStack(b);
    exec(b, QStringLiteral("select_region 0 0 8 3"));
    struct Seen
    {
        int id;
        bool calibrating;
        int calibrated;
    };
    QList<Seen> seen;
    connect(&b, &Body::finishBatchExec, &b,
            [&](int id) { seen.append({id, b.calibrating, b.calibration.calibCount}); });

    exec(b, QStringLiteral("calib_exec"));
    QVERIFY(b.calibrating);
    QVERIFY(seen.isEmpty());
    if (interrupt == QLatin1String("panel"))
        b.execCalibration();
    else if (!interrupt.isEmpty())
        exec(b, interrupt);
    TU_TRY_VERIFY(!b.calibrating, 180000);
    QTest::qWait(50);
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.first().id, 141);
    QVERIFY(!seen.first().calibrating);
    QCOMPARE(seen.count(), interrupt.startsWith(QLatin1String("calib_")) ? 2 : 1);
    if (!interrupt.isEmpty())
        return;
    QCOMPARE(seen.first().calibrated, 8 * 3);

    const QString file = dir + QStringLiteral("calibrated.emp");
    exec(b, QStringLiteral("calib_save_map \"%1\"").arg(file));
    QCOMPARE(seen.last().id, 144);
    Analyzed2DRes back;
    EMPHeader header;
    int w = 0, h = 0;
    QCOMPARE(EShiftMapFile::load(file, back, header, b.calibCtrl->edgeEnergy(), false, w, h),
             EShiftMapFile::LoadResult::Loaded);
    for (int x = 0; x < 8; ++x)
        QVERIFY(std::abs(back.valueAt(x, 1) - b.eShiftMap.valueAt(x, 1)) < 1e-3);
    QVERIFY(std::abs(back.valueAt(7, 1) - 3.5) < 0.1);
}

// Stop while a calib_exec waits for its run: the run goes on, and its end
// reports with the token of the line that started it; every later command
// reports exactly once with its own token.
void CmdExecutorTest::stoppedCalibrationReportsAsItsOwnLine()
{
    Body b;
    addCalibrationStack(b);
    exec(b, QStringLiteral("select_region 0 0 8 3"));
    QSignalSpy spy(&b, &Body::finishBatchExec);
    quint64 next = 100;
    // A line as the interpreter sends it, with a token of its own.
    const auto line = [&](const QString &text) {
        CmdLine cmd(text);
        cmd.job = ++next;
        b.execCmdSlot(cmd, false);
        return cmd.job;
    };
    const auto reports = [&] {
        QList<QPair<int, quint64>> r;
        for (const QList<QVariant> &args : spy)
            r.append({args.at(0).toInt(), args.at(1).toULongLong()});
        return r;
    };
    using Reports = QList<QPair<int, quint64>>;
    quint64 run = 0;
    auto startAndStop = [&] {
        spy.clear();
        run = line(QStringLiteral("calib_exec"));
        QVERIFY(b.calibrating);
        b.batchCtrl->Stop->click();
        QVERIFY(b.calibrating);
        QVERIFY(spy.isEmpty());
    };

    // A calib_exec of the next batch stops the run: the run's end, then the
    // stopping line's own report.
    startAndStop();
    quint64 own = line(QStringLiteral("calib_exec"));
    QVERIFY(!b.calibrating);
    QTest::qWait(50);
    QCOMPARE(reports(), (Reports{{141, run}, {141, own}}));

    // A cleared map ends the run.
    startAndStop();
    own = line(QStringLiteral("calib_clear_map"));
    QVERIFY(!b.calibrating);
    QTest::qWait(50);
    QCOMPARE(reports(), (Reports{{141, run}, {143, own}}));

    // A run that is not stopped reports once, at its end.
    spy.clear();
    own = line(QStringLiteral("calib_exec"));
    QVERIFY(b.calibrating);
    TU_TRY_VERIFY(!b.calibrating, 180000);
    QTest::qWait(50);
    QCOMPARE(reports(), (Reports{{141, own}}));

    // A stopped run that goes on to its end (or is ended by the new images)
    // reports as its line; the load reports as its own once it has landed.
    startAndStop();
    own = line(QStringLiteral("load_I1_files NEW ") + dir + QStringLiteral("a.tif"));
    TU_TRY_VERIFY(spy.size() == 2, 180000);
    QVERIFY(!b.calibrating);
    QTest::qWait(50);
    Reports got = reports();
    std::sort(got.begin(), got.end());
    QCOMPARE(got, (Reports{{4, own}, {141, run}}));
}

// The command link's batches run one after the other, each closed by its
// ":end", and every line of them is carried out.
void CmdExecutorTest::remoteBatchesEndWithEnd()
{
    Body &b = *body;
    b.batchCtrl->BatchLogs->clear();
    QSignalSpy batches(b.batchCtrl, &BatchCtrl::doDispatchCmds);
    QSignalSpy reports(&b, &Body::finishBatchExec);
    const QString a = dir + QStringLiteral("a.tif");
    b.askedBatchExecRaw({QStringLiteral("select_disp_image 1"), QStringLiteral("load_I1_files NEW ") + a}, 0);
    b.askedBatchExec(load_I1_files, QStringLiteral("add ") + a);
    QCOMPARE(batches.size(), 2);
    QCOMPARE(batches.at(0).first().toStringList(),
             QStringList({"select_disp_image 1", "load_I1_files NEW " + a, ":end"}));
    QCOMPARE(batches.at(1).first().toStringList(), QStringList({"load_I1_files add " + a, ":end"}));
    TU_TRY_COMPARE(b.batchCtrl->BatchLogs->toPlainText().count(QLatin1String("\nend")), 2, 180000);
    QTest::qWait(50);
    QCOMPARE(idsOf(reports), QList<int>({58, 4, 4}));
    // The I1 loads after the display's choice show the stack they load.
    QVERIFY(b.ShowData->isChecked());
    QCOMPARE(b.i1Data.size(), 2);
}

void CmdExecutorTest::calibrationAndAnalysisRefuseEachOther_data()
{
    QTest::addColumn<bool>("calibrationFirst");
    QTest::addColumn<bool>("byCommand");
    QTest::newRow("analysis command during a calibration") << true << true;
    QTest::newRow("analyzer's button during a calibration") << true << false;
    QTest::newRow("calibration command during an analysis") << false << true;
    QTest::newRow("calibration panel during an analysis") << false << false;
}

// The 2D analysis reads the energy-shift map that a calibration writes
// block by block: neither starts while the other runs. A refused command
// reports at once, the refusal is told in the batch window's log (as the
// panel's when no command asked) and on the status bar; the running one
// goes on to its end.
void CmdExecutorTest::calibrationAndAnalysisRefuseEachOther()
{
    QFETCH(bool, calibrationFirst);
    QFETCH(bool, byCommand);
    Body b;
    addCalibrationStack(b);
    exec(b, QStringLiteral("select_region 0 0 8 3"));
    Analyzer &a = *b.analyzer;
    a.Sel2DA->setChecked(true);
    a.Sel2DAMLCFA->setChecked(false);
    a.Sel2DADEdgeA->setChecked(true);
    a.Sel2DAElemA->setChecked(false);
    a.Sel2DAFVA->setChecked(false);
    a.Sel2DARAA->setChecked(false);
    b.batchCtrl->BatchLogs->clear();
    QSignalSpy spy(&b, &Body::finishBatchExec);

    QString told;
    if (calibrationFirst) {
        b.execCalibration();
        QVERIFY(b.calibrating);
        if (byCommand)
            exec(b, QStringLiteral("analyzer_exec_2da run"));
        else
            emit a.askAnalyze();
        QVERIFY(!b.analyzing);
        QCOMPARE(idsOf(spy), QList<int>{116});
        told = QStringLiteral("2D analysis not started: a calibration is running");
    } else {
        b.start2DAnalysis(QString());
        QVERIFY(b.analyzing);
        if (byCommand)
            exec(b, QStringLiteral("calib_exec"));
        else
            b.execCalibration();  // where the panel's queued signal lands
        QVERIFY(!b.calibrating);
        QCOMPARE(idsOf(spy), byCommand ? QList<int>{141} : QList<int>{});
        QCOMPARE(b.eShiftMap.cond.width, 0);
        told = QStringLiteral("Calibration not started: a 2D analysis is running");
    }
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), (byCommand ? told : "Panel: " + told) + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), told);

    QVERIFY(TestUtil::waitFor([&b] { return !b.calibrating && !b.analyzing; }, 180000));
    QTest::qWait(50);
    if (calibrationFirst) {
        QCOMPARE(b.calibration.calibCount, 8 * 3);
        QCOMPARE(idsOf(spy), QList<int>{116});
    } else {
        QCOMPARE(b.calibration.calibCount, 0);
        QCOMPARE(idsOf(spy).count(116), 1);
    }
}

void CmdExecutorTest::savesWithNothingToSaveWriteNothing_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("save");
    QTest::addColumn<QString>("told");
    const QStringList elements{"analyzer_target_elements Cu", "select_disp_image_analyzed"};
    QTest::newRow("image after new target elements")
        << elements << "save_image $Dpic.png" << "$Dpic.png not saved: the display shows no picture";
    QTest::newRow("text data after new target elements")
        << (QStringList(elements) << "saveDataCfg_save_as_text") << "save_data $Dmap"
        << "$Dmap-0.dat not saved: the selected map holds no values";
    QTest::newRow("tiff data after new target elements")
        << (QStringList(elements) << "saveDataCfg_save_as_tiff") << "save_data $Dmap"
        << "$Dmap-0.tif not saved: the selected map holds no values";
    // An element analysis leaves the edge-position map, shown, empty.
    const QStringList elementRun{"select_region 0 0 6 6", "set_analyze_w 2", "set_analyze_h 2",
                                 "analyzer_select_main_mode_2da", "analyzer_sub_mode 0 0 0 1 0 0",
                                 "analyzer_target_elements Cu", "analyzer_exec_elems",
                                 "select_disp_image_analyzed"};
    QTest::newRow("image of the edge map after an element run")
        << elementRun << "save_image $Dpic.png" << "$Dpic.png not saved: the display shows no picture";
    QTest::newRow("data of the edge map after an element run")
        << (QStringList(elementRun) << "saveDataCfg_save_as_text") << "save_data $Dmap"
        << "$Dmap-0.dat not saved: the selected map holds no values";
    QTest::newRow("spectra without images")
        << QStringList{"clear_I1_files"} << "save_spectra $Dsp"
        << "$Dsp not saved: no spectrum at the position";
}

// After a scan whose area lies wholly off the image the maps hold no value:
// the picture and data saves refuse as they do for a map never filled.
void CmdExecutorTest::savesAfterAScanThatRecordedNothingWriteNothing()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString d = out.path() + QLatin1Char('/');
    Body b;
    addStack(b);
    b.showData(0);
    b.analyzer->ShowDEdge->setChecked(true);
    for (const char *line : {"select_region 20 20 26 26", "set_analyze_w 1", "set_analyze_h 1",
                             "analyzer_select_main_mode_2da", "analyzer_sub_mode 0 1 0 0 0 0", "analyzer_exec_2da",
                             "select_disp_image_analyzed"}) {
        QSignalSpy done(&b, &Body::finishBatchExec);
        exec(b, QLatin1String(line));
        TU_TRY_COMPARE(done.size(), 1, 180000);
    }
    QTest::qWait(50);
    QVERIFY(b.batchCtrl->BatchLogs->toPlainText().contains(
        QLatin1String("2D analysis: no block of the area lies on the image; the maps hold no value")));
    const QList<QPair<QString, QString>> saves{
        {"save_image $Dpic.png", "$Dpic.png"},
        {"saveDataCfg_save_as_text", QString()},
        {"save_data $Dmap", "$Dmap-0.dat"},
        {"saveDataCfg_save_as_tiff", QString()},
        {"save_data $Dmap", "$Dmap-0.tif"},
    };
    for (const auto &[line, refused] : saves) {
        b.batchCtrl->BatchLogs->clear();
        QSignalSpy spy(&b, &Body::finishBatchExec);
        exec(b, QString(line).replace(QLatin1String("$D"), d));
        QCOMPARE(spy.size(), 1);
        const QString told = refused.isEmpty() ? QString()
                                               : QString(refused).replace(QLatin1String("$D"), d)
                                                     + QStringLiteral(" not saved: the selected map holds no values\n");
        QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), told);
        if (!told.isEmpty())
            QCOMPARE(b.statusBar()->currentMessage(), told.trimmed());
    }
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

// A save with nothing to save writes no file (no colour bar, no information
// file) and says so in the batch window's log; the command reports at once.
void CmdExecutorTest::savesWithNothingToSaveWriteNothing()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, save);
    QFETCH(QString, told);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString d = out.path() + QLatin1Char('/');
    Body b;
    addStack(b);
    b.showData(0);
    b.analyzer->ShowDEdge->setChecked(true);
    for (const QString &line : std::as_const(setup)) {
        QSignalSpy done(&b, &Body::finishBatchExec);
        exec(b, QString(line).replace(QLatin1String("$D"), d));
        TU_TRY_COMPARE(done.size(), 1, 180000);
    }
    QTest::qWait(50);
    b.batchCtrl->BatchLogs->clear();
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, QString(save).replace(QLatin1String("$D"), d));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    told.replace(QLatin1String("$D"), d);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), told + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), told);
}

// A load whose readers refuse files says so once, with the count and the
// first file's reason: in the batch window's log (as the panel's when the
// user, not a command, asked for it) and on the status bar. A load without
// refusals says nothing.
void CmdExecutorTest::refusedFilesSaidOncePerLoad()
{
    QTemporaryDir other;
    QVERIFY(other.isValid());
    const QString junk = other.filePath(QStringLiteral("junk.tif"));
    QVERIFY(TestUtil::writeTextFile(junk, "not an image at all"));
    const QString missing = other.filePath(QStringLiteral("missing.tif"));
    const QString said = QStringLiteral("I1 load: 2 of 3 files refused; the first, %1: not a TIFF, IMG or ZBRQ image")
                             .arg(junk);
    Body b;
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, QStringLiteral("load_I1_files NEW %1a.tif %2 %3").arg(dir, junk, missing));
    TU_TRY_COMPARE(spy.size(), 1, 180000);
    QTest::qWait(50);
    QCOMPARE(b.i1Data.size(), 1);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText().split(QLatin1Char('\n')).filter(QLatin1String("load")),
             QStringList{said});
    QCOMPARE(b.statusBar()->currentMessage(), said);

    // The same files from the panel, then good ones only.
    spy.clear();
    emit b.SelectI1Files->filesSelected({dir + QStringLiteral("a.tif"), junk, missing}, true);
    emit b.SelectI1Files->filesSelected({dir + QStringLiteral("b.tif")}, false);
    TU_TRY_COMPARE(spy.size(), 2, 180000);
    QTest::qWait(50);
    QCOMPARE(b.i1Data.size(), 2);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText().split(QLatin1Char('\n')).filter(QLatin1String("load")),
             QStringList({said, "Panel: " + said}));
    QCOMPARE(b.statusBar()->currentMessage(), said);
}

// A pattern load lists no entry its readers cannot take, and says so: a FIFO
// (whose opening would block the reader for good) and a file whose name is
// not UTF-8 (which no path of the program can open) are counted, the first
// named; the stack holds the other images and the line reports once.
void CmdExecutorTest::patternLoadSaysWhatItLeavesOut()
{
#ifdef Q_OS_UNIX
    QTemporaryDir other;
    QVERIFY(other.isValid());
    const QString folder = other.path() + QLatin1Char('/');
    for (const char *name : {"s_8950.tif", "s_8970.tif"})
        QVERIFY(writeFlatTiff(folder + QLatin1String(name), 4, 3, 1000));
    QVERIFY(writeFlatTiff(folder + QStringLiteral("latin.tif"), 4, 3, 1000));
    const QByteArray at = QFile::encodeName(folder);
    QVERIFY(::rename((at + "latin.tif").constData(), (at + "s_\xb5_8960.tif").constData()) == 0);
    QVERIFY(::mkfifo((at + "s_8980.tif").constData(), 0600) == 0);
    Body b;
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, QStringLiteral("load_I1_files_of_pattern NEW %1 s_*.tif").arg(folder));
    TU_TRY_COMPARE(spy.size(), 1, 180000);
    // A name that is not UTF-8 sorts as its text, a U+FFFD for the byte; a
    // "?" takes that byte.
    exec(b, QStringLiteral("load_I1_files_of_pattern ADD %1 s_?_8960.tif").arg(folder));
    TU_TRY_COMPARE(spy.size(), 2, 180000);
    QTest::qWait(50);
    QCOMPARE(idsOf(spy), (QList<int>{4, 4}));
    QCOMPARE(b.i1Data.size(), 2);
    const QString first = QStringLiteral("load_I1_files_of_pattern: 2 of 4 matching files not loaded; the first, "
                                         "%1s_8980.tif: not a regular file")
                              .arg(folder);
    const QString second = QStringLiteral("load_I1_files_of_pattern: 1 of 1 matching files not loaded; the first, "
                                          "%1s_\\xb5_8960.tif: its name is not UTF-8, so it cannot be opened")
                               .arg(folder);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText().split(QLatin1Char('\n')).filter(QLatin1String("load")),
             (QStringList{first, second}));
#else
    QSKIP("FIFOs and names of bytes are the POSIX file system's");
#endif
}

// A file named many times in one load (or images that together need more
// memory than the machine has) stops the load at the first image the memory
// cannot hold: the images before it stay, the line says where it stopped
// and how much the image needs, and the command reports once.
void CmdExecutorTest::loadStopsWhereTheMemoryEnds()
{
    QTemporaryDir other;
    QVERIFY(other.isValid());
    const QString big = other.filePath(QStringLiteral("big.tif"));
    // 2 MiB of pixels and 1 MiB of picture.
    QVERIFY(writeFlatTiff(big, 1024, 1024, 1000));
    const int threads = LoadTiff::readThreads;
    LoadTiff::readThreads = 1;  // images claim their memory in list order
    const auto restore = qScopeGuard([threads] {
        LoadTiff::readThreads = threads;
        MemoryBudget::setTestBudget(-1);
    });
    Body b;
    MemoryBudget::setTestBudget((qint64(21) << 20) / 2);
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, QStringLiteral("load_I1_files NEW") + QStringLiteral(" %1").arg(big).repeated(6));
    TU_TRY_COMPARE(spy.size(), 1, 180000);
    QTest::qWait(100);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(b.i1Data.size(), 3);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText().split(QLatin1Char('\n')).filter(QLatin1String("load")),
             QStringList{QStringLiteral("I1 load stopped at %1: not enough memory (the image needs 3 MB, 1 MB "
                                        "left); 3 images loaded, 2 files not read")
                             .arg(big)});
}

// A "New" load counts the memory of the stack it replaces as its own, so a
// stack that fitted once fits again; not while a 2D analysis or a
// calibration reads that stack, whose images outlive the replacement.
void CmdExecutorTest::newLoadCountsTheStackItReplaces_data()
{
    QTest::addColumn<bool>("scanReads");
    QTest::addColumn<bool>("calibrationReads");
    QTest::addColumn<int>("images");
    QTest::addColumn<QStringList>("said");
    const QStringList notLent{
        QStringLiteral("I1 load stopped at %1: not enough memory (the image needs 3 MB, 1 MB left); "
                       "0 images loaded, 3 files not read"),
        QStringLiteral("I1 load: no image loaded; the stack of 4 images is kept")};
    QTest::newRow("no scan: fits again") << false << false << 4 << QStringList();
    QTest::newRow("a scan reads the stack: not lent") << true << false << 4 << notLent;
    QTest::newRow("a calibration reads the stack: not lent") << false << true << 4 << notLent;
}

void CmdExecutorTest::newLoadCountsTheStackItReplaces()
{
    QFETCH(bool, scanReads);
    QFETCH(bool, calibrationReads);
    QFETCH(int, images);
    QFETCH(QStringList, said);
    QTemporaryDir other;
    QVERIFY(other.isValid());
    const QString big = other.filePath(QStringLiteral("big.tif"));
    // 2 MiB of pixels and 1 MiB of picture.
    QVERIFY(writeFlatTiff(big, 1024, 1024, 1000));
    const auto restore = qScopeGuard([] { MemoryBudget::setTestBudget(-1); });
    Body b;
    // Four images and half of one more.
    MemoryBudget::setTestBudget((qint64(27) << 20) / 2);
    const QString line = QStringLiteral("load_I1_files NEW") + QStringLiteral(" %1").arg(big).repeated(4);
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, line);
    TU_TRY_COMPARE(spy.size(), 1, 180000);
    QCOMPARE(b.i1Data.size(), 4);
    b.batchCtrl->BatchLogs->clear();
    // The stand-in scan below must not take a late answer to the spectrum
    // analysed when the stack arrived as one of its blocks (and end itself).
    QObject::disconnect(b.analyzer, &Analyzer::finished, &b, &Body::analyzeASpectrumFinished);
    b.analyzing = scanReads;
    b.calibrating = calibrationReads;
    exec(b, line);
    TU_TRY_COMPARE(spy.size(), 2, 180000);
    QTest::qWait(100);
    b.analyzing = false;
    b.calibrating = false;
    QCOMPARE(idsOf(spy), (QList<int>{4, 4}));
    QCOMPARE(b.i1Data.size(), images);
    QStringList lines = b.batchCtrl->BatchLogs->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &l : said)
        l = l.arg(big);
    QCOMPARE(lines, said);
    // The stack's memory is lent only until the load ends.
    QCOMPARE(MemoryBudget::available(), (qint64(27) << 20) / 2 - 4 * (qint64(3) << 20));
}

// With Use I0 on, I1 and I0 images of different sizes give no spectrum: the
// load that brings the difference says so, a 2D analysis, a calibration and
// the spectra of an area are refused with one line naming both sizes (each
// line reporting once), the spectrum under the pointer and the I1 cross
// sections are empty. Without Use I0 the spectra are read.
void CmdExecutorTest::stacksOfOtherSizesGiveNoSpectrum()
{
    QTemporaryDir d;
    QVERIFY(d.isValid());
    QStringList i0Files, i1Files;
    for (int k = 0; k < 3; ++k) {
        i0Files << d.filePath(QStringLiteral("i0_%1.tif").arg(k));
        QVERIFY(writeFlatTiff(i0Files.last(), 4, 3, 1000));
        i1Files << d.filePath(QStringLiteral("i1_%1.tif").arg(k));
        QVERIFY(writeFlatTiff(i1Files.last(), 6, 5, 500));
    }
    Body b;
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, QStringLiteral("load_I0_files NEW ") + i0Files.join(QLatin1Char(' ')));
    TU_TRY_COMPARE(spy.size(), 1, 180000);
    b.batchCtrl->BatchLogs->clear();
    exec(b, QStringLiteral("load_I1_files NEW ") + i1Files.join(QLatin1Char(' ')));
    TU_TRY_COMPARE(spy.size(), 2, 180000);
    QTest::qWait(50);
    const QString sizes = QStringLiteral("I1 images 6 x 5 and I0 images 4 x 3 differ in size (Use I0 is on)");
    auto log = [&b] { return b.batchCtrl->BatchLogs->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts); };
    QCOMPARE(log(), QStringList{sizes + QStringLiteral(": no spectrum is read until they match or Use I0 is off")});
    QVERIFY(b.rawXafsAt(1, 1, 0, 0).points.isEmpty());
    QVERIFY(b.rowProfile(1, 1, 0, true).points.isEmpty());

    exec(b, QStringLiteral("select_region 0 0 6 5"));
    b.analyzer->Sel2DA->setChecked(true);
    b.analyzer->Sel2DADEdgeA->setChecked(true);
    for (const QString &line : {QStringLiteral("analyzer_exec_2da"), QStringLiteral("calib_exec")}) {
        b.batchCtrl->BatchLogs->clear();
        const qsizetype before = spy.size();
        exec(b, line);
        QCOMPARE(spy.size(), before + 1);
        QVERIFY(!b.analyzing && !b.calibrating);
        QCOMPARE(log(), QStringList{(line == QLatin1String("calib_exec") ? QStringLiteral("Calibration not started: ")
                                                                         : QStringLiteral("2D analysis not started: "))
                                    + sizes});
    }
    // The analyzer panel's start: on the status bar too.
    b.batchCtrl->BatchLogs->clear();
    b.start2DAnalysis0();
    QVERIFY(!b.analyzing);
    QCOMPARE(b.statusBar()->currentMessage(), QStringLiteral("2D analysis not started: ") + sizes);
    b.batchCtrl->BatchLogs->clear();
    const QString area = d.filePath(QStringLiteral("area"));
    b.saveEachRawXafsSpectrum(area);
    QCOMPARE(log().size(), 1);
    QVERIFY(log().first().endsWith(QStringLiteral(" not saved: ") + sizes));
    QVERIFY(QDir(d.path()).entryList({QStringLiteral("area*")}).isEmpty());

    b.batchCtrl->BatchLogs->clear();
    exec(b, QStringLiteral("Use_I0 0"));
    QCOMPARE(b.rawXafsAt(1, 1, 0, 0).points.size(), 3);
    exec(b, QStringLiteral("Use_I0 1"));
    QVERIFY(b.rawXafsAt(1, 1, 0, 0).points.isEmpty());
    QCOMPARE(log(), QStringList{sizes + QStringLiteral(": no spectrum is read until they match or Use I0 is off")});
}

void CmdExecutorTest::imagesOfAnotherSizeThanTheStackNotTaken_data()
{
    // Files: "L" 6 x 5, "s" 4 x 3, "m" missing. A row's loads run one after
    // the other into one stack; the last is the one whose line is checked.
    QTest::addColumn<bool>("i1");
    QTest::addColumn<QStringList>("loads");
    QTest::addColumn<bool>("fromPanel");  // the last load from the stack's panel
    QTest::addColumn<int>("images");
    QTest::addColumn<QString>("told");    // $F: the first file refused
    const QString notTaken = QStringLiteral("its image is 4 x 3, not 6 x 5 as the stack's");
    QTest::newRow("I1 ADD of another size")
        << true << QStringList{"NEW L L", "ADD s s s"} << false << 2
        << "I1 load: 3 of 3 files refused; the first, $F: " + notTaken;
    QTest::newRow("I0 ADD of another size")
        << false << QStringList{"NEW L L", "ADD s s s"} << false << 2
        << "I0 load: 3 of 3 files refused; the first, $F: " + notTaken;
    QTest::newRow("New load of two sizes, with a missing file after")
        << true << QStringList{"NEW L s L m"} << false << 2
        << "I1 load: 2 of 4 files refused; the first, $F: " + notTaken;
    QTest::newRow("missing file first")
        << true << QStringList{"NEW L", "ADD m s L"} << false << 2
        << "I1 load: 2 of 3 files refused; the first, $F: no such file";
    QTest::newRow("ADD onto an empty stack: its first image sets the size")
        << false << QStringList{"ADD L s L s"} << false << 2
        << "I0 load: 2 of 4 files refused; the first, $F: " + notTaken;
    QTest::newRow("ADD from the panel") << true << QStringList{"NEW L L", "ADD L s"} << true << 3
                                         << "I1 load: 1 of 2 files refused; the first, $F: " + notTaken;
}

// A stack holds images of one size: a spectrum reads one pixel of each, and
// an image of another size would put another place's values among them.
// Such images are not taken; the load counts them with its refused files.
void CmdExecutorTest::imagesOfAnotherSizeThanTheStackNotTaken()
{
    QFETCH(bool, i1);
    QFETCH(QStringList, loads);
    QFETCH(bool, fromPanel);
    QFETCH(int, images);
    QFETCH(QString, told);
    QTemporaryDir d;
    QVERIFY(d.isValid());
    // Each name a file of its own, so the first refused is told apart.
    int made = 0;
    QString firstRefused;
    const auto filesOf = [&](const QString &load, bool last) {
        QStringList files;
        for (const QString &code : load.split(QLatin1Char(' ')).mid(1)) {
            files << d.filePath(QStringLiteral("%1_%2.tif").arg(code).arg(made++));
            if (code == QLatin1String("L"))
                writeFlatTiff(files.last(), 6, 5, 500);
            else if (code == QLatin1String("s"))
                writeFlatTiff(files.last(), 4, 3, 1000);
            if (code != QLatin1String("L") && firstRefused.isEmpty() && last)
                firstRefused = files.last();
        }
        return files;
    };
    Body &b = *body;
    b.clearI1Files();
    b.clearI0Files();
    const auto restore = qScopeGuard([&b] { exec(b, QStringLiteral("Use_I0 1")); });
    exec(b, QStringLiteral("Use_I0 0"));
    QSignalSpy spy(&b, &Body::finishBatchExec);
    for (qsizetype k = 0; k < loads.size(); ++k) {
        const bool last = k + 1 == loads.size();
        const QStringList files = filesOf(loads.at(k), last);
        const bool newStack = loads.at(k).startsWith(QLatin1String("NEW"));
        if (last) {
            TU_TRY_COMPARE(spy.size(), k, 180000);
            QTest::qWait(50);
            b.batchCtrl->BatchLogs->clear();
            b.statusBar()->clearMessage();
        }
        if (last && fromPanel)
            emit(i1 ? b.SelectI1Files : b.SelectI0Files)->filesSelected(files, newStack);
        else
            exec(b, QStringLiteral("%1 %2 %3")
                        .arg(i1 ? QStringLiteral("load_I1_files") : QStringLiteral("load_I0_files"),
                             loads.at(k).left(3), files.join(QLatin1Char(' '))));
    }
    TU_TRY_COMPARE(spy.size(), loads.size(), 180000);
    QTest::qWait(50);
    const QList<TiffData *> &stack = i1 ? b.i1Data : b.i0Data;
    QCOMPARE(stack.size(), qsizetype(images));
    for (const TiffData *image : stack)
        QCOMPARE(QSize(image->width, image->height), QSize(6, 5));
    told.replace(QLatin1String("$F"), firstRefused);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), (fromPanel ? "Panel: " + told : told) + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), told);
    // One point per image of the stack, all read at the same place.
    if (i1)
        QCOMPARE(b.rawXafsAt(1, 1, 0, 0).points.size(), qsizetype(images));
}

// A spectrum file a command names is read only when it is a regular file
// within the bounds; the batch log says why another was not read, and the
// spectrum is left without points.
void CmdExecutorTest::refusedSpectrumFilesSaid_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<Probe>("points");
    QTest::newRow("calibration standard") << "calib_load_std /dev/zero"
                                          << Probe([](Body &b) { return b.calibCtrl->stdSpectrum->points.size(); });
    QTest::newRow("LCF reference") << "analyzer_set_LCF_std 0 1 0 /dev/zero VIC"
                                   << Probe([](Body &b) { return b.analyzer->references.at(0)->points.size(); });
    QTest::newRow("edge comparison") << "analyzer_dEdge_comp_file_name /dev/zero"
                                     << Probe([](Body &b) { return b.analyzer->dEdgeRef.points.size(); });
}

void CmdExecutorTest::refusedSpectrumFilesSaid()
{
    QFETCH(QString, line);
    QFETCH(Probe, points);
    Body &b = *body;
    b.batchCtrl->BatchLogs->clear();
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, line);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(points(b).toLongLong(), qint64(0));
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), QStringLiteral("/dev/zero not read: not a regular file\n"));
}

void CmdExecutorTest::refusalsSaidWhereTheUserLooks_data()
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
    QTest::newRow("energy-shift map without a map")
        << false << true << QStringList() << "calib_save_map $Dshift" << "$Dshift.emp not saved: no energy-shift map";
    QTest::newRow("load_I1_files with a file and no mode")
        << true << true << QStringList() << "load_I1_files $Da.tif"
        << "load_I1_files $Da.tif: a mode (NEW or ADD) and at least one file are needed; no files loaded";
    QTest::newRow("load_I0_files with a mode and no file")
        << true << true << QStringList() << "load_I0_files NEW"
        << "load_I0_files NEW: a mode (NEW or ADD) and at least one file are needed; no files loaded";
}

bool CmdExecutorTest::refusalsWindowReady()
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
void CmdExecutorTest::refusalsSaidWhereTheUserLooks()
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
    b.imageWidth = b.imageHeight = -1;
    b.dispA->areaSet = false;
    if (stack)
        addCalibrationStack(b);
    else
        b.stdSpectrum = XafsSpectrum(SpectrumFixtures::edgeSeries(SpectrumFixtures::Shape(), kE0 - 60, 1.0, 140),
                                     "std", 1, 0, SuggestElm());
    if (!standard)
        b.stdSpectrum = XafsSpectrum();
    for (const QString &l : std::as_const(setup))
        exec(b, l);
    const qsizetype images = b.i1Data.size();
    b.batchCtrl->BatchLogs->clear();
    b.statusBar()->clearMessage();
    QSignalSpy spy(&b, &Body::finishBatchExec);
    const bool button = line.startsWith(QLatin1Char('['));
    if (button) {
        (line == QLatin1String("[Analyze]") ? b.analyzer->AskAnalyze : b.calibCtrl->ExecCalib)->click();
        TU_TRY_VERIFY(!b.batchCtrl->BatchLogs->toPlainText().isEmpty(), 10000);
    } else {
        exec(b, QString(line).replace(QLatin1String("$D"), dir));
        QCOMPARE(spy.size(), 1);
    }
    QTest::qWait(20);
    QVERIFY(!b.calibrating && !b.analyzing);
    QCOMPARE(b.i1Data.size(), images);
    told.replace(QLatin1String("$D"), dir);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), (button ? "Panel: " + told : told) + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), told);
}

void CmdExecutorTest::namesWithControlCharactersKeepTheirLine_data()
{
    QTest::addColumn<QString>("odd");    // twice in the name of a file that is not there
    QTest::addColumn<QString>("shown");  // as the log and the status bar show it
    QTest::addColumn<bool>("fromPanel"); // loaded from the I1 Data panel, else by a command
    QTest::newRow("line feed, by a command") << "\n" << "\\n" << false;
    QTest::newRow("carriage return, from the panel") << "\r" << "\\r" << true;
    QTest::newRow("line separator, by a command") << QString(QChar(0x2028)) << "\\u2028" << false;
    QTest::newRow("paragraph separator, from the panel") << QString(QChar(0x2029)) << "\\u2029" << true;
    QTest::newRow("the editor's frame mark, by a command") << QString(QChar(0xfdd0)) << "\\ufdd0" << false;
    QTest::newRow("escape and next line, from the panel") << "\x1b" + QString(QChar(0x85)) << "\\x1b\\x85" << true;
}

// A name in a line for the user (here of a file a load refused) can end no
// line of the batch log or the status bar and begin none: its control
// characters and line breaks are shown escaped, whether a command or a
// panel named it.
void CmdExecutorTest::namesWithControlCharactersKeepTheirLine()
{
    QFETCH(QString, odd);
    QFETCH(QString, shown);
    QFETCH(bool, fromPanel);
    QVERIFY(refusalsWindowReady());
    Body &b = *refusalsBody;
    b.clearI1Files();
    const QString forged = QStringLiteral("I1 load: all 10 images loaded");
    const QString file = dir + QStringLiteral("x") + odd + forged + odd + QStringLiteral("end.tif");
    b.batchCtrl->BatchLogs->clear();
    b.statusBar()->clearMessage();
    QSignalSpy spy(&b, &Body::finishBatchExec);
    if (fromPanel)
        emit b.SelectI1Files->filesSelected({file}, true);
    else
        exec(b, QStringLiteral("load_I1_files NEW \"%1\"").arg(file));
    TU_TRY_COMPARE(spy.size(), 1, 180000);
    QTest::qWait(20);
    const QString name = dir + QStringLiteral("x") + shown + forged + shown + QStringLiteral("end.tif");
    const QStringList told{QStringLiteral("I1 load: 1 of 1 files refused; the first, %1: no such file").arg(name),
                           QStringLiteral("I1 load: no image loaded")};
    const QString mark = fromPanel ? QStringLiteral("Panel: ") : QString();
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             QStringList({mark + told.first(), mark + told.last()}));
    QCOMPARE(b.statusBar()->currentMessage(), told.last());
    QVERIFY(b.i1Data.isEmpty());
}

QTEST_MAIN(CmdExecutorTest)
#include "CmdExecutorTest.moc"
