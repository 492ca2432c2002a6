// Body: energy calibration and the energy-shift map.

#include "mainwindow/Body.h"

#include "analysis/AElemsConds.h"
#include "analysis/Analyzer.h"
#include "analysis/Analyzer2.h"
#include "analysis/AnalyzeProc.h"
#include "analysis/ElemCtrl.h"
#include "analysis/LCFReference.h"
#include "analysis/FeatureValue.h"
#include "automation/BatchCtrl.h"
#include "automation/BatchDispatcher.h"
#include "automation/CmdActions.h"
#include "automation/CmdExecutor.h"
#include "automation/CmdLine.h"
#include "calibration/CalibCtrl.h"
#include "calibration/EShiftMapFile.h"
#include "display/ColorTables.h"
#include "earlier/Edition.h"
#include "frame/ConfigStore.h"
#include "frame/ElementTable.h"
#include "frame/Globals.h"
#include "frame/Utils.h"
#include "frame/VictoreenTable.h"
#include "input/BoxSumTable.h"
#include "input/ErrPoints.h"
#include "input/LoadTiff.h"
#include "input/SelectDataFiles.h"
#include "input/TiffData.h"
#include "frame/_FileDialog.h"
#include "mainwindow/AreaSpectraWriter.h"
#include "mainwindow/BodyFormFields.h"
#include "mainwindow/DarkCheck.h"
#include "mainwindow/FourierCheck.h"
#include "mainwindow/ImageOverlay.h"
#include "mainwindow/ImageProfiles.h"
#include "mainwindow/RememberedPositions.h"
#include "mainwindow/SaveDataCfg.h"
#include "mainwindow/SaveDataFiles.h"
#include "mainwindow/ScanArea.h"
#include "mainwindow/SumUpCtrl.h"
#include "mainwindow/SumUpMap.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QThread>

#include <cmath>
#include <limits>

void Body::calibrationEnded()
{
    calibImages.reset();
    if (!calibCmdPending)
        return;
    calibCmdPending = false;
    emit finishBatchExec(int(calib_exec), calibJob);
}

void Body::newStdFile()
{
    if (!calibCtrl->stdSpectrum)
        return;
    // Copies: later changes of the panel's spectrum reach neither until the
    // next standard is loaded.
    stdSpectrum = *calibCtrl->stdSpectrum;
    if (spectrumView)
        spectrumView->standard = stdSpectrum;
}

void Body::stopCalibration(const QString &cause, bool mapKept)
{
    // The line that started the run learns why before it reports; the user
    // at the window reads it too, whoever started the run.
    if (calibStart.waiting) {
        // It waited for a load and has touched nothing.
        calibStart.waiting = false;
        tellUser(stopLine(Work::Calibration, false, 0, 0, cause), calibCmdPending);
        calibrationEnded();
        return;
    }
    if (!calibrating)
        return;
    const qint64 blocks = calibration.cond().blocksInAll();
    tellUser(stopLine(Work::Calibration, true, calibBlocksWalked, blocks, cause), calibCmdPending);
    // The block in flight has finished; the next turn does nothing.
    calibration.stop();
    calibrating = false;
    // The shifts of the blocks not reached read 0, which no map file may
    // pass off as shifts.
    if (mapKept)
        eShiftMap.stoppedWalk = {calibBlocksWalked, blocks};
    calibrationEnded();
}

void Body::execCalibration()
{
    if (calibrationUnderWay()) {
        stopCalibration(tr("a second start"));
        return;
    }
    // Both walks would share eShiftMap: the scan reads what the calibration
    // writes.
    if (scanUnderWay()) {
        refuseCalibration(tr("Calibration not started: a 2D analysis is running"));
        return;
    }
    // A load into a stack the calibration reads is under way, whoever asked
    // for it: the run begins with the whole stack after the load's end.
    if (!mayBegin(Work::Calibration)) {
        calibStart.waiting = true;
        return;
    }
    beginCalibration();
}

void Body::refuseCalibration(const QString &line)
{
    // A start that waited is its line's work (calibCmdPending): its refusal
    // goes where that line's would have gone, and ends it.
    tellUser(line, executingCommand || calibCmdPending);
    calibrationEnded();
}

void Body::beginCalibration()
{
    if (i1Data.isEmpty()) {
        refuseCalibration(tr("Calibration not started: no image"));
        return;
    }
    const QString unreadable = spectraUnreadable();
    if (!unreadable.isEmpty()) {
        refuseCalibration(tr("Calibration not started: %1").arg(unreadable));
        return;
    }
    const QRectF area = dispA->coveredArea();
    EnergyCalibration::Refusal refusal = EnergyCalibration::Refusal::None;
    MemoryShortfall shortfall;
    if (!calibration.begin(stdSpectrum, imageWidth, imageHeight, analyzeHalfW(), analyzeHalfH(), area,
                           eShiftMap, &refusal, &shortfall)) {
        debugLog(QStringLiteral("Calibration refused: no standard spectrum or no image"));
        switch (refusal) {
        case EnergyCalibration::Refusal::NoStandard:
            refuseCalibration(tr("Calibration not started: no standard spectrum"));
            break;
        case EnergyCalibration::Refusal::AreaOffImage:
            refuseCalibration(tr("Calibration not started: the area lies wholly off the image"));
            break;
        case EnergyCalibration::Refusal::NoMemory:
            refuseCalibration(tr("Calibration not started: %1")
                                  .arg(MemoryBudget::shortfallLine(tr("the energy-shift map needs"),
                                                                   shortfall.wanted, shortfall.left)));
            break;
        default:
            refuseCalibration(tr("Calibration not started: no image"));
            break;
        }
        return;
    }
    calibrating = true;
    calibWalker = calibration.cond();
    calibBlocksWalked = 0;
    // The images, the settings and the standard are read as they stand now
    // to the run's end.
    calibImages = takeScanImages(takeScanInputs());
    calibSettings = EnergyCalibration::Settings();
    calibSettings.method = calibCtrl->CalibTypeInnerP->isChecked() ? EnergyCalibration::InnerP
                                                                    : EnergyCalibration::DMidx;
    calibSettings.bgType = bgTypeFromUi();
    calibSettings.initialERange = calibCtrl->initialERange();
    calibSettings.eStep = calibCtrl->eStep();
    calibSettings.minEStep = calibCtrl->minEStep();
    calibSettings.sElm = suggestElmFromUi();
    calibStandard = stdSpectrum;
    const TiffData *first = i1Data.first();
    calibCtrl->setWidth(first->width);
    calibCtrl->setHeight(first->height);
    calibCtrl->setXOffset(first->xOffset);
    calibCtrl->setYOffset(first->yOffset);
    eShiftMapX0 = first->xOffset;
    eShiftMapY0 = first->yOffset;
    emit doCalibNextPoint();
}

void Body::calibNextPoint()
{
    if (!calibrating || !calibration.running() || !calibImages)
        return;
    const AnalyzeCond &c = calibration.cond();
    if (c.newLine)
        emit calibProgress(calibration.progress());
    // From the images and with the settings the run began with, whatever
    // the window has loaded, cleared or set since
    // (BodyCalibrationRunsTest::calibrationReadsWhatItBeganWith).
    const ScanInputs &inputs = calibImages->inputs;
    const Spectrum mu = calibImages->read.absorption.rawXafsAt(c.ix, c.iy, inputs.viewHalfW, inputs.viewHalfH);
    ++calibBlocksWalked;
    if (calibration.calibrateBlock(mu, calibStandard, calibSettings, eShiftMap))
        emit doCalibNextPoint();
    else
        emit doFinishCalib();
}

void Body::finishCalib()
{
    calibrating = false;
    emit calibProgress(100);
    calibration.finish(eShiftMap, QuadSurfFittedEShift->isChecked());
    calibCtrl->setDEMin(calibration.calibMin);
    calibCtrl->setDEMax(calibration.calibMax);
    calibCtrl->setDEAvr(calibration.calibSum);
    calibCtrl->setDESigma(calibration.calibRms);
    dispA->update();
    calibrationEnded();
}

void Body::normalizeEShift()
{
    EnergyCalibration::normalizeEShift(eShiftMap);
    dispA->update();
}

void Body::clearShiftMap()
{
    stopCalibration(tr("the energy-shift map was cleared"));
    eShiftMap.clear();
    calibCtrl->setWidth(0);
    calibCtrl->setHeight(0);
    calibCtrl->setXOffset(0);
    calibCtrl->setYOffset(0);
    eShiftMapX0 = eShiftMapY0 = 0;
    dispA->update();
}

void Body::saveEMap(QString fname)
{
    if (!mapWholeToSave(&eShiftMap, EShiftMapFile::savePath(fname)))
        return;
    EShiftMapFile::SaveResult result;
    QString why;
    if (EShiftMapFile::save(fname, eShiftMap, calibWalker, calibCtrl->edgeEnergy(), stdSpectrum.midx,
                            calibCtrl->crystalSpacing(), calibCtrl->xOffset(), calibCtrl->yOffset(),
                            calibCtrl->SelectStd->Selected->text(), &result, &why)) {
        calibCtrl->EMPFileName->setText(fname);
        return;
    }
    debugLog(QStringLiteral("Can not write ") + fname);
    const QString path = EShiftMapFile::savePath(fname);
    switch (result) {
    case EShiftMapFile::SaveResult::NoMap:
        tellUser(tr("%1 not saved: no energy-shift map").arg(path), executingCommand);
        break;
    case EShiftMapFile::SaveResult::Refused:
        tellUser(tr("%1 not saved: no Bragg angle for the standard's edge or a shift at this crystal spacing")
                     .arg(path),
                 executingCommand);
        break;
    default:
        writtenOrTold(false, path, why);
        break;
    }
}

void Body::loadEMap(QString fname)
{
    debugLog(QStringLiteral("loading emap ") + fname);
    EMPHeader empH;
    loadMap(fname, eShiftMap, empH);
}

void Body::loadMap(QString fname, Analyzed2DRes &map, EMPHeader &empH)
{
    EShiftMapFile::LoadReport report;
    const auto r = EShiftMapFile::load(fname, map, empH, calibCtrl->edgeEnergy(),
                                       calibCtrl->CheckSize->isChecked(), imageWidth, imageHeight, &report);
    // Every refusal is said where the load was asked for: a map chosen in a
    // panel would otherwise leave its field empty with no word of why; and
    // so is a map whose file lacked values, which it holds as shifts of 0.
    if (r != EShiftMapFile::LoadResult::Loaded)
        tellUser(tr("%1 not loaded: %2").arg(fname, report.reason), executingCommand);
    else
        tellFileSaid(report.note);
    if (r == EShiftMapFile::LoadResult::Loaded) {
        if (&map == &eShiftMap) {
            // A run would go on writing blocks of its own size into the new map.
            stopCalibration(tr("a map file was read into the energy-shift map"), false);
            calibWalker = map.cond;
            calibCtrl->setWidth(empH.width);
            calibCtrl->setHeight(empH.height);
            calibCtrl->setXOffset(empH.xOffset);
            calibCtrl->setYOffset(empH.yOffset);
            eShiftMapX0 = empH.xOffset;
            eShiftMapY0 = empH.yOffset;
        }
        calibCtrl->EMPFileName->setText(fname);
        dispA->update();
    }
    emit finishBatchExec(int(calib_load_map), executingJob);
}
