// Body: the 2D-analysis driver (scan condition, runs of blocks, recording, result images).

#include "mainwindow/Body.h"

#include "analysis/AElemsConds.h"
#include "analysis/Analyzer.h"
#include "analysis/Analyzer2.h"
#include "analysis/AnalyzeProc.h"
#include "analysis/RunAnalyzer.h"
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
#include "frame/MemoryBudget.h"
#include "frame/PanelNote.h"
#include "frame/TaskThread.h"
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
#include <QStatusBar>
#include <QThread>

#include <cmath>
#include <limits>

bool Body::askAnalyzeCond(AnalyzeCond &ac)
{
    if (i1Data.isEmpty() || !i1Data.first())
        return false;
    const QRectF area = dispA->coveredArea();
    // scanCond takes the magnitudes itself, also of INT_MIN.
    ac = ScanArea::scanCond(i1Data.first()->width, i1Data.first()->height, analyzeHalfW(), analyzeHalfH(), area);
    return true;
}

QString Body::noImageToScan()
{
    return tr("2D analysis not started: no I1 image is loaded");
}

void Body::start2DAnalysis0()
{
    start2DAnalysis(QString());
}

void Body::refuseScan(const QString &line)
{
    if (!line.isEmpty())
        tellUser(line, scanByCommand);
    emit finishBatchExec(int(scanEndReportId), scanJob);
}

void Body::start2DAnalysis(QString additionalTag)
{
    if (scanUnderWay()) {
        // A start request toggles. The stopped scan reports as its own work;
        // a request that is not that scan's line reports too.
        const JobToken stopped = scanJob;
        stopScan(executingCommand ? tr("a 2D analysis command, which starts no new one")
                                  : tr("Analyze clicked in the analyzer panel"));
        if (executingJob != stopped)
            emit finishBatchExec(int(scanEndReportId), executingJob);
        return;
    }
    scanByCommand = executingCommand;
    scanJob = executingJob;
    // The scan would read eShiftMap while the calibration writes it.
    if (calibrationUnderWay()) {
        refuseScan(tr("2D analysis not started: a calibration is running"));
        return;
    }
    // A load into a stack the scan reads is under way, whoever asked for
    // it: the scan begins with the whole stack after the load's end (also
    // into an empty stack), never with the images come so far; answers in
    // flight belong to no block of this scan.
    if (!mayBegin(Work::Scan)) {
        scanStart.waiting = true;
        scanStart.tag = additionalTag;
        return;
    }
    beginScan(additionalTag);
}

void Body::stop2DAnalysis()
{
    stopScan(QString());
}

void Body::stopScan(const QString &cause)
{
    if (!scanUnderWay())
        return;
    // Said whoever stopped it, in the log under the line whose scan it was
    // (or the line that stopped it): the report alone would pass for a
    // whole map.
    tellUser(stopLine(Work::Scan, analyzing, scanCond.blocksBefore(), scanCond.blocksInAll(), cause),
             scanByCommand || executingCommand);
    scanStart.waiting = false;
    const bool wasRunning = analyzing;
    const Analyzed2DRes::StoppedWalk walk{scanCond.blocksBefore(), scanCond.blocksInAll()};
    if (analyzing) {
        analyzing = false;
        analyzer->setContAccess(false);
    }
    // The runs in flight are answered into nothing; a build of the tables
    // under way ends; the maps come back with the blocks handed over.
    ++runSerial;
    runsInFlight = 0;
    runsEarly.clear();
    dropScanTables();
    scanImages.reset();
    const std::optional<ScanRecorder::Saved> saved = settleRecording();
    // A stop during the scan's last step leaves its maps whole: what it
    // left of their auto-save is said (Body2DAnalysisStopsTest::stopAtTheScansEndWaitsForOneMapAtMost).
    if (saved)
        tellAutoSaved(*saved, autoSaveFolder, scanByCommand || executingCommand);
    // The blocks not reached hold 0, which no save may pass off as values.
    // Marked once the maps are back: their hand-back lays them anew.
    // Held by Body2DAnalysisStopsTest::mapsAStopLeftAreNotSavedAsWhole, a
    // stop in the last row of blocks among its rows.
    if (wasRunning && walk.walked < walk.inAll)
        for (Analyzed2DRes *m : resultMaps.takingPart())
            m->stoppedWalk = walk;
    scanStopShown = statusBar()->currentMessage();
    emit finishBatchExec(int(scanEndReportId), scanJob);
}

void Body::withdrawScanStopLine()
{
    if (scanStopShown.isEmpty())
        return;
    if (statusBar()->currentMessage() == scanStopShown)
        statusBar()->clearMessage();
    PanelNote::withdraw(scanStopShown);
    scanStopShown.clear();
}

QString Body::stopLine(Work work, bool begun, qint64 walked, qint64 inAll, const QString &cause)
{
    const bool scan = work == Work::Scan;
    // Stopped at its last step (the rendering, the auto-save), every block
    // recorded: "N of N blocks" beside a progress short of 100 would read
    // as a partial map, and these maps are whole and save
    // (Body2DAnalysisStopsTest::stopAtTheScansEndWaitsForOneMapAtMost).
    if (scan && begun && inAll > 0 && walked >= inAll)
        return cause.isEmpty() ? tr("2D analysis stopped after all %1 blocks; the maps are whole").arg(inAll)
                               : tr("2D analysis stopped after all %1 blocks: %2; the maps are whole")
                                     .arg(QString::number(inAll), cause);
    const QString head = !begun ? (scan ? tr("2D analysis stopped before its first block")
                                        : tr("Calibration stopped before its first block"))
                                : (scan ? tr("2D analysis stopped after %1 of %2 blocks")
                                        : tr("Calibration stopped after %1 of %2 blocks"))
                                      .arg(walked)
                                      .arg(inAll);
    return cause.isEmpty() ? head : tr("%1: %2").arg(head, cause);
}

void Body::beginScan(const QString &additionalTag)
{
    if (!askAnalyzeCond(scanCond)) {
        refuseScan(noImageToScan());
        return;
    }
    // Maps divided by I0 pixels that are not there, or of spectra whose
    // points are one per image in stack order, would save like any other.
    const QString unreadable = spectraUnreadable();
    if (!unreadable.isEmpty()) {
        refuseScan(tr("2D analysis not started: %1").arg(unreadable));
        return;
    }
    if (!additionalTag.isEmpty())
        analyzer->set2DAAdditionalTag(additionalTag);
    analyzer->initAnalyzeSpectrum();
    const AnalysisSelection sel = analyzer->scanSelection();
    if (!sel.any()) {
        // The analyzer would send nothing: a scan that could never finish is
        // not begun, and the user reads why
        // (Body2DAnalysisRunsTest::nothingToDoEndsAtOnce).
        analyzer->setProgress(100);
        refuseScan(tr("2D analysis not started: %1").arg(analyzer->noAnalysisWhy()));
        return;
    }
    // The maps the scan fills, and its copy of the energy-shift map, take
    // their memory before anything is begun: a scan that ran out of it would
    // take the program, and every stack loaded, with it. What those maps
    // hold now counts as free: they are laid anew in it.
    ResultMaps maps = scanMaps(sel);
    const bool shiftSurface = QuadSurfFittedEShift->isChecked();
    const qint64 shiftCopyBytes = EnergyShifts::copyBytes(eShiftMap, shiftSurface);
    MemoryClaim memory(maps.bytesFor(scanCond) + shiftCopyBytes, maps.heldBytes());
    if (!memory.granted()) {
        const QString needer =
            shiftCopyBytes > 0 ? tr("its maps and its copy of the energy-shift map need") : tr("its maps need");
        refuseScan(tr("2D analysis not started: %1")
                       .arg(MemoryBudget::shortfallLine(needer, memory.bytes(), memory.availableWhenRefused())));
        return;
    }
    withdrawScanStopLine();
    analyzing = true;
    analyzer->setContAccess(true);
    analyzer->setProgress(0);

    resultMaps = std::move(maps);
    if (sel.dEdge && analyzer->DEdgeCWStep->isChecked())
        analyzer->genDEdgeStep();
    if (sel.fv)
        analyzer->fvAccumulator.reset();
    beginRecording(memory.split(resultMaps.bytesFor(scanCond)));
    if (Edition::isEarlier() && sel.lcf)
        qCDebug(lcMainWindow) << "setup for LCF/MLCF" << scanCond.toDebugText();
    blocksRecorded = 0;

    // The images and the settings are read as they stand now to the scan's
    // end.
    ScanInputs inputs = takeScanInputs();
    inputs.energyShifts = EnergyShifts(eShiftMap, QPoint(eShiftMapX0, eShiftMapY0), QPoint(detectorX, detectorY),
                                       shiftSurface, &memory);
    inputs.requests = analyzer->scanRequests();
    inputs.requests.name = QStringLiteral("Body-AaP");
    inputs.requests.bgType = bgTypeFromUi();
    inputs.requests.sElm = suggestElmFromUi();
    // The fits answer every block with nothing to record: the scan runs to
    // its end as asked, and the user reads now, not at a save, why its
    // reference maps stay empty (Body2DAnalysisMapsTest::lcfWithNoReferenceInUseIsSaid).
    if (sel.lcf && inputs.requests.lcfPanels.isEmpty())
        tellUser(tr("2D analysis: LCF / MLCF has no reference in use (%1); its reference maps will hold no values")
                     .arg(analyzer->referencesNotInUse()),
                 scanByCommand);
    scanImages = takeScanImages(std::move(inputs));

    scanByRuns = scanInRuns;
    if (scanByRuns)
        startRuns();
    else
        analyzeAPoint(scanCond);
}

ResultMaps Body::scanMaps(const AnalysisSelection &sel) const
{
    ResultMaps maps;
    maps.lcf = sel.lcf;
    maps.dEdge = sel.dEdge;
    maps.elems = sel.elems;
    maps.ra = sel.ra;
    maps.fv = sel.fv;
    if (sel.lcf) {
        const int r = int(analyzer->references.size());
        for (int kind = 0; kind < 2; ++kind)
            for (int j = 0; j < r; ++j)
                maps.lcfMaps.append(analyzer->lcfRefMap(j, kind));
        for (int j = 0; j < r; ++j)
            maps.lcfSlotCounts.append(analyzer->references.at(j)->isUsed());
        maps.zansa = &analyzer->zansaMap;
    }
    if (sel.dEdge)
        maps.dEdgeMap = &analyzer->dEdgeMap;
    if (sel.elems) {
        const int e = int(analyzer->elemCtrls.size());
        for (int kind = 0; kind < ElemCtrl::MapKinds; ++kind)
            for (int i = 0; i < e; ++i)
                maps.elemMaps.append(analyzer->elemCtrls.at(i)->map(kind));
        maps.elemMaps.append(&analyzer->elemCorMap);
        maps.elemMaps.append(&analyzer->elemCorThMap);
    }
    if (sel.ra) {
        maps.raDMut = &analyzer->raDMutMap;
        maps.raRest = &analyzer->raRestMap;
        maps.raRatio = &analyzer->raRatioMap;
    }
    if (sel.fv)
        maps.fvMap = &analyzer->fvMap;
    return maps;
}

Body::ScanInputs Body::takeScanInputs() const
{
    ScanInputs in;
    in.viewHalfW = viewHalfW();
    in.viewHalfH = viewHalfH();
    return in;
}

std::shared_ptr<Body::ScanImages> Body::takeScanImages(ScanInputs inputs)
{
    setUpAbsorption();
    if (!imageKeeper)
        imageKeeper = std::make_shared<ImageKeeper>();
    return std::make_shared<ScanImages>(absorption, std::move(inputs), imageKeeper);
}

void Body::beginRecording(std::unique_ptr<MemoryClaim> mapsClaim)
{
    resultMaps.number();
    forgetRecordingState();
    if (!recorderThread)
        recorderThread = std::make_unique<TaskThread>();
    // The window's maps hand their buffers over now and hold none until the
    // recorder hands the maps back; gigabytes of zeros are written there.
    recording = std::make_shared<ScanRecorder>(resultMaps, scanCond, std::move(mapsClaim));
    recording->beforeEachMap = endMapHook;
    const std::shared_ptr<ScanRecorder> rec = recording;
    postRecord([this, rec] {
        const bool laid = rec->lay();
        QMetaObject::invokeMethod(
            this,
            [this, rec, laid] {
                if (laid)
                    mapsLaidBy(rec);
            },
            Qt::QueuedConnection);
    });
}

void Body::postRecord(std::function<void()> task)
{
    recorderThread->post([hook = recordHook, task = std::move(task)] {
        if (hook)
            hook();
        task();
    });
}

void Body::mapsLaidBy(const std::shared_ptr<ScanRecorder> &rec)
{
    if (rec != recording || !analyzing)
        return;
    mapsLaid = true;
    if (scanByRuns) {
        recordAnsweredRuns();
        return;
    }
    if (!heldPoint)
        return;
    const PointAnswers p = std::move(*heldPoint);
    heldPoint.reset();
    handPoint(p);
    if (stepScan())
        analyzeAPoint(scanCond);
}

void Body::runRecordedBy(const std::shared_ptr<ScanRecorder> &rec)
{
    if (rec != recording)
        return;
    --runsUnrecorded;
    if (analyzing && !recordingEnding)
        recordAnsweredRuns();
}

std::optional<ScanRecorder::Saved> Body::settleRecording()
{
    if (!recording)
        return std::nullopt;
    recording->stopping = true;
    recorderThread->waitIdle();
    recording->handBack();
    const std::optional<ScanRecorder::Saved> saved = recording->endSaved;
    recording.reset();
    forgetRecordingState();
    return saved;
}

void Body::forgetRecordingState()
{
    mapsLaid = false;
    pictureAsked = false;
    recordingEnding = false;
    runsUnrecorded = 0;
    heldPoint.reset();
    pointAsked = false;
}

void Body::askShownPicture()
{
    Analyzed2DRes *shown = analyzer->currentMap();
    // A map the scan does not fill does not change while it runs.
    const int k = recording ? recording->indexOf(shown) : -1;
    if (k < 0 || pictureAsked)
        return;
    pictureAsked = true;
    const std::shared_ptr<ScanRecorder> rec = recording;
    const Analyzed2DRes::PictureSettings settings = shown->pictureSettings();
    postRecord([this, rec, k, settings] {
        const std::shared_ptr<Analyzed2DRes::HeldBuffers> picture = rec->picture(k, settings);
        QMetaObject::invokeMethod(
            this, [this, rec, k, picture] { shownPictureCame(rec, k, picture); }, Qt::QueuedConnection);
    });
}

void Body::shownPictureCame(const std::shared_ptr<ScanRecorder> &rec, int k,
                            const std::shared_ptr<Analyzed2DRes::HeldBuffers> &picture)
{
    if (rec != recording)
        return;
    pictureAsked = false;
    Analyzed2DRes *m = rec->windowMap(k);
    if (!m || !picture)
        return;
    m->takePicture(*picture);
    dispA->overlay = analyzer->currentMap();
    dispA->update();
}

void Body::startRuns()
{
    connect(analyzer, &Analyzer::runAnswered, this, &Body::runAnswered, Qt::UniqueConnection);
    ++runSerial;
    runsInFlight = 0;
    runSeqSent = 0;
    runSeqNext = 0;
    runsEarly.clear();
    runCursor = scanCond;
    runCursorDone = false;
    dropScanTables();
    if (scanTablesPay()) {
        // The tables of the images the scan reads, claimed now and built in
        // the pool's threads; the runs follow once they are made.
        const StackAbsorption &read = scanImages->read.absorption;
        auto tables = std::make_shared<ScanTables>(*read.i1, read.readsI0Stack() ? *read.i0 : QList<TiffData *>(),
                                                   scanImages);
        const int threads = RunAnalyzer::defaultThreads();
        if (!tablePool) {
            tablePool = std::make_unique<QThreadPool>();
            tablePool->setMaxThreadCount(threads);
        }
        // The tables of a scan before, stopped or ended, are freed first, so
        // that their claim has ended before this one is weighed (a stopped
        // build ends within a few rows): waited for a fraction of a second
        // at most, the window's answers before all.
        tablePool->waitForDone(250);
        // The maps' old buffers, which the recorder frees first, count as
        // free here as they did for the maps' claim.
        if (tables->claim(recording ? recording->oldBytesHeld() : 0)) {
            scanTables = tables;
            tablesBuilding = true;
            tables->beforeFill = tablesBuildHook;
            const quint64 serial = runSerial;
            ScanTables::build(tables, *tablePool, threads, [this, serial](bool made) {
                QMetaObject::invokeMethod(
                    this, [this, serial, made] { tablesBuilt(serial, made); }, Qt::QueuedConnection);
            });
            return;
        }
        tellTablesRefused(tables->bytes());
    }
    sendRuns();
}

void Body::sendRuns()
{
    // The pool is not held back by the recorder (its lay, a run it
    // records, a picture it renders): the answers wait here, up to runsKept
    // runs not yet handed over.
    while (!tablesBuilding && runsInFlight < runsAhead
           && runsInFlight + qsizetype(runsEarly.size()) < qMax(1, runsKept) && !runCursorDone)
        sendRun();
}

bool Body::scanTablesPay() const
{
    if (scanTablesChoice != TablesChoice::WherePaying)
        return scanTablesChoice == TablesChoice::Always;
    const ScanInputs &inputs = scanImages->inputs;
    const int hw = inputs.viewHalfW;
    const int hh = inputs.viewHalfH;
    const StackAbsorption &read = scanImages->read.absorption;
    // A run reads the integer pixels of a row's blocks by columns once.
    const bool integerPixels = !read.i1->isEmpty() && read.i1->first()->pixelKind != TiffData::TextF32;
    const int runStep = integerPixels ? std::max(scanCond.dx, 1) : 0;
    return StackBoxSums::tablesPay(ScanArea::boxesMeetingImage(scanCond, hw, hh), hw, hh, read.imageWidth,
                                   read.imageHeight, runStep);
}

void Body::tablesBuilt(quint64 serial, bool made)
{
    // A build of a scan stopped (or begun again) meanwhile says nothing.
    if (!analyzing || !scanByRuns || serial != runSerial || !tablesBuilding)
        return;
    tablesBuilding = false;
    if (!made) {
        // The memory of a table could not be had after all.
        const qint64 bytes = scanTables ? scanTables->bytes() : 0;
        dropScanTables();
        tellTablesRefused(bytes);
    }
    sendRuns();
}

void Body::tellTablesRefused(qint64 bytes)
{
    tellUser(tr("2D analysis: no memory for the summed-area tables (%1 MB): the bins are summed without "
                "them, with the same results")
                 .arg(MemoryBudget::mebibytesUp(bytes)),
             scanByCommand);
}

void Body::dropScanTables()
{
    tablesBuilding = false;
    if (!scanTables)
        return;
    // A build under way ends; the runs still reading through them hold them
    // until they are done. Freeing a stack's tables takes up to a few
    // hundred ms (their pages handed back): done in the pool's thread, and
    // their claim ends after it.
    scanTables->stop();
    std::shared_ptr<ScanTables> last = std::move(scanTables);
    scanTables.reset();
    tablePool->start([last]() mutable { last.reset(); });
}

void Body::sendRun()
{
    if (runCursorDone)
        return;
    // Every block's spectrum over the view bin, as analyzeAPoint takes it,
    // from the images and with the settings the scan began with, through
    // the scan's tables when it has them.
    // Body2DAnalysisSettingsTest::scanReadsTheSettingsItBeganWith holds each
    // setting.
    const ScanInputs &inputs = scanImages->inputs;
    const int hw = inputs.viewHalfW;
    const int hh = inputs.viewHalfH;
    StackAbsorption &read = scanImages->read.absorption;
    read.i1Tables = scanTables ? &scanTables->i1() : nullptr;
    read.i0Tables = scanTables ? &scanTables->i0() : nullptr;
    read.prepareBlocks();
    const QList<TiffData *> &images = *read.i1;

    auto run = std::make_shared<BlockRun>(inputs.requests);
    run->id = runSerial;
    run->seq = runSeqSent++;
    const size_t n = size_t(images.size());
    run->energies.resize(n);
    for (size_t i = 0; i < n; ++i)
        run->energies[i] = images.at(qsizetype(i))->energy;
    const size_t want = size_t(qMax(1, runBlocks));
    runXs.clear();
    runYs.clear();
    run->shifts.reserve(want);
    do {
        runXs.push_back(runCursor.ix);
        runYs.push_back(runCursor.iy);
        run->shifts.push_back(inputs.energyShifts.at(runCursor.ix, runCursor.iy));
        if (!runCursor.step()) {
            runCursorDone = true;
            break;
        }
    } while (runXs.size() < want);
    run->present.resize(runXs.size());
    // The blocks are read in the pool, from a copy of the scan's stacks
    // (their images kept alive by scanImages) and through its tables (kept
    // alive with them by scanTables).
    for (size_t b = 0; b < runXs.size(); ++b)
        run->present[b] = read.hasBlock(runXs[b], runYs[b]);
    const std::shared_ptr<const void> keep =
        scanTables ? std::shared_ptr<const void>(scanTables) : std::shared_ptr<const void>(scanImages);
    auto blocks = std::make_shared<const StackBlocks>(read, keep);
    run->readValues = [blocks, xs = runXs, ys = runYs, hw, hh](int first, int end, double *out) {
        blocks->values(xs.data() + first, ys.data() + first, end - first, hw, hh, out);
    };
    ++runsInFlight;
    analyzer->analyzeRun(run);
}

void Body::runAnswered(std::shared_ptr<const BlockRun::Answers> answers)
{
    if (!analyzing || !scanByRuns || answers->id != runSerial)
        return;
    --runsInFlight;
    // The element correlation of every block is the analyzer's value as
    // its answers come to the window: read here, never in the recorder's
    // thread.
    const quint64 seq = answers->seq;
    runsEarly.emplace(seq, AnsweredRun{std::move(answers), analyzer->correlation, analyzer->corThreshold});
    recordAnsweredRuns();
}

void Body::recordAnsweredRuns()
{
    // Until the maps are laid the answers wait here: a stop meanwhile has
    // handed nothing over. Once they are, at most runsAhead runs wait for
    // the recorder, so that a stop waits for those alone.
    while (mapsLaid && !recordingEnding && runsUnrecorded < runsAhead) {
        const auto it = runsEarly.find(runSeqNext);
        if (it == runsEarly.end())
            break;
        const std::shared_ptr<const BlockRun::Answers> a = std::move(it->second.answers);
        const double correlation = it->second.correlation;
        const double threshold = it->second.correlationThreshold;
        runsEarly.erase(it);
        ++runSeqNext;
        // The slots that took part, the same for every block of the run:
        // the window's layout names the pictures the auto-save writes.
        if (a->sel.lcf)
            resultMaps.takeLcfSlotsOf(a->lcfPanels);
        ++runsUnrecorded;
        const std::shared_ptr<ScanRecorder> rec = recording;
        postRecord([this, rec, a, correlation, threshold] {
            rec->recordRun(*a, correlation, threshold);
            QMetaObject::invokeMethod(this, [this, rec] { runRecordedBy(rec); }, Qt::QueuedConnection);
        });
        for (const BlockRun::Answer &r : a->blocks) {
            // A block without a spectrum holds no value: whatever its
            // analysis gave stays out of the feature values too.
            if (r.hasPoints) {
                ++blocksRecorded;
                if (resultMaps.fv)
                    analyzer->fvAccumulator.addPoint(r.fv);
            }
            if (!stepScan()) {
                // The scan's recording has ended (or a new scan begun from
                // its report).
                return;
            }
        }
    }
    sendRuns();
}

Body::ImageKeeper::~ImageKeeper()
{
    qDeleteAll(images);
    // The keepers after this one that no one else holds go in a loop, not
    // by recursion.
    while (next && next.use_count() == 1) {
        std::shared_ptr<ImageKeeper> after = std::move(next->next);
        next = std::move(after);
    }
}

void Body::releaseImages(QList<TiffData *> &stack)
{
    if (!imageKeeper) {
        clearImageStack(stack);
        return;
    }
    imageKeeper->images += stack;
    stack.clear();
    auto next = std::make_shared<ImageKeeper>();
    imageKeeper->next = next;
    // The old keeper goes now unless a run still holds it.
    imageKeeper = std::move(next);
}

void Body::releaseImage(TiffData *image)
{
    if (!image)
        return;
    QList<TiffData *> one{image};
    releaseImages(one);
}

bool Body::stepScan()
{
    if (scanCond.step()) {
        if (scanCond.newLine) {
            if (analyzer->DispOnTime->isChecked()) {
                // Only the map on show, rendered by the recorder as it
                // stands; the final rendering covers the rest.
                askShownPicture();
                dispA->overlay = analyzer->currentMap();
                dispA->update();
                if (resultMaps.fv && analyzer->fvView.isVisible())
                    analyzer->fvView.updateMap();
            }
            const qint64 rows = qint64(scanCond.y1) - scanCond.y0;
            analyzer->setProgress(rows > 0 ? double(qint64(scanCond.iy) - scanCond.y0) / rows * 100 : 0.0);
        }
        return true;
    }
    endRecording();
    return false;
}

void Body::releaseBoxSums()
{
    i1BoxSums.release();
    i0BoxSums.release();
}

void Body::endRecording()
{
    // Every run is answered: no one reads the tables any more.
    dropScanTables();
    scanImages.reset();
    recordingEnding = true;
    // The maps rendered beside the window with the settings they have now.
    renderedWith.clear();
    for (int k = 0; k < recording->mapCount(); ++k) {
        const Analyzed2DRes *m = recording->windowMap(k);
        renderedWith.append(m ? m->pictureSettings() : Analyzed2DRes::PictureSettings());
    }
    // The auto-save's pictures are written there too, as the scan's last
    // step before its maps come back: maps that hold no value give no
    // picture (a black one would pass for a result), and the earlier
    // edition saves nothing.
    const bool save = !Edition::isEarlier() && blocksRecorded > 0 && analyzer->is2DAAutoSave();
    autoSaveFolder = analyzer->twoDASaveFolder();
    const QString baseName = analyzer->twoDASaveBaseName();
    const QString tag = analyzer->twoDASaveAdditionalTag();
    const std::shared_ptr<ScanRecorder> rec = recording;
    postRecord([this, rec, settings = renderedWith, save, folder = autoSaveFolder, baseName, tag] {
        rec->render(settings);
        if (save)
            rec->endSaved = rec->saveImages(folder, baseName, tag);
        QMetaObject::invokeMethod(this, [this, rec] { recordingEnded(rec); }, Qt::QueuedConnection);
    });
}

void Body::recordingEnded(const std::shared_ptr<ScanRecorder> &rec)
{
    if (rec != recording || !recordingEnding)
        return;
    // (At once: its last task has run.) What it wrote is this thread's to
    // read from here on.
    recorderThread->waitIdle();
    rec->handBack();
    for (int k = 0; k < rec->mapCount() && k < renderedWith.size(); ++k) {
        Analyzed2DRes *m = rec->windowMap(k);
        if (m && m->pictureSettings() != renderedWith.at(k))
            m->genImg();
    }
    const std::optional<ScanRecorder::Saved> saved = rec->endSaved;
    recording.reset();
    recordingEnding = false;
    mapsLaid = false;
    finishScan(saved);
}

void Body::finishScan(const std::optional<ScanRecorder::Saved> &saved)
{
    if (blocksRecorded == 0)
        tellUser(tr("2D analysis: no block of the area lies on the image; the maps hold no value"), scanByCommand);
    // The maps come rendered; what else shows them follows.
    if (resultMaps.fv)
        analyzer->fvView.updateMap();
    dispA->overlay = analyzer->currentMap();
    // The earlier edition saves nothing and leaves the display on the map
    // the regeneration put there; its report is the step's last act. Maps
    // that hold no value give no picture: a black one would pass for a
    // result.
    if (!Edition::isEarlier()) {
        if (saved)
            tellAutoSaved(*saved, autoSaveFolder, scanByCommand);
        else if (blocksRecorded == 0 && analyzer->is2DAAutoSave())
            tellUser(tr("Auto-save: the maps hold no value; no picture written"), scanByCommand);
    }
    dispA->update();
    analyzing = false;
    analyzer->setContAccess(false);
    analyzer->setProgress(100);
    emit finishBatchExec(int(scanEndReportId), scanJob);
    if (!Edition::isEarlier())
        selectedNewRef();
}

void Body::analyzeAPoint(const AnalyzeCond &ac)
{
    pointAsked = true;
    const ScanInputs &inputs = scanImages->inputs;
    // The map blocks follow the analyze bin; the spectrum is taken over the
    // view bin, from the images and with the settings the scan began with
    // (Body2DAnalysisSettingsTest::scanReadsTheSettingsItBeganWith holds
    // each).
    const Spectrum mu = scanImages->read.absorption.rawXafsAt(ac.ix, ac.iy, inputs.viewHalfW, inputs.viewHalfH);
    sentBlockHasPoints = !mu.points.isEmpty();
    XafsSpectrum spectrum(mu, inputs.requests.name, inputs.requests.bgType, inputs.energyShifts.at(ac.ix, ac.iy),
                          inputs.requests.sElm);
    analyzer->analyzeBlock(spectrum, inputs.requests);
}

void Body::analyzeASpectrumFinished()
{
    if (!analyzing) {
        beginWaitingWork();
        return;
    }
    // A single spectrum's answers: the blocks of a run scan come with runs.
    if (scanByRuns || !pointAsked)
        return;
    pointAsked = false;
    recordResForAPoint();
    // A block answered before the maps were laid waits (mapsLaidBy steps on).
    if (!heldPoint && stepScan())
        analyzeAPoint(scanCond);
}

void Body::recordResForAPoint()
{
    PointAnswers p = pointAnswers();
    if (mapsLaid)
        handPoint(p);
    else
        heldPoint = std::move(p);
}

Body::PointAnswers Body::pointAnswers() const
{
    // As a run's blocks: a block without a spectrum holds no value.
    PointAnswers p;
    p.hasPoints = sentBlockHasPoints;
    if (!p.hasPoints)
        return p;
    const AnalyzeProc *w = analyzer->worker;
    ResultMaps::Answers &a = p.answers;
    const AnalysisSelection &got = analyzer->answeredSelection();
    if (got.lcf) {
        a.lcfAmounts = w->lcfAmounts;
        a.lcfFractions = w->lcfFractions;
        a.z = w->z;
        // The slots of the answered snapshot, so the k-th answer lands on the
        // k-th panel the worker fitted.
        p.lcf = true;
        p.lcfPanels = analyzer->answeredLcfPanels();
    }
    a.dEdge = w->dEdge;
    w->elemResults(a.elem);
    a.correlation = analyzer->correlation;
    a.correlationThreshold = analyzer->corThreshold;
    a.raDMut = w->raDMut;
    a.raRest = w->raRest;
    p.fv = analyzer->lastFV;
    return p;
}

void Body::handPoint(const PointAnswers &p)
{
    if (p.hasPoints) {
        ++blocksRecorded;
        if (p.lcf)
            resultMaps.takeLcfSlotsOf(p.lcfPanels);
        if (resultMaps.fv)
            analyzer->fvAccumulator.addPoint(p.fv);
    }
    const std::shared_ptr<ScanRecorder> rec = recording;
    postRecord([rec, p] { rec->recordBlock(p.hasPoints, p.answers, p.lcf ? &p.lcfPanels : nullptr); });
}

void Body::setupResAnalysisImage()
{
    if (Analyzed2DRes *m = analyzer->currentMap())
        m->genImg();
}

void Body::tellAutoSaved(const ScanRecorder::Saved &saved, const QString &folder, bool byCommand)
{
    if (saved.folderUnusable) {
        // The system's reason, where the folder was named
        // (BodySaveTest::autoSaveOnlyIntoTheNamedFolder).
        tellUser(saved.firstWhy.isEmpty()
                     ? tr("Auto-save: the base folder \"%1\" can't be made or entered; no picture written").arg(folder)
                     : tr("Auto-save: the base folder \"%1\" can't be made or entered: %2; no picture written")
                           .arg(folder, saved.firstWhy),
                 byCommand);
        return;
    }
    const QString tried = QString::number(saved.tried());
    // The system's reason after the path: a full disk, a read-only or
    // forbidden folder need different mends (BodySaveTest::autoSaveTellsWhatItCouldNotWrite).
    if (!saved.unwritten.isEmpty())
        tellUser(saved.firstWhy.isEmpty()
                     ? tr("Auto-save: %1 of %2 pictures not written; the first: Can't write %3")
                           .arg(QString::number(saved.unwritten.size()), tried, saved.unwritten.first())
                     : tr("Auto-save: %1 of %2 pictures not written; the first: Can't write %3: %4")
                           .arg(QString::number(saved.unwritten.size()), tried, saved.unwritten.first(),
                                saved.firstWhy),
                 byCommand);
    // A map whose picture's memory was refused has none to write
    // (ScanRecorderTest::autoSaveOfPicturesNeverMade).
    if (saved.unmade > 0)
        tellUser(tr("Auto-save: %1 of %2 pictures could not be made (no memory for them); not written")
                     .arg(QString::number(saved.unmade), tried),
                 byCommand);
    // A stop during the scan's last step leaves its maps whole, their
    // auto-save not (Body2DAnalysisStopsTest::stopAtTheScansEndWaitsForOneMapAtMost).
    if (saved.cutShort())
        tellUser(tr("Auto-save stopped with the 2D analysis: %1 of %2 pictures written")
                     .arg(saved.written.size())
                     .arg(saved.pictures),
                 byCommand);
}
