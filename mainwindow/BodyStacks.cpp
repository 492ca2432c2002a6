// Body: the image stacks, the dark image and dark areas, navigation and the colour bar.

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
#include "frame/Logging.h"
#include "frame/Utils.h"
#include "frame/VictoreenTable.h"
#include "input/BoxSumTable.h"
#include "input/ErrPoints.h"
#include "input/LoadTiff.h"
#include "input/SelectDataFiles.h"
#include "input/StackOrder.h"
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
#include <QSignalBlocker>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <chrono>
#include <cmath>
#include <limits>

// ---- stacks

QList<TiffData *> &Body::shownStack()
{
    return ShowData->isChecked() ? i1Data : i0Data;
}

SelectDataFiles *Body::shownPanel() const
{
    return ShowData->isChecked() ? SelectI1Files : SelectI0Files;
}

TiffData *Body::currentShownImage()
{
    const int i = shownPanel()->Selected->currentIndex();
    const QList<TiffData *> &stack = shownStack();
    return i >= 0 && i < stack.size() ? stack.at(i) : nullptr;
}

void Body::dropViewsOf(const QList<TiffData *> &stack)
{
    // A map on show, or an image of the other stack, is none of these
    // images: it stays on show, with the display-kind button that names it.
    // The cross sections are read again at the next position.
    if (dispA->data && stack.contains(dispA->data))
        dispA->clearImage();
    clearCrossSections();
    if (imgProc.data && stack.contains(imgProc.data))
        imgProc.setImageData(nullptr);
}

bool Body::lendStackTo(MemoryCredit &credit, const QList<TiffData *> &stack)
{
    // A stack a scan or a calibration reads is kept until it ends, past its
    // replacement (work waiting for a load reads none yet).
    qint64 bytes = 0;
    if (!analyzing && !calibrating) {
        for (const TiffData *d : stack)
            bytes += d->memoryBytes();
    }
    credit.lend(bytes);
    return bytes > 0;
}

Body::StackLoad Body::stackLoad(const QStringList &files, bool newFile, const SelectDataFiles *panel) const
{
    StackLoad l;
    l.byCommand = executingCommand;
    l.replaces = newFile;
    l.job = executingJob;
    l.selected = LoadTiff::selectedCount(files, panel->ignoreLiveFiles(), panel->skip(), panel->cutFirst(),
                                         panel->cutLast());
    return l;
}

void Body::readI1Files(QStringList files, bool newFile)
{
    bool lends = false;
    if (newFile) {
        // Loads asked for before are dropped; the stack stays until this
        // load brings its first image (replaceI1Stack), so a load that
        // brings none leaves it as it was. Its claims count on the stack's
        // memory meanwhile: a stack that fitted once fits again.
        i1Loader->stop();
        dropLoads(i1Loads, tr("a New stack chosen in the %1 Data panel").arg(QStringLiteral("I1")));
        lends = lendStackTo(i1Credit, i1Data);
    }
    ErrPoints *errPs = SelectI1Files->errPoints();
    i1Loads.append(stackLoad(files, newFile, SelectI1Files));
    emit loadI1Files(files, SelectI1Files->ignoreLiveFiles(), SelectI1Files->skip(), SelectI1Files->cutFirst(),
                     SelectI1Files->cutLast(), errPs, load_I1_files,
                     errPs ? std::make_shared<ErrPoints>(*errPs) : nullptr, lends);
}

void Body::readI0Files(QStringList files, bool newFile)
{
    bool lends = false;
    if (newFile) {
        i0Loader->stop();
        dropLoads(i0Loads, tr("a New stack chosen in the %1 Data panel").arg(QStringLiteral("I0")));
        lends = lendStackTo(i0Credit, i0Data);
    }
    ErrPoints *errPs = SelectI0Files->errPoints();
    i0Loads.append(stackLoad(files, newFile, SelectI0Files));
    emit loadI0Files(files, SelectI0Files->ignoreLiveFiles(), SelectI0Files->skip(), SelectI0Files->cutFirst(),
                     SelectI0Files->cutLast(), errPs, load_I0_files,
                     errPs ? std::make_shared<ErrPoints>(*errPs) : nullptr, lends);
}

void Body::replaceI1Stack()
{
    dropViewsOf(i1Data);
    SelectI1Files->clearFiles();
    imgProc.setImageData(nullptr);
    releaseImages(i1Data);
    i1Credit.repaid();
    i1BoxSums.setStack(i1Data);
    i1DarkValues.clear();
    spectrumView->autoXRange = true;
    analyzer->spectrumView->autoXRange = true;
}

void Body::replaceI0Stack()
{
    dropViewsOf(i0Data);
    SelectI0Files->clearFiles();
    releaseImages(i0Data);
    i0Credit.repaid();
    i0BoxSums.setStack(i0Data);
    i0DarkValues.clear();
}

bool Body::firstImageReplaces(QList<StackLoad> &loads)
{
    // Loads end in request order, so the images arriving are the oldest's.
    if (loads.isEmpty())
        return false;
    StackLoad &l = loads.first();
    const bool replace = l.replaces && !l.brought;
    l.brought = true;
    return replace;
}

void Body::dropLoads(QList<StackLoad> &loads, const QString &panelAction)
{
    for (StackLoad &l : loads) {
        if (!l.dropped && !executingCommand)
            l.cutBy = panelAction;
        l.dropped = true;
    }
}

LoadRefusals Body::StackLoad::refusals() const
{
    LoadRefusals all = readers;
    // The files tried: the images that arrived and those the readers refused.
    all.tried = delivered + readers.refused;
    all.refused = readers.refused + misfits.refused;
    if (misfits.refused > 0 && (readers.refused == 0 || misfits.firstNo < readers.firstNo)) {
        all.firstFile = misfits.firstFile;
        all.firstReason = misfits.firstReason;
        all.firstNo = misfits.firstNo;
    }
    return all;
}

void Body::tellLoadEnd(const QList<StackLoad> &loads, const QString &stack)
{
    if (loads.isEmpty())
        return;
    const StackLoad &l = loads.first();
    const LoadRefusals refused = l.refusals();
    if (refused.refused > 0)
        tellLoadRefused(stack, refused, l.byCommand);
    // Said where the files came in another order, not where the readers
    // merely handed their images over in another.
    if (l.reordered && !l.dropped && StackOrder::filesFall(l.energyBefore, l.energyByFile))
        tellUser(tr("%1 stack put in rising energy order (its images came in another order)").arg(stack),
                 l.byCommand);
    // The line's report alone would pass for a whole load.
    if (l.dropped && l.byCommand && !l.cutBy.isEmpty())
        tellUser(tr("%1 load cut off by %2: %3 of %4 images read").arg(stack, l.cutBy).arg(l.taken).arg(l.selected),
                 true);
    // The images it brought are all in the stack now.
    if (&loads == &i1Loads && l.taken > 0 && !l.dropped)
        tellTotalI0Count(l.byCommand);
}

void Body::endStackLoad(QList<StackLoad> &loads, const QString &stack, qsizetype kept)
{
    if (loads.isEmpty())
        return;
    const StackLoad l = loads.takeFirst();
    if (l.brought && !l.dropped)
        tellI0SizeMismatch(l.byCommand);
    if (!l.replaces || l.brought || l.dropped)
        return;
    // The stack stays: its memory is no longer lent.
    (&loads == &i1Loads ? i1Credit : i0Credit).withdraw();
    tellUser(kept > 0 ? tr("%1 load: no image loaded; the stack of %2 images is kept").arg(stack).arg(kept)
                      : tr("%1 load: no image loaded").arg(stack),
             l.byCommand);
}

bool Body::spectraReadI0()
{
    takeAbsorptionChoices();
    return absorption.readsI0Stack();
}

QString Body::stacksLoading(bool withI0) const
{
    if (!i1Loads.isEmpty())
        return tr("the I1 stack is still loading");
    if (withI0 && !i0Loads.isEmpty())
        return tr("the I0 stack is still loading");
    return QString();
}

bool Body::mayBegin(Work work)
{
    if (!stacksLoading(spectraReadI0()).isEmpty())
        return false;
    return work != Work::Scan || !analyzer->isPending();
}

void Body::beginWaitingWork()
{
    if (scanStart.waiting && mayBegin(Work::Scan)) {
        scanStart.waiting = false;
        beginScan(std::exchange(scanStart.tag, QString()));
    }
    if (calibStart.waiting && mayBegin(Work::Calibration)) {
        calibStart.waiting = false;
        beginCalibration();
    }
}

void Body::batchStopped()
{
    const QString loading = stacksLoading(spectraReadI0());
    if (loading.isEmpty())
        return;
    // Only a line's work: the panel's is no batch's.
    if (scanStart.waiting && scanByCommand)
        tellUser(tr("Stop: the 2D analysis of the line under way waits, as %1, and runs when the load has ended; "
                    "Analyze in the analyzer panel stops it")
                     .arg(loading),
                 true);
    if (calibStart.waiting && calibCmdPending)
        tellUser(tr("Stop: the calibration of the line under way waits, as %1, and runs when the load has ended; "
                    "Exec Calib. in the calibration panel stops it")
                     .arg(loading),
                 true);
}

void Body::loadEnded(bool i1, EX_CMD_ID id)
{
    // Requests end in the order they were made, so the oldest load is the
    // one ending (the stack's own end takes it off after the report).
    const QList<StackLoad> &loads = i1 ? i1Loads : i0Loads;
    tellLoadEnd(loads, i1 ? QStringLiteral("I1") : QStringLiteral("I0"));
    emit finishBatchExec(int(id), loads.isEmpty() ? 0 : loads.first().job);
    if (i1)
        finishedLoadI1Files();
    else
        finishedLoadI0Files();
    // Last: the stack is whole now (its panel's list, the spectrum, the
    // dark-area values worked through).
    beginWaitingWork();
}

void Body::followSpectrumOfLoad(bool loading)
{
    using Clock = std::chrono::steady_clock;
    if (!loading) {
        showXafsSpectrum();
        return;
    }
    // While a load runs the spectrum over the whole stack is worked
    // out at most once per interval, and the interval grows with what the
    // last one cost, so that a load's cost stays linear in its images and
    // the window keeps time for input and painting. The end of the load
    // works it out once more.
    if (loadSpectrumDue)
        return;
    loadSpectrumDue = true;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(loadSpectrumNext - Clock::now());
    QTimer::singleShot(std::max<qint64>(0, wait.count()), this, [this] {
        if (!loadSpectrumDue)
            return;
        loadSpectrumDue = false;
        const auto start = Clock::now();
        showXafsSpectrum();
        const auto end = Clock::now();
        loadSpectrumNext = end + std::max<Clock::duration>(std::chrono::milliseconds(40), 8 * (end - start));
    });
}

void Body::followStack(StackBoxSums &sums, const QList<TiffData *> &stack)
{
    // An image appended costs the same however long the stack (a load of
    // many images would otherwise copy the stack's list for each of them).
    if (sums.size() + 1 == stack.size() && !stack.isEmpty())
        sums.append(stack.last());
    else
        sums.setStack(stack);
}

void Body::tellLoadRefused(const QString &stack, const LoadRefusals &refusals, bool byCommand)
{
    if (!refusals.stopFile.isEmpty()) {
        tellUser(tr("%1 load stopped at %2: %3; %4 images loaded, %5 files not read")
                     .arg(stack, refusals.stopFile, refusals.stopReason,
                          QString::number(refusals.tried - refusals.refused), QString::number(refusals.notRead)),
                 byCommand);
        // Files refused before the stop for reasons of their own.
        if (refusals.refused < 2)
            return;
    }
    tellUser(tr("%1 load: %2 of %3 files refused; the first, %4: %5")
                 .arg(stack, QString::number(refusals.refused), QString::number(refusals.tried),
                      refusals.firstFile, refusals.firstReason),
             byCommand);
}

bool Body::takeLoadedImage(bool i1, TiffData *data, int fNo, int totalFiles)
{
    if (!data)
        return false;
    QList<StackLoad> &loads = i1 ? i1Loads : i0Loads;
    QList<TiffData *> &stack = i1 ? i1Data : i0Data;
    SelectDataFiles *panel = i1 ? SelectI1Files : SelectI0Files;
    if (firstImageReplaces(loads)) {
        if (i1)
            replaceI1Stack();
        else
            replaceI0Stack();
    }
    StackLoad *load = loads.isEmpty() ? nullptr : &loads.first();
    if (load)
        ++load->delivered;
    // A spectrum reads one pixel of every image: an image of another size
    // would put another place's values among them. Not taken; the load
    // counts it with the files refused.
    const TiffData *first = stack.isEmpty() ? nullptr : stack.first();
    if (first && (data->width != first->width || data->height != first->height)) {
        if (load && load->misfits.refused++ == 0) {
            load->misfits.firstFile = data->fileName;
            load->misfits.firstReason = tr("its image is %1 x %2, not %3 x %4 as the stack's")
                                            .arg(data->width)
                                            .arg(data->height)
                                            .arg(first->width)
                                            .arg(first->height);
            load->misfits.firstNo = fNo;
        }
        delete data;
        return false;
    }
    if (load) {
        if (load->taken++ == 0)
            for (qsizetype k = stack.size() - 1; k >= 0; --k)
                if (StackOrder::hasEnergy(stack.at(k))) {
                    load->energyBefore = stack.at(k)->energy;
                    break;
                }
    }
    data->colorBar = CBar;
    {
        // The first name in an empty list becomes its current item: the
        // window shows what a load brings itself (showLoadedImage).
        const QSignalBlocker quiet(panel->Selected);
        data->energy = panel->addLoadedFile(data->fileName, fNo, totalFiles, &data->energyAssigned);
    }
    takenAt = placeLoadedImage(i1, data);
    if (load && StackOrder::hasEnergy(data))
        load->energyByFile.emplace_back(fNo, data->energy);

    if ((i1 ? i1Loader : i0Loader)->isBusy() && !panel->showLatest())
        return false;
    // The load runs until its end reaches the window: the loader may be
    // idle long before, with many images still on their way.
    followSpectrumOfLoad(!loads.isEmpty());
    return true;
}

void Body::loadedI1(TiffData *data, int fNo, int totalFiles)
{
    if (!takeLoadedImage(true, data, fNo, totalFiles))
        return;
    const TiffData *first = i1Data.first();
    imageWidth = first->width;
    imageHeight = first->height;
    detectorX = first->xOffset;
    detectorY = first->yOffset;
    const int count = int(i1Data.size());
    SeekBar->setMaximum(count - 1);
    showLoadedImage(true);
}

void Body::loadedI0(TiffData *data, int fNo, int totalFiles)
{
    if (takeLoadedImage(false, data, fNo, totalFiles))
        showLoadedImage(false);
}

void Body::showLoadedImage(bool i1)
{
    SelectDataFiles *panel = i1 ? SelectI1Files : SelectI0Files;
    // The image just taken, at its place in rising energy.
    const int newest = int(takenAt);
    // An I0 load leaves a map or an I1 image on show as it is, with its
    // button; only the I0 stack on show follows its own load.
    if (!i1 && !ShowI0->isChecked())
        return;
    // The newest image of the stack being loaded, whatever was on show
    // before: a map, or an image of the other stack numbered as this one's
    // newest, would leave the picture, the display-kind buttons and the
    // value read-out naming different things.
    if (panel->showLatest()) {
        showImage(i1, newest);
        return;
    }
    // The I1 panel moves on to the newest image all the same.
    if (i1)
        panel->Selected->setCurrentIndex(newest);
    if ((i1 ? ShowData : ShowI0)->isChecked())
        showImage(i1, panel->Selected->currentIndex());
    else if (i1)
        numberI1ImageUnderMap();
}

void Body::numberI1ImageUnderMap()
{
    // Under either kind of map: the energy-shift map as a result map
    // (BodyDisplayTest::loadShowsWhatItsPanelAsks, its rows over each).
    if (!ShowShiftMap->isChecked() && !ShowResAnalysis->isChecked())
        return;
    const int no = SelectI1Files->Selected->currentIndex();
    if (no < 0 || no >= i1Data.size()) {
        ImgNo->clear();
        return;
    }
    SeekBar->setMaximum(int(i1Data.size()) - 1);
    SeekBar->setValue(no);
    ImgNo->setText(QString::number(no));
    ImgNo->setToolTip(i1Data.at(no)->fileName);
}

void Body::checkExposure(const QList<TiffData *> &stack, SelectDataFiles *panel)
{
    const double e = stack.first()->exposureMs;
    bool ok = true;
    for (qsizetype i = 1; ok && i < stack.size(); ++i)
        ok = stack.at(i)->exposureMs == e;
    panel->setExpTimeMS(e, ok);
}

void Body::finishedLoadI1Files()
{
    endStackLoad(i1Loads, QStringLiteral("I1"), i1Data.size());
    numberI1ImageUnderMap();
    // This end works the spectrum out; one due from the load is not needed
    // unless the other stack is still loading.
    if (i1Loads.isEmpty() && i0Loads.isEmpty())
        loadSpectrumDue = false;
    curX = 0;
    curY = 0;
    showXafsSpectrum();
    spectrumView->autoXRange = false;
    analyzer->spectrumView->autoXRange = false;
    if (i1Data.isEmpty())
        return;
    checkExposure(i1Data, SelectI1Files);
    clearUpdateI1DarkArea();
}

void Body::finishedLoadI0Files()
{
    endStackLoad(i0Loads, QStringLiteral("I0"), i0Data.size());
    if (i1Loads.isEmpty() && i0Loads.isEmpty())
        loadSpectrumDue = false;
    curX = 0;
    curY = 0;
    showXafsSpectrum();
    if (i0Data.isEmpty())
        return;
    checkExposure(i0Data, SelectI0Files);
    clearUpdateI0DarkArea();
}

void Body::clearI1Files()
{
    const bool cleared = !i1Data.isEmpty();
    dropViewsOf(i1Data);
    SelectI1Files->clearFiles();
    numberI1ImageUnderMap();
    i1Loader->stop();
    dropLoads(i1Loads, tr("Clear in the %1 Data panel").arg(QStringLiteral("I1")));
    imgProc.setImageData(nullptr);
    releaseImages(i1Data);
    i1Credit.repaid();
    i1BoxSums.setStack(i1Data);
    // Values of the deleted images must not serve the next stack.
    i1DarkValues.clear();
    if (cleared)
        tellTotalI0Count(executingCommand);
}

void Body::clearI0Files()
{
    dropViewsOf(i0Data);
    i0Loader->stop();
    dropLoads(i0Loads, tr("Clear in the %1 Data panel").arg(QStringLiteral("I0")));
    SelectI0Files->clearFiles();
    releaseImages(i0Data);
    i0Credit.repaid();
    i0BoxSums.setStack(i0Data);
    i0DarkValues.clear();
}

// ---- dark image and dark areas

void Body::clearDark()
{
    releaseImage(darkData);
    darkData = nullptr;
    DarkFileName->setText(QString());
    // The dark-area values hold the dark image's mean.
    clearUpdateI0DarkArea();
    clearUpdateI1DarkArea();
}

void Body::selectedDark(QString fname)
{
    releaseImage(darkData);
    darkData = nullptr;
    DarkFileName->setText(QString());

    darkData = new TiffData;
    if (darkData->openImageFile(fname, nullptr)) {
        const QString before = DarkExpTime->text();
        DarkExpTime->setText(QString::number(darkData->exposureMs, 'g', 6));
        const QString why = darkExpRefusal();
        if (why.isEmpty()) {
            DarkFileName->setText(QFileInfo(fname).fileName());
            darkExpTimeInForce = DarkExpTime->text();
        } else {
            // Kept, it would be left out of every spectrum while the panel
            // named it.
            tellUser(tr("Dark image %1 not used: its exposure time %2 ms is refused: %3")
                         .arg(fname, DarkExpTime->text(), why),
                     executingCommand);
            DarkExpTime->setText(before);
            delete darkData;
            darkData = nullptr;
        }
    } else {
        delete darkData;
        darkData = nullptr;
    }
    clearUpdateI0DarkArea();
    clearUpdateI1DarkArea();
}

QString Body::darkExpRefusal() const
{
    if (!darkData || darkImageUsable())
        return QString();
    const double ms = darkExpTime();
    if (!(ms > 0 && std::isfinite(ms)))
        return tr("not a positive number");
    return tr("it scales the dark image beyond the range of numbers");
}

void Body::darkExpTimeEntered()
{
    const QString typed = DarkExpTime->text();
    const QString why = darkExpRefusal();
    if (why.isEmpty()) {
        darkExpTimeInForce = typed;
        return;
    }
    DarkExpTime->setText(darkExpTimeInForce);
    if (darkExpRefusal().isEmpty()) {
        tellUser(tr("Dark exposure time %1 refused: %2; %3 ms kept").arg(typed, why, darkExpTimeInForce),
                 executingCommand);
        return;
    }
    // Not even the time in force serves any more (the stacks' exposure
    // times changed): the panel lets go of the image it could not use.
    tellUser(tr("Dark exposure time %1 refused: %2; dark image %3 not used")
                 .arg(typed, why, DarkFileName->text()),
             executingCommand);
    clearDark();
}

void Body::extendDarkValues(QList<double> &values, const QList<TiffData *> &stack, const QRectF &area,
                            const TiffData *dark)
{
    if (values.size() >= stack.size())
        return;
    const double darkMean = dark ? dark->rectMean(area) : 0;
    for (qsizetype i = values.size(); i < stack.size(); ++i)
        values.append(stack.at(i)->rectMean(area) - darkMean);
}

void Body::setI0DarkArea()
{
    i0DarkAreaOn = true;
    i0DarkArea = dispA->selectedArea();
    SelectI0Files->additionalSetup.darkArea(i0DarkArea);
    dispA->recallOldSelectedArea();
    i0DarkValues.clear();
    updateI0DarkArea();
}

void Body::setI1DarkArea()
{
    i1DarkAreaOn = true;
    i1DarkArea = dispA->selectedArea();
    SelectI1Files->additionalSetup.darkArea(i1DarkArea);
    dispA->recallOldSelectedArea();
    i1DarkValues.clear();
    updateI1DarkArea();
}

void Body::clearUpdateI0DarkArea()
{
    if (!i0DarkAreaOn)
        return;
    i0DarkValues.clear();
    updateI0DarkArea();
}

void Body::clearUpdateI1DarkArea()
{
    if (!i1DarkAreaOn)
        return;
    i1DarkValues.clear();
    updateI1DarkArea();
}

void Body::followDarkUse()
{
    // A refused dark image is left out of the dark areas too; values taken
    // with the other choice are taken again.
    const bool use = darkImageUsable();
    if (use == darkValuesWithDark)
        return;
    darkValuesWithDark = use;
    i0DarkValues.clear();
    i1DarkValues.clear();
}

void Body::updateI0DarkArea()
{
    followDarkUse();
    extendDarkValues(i0DarkValues, i0Data, i0DarkArea, darkValuesWithDark ? darkData : nullptr);
}

void Body::updateI1DarkArea()
{
    followDarkUse();
    extendDarkValues(i1DarkValues, i1Data, i1DarkArea, darkValuesWithDark ? darkData : nullptr);
}

void Body::clearI0DarkArea()
{
    i0DarkAreaOn = false;
    i0DarkValues.clear();
}

void Body::clearI1DarkArea()
{
    i1DarkAreaOn = false;
    i1DarkValues.clear();
}

// ---- navigation

void Body::prev() { shownPanel()->prev(); }
void Body::next() { shownPanel()->next(); }
void Body::seekImage(int imgNo) { showData(imgNo); }

void Body::showData(int no)
{
    showImage(ShowData->isChecked(), no);
}

void Body::showImage(bool i1, int no)
{
    const QList<TiffData *> &stack = i1 ? i1Data : i0Data;
    if (no < 0 || no >= stack.size()) {
        // No such image: what is on show stays (a map too), and the number
        // field names the image last shown, in its own stack (none: empty),
        // never a number no image has.
        const qsizetype shown = dispA->data ? std::max(i1Data.indexOf(dispA->data), i0Data.indexOf(dispA->data)) : -1;
        ImgNo->setText(shown < 0 ? QString() : QString::number(shown));
        return;
    }
    // The button of the stack shown, and the image in its panel: the value
    // read-out and the cross sections read the image the button's panel
    // has current. Set quietly: each would otherwise show an image again.
    {
        const QSignalBlocker quietData(ShowData), quietI0(ShowI0), quietShifts(ShowShiftMap),
            quietResults(ShowResAnalysis);
        (i1 ? ShowData : ShowI0)->setChecked(true);
    }
    {
        SelectDataFiles *panel = i1 ? SelectI1Files : SelectI0Files;
        const QSignalBlocker quiet(panel->Selected);
        panel->Selected->setCurrentIndex(no);
    }
    dispA->showOverLayer = false;
    SeekBar->setValue(no);
    ImgNo->setText(QString::number(no));
    TiffData *d = stack.at(no);
    dispA->setImageData(d);
    imgProc.setImageData(d);
    ImgNo->setToolTip(d->fileName);
    dispA->update();
}

void Body::sliderMoved(int idx)
{
    shownPanel()->select(idx);
    const QList<TiffData *> &stack = shownStack();
    if (idx >= 0 && idx < stack.size()) {
        spectrumView->markerE = stack.at(idx)->energy;
        spectrumView->update();
    }
    showData(idx);
}

void Body::cBarUpdating()
{
    if (ShowShiftMap->isChecked()) {
        if (eShiftMap.imgValid)
            eShiftMap.genImg();
    } else if (ShowResAnalysis->isChecked()) {
        setupResAnalysisImage();
    } else if (TiffData *d = currentShownImage()) {
        d->makeDisplayImage();
        // The old picture is gone; the display takes the new one.
        if (dispA->data == d)
            dispA->setImageData(d);
    }
    dispA->update();
}

void Body::cBarUpdated()
{
    qCDebug(lcMainWindow) << "cBarUpdated" << CBar->min << CBar->max;
    if (ShowShiftMap->isChecked()) {
        if (eShiftMap.imgValid)
            eShiftMap.genImg();
    } else if (ShowResAnalysis->isChecked()) {
        setupResAnalysisImage();
    } else if (currentShownImage()) {
        QList<TiffData *> &stack = shownStack();
        for (TiffData *d : std::as_const(stack))
            d->makeDisplayImage();
        if (dispA->data && stack.contains(dispA->data))
            dispA->setImageData(dispA->data);
    }
    dispA->update();
}
