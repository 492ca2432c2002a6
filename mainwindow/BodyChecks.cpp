// Body: dark check, error-point mask, sum-up, Fourier check, statistics, image-processing links and deglitch.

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
#include "frame/WindowPlacement.h"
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

// ---- dark check, error-point mask, sum-up, Fourier check, statistics,
// ---- image-processing links and deglitch

void Body::connectChecks()
{
    // The analysis panel's requests for a dark check, for the error-point mask toggle and for
    // collecting Q information are all answered by Body.
    connect(analyzer2, &Analyzer2::startCollectQInfo, this, &Body::startCollectQInfo);
    connect(analyzer2, &Analyzer2::askedDarkCheck, this, &Body::darkCheck);
    connect(analyzer2, &Analyzer2::useErrPMaskToggled, this, &Body::useErrPMaskToggled);
    // The settings key in any case; the list's use flag follows a good read only.
    if (configStore.upperKeys().contains(QStringLiteral("ERRPOINTS"))) {
        const QString name = configStore.configValue(QStringLiteral("ErrPoints"), QString());
        QString refusal;
        // On a good read the mask is switched on and the panel shows the file's name; on a failed
        // read the panel's option is disabled, and the refusal is shown only when the read gave
        // one.
        if (globalErrPoints.read(name, false, &refusal)) {
            globalErrPoints.use = true;
            analyzer2->setUseErrPMaskEnabled(true);
            analyzer2->setErrPMaskFileName(globalErrPoints.fileName);
        } else {
            analyzer2->setUseErrPMaskEnabled(false);
            // The settings' line, not a panel's.
            if (!refusal.isEmpty())
                tellUser(refusal, true);
        }
    }

    // The image-processing panel pulls its image from Body and pushes shifts back, so Body checks
    // each shift against the stacks it holds.
    connect(&imgProc, &ImgProc::askGiveData, this, &Body::giveProcData);
    connect(&imgProc, &ImgProc::imgShift, this, &Body::setImgShift);
    connect(&imgProc, &ImgProc::askClearAllShifts, this, &Body::clearAllShifts);
    connect(ExecFourierA, &QAbstractButton::clicked, this, &Body::execFourierA);
    connect(analyzer, &Analyzer::askSumUp, this, &Body::doSumUp);
    // The window opens on the figures of the current map.
    connect(ShowStatistics, &QAbstractButton::clicked, this, &Body::showStatistics);
    // Besides the click handler above, the same click brings the statistics window forward.
    WindowPlacement::showOnClick(ShowStatistics, &stats);
    connect(&stats, &Stats::rangeSelected, this, &Body::selectedRangeInStats);
    connect(DeGlitch, &QAbstractButton::clicked, this, &Body::deglitch);
    // No committed range at start, so draw outlines nothing until the statistics window sends
    // rangeSelected.
    statsRangeOn = false;
    statsRangeLow = 0;
    statsRangeHigh = 1;
}

void Body::darkCheck()
{
    // Its files would describe the images come so far as the stack.
    const QString loading = stacksLoading(false);
    if (!loading.isEmpty()) {
        tellUser(tr("Dark check not run: %1").arg(loading), executingCommand);
        return;
    }
    // With no I1 image there is nothing to check, and nothing is said.
    if (i1Data.isEmpty())
        return;
    // Each file the check could not write comes back with its path and reason, and is reported
    // through writtenOrTold, so one failure does not hide the others.
    const QList<WholeFile::Unwritten> unwritten =
        DarkCheck::run(i1Data, analyzer2->darkThreshold(), analyzer2->histogramMax(), analyzer2->histogramBins(),
                       globalErrPoints, QDir::currentPath());
    for (const WholeFile::Unwritten &u : unwritten)
        writtenOrTold(false, u.path, u.why);
}

void Body::useErrPMaskToggled(bool f)
{
    // Only the flag changes; the list already read stays loaded.
    globalErrPoints.use = f;
}

void Body::startCollectQInfo()
{
}

void Body::doSumUp()
{
    // Its ranges name images of the whole stack.
    const QString loading = stacksLoading(false);
    if (!loading.isEmpty()) {
        tellUser(tr("Sum-up not made: %1").arg(loading), executingCommand);
        return;
    }
    AnalyzeCond ac;
    askAnalyzeCond(ac);
    // Only the bounds of each SumUpC range are passed on, as (from, to) pairs of image indices.
    QList<QPair<int, int>> ranges;
    for (const SumUpRange &r : std::as_const(analyzer->SumUpC->ranges))
        ranges.append({r.from, r.to});
    // The blocks lie side by side: one pass over each image's rows gives
    // every block's sum, with no table to build or keep.
    SumUpMap::compute(i1Data, ranges, ac, analyzer->sumUpMap,
                      QDir::current().filePath(QStringLiteral("sumUpImg.png")));
}

void Body::execFourierA()
{
    if (i1Data.isEmpty())
        return;
    debugLog(QStringLiteral("2da FA 1:"));
    AnalyzeCond ac;
    if (!askAnalyzeCond(ac))
        return;
    // The check runs on the first I1 image and the stack size, reads spectra through rawSpectrumAt
    // at the requested block, and reuses fftBuffers between runs.
    FourierCheck::run(i1Data.first(), int(i1Data.size()), ac,
                      [this](int x, int y, int hw, int hh) { return rawSpectrumAt(x, y, hw, hh); }, fftBuffers);
}

void Body::giveProcData()
{
    if (i1Data.isEmpty())
        return;
    // The selection can be -1 (nothing chosen) or beyond the stack after a reload; in either case
    // the panel is given no image.
    const int i = SelectI1Files->Selected->currentIndex();
    imgProc.setImageData(i >= 0 && i < i1Data.size() ? i1Data.at(i) : nullptr);
}

void Body::setImgShift(TiffData *target, int dx, int dy)
{
    // The panel may still name an image that a reload has deleted.
    if (!target || !(i1Data.contains(target) || i0Data.contains(target)))
        return;
    // The shift stays on the image until clearAllShifts or another shift for it.
    target->shiftX = dx;
    target->shiftY = dy;
}

void Body::clearAllShifts()
{
    // Both stacks are cleared, the I1 one first; an empty stack is passed over.
    for (QList<TiffData *> *stack : {&i1Data, &i0Data})
        for (TiffData *d : std::as_const(*stack)) {
            d->shiftX = 0;
            d->shiftY = 0;
        }
}

void Body::showStatistics()
{
    Analyzed2DRes *m = analyzer->currentMap();
    // Without a current map the window keeps the figures it last showed.
    if (!m)
        return;
    AnalyzeCond ac;
    askAnalyzeCond(ac);
    stats.calcStatistics(m, ac);
}

void Body::selectedRangeInStats()
{
    // draw reads these bounds on every repaint to outline the map's blocks in the range while the
    // statistics window's ShowOverImage is checked.
    statsRangeOn = true;
    statsRangeLow = stats.committedLo;
    statsRangeHigh = stats.committedHi;
    // Both the display and the window are repainted, so the new range is outlined at once.
    dispA->update();
    update();
}

void Body::deglitch()
{
    Analyzed2DRes *m = analyzer->currentMap();
    if (!m)
        return;
    // doubleOf gives 0 for a field that is not a number, so an empty factor or ratio reaches the
    // map as 0.
    m->setDeglitchConds(doubleOf(DeGlitchFactor), doubleOf(DeGlitchRatio));
    m->useProc = true;
    m->genImg();
    m->deglitch();
    // The display is repainted to show the map's new picture.
    dispA->update();
    update();
}
