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

void Body::start2DAnalysis(QString additionalTag)
{
    if (analyzing || scanStartWaiting) {
        // The stopped scan reports as its own work; a request that is not
        // that scan's line reports too.
        const JobToken stopped = scanJob;
        const bool panelsScan = !scanByCommand;
        // A line's scan cut short from the panel: its report alone would pass
        // for a whole map.
        if (!executingCommand && !panelsScan)
            tellUser(analyzing ? tr("2D analysis stopped from the analyzer panel: %1 of %2 blocks scanned")
                                     .arg(scanCond.blocksBefore())
                                     .arg(scanCond.blocksInAll())
                               : tr("2D analysis stopped from the analyzer panel before its first block"),
                     true);
        stop2DAnalysis();
        // A command that meant to start a scan of its own says why none runs.
        if (executingCommand && panelsScan)
            tellUser(tr("2D analysis not started: the one started from the analyzer panel was running and is "
                        "stopped"),
                     true);
        if (executingJob != stopped)
            emit finishBatchExec(int(scanEndReportId), executingJob);
        return;
    }
    // The scan would read eShiftMap while the calibration writes it.
    if (calibrating) {
        tellUser(tr("2D analysis not started: a calibration is running"), executingCommand);
        emit finishBatchExec(int(scanEndReportId), executingJob);
        return;
    }
    // A load into a stack the scan reads is under way, whoever asked for
    // it: the scan begins with the whole stack after the load's end (also
    // into an empty stack), never with the images come so far.
    if (!stacksLoading(spectraReadI0()).isEmpty()) {
        scanByCommand = executingCommand;
        scanJob = executingJob;
        scanStartWaiting = true;
        waitingTag = additionalTag;
        return;
    }
    if (i1Data.isEmpty()) {
        tellUser(noImageToScan(), executingCommand);
        emit finishBatchExec(int(scanEndReportId), executingJob);
        return;
    }
    scanByCommand = executingCommand;
    scanJob = executingJob;
    if (analyzer->isPending()) {
        // The answers in flight belong to no block of this scan.
        scanStartWaiting = true;
        waitingTag = additionalTag;
        return;
    }
    beginScan(additionalTag);
}

void Body::stop2DAnalysis()
{
    if (!analyzing && !scanStartWaiting)
        return;
    scanStartWaiting = false;
    if (analyzing) {
        analyzing = false;
        analyzer->setContAccess(false);
    }
    // The runs in flight are answered into nothing; a build of the tables
    // under way ends.
    ++runSerial;
    runsInFlight = 0;
    runsEarly.clear();
    dropScanTables();
    scanImages.reset();
    emit finishBatchExec(int(scanEndReportId), scanJob);
}

void Body::beginScan(const QString &additionalTag)
{
    if (!askAnalyzeCond(scanCond)) {
        tellUser(noImageToScan(), scanByCommand);
        emit finishBatchExec(int(scanEndReportId), scanJob);
        return;
    }
    // Maps divided by I0 pixels that are not there would save like any other.
    const QString mismatch = i0SizeMismatch();
    if (!mismatch.isEmpty()) {
        tellUser(tr("2D analysis not started: %1").arg(mismatch), scanByCommand);
        emit finishBatchExec(int(scanEndReportId), scanJob);
        return;
    }
    if (!additionalTag.isEmpty())
        analyzer->set2DAAdditionalTag(additionalTag);
    analyzer->initAnalyzeSpectrum();
    const AnalysisSelection sel = analyzer->scanSelection();
    if (!sel.any()) {
        // The analyzer would send nothing: a scan that could never finish is
        // not begun.
        analyzer->setProgress(100);
        emit finishBatchExec(int(scanEndReportId), scanJob);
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
        tellUser((shiftCopyBytes > 0 ? tr("2D analysis not started: not enough memory (its maps and its copy of the "
                                          "energy-shift map need %1 MB, %2 MB left)")
                                     : tr("2D analysis not started: not enough memory (its maps need %1 MB, %2 MB "
                                          "left)"))
                     .arg(MemoryBudget::mebibytesUp(memory.bytes()))
                     .arg(MemoryBudget::mebibytesDown(memory.availableWhenRefused())),
                 scanByCommand);
        emit finishBatchExec(int(scanEndReportId), scanJob);
        return;
    }
    analyzing = true;
    analyzer->setContAccess(true);
    analyzer->setProgress(0);

    resultMaps = std::move(maps);
    if (sel.dEdge && analyzer->DEdgeCWStep->isChecked())
        analyzer->genDEdgeStep();
    if (sel.fv)
        analyzer->fvAccumulator.reset();
    resultMaps.prepare(scanCond, &memory);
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
        if (tables->claim()) {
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
    while (runsInFlight < runsAhead && !runCursorDone)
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
    while (runsInFlight < runsAhead && !runCursorDone)
        sendRun();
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
    // Body2DAnalysisTest::scanReadsTheSettingsItBeganWith holds each setting.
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
    runsEarly.emplace(answers->seq, std::move(answers));
    for (auto it = runsEarly.find(runSeqNext); it != runsEarly.end(); it = runsEarly.find(runSeqNext)) {
        const std::shared_ptr<const BlockRun::Answers> a = std::move(it->second);
        runsEarly.erase(it);
        ++runSeqNext;
        --runsInFlight;
        if (a->sel.lcf) {
            // The slots that took part, the same for every block of the run.
            for (qsizetype j = 0; j < resultMaps.lcfSlotCounts.size(); ++j)
                resultMaps.lcfSlotCounts[j] = a->lcfPanels.contains(int(j));
        }
        for (int b = 0; b < int(a->blocks.size()); ++b) {
            recordRunBlock(*a, b);
            if (!stepScan()) {
                // The scan has ended (or a new one begun from its report).
                return;
            }
        }
    }
    while (runsInFlight < runsAhead && !runCursorDone)
        sendRun();
}

void Body::recordRunBlock(const BlockRun::Answers &answers, int b)
{
    const BlockRun::Answer &r = answers.blocks[size_t(b)];
    // A block without a spectrum holds no value: whatever its analysis
    // gave stays out of the maps, their ranges and fits and the feature
    // values.
    if (!r.hasPoints)
        return;
    ++blocksRecorded;
    ResultMaps::Answers a;
    if (answers.sel.lcf) {
        a.lcfAmounts = r.lcfAmounts;
        a.lcfFractions = r.lcfFractions;
        a.z = r.z;
    }
    a.dEdge = r.dEdge;
    for (int k = 0; k < ElemData::ResultKinds; ++k)
        a.elem[k] = r.elem[k];
    a.correlation = analyzer->correlation;
    a.correlationThreshold = analyzer->corThreshold;
    a.raDMut = r.raDMut;
    a.raRest = r.raRest;
    resultMaps.record(scanCond, a);
    if (resultMaps.fv)
        analyzer->fvAccumulator.addPoint(r.fv);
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
                // Only the map on show; the final rendering covers the rest.
                resultMaps.generateShownImage(analyzer->currentMap());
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
    finishScan();
    return false;
}

void Body::releaseBoxSums()
{
    i1BoxSums.release();
    i0BoxSums.release();
}

void Body::finishScan()
{
    // Every run is answered: no one reads the tables any more.
    dropScanTables();
    scanImages.reset();
    if (blocksRecorded == 0)
        tellUser(tr("2D analysis: no block of the area lies on the image; the maps hold no value"), scanByCommand);
    generateResImages();
    // The earlier edition saves nothing and leaves the display on the map
    // the regeneration put there; its report is the step's last act. Maps
    // that hold no value give no picture: a black one would pass for a
    // result.
    if (!Edition::isEarlier()) {
        if (blocksRecorded > 0)
            saveResImages();
        else if (analyzer->is2DAAutoSave())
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
    const ScanInputs &inputs = scanImages->inputs;
    // The map blocks follow the analyze bin; the spectrum is taken over the
    // view bin, from the images and with the settings the scan began with
    // (Body2DAnalysisTest::scanReadsTheSettingsItBeganWith holds each).
    const Spectrum mu = scanImages->read.absorption.rawXafsAt(ac.ix, ac.iy, inputs.viewHalfW, inputs.viewHalfH);
    sentBlockHasPoints = !mu.points.isEmpty();
    XafsSpectrum spectrum(mu, inputs.requests.name, inputs.requests.bgType, inputs.energyShifts.at(ac.ix, ac.iy),
                          inputs.requests.sElm);
    analyzer->analyzeBlock(spectrum, inputs.requests);
}

void Body::beginWaitingScan()
{
    if (!scanStartWaiting || analyzer->isPending() || !stacksLoading(spectraReadI0()).isEmpty())
        return;
    scanStartWaiting = false;
    beginScan(waitingTag);
}

void Body::analyzeASpectrumFinished()
{
    if (!analyzing) {
        beginWaitingScan();
        return;
    }
    // A single spectrum's answers: the blocks of a run scan come with runs.
    if (scanByRuns)
        return;
    recordResForAPoint();
    if (stepScan())
        analyzeAPoint(scanCond);
}

void Body::recordResForAPoint()
{
    // As recordRunBlock: a block without a spectrum holds no value.
    if (!sentBlockHasPoints)
        return;
    ++blocksRecorded;
    const AnalyzeProc *w = analyzer->worker;
    ResultMaps::Answers a;
    const AnalysisSelection &got = analyzer->answeredSelection();
    if (got.lcf) {
        a.lcfAmounts = w->lcfAmounts;
        a.lcfFractions = w->lcfFractions;
        a.z = w->z;
        // The slots of the answered snapshot, so the k-th answer lands on the
        // k-th panel the worker fitted.
        const QList<int> &panels = analyzer->answeredLcfPanels();
        for (qsizetype j = 0; j < resultMaps.lcfSlotCounts.size(); ++j)
            resultMaps.lcfSlotCounts[j] = panels.contains(int(j));
    }
    a.dEdge = w->dEdge;
    w->elemResults(a.elem);
    a.correlation = analyzer->correlation;
    a.correlationThreshold = analyzer->corThreshold;
    a.raDMut = w->raDMut;
    a.raRest = w->raRest;
    resultMaps.record(scanCond, a);
    if (resultMaps.fv)
        analyzer->fvAccumulator.addPoint(analyzer->lastFV);
}

void Body::generateResImages()
{
    resultMaps.generateImages();
    if (resultMaps.fv)
        analyzer->fvView.updateMap();
    dispA->overlay = analyzer->currentMap();
}

void Body::setupResAnalysisImage()
{
    if (Analyzed2DRes *m = analyzer->currentMap())
        m->genImg();
}

void Body::saveResImages()
{
    if (!analyzer->is2DAAutoSave())
        return;
    QStringList unwritten;
    bool folderUnusable = false;
    const QString folder = analyzer->twoDASaveFolder();
    const QStringList written = resultMaps.saveImages(folder, analyzer->twoDASaveBaseName(),
                                                      analyzer->twoDASaveAdditionalTag(), &unwritten, &folderUnusable);
    if (folderUnusable)
        tellUser(tr("Auto-save: the base folder \"%1\" can't be made or entered; no picture written").arg(folder),
                 scanByCommand);
    else if (!unwritten.isEmpty())
        tellUser(tr("Auto-save: %1 of %2 pictures not written; the first: Can't write %3")
                     .arg(QString::number(unwritten.size()), QString::number(written.size() + unwritten.size()),
                          unwritten.first()),
                 scanByCommand);
}

void Body::saveAnImg(QDir dir, QString subDir, QString baseName, QString addTag, QImage *img)
{
    SaveDataFiles::saveAnImg(dir, subDir, baseName, addTag, img);
}
