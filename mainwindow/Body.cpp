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

Body::Body(QWidget *parent)
    : QMainWindow(parent)
    , darkDialog(true, QString(), nullptr)
    , eShiftMap(QStringLiteral("a2d esm"))
{
    loadVictoreenTable();

    // Types that queued signals carry.
    XafsSpectrum::registerMetaTypes();
    qRegisterMetaType<QList<LCFReference *>>("QList<LCFReference*>");
    qRegisterMetaType<QList<ElemCtrl *>>("QList<ElemCtrl*>");
    qRegisterMetaType<XafsSpectrum *>("XafsSpectrum*");
    qRegisterMetaType<CmdLine>("CmdLine");
    qRegisterMetaType<AElemsConds *>("AElemsConds*");
    qRegisterMetaType<EX_CMD_ID>("EX_CMD_ID");
    qRegisterMetaType<FeatureValue>("FeatureValue");
    qRegisterMetaType<AnalyzeCond>("AnalyzeCond");

    setupUi(this);
    if (Edition::isEarlier())
        applyEarlierForm();
    globalColorBar = CBar;
    CBarAll->setText(tr("Set All"));

    connect(CBar, &ColorBar::cBarUpdating, this, &Body::cBarUpdating);
    connect(CBarAll, &QAbstractButton::clicked, this, &Body::cBarUpdated);

    displayKindGroup.addButton(ShowData, 0);
    displayKindGroup.addButton(ShowI0, 1);
    displayKindGroup.addButton(ShowShiftMap, 2);
    displayKindGroup.addButton(ShowResAnalysis, 3);
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(ShowData), static_cast<QAbstractButton *>(ShowI0),
                               static_cast<QAbstractButton *>(ShowShiftMap),
                               static_cast<QAbstractButton *>(ShowResAnalysis)})
        connect(b, &QAbstractButton::toggled, this, &Body::dispImgSelected);

    imageWidth = imageHeight = -1;
    detectorX = detectorY = eShiftMapX0 = eShiftMapY0 = curX = curY = 0;

    HCross->vertical = 0;
    VCross->vertical = 1;

    readStarsSettings();

    newElmSuggested();
    connect(SuggestingElm, &QLineEdit::editingFinished, this, &Body::newElmSuggested);
    connect(SuggestingEdge, &QComboBox::currentIndexChanged, this, &Body::newEdgeSuggested);

    setupBatch();
    setupSpectrumWindow();
    setupLoaders();
    connectImageDisplay();
    setupCalibration();
    connectAnalyzer();
    setupAnalyzer2();
    setupSaveDialogs();
    setupEachSpectrumDialog();
    // Direct: the analyzer reads its map right after the signal returns.
    connect(analyzer, &Analyzer::loadMap, this, &Body::loadMap, Qt::DirectConnection);

    connect(ShowImgProc, &QAbstractButton::clicked, &imgProc, &QWidget::show);
    connect(dispA, &ImgDispA::mouseMoved, &stats, &Stats::pointedAt);
    connectChecks();

    // The command link hears every completion report at once.
    connect(this, &Body::finishBatchExec, &ctLink, &CTLink::finishBatchExecSlot, Qt::DirectConnection);
    setupCommandEntry();

    setupBackgroundWindows();
    inShowXafsSpectrum = false;

    runStartupBatch();
    // Kept at its minimum size by its layout; not shown. The earlier panel
    // keeps its form size.
    if (!Edition::isEarlier())
        analyzer->resize(1, 1);
    stars.connectToStars();
}

Body::~Body()
{
    // No worker may run while its objects go.
    if (i1Loader)
        i1Loader->stop();
    if (i0Loader)
        i0Loader->stop();
    for (QThread *t : {i1LoaderThread, i0LoaderThread, batchThread}) {
        if (!t)
            continue;
        t->quit();
        t->wait();
    }
    delete i1Loader;
    i1Loader = nullptr;
    delete i0Loader;
    i0Loader = nullptr;
    delete i1LoaderThread;
    i1LoaderThread = nullptr;
    delete i0LoaderThread;
    i0LoaderThread = nullptr;
    // The batch objects go once their thread has stopped.
    delete batchCtrl;
    batchCtrl = nullptr;
    delete batchDispatcher;
    batchDispatcher = nullptr;
    delete batchThread;
    batchThread = nullptr;

    // The views let go of the images before the images go.
    dispA->clearImage();
    dispA->overlay = nullptr;
    imgProc.setImageData(nullptr);
    releaseImages(i1Data);
    releaseImages(i0Data);
    i1BoxSums.clear();
    i0BoxSums.clear();
    releaseImage(darkData);
    darkData = nullptr;

    qDeleteAll(ownedWindows);
    ownedWindows.clear();
    spectrumView = nullptr;
    delete calibCtrl;
    calibCtrl = nullptr;
    // Stops its worker's thread before its maps go.
    delete analyzer;
    analyzer = nullptr;
    delete analyzer2;
    analyzer2 = nullptr;
    lcfMaps.clear();
    elemMaps.clear();
    // The bar is a child of this window and goes with it.
    if (globalColorBar == CBar)
        globalColorBar = nullptr;
}

void Body::closeEvent(QCloseEvent *event)
{
    Q_UNUSED(event);
    emit finishing();
}

// ---- construction steps

void Body::readStarsSettings()
{
    // One store holds the network switches too; only the integer 1 is on.
    useStars = isFlagOne(configStore.configValue(QStringLiteral("USE_STARS"), QStringLiteral("1")));
    const QString name = configStore.configValue(QStringLiteral("NAME_ON_STARS"), QStringLiteral("Lumetra"));
    const QString key = configStore.configValue(QStringLiteral("KEY_ON_STARS"), QStringLiteral("Lumetra.key"));
    const QString host = configStore.configValue(QStringLiteral("STARS_IP"), QStringLiteral("localhost"));
    const QString port = configStore.configValue(QStringLiteral("STARS_PORT"), QStringLiteral("6057"));
    stars.nameOnStarsLE->setText(name);
    stars.keyFileLE->setText(key);
    stars.hostLE->setText(host);
    stars.portLE->setText(port);
    // The key file's name only; its lines never reach a log.
    qDebug() << name << key << host << port;
}

void Body::setupBatch()
{
    batchThread = new QThread;
    batchDispatcher = new BatchDispatcher(nullptr);
    batchDispatcher->moveToThread(batchThread);
    batchThread->start(QThread::InheritPriority);
    batchCtrl = new BatchCtrl(nullptr);
    batchCtrl->setDispatcher(batchDispatcher);
    connect(BatchCtrlB, &QAbstractButton::clicked, batchCtrl, &QWidget::show);
    // Across threads, so queued.
    connect(this, &Body::finishBatchExec, batchDispatcher, &BatchDispatcher::finishBatchExec);
}

void Body::setupCalibration()
{
    calibrating = false;
    eShiftMap.setNo(0);
    calibCtrl = new CalibCtrl(nullptr);
    connect(OpenCalibCtrl, &QAbstractButton::clicked, calibCtrl, &QWidget::show);
    connect(calibCtrl, &CalibCtrl::newStdFileLoaded, this, &Body::newStdFile);
    // Queued: a click during a run is handled after the block in flight.
    connect(calibCtrl, &CalibCtrl::execCalibration, this, &Body::execCalibration, Qt::QueuedConnection);
    // Queued to itself: one block per event-loop turn.
    connect(this, &Body::doCalibNextPoint, this, &Body::calibNextPoint, Qt::QueuedConnection);
    connect(this, &Body::calibProgress, calibCtrl, &CalibCtrl::progress);
    connect(this, &Body::doFinishCalib, this, &Body::finishCalib);
    connect(calibCtrl, &CalibCtrl::saveEMap, this, &Body::saveEMap);
    connect(calibCtrl, &CalibCtrl::loadEMap, this, &Body::loadEMap);
    connect(calibCtrl, &CalibCtrl::clearMap, this, &Body::clearShiftMap);
    connect(NormalizeEShift, &QAbstractButton::clicked, this, &Body::normalizeEShift);
    // A stopped batch no longer waits for its calib_exec: the run goes on,
    // but its end must not count as a command of the next batch. Direct, so
    // it is cleared before any later command of the GUI thread is carried out.
    connect(batchCtrl->Stop, &QAbstractButton::clicked, this, [this] { calibCmdPending = false; });
    dispA->showOverLayer = !ShowData->isChecked() && !ShowI0->isChecked();
}

void Body::connectAnalyzer()
{
    analyzer = new Analyzer(nullptr);
    connect(analyzer, &Analyzer::minimizeMe, analyzer, &Analyzer::minimizeUi, Qt::QueuedConnection);
    connect(ShowAnalyzer, &QAbstractButton::clicked, analyzer, &Analyzer::show);
    connect(this, &Body::currentPosition, analyzer->spectrumView, &XafsView::currentPosition);
    analyzing = false;
    connect(analyzer, &Analyzer::changedSelection, this, &Body::selectedNewRef);
    // Direct: the analyzer reads the filled condition on return.
    connect(analyzer, &Analyzer::askAnalyzeCond, this, &Body::askAnalyzeCond, Qt::DirectConnection);
    connect(analyzer, &Analyzer::askAnalyze, this, &Body::start2DAnalysis0);
    connect(analyzer, &Analyzer::finished, this, &Body::analyzeASpectrumFinished);
    connect(analyzer, &Analyzer::elementsRebuilt, this, [this] {
        resultMaps.elemMaps.clear();
        elemMaps.clear();
        // The old element maps are freed on the next event turn: what shows
        // or reads an analyzer map moves to the panel's new current one.
        if (dispA->overlay && dispA->overlay != &eShiftMap)
            dispA->overlay = analyzer->currentMap();
        if (stats.data) {
            stats.releaseMap();
            showStatistics();
        }
        dispA->update();
    });
    analyzer->spectrumView->show();
}

void Body::setupAnalyzer2()
{
    analyzer2 = new Analyzer2(nullptr);
    ShowAnalyzer2->setVisible(ShowAnalyzer2Button);
    connect(ShowAnalyzer2, &QAbstractButton::clicked, analyzer2, &QWidget::show);
    connect(analyzer, &Analyzer::showAnalyzer2, analyzer2, &QWidget::show);
    connect(this, &Body::doCollectQInfo, analyzer2, &Analyzer2::doCollectQInfo);
}

bool Body::askAnalyzeCond(AnalyzeCond &ac)
{
    if (i1Data.isEmpty() || !i1Data.first())
        return false;
    const QRectF area = dispA->areaSet ? dispA->selectedArea() : dispA->viewWindow();
    // scanCond takes the magnitudes itself, also of INT_MIN.
    ac = ScanArea::scanCond(i1Data.first()->width, i1Data.first()->height, analyzeHalfW(), analyzeHalfH(), area);
    return true;
}

void Body::start2DAnalysis0()
{
    start2DAnalysis(QString());
}

void Body::start2DAnalysis(QString additionalTag)
{
    if (analyzing || scanStartWaiting) {
        stop2DAnalysis();
        return;
    }
    if (i1Data.isEmpty()) {
        emit finishBatchExec(116);
        return;
    }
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
    // The runs in flight are answered into nothing.
    ++runSerial;
    runsInFlight = 0;
    runsEarly.clear();
    releaseBoxSums();
    emit finishBatchExec(116);
}

void Body::beginScan(const QString &additionalTag)
{
    if (!askAnalyzeCond(scanCond)) {
        emit finishBatchExec(116);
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
        emit finishBatchExec(116);
        return;
    }
    analyzing = true;
    analyzer->setContAccess(true);
    analyzer->setProgress(0);

    resultMaps = ResultMaps();
    resultMaps.lcf = sel.lcf;
    resultMaps.dEdge = sel.dEdge;
    resultMaps.elems = sel.elems;
    resultMaps.ra = sel.ra;
    resultMaps.fv = sel.fv;
    if (sel.lcf) {
        const int r = int(analyzer->references.size());
        for (int kind = 0; kind < 2; ++kind)
            for (int j = 0; j < r; ++j)
                resultMaps.lcfMaps.append(analyzer->lcfRefMap(j, kind));
        for (int j = 0; j < r; ++j)
            resultMaps.lcfSlotCounts.append(analyzer->references.at(j)->isUsed());
        resultMaps.zansa = &analyzer->zansaMap;
    }
    if (sel.dEdge) {
        if (analyzer->DEdgeCWStep->isChecked())
            analyzer->genDEdgeStep();
        resultMaps.dEdgeMap = &analyzer->dEdgeMap;
    }
    if (sel.elems) {
        const int e = int(analyzer->elemCtrls.size());
        for (int kind = 0; kind < ElemCtrl::MapKinds; ++kind)
            for (int i = 0; i < e; ++i)
                resultMaps.elemMaps.append(analyzer->elemCtrls.at(i)->map(kind));
        resultMaps.elemMaps.append(&analyzer->elemCorMap);
        resultMaps.elemMaps.append(&analyzer->elemCorThMap);
    }
    if (sel.ra) {
        resultMaps.raDMut = &analyzer->raDMutMap;
        resultMaps.raRest = &analyzer->raRestMap;
        resultMaps.raRatio = &analyzer->raRatioMap;
    }
    if (sel.fv) {
        analyzer->fvAccumulator.reset();
        resultMaps.fvMap = &analyzer->fvMap;
    }
    resultMaps.prepare(scanCond);
    if (Edition::isEarlier() && sel.lcf)
        qDebug() << "setup for LCF/MLCF" << scanCond.toDebugText();
    lcfMaps = resultMaps.lcfMaps;
    elemMaps = resultMaps.elemMaps;

    scanByRuns = scanInRuns;
    if (scanByRuns)
        startRuns();
    else
        analyzeAPoint(scanCond);
}

void Body::startRuns()
{
    connect(analyzer, &Analyzer::runAnswered, this, &Body::runAnswered, Qt::UniqueConnection);
    // Stacks changed behind the window's back get tables of their own.
    if (i1BoxSums.stack() != i1Data)
        i1BoxSums.setStack(i1Data);
    if (i0BoxSums.stack() != i0Data)
        i0BoxSums.setStack(i0Data);
    ++runSerial;
    runsInFlight = 0;
    runSeqSent = 0;
    runSeqNext = 0;
    runsEarly.clear();
    runCursor = scanCond;
    runCursorDone = false;
    while (runsInFlight < runsAhead && !runCursorDone)
        sendRun();
}

void Body::sendRun()
{
    if (runCursorDone)
        return;
    // Every block's spectrum over the view bin, as analyzeAPoint takes it.
    const int hw = viewHalfW();
    const int hh = viewHalfH();
    // rawXafsAt sets the absorption's choices from the form and brings the
    // dark-area values up to date; the blocks are then read without it.
    rawXafsAt(runCursor.ix, runCursor.iy, hw, hh);
    const bool tables = StackBoxSums::tablesPay(ScanArea::boxesMeetingImage(scanCond, hw, hh), hw, hh,
                                                imageWidth, imageHeight);
    absorption.i1Tables = tables ? &i1BoxSums : nullptr;
    absorption.i0Tables = tables ? &i0BoxSums : nullptr;
    absorption.prepareBlocks();

    auto run = std::make_shared<BlockRun>();
    run->id = runSerial;
    run->seq = runSeqSent++;
    run->name = QStringLiteral("Body-AaP");
    run->bgType = calibCtrl->TargetBGVictreen->isChecked() ? 0 : 1;
    run->sElm = suggestElmFromUi();
    const size_t n = size_t(i1Data.size());
    run->energies.resize(n);
    for (size_t i = 0; i < n; ++i)
        run->energies[i] = i1Data.at(qsizetype(i))->energy;
    const size_t want = size_t(qMax(1, runBlocks));
    runXs.clear();
    runYs.clear();
    run->shifts.reserve(want);
    do {
        runXs.push_back(runCursor.ix);
        runYs.push_back(runCursor.iy);
        run->shifts.push_back(energyShiftAt(runCursor.ix, runCursor.iy));
        if (!runCursor.step()) {
            runCursorDone = true;
            break;
        }
    } while (runXs.size() < want);
    run->present.resize(runXs.size());
    if (absorption.readsRows(hw, hh)) {
        // Bins read from the images' rows are read in the pool, from a copy
        // of the stacks as they are now (their images kept alive by the
        // keeper).
        for (size_t b = 0; b < runXs.size(); ++b)
            run->present[b] = absorption.hasBlock(runXs[b], runYs[b]);
        if (!imageKeeper)
            imageKeeper = std::make_shared<ImageKeeper>();
        auto blocks = std::make_shared<const StackBlocks>(absorption, imageKeeper);
        run->readValues = [blocks, xs = runXs, ys = runYs, hw, hh](int first, int end, double *out) {
            blocks->values(xs.data() + first, ys.data() + first, end - first, hw, hh, out);
        };
    } else {
        // Large bins go through the summed-area tables, which stay in this
        // thread.
        run->values.resize(runXs.size() * n);
        absorption.valuesOfBlocks(runXs.data(), runYs.data(), int(runXs.size()), hw, hh, run->values.data(),
                                  run->present.data());
    }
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
    ResultMaps::Answers a;
    if (answers.sel.lcf) {
        a.lcfAmounts = r.lcfAmounts;
        a.lcfFractions = r.lcfFractions;
        a.z = r.z;
    }
    a.dEdge = r.dEdge;
    for (int k = 0; k < 7; ++k)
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
            const int rows = scanCond.y1 - scanCond.y0;
            analyzer->setProgress(rows > 0 ? double(scanCond.iy - scanCond.y0) / rows * 100 : 0.0);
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
    releaseBoxSums();
    generateResImages();
    // The earlier edition saves nothing and leaves the display on the map
    // the regeneration put there; its report is the step's last act.
    if (!Edition::isEarlier())
        saveResImages();
    dispA->update();
    analyzing = false;
    analyzer->setContAccess(false);
    analyzer->setProgress(100);
    emit finishBatchExec(116);
    if (!Edition::isEarlier())
        selectedNewRef();
}

void Body::analyzeAPoint(const AnalyzeCond &ac)
{
    const double shift = energyShiftAt(ac.ix, ac.iy);
    const SuggestElm sElm = suggestElmFromUi();
    // The map blocks follow the analyze bin; the spectrum is taken over the view bin.
    const Spectrum mu = rawXafsAt(ac.ix, ac.iy, viewHalfW(), viewHalfH());
    const int bgType = calibCtrl->TargetBGVictreen->isChecked() ? 0 : 1;
    XafsSpectrum spectrum(mu, QStringLiteral("Body-AaP"), bgType, shift, sElm);
    analyzer->analyzeSpectrum(spectrum, sElm);
}

void Body::analyzeASpectrumFinished()
{
    if (!analyzing) {
        if (scanStartWaiting && !analyzer->isPending()) {
            scanStartWaiting = false;
            beginScan(waitingTag);
        }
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
    a.elem[0] = w->elemDMut;
    a.elem[1] = w->elemNDMut;
    a.elem[2] = w->elemPostMean;
    a.elem[3] = w->elemPreMean;
    a.elem[4] = w->elemDE;
    a.elem[5] = w->elemROI;
    a.elem[6] = w->elemNROI;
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
    resultMaps.saveImages(analyzer->twoDASaveFolder(), analyzer->twoDASaveBaseName(),
                          analyzer->twoDASaveAdditionalTag());
}

void Body::saveAnImg(QDir dir, QString subDir, QString baseName, QString addTag, QImage *img)
{
    SaveDataFiles::saveAnImg(dir, subDir, baseName, addTag, img);
}

// ---- saving images, maps and data

void Body::setupSaveDialogs()
{
    imageSaveDialog = new _FileDialog(QString(), nullptr);
    imageSaveDialog->setFileMode(QFileDialog::AnyFile);
    imageSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    imageSaveDialog->setNameFilters({QStringLiteral("Image File (*.png *.jpg)"), QStringLiteral("Any Files (* *.*)")});
    connect(SaveImage, &QAbstractButton::clicked, imageSaveDialog, &QWidget::show);
    connect(imageSaveDialog, &QFileDialog::fileSelected, this, &Body::saveImage);

    dataSaveDialog = new _FileDialog(QString(), nullptr);
    dataSaveDialog->setFileMode(QFileDialog::AnyFile);
    dataSaveDialog->setAcceptMode(QFileDialog::AcceptSave);

    saveDataCfg = new SaveDataCfg(nullptr);
    connect(SaveDataCfgB, &QAbstractButton::clicked, saveDataCfg, &QWidget::show);
    connect(SaveData, &QAbstractButton::clicked, this, &Body::showSaveDataDialog);
    connect(dataSaveDialog, &QFileDialog::fileSelected, this, &Body::saveData);
    connect(SaveFlatDark, &QAbstractButton::clicked, this, &Body::saveFlatDark);
    ownedWindows << imageSaveDialog << dataSaveDialog << saveDataCfg;

    // The spectrum windows ask for a screen picture after saving their data
    // and report the data files they wrote.
    connect(spectrumView, &XafsView::saveScreenAs, this, &Body::saveScreenAs);
    connect(spectrumView, &XafsView::savedXafsData, this, &Body::savedXafsData);
    connect(spectrumView, &XafsView::sendXafsDataToStars, this, &Body::sendXafsDataToStars);
    connect(analyzer->spectrumView, &XafsView::saveScreenAs, this, &Body::saveScreenAs);
    connect(analyzer->spectrumView, &XafsView::savedXafsData, this, &Body::savedXafsData);
}

void Body::setupEachSpectrumDialog()
{
    eachSpectrumSaveDialog = new _FileDialog(QString(), nullptr);
    eachSpectrumSaveDialog->setFileMode(QFileDialog::AnyFile);
    eachSpectrumSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    eachSpectrumSaveDialog->setNameFilters({QStringLiteral("XAFS Spectra (*.dat)"), QStringLiteral("Any Files (* *.*)")});
    connect(SaveEachSpectrum, &QAbstractButton::clicked, eachSpectrumSaveDialog, &QWidget::show);
    connect(eachSpectrumSaveDialog, &QFileDialog::fileSelected, this, &Body::saveEachSpectrum);
    ownedWindows << eachSpectrumSaveDialog;
}

bool Body::saveCBarPicture(const QString &name)
{
    return globalColorBar && !globalColorBar->bar.isNull() && globalColorBar->bar.save(name);
}

void Body::saveScreenAs(QString fname)
{
    const QString name = SaveDataFiles::screenName(fname);
    // The display paints its image and then every overlay drawn over it.
    const QPixmap screen = dispA->grab();
    if (screen.isNull() || !screen.save(name))
        return;
    stars.sendEvent(QString(), SaveDataFiles::eventText(QStringLiteral("SavedScreen"), name));
}

void Body::saveImage(QString fname)
{
    const QString name = SaveDataFiles::imageName(fname);
    const QImage view = dispA->currentViewImage();
    const bool written = !view.isNull() && view.save(name);
    saveCBarPicture(SaveDataFiles::cBarName(name));
    if (written)
        stars.sendEvent(QString(), SaveDataFiles::eventText(QStringLiteral("SavedImage"), name));
    saveImageInfo(name);
}

void Body::saveImageInfo(QString fname)
{
    SaveDataFiles::writeImageInfo(SaveDataFiles::infoName(fname), dispA->viewWindow());
}

void Body::saveImageWNum(QString fname, QString num)
{
    // The number often comes from a command; it may not lead out of the folder.
    if (!SaveDataFiles::isSafeName(num)) {
        qDebug() << "Image not saved: the number" << num << "holds a path";
        return;
    }
    saveImage(SaveDataFiles::taggedName(fname, num));
}

void Body::saveAllImages(QString fname)
{
    const int refs = int(analyzer->references.size());
    for (int kind = 0; kind < 2; ++kind) {
        for (int j = 0; j < refs; ++j) {
            if (!analyzer->references.at(j)->isUsed())
                continue;
            Analyzed2DRes *map = analyzer->lcfRefMap(j, kind);
            QImage *img = map ? map->img() : nullptr;
            if (img && !img->isNull())
                img->save(SaveDataFiles::lcfImageName(fname, j, kind));
        }
    }
}

void Body::showSaveDataDialog()
{
    if (saveDataCfg->SaveAsTiff->isChecked())
        dataSaveDialog->setNameFilters({QStringLiteral("Tiff File (*.tif)"), QStringLiteral("Any Files (* *.*)")});
    else
        dataSaveDialog->setNameFilters({QStringLiteral("Data File (*.dat)"), QStringLiteral("Any Files (* *.*)")});
    dataSaveDialog->show();
}

void Body::saveData(QString fname)
{
    const int n = analyzer->firstCheckedImage();
    if (saveDataCfg->SaveAsTiff->isChecked()) {
        qDebug() << "selected tiff";
        saveDataAsTiff(fname, n);
        saveCBarPicture(SaveDataFiles::dataCBarName(fname, n));
    } else {
        qDebug() << "selected text";
        saveDataAsText(fname, n);
    }
}

void Body::saveDataAsTiff(QString fname, int ext)
{
    qDebug() << "saveDataAsTiff";
    Analyzed2DRes *map = analyzer->currentMap();
    if (!map)
        return;
    SaveDataFiles::saveMapAsTiff(*map, SaveDataFiles::dataTiffName(fname, ext), saveDataCfg->TiffFixedScale->isChecked(),
                                 saveDataCfg->tiffScaleMin(), saveDataCfg->tiffScaleMax(),
                                 saveDataCfg->TiffAsAnalyzed->isChecked());
}

void Body::saveDataAsText(QString fname, int ext)
{
    Analyzed2DRes *map = analyzer->currentMap();
    if (!map)
        return;
    const QString path = SaveDataFiles::saveMapAsText(*map, SaveDataFiles::dataTextName(fname, ext),
                                                      saveDataCfg->TiffAsAnalyzed->isChecked(),
                                                      saveDataCfg->DataCommaSeparated->isChecked(),
                                                      saveDataCfg->DataXYVal->isChecked());
    if (!path.isEmpty())
        stars.sendEvent(QString(), SaveDataFiles::eventText(QStringLiteral("SavedDataAsText"), path));
}

void Body::saveFlatDark()
{
    // Relative names: both land in the working directory.
    if (!SaveDataFiles::writeFlatDark(QDir(), imageWidth, imageHeight))
        qDebug() << "Flat and dark images not written: no I1 image loaded";
}

void Body::savedXafsData(QString fname)
{
    qDebug() << "saved xafs data" << fname;
    stars.sendEvent(QString(), SaveDataFiles::eventText(QStringLiteral("SavedXafsData"), fname));
}

void Body::sendXafsDataToStars(QByteArray data)
{
    const QString i1File = i1Data.isEmpty() || !i1Data.first() ? QString() : i1Data.first()->fileName;
    const QString i0File = i0Data.isEmpty() || !i0Data.first() ? QString() : i0Data.first()->fileName;
    const QByteArray block = SaveDataFiles::spectrumBlock(i1File, i0File, curX, curY, viewHalfW(), viewHalfH(),
                                                          analyzeHalfW(), analyzeHalfH(), data);
    if (useStars)
        stars.sendEvent(QString(), SaveDataFiles::sendXafsDataEvent(block));
    if (client.isEnabled())
        client.sendData(block);
}

// ---- saving the spectra of an area

void Body::saveEachSpectrum(QString fname)
{
    if (SaveAsNormalizedXAFS->isChecked())
        saveEachNormalizedXafsSpectrum(fname);
    if (SaveAsRawXAFS->isChecked())
        saveEachRawXafsSpectrum(fname);
    if (SaveAsRaw->isChecked())
        saveEachRawSpectrum(fname);
}

void Body::saveEachNormalizedXafsSpectrum(QString fname)
{
    saveEachSpectrumOfKind(fname, AreaSpectraWriter::NormalizedXafs);
}

void Body::saveEachRawXafsSpectrum(QString fname)
{
    saveEachSpectrumOfKind(fname, AreaSpectraWriter::RawXafs);
}

void Body::saveEachRawSpectrum(QString fname)
{
    saveEachSpectrumOfKind(fname, AreaSpectraWriter::Raw);
}

void Body::saveEachSpectrumOfKind(const QString &fname, int kind)
{
    AnalyzeCond ac;
    if (!askAnalyzeCond(ac))
        return;
    const auto k = AreaSpectraWriter::Kind(kind);
    // The blocks follow the analyze bin; each spectrum is taken over the view bin.
    const int hw = viewHalfW();
    const int hh = viewHalfH();
    // Where they pay, every block sums its boxes through the stacks'
    // summed-area tables (the same bits as the images' own sums), freed
    // when the file is written; stacks changed behind the window's back get
    // tables of their own.
    const bool tables = StackBoxSums::tablesPay(ScanArea::boxesMeetingImage(ac, hw, hh), hw, hh, imageWidth,
                                                imageHeight);
    if (i1BoxSums.stack() != i1Data)
        i1BoxSums.setStack(i1Data);
    if (i0BoxSums.stack() != i0Data)
        i0BoxSums.setStack(i0Data);
    std::vector<double> values(size_t(i1Data.size()));
    AreaSpectraWriter::SpectrumAt spectrumAt;
    if (k == AreaSpectraWriter::Raw) {
        // As rawSpectrumAt: the I1 box sums, nothing outside the image.
        spectrumAt = [this, hw, hh, tables](int ix, int iy) {
            Spectrum s;
            if (ix < 0 || iy < 0 || ix >= imageWidth || iy >= imageHeight)
                return s;
            for (qsizetype i = 0; i < i1Data.size(); ++i)
                s.append(QPointF(i1Data.at(i)->energy, tables ? i1BoxSums.boxSum(i, ix, iy, hw, hh)
                                                              : i1Data.at(i)->boxSum(ix, iy, hw, hh)));
            return s;
        };
    } else {
        // rawXafsAt takes the choices from the form and brings the dark-area
        // values up to date; the blocks then give rawXafsAt's values.
        rawXafsAt(ac.ix, ac.iy, hw, hh);
        absorption.i1Tables = tables ? &i1BoxSums : nullptr;
        absorption.i0Tables = tables ? &i0BoxSums : nullptr;
        absorption.prepareBlocks();
        spectrumAt = [this, hw, hh, &values](int ix, int iy) {
            Spectrum s;
            if (!absorption.valuesAt(ix, iy, hw, hh, values.data()))
                return s;
            for (qsizetype i = 0; i < i1Data.size(); ++i)
                s.append(QPointF(i1Data.at(i)->energy, values[size_t(i)]));
            return s;
        };
    }
    const AreaSpectraWriter::ShiftAt shiftAt = [this](int ix, int iy) { return energyShiftAt(ix, iy); };
    const int bgType = calibCtrl->TargetBGVictreen->isChecked() ? 0 : 1;
    const SuggestElm sElm = k == AreaSpectraWriter::NormalizedXafs ? suggestElmFromUi() : SuggestElm();
    AreaSpectraWriter::write(fname, k, ac, spectrumAt, shiftAt, bgType, sElm);
    releaseBoxSums();
}

void Body::runStartupBatch()
{
    if (Edition::isEarlier()) {
        runEarlierStartupBatch();
        return;
    }
    // Handed over also without any "batch" line: the interpreter then meets
    // only ":end".
    batchCtrl->dispatchCmds(startupBatch(configStore));
}

void Body::setupCommandEntry()
{
    cmdExecutor = std::make_unique<CmdExecutor>(*this);
    // Queued: the interpreter sends from its own thread.
    connect(batchDispatcher, &BatchDispatcher::execCmdSig, this, &Body::execCmdSlot);
    connect(&ctLink, &CTLink::askBatchExecRaw, this, &Body::askedBatchExecRaw);
    connect(&ctLink, &CTLink::askBatchExec, this, &Body::askedBatchExec);
}

void Body::execCmdSlot(CmdLine cmd, bool inRem)
{
    cmdExecutor->execute(cmd, inRem);
}

void Body::askedBatchExecRaw(QStringList cmds)
{
    batchCtrl->dispatchCmds(batchOfLines(cmds));
}

void Body::askedBatchExec(EX_CMD_ID id, QString params)
{
    batchCtrl->dispatchCmds(batchOfCommand(id, params));
}

void Body::calibrationEnded()
{
    if (!calibCmdPending)
        return;
    calibCmdPending = false;
    emit finishBatchExec(int(calib_exec));
}

void Body::setupSpectrumWindow()
{
    spectrumView = new XafsView(nullptr);
    spectrumView->setWindowTitle(tr("Spectrum at the position"));
    spectrumView->toStars_->setVisible(
        isFlagOne(configStore.configValue(QStringLiteral("SHOW_SEND_TO_STARS_ON_XAFS_VIEW"), QStringLiteral("0"))));
    connect(ShowXafsView, &QAbstractButton::clicked, spectrumView, &QWidget::show);
    connect(this, &Body::currentPosition, spectrumView, &XafsView::currentPosition);
    ownedWindows.append(spectrumView);
}

void Body::setupLoaders()
{
    SelectI1Files->setTitle(tr("I1 Data"));
    SelectI0Files->setTitle(tr("I0 Data"));

    // Requests cross into the loader threads queued. The loaders hand their
    // images back in this thread themselves, in order, and never after
    // LoadTiff::stop has returned, so a stopped request cannot reach a new
    // stack; their signals are therefore connected directly.
    i1LoaderThread = new QThread;
    i1Loader = new LoadTiff;
    i1Loader->moveToThread(i1LoaderThread);
    connect(this, &Body::loadI1Files, i1Loader, &LoadTiff::loadTiffsWithCopy, Qt::QueuedConnection);
    connect(i1Loader, &LoadTiff::loaded, this, &Body::loadedI1);
    connect(i1Loader, &LoadTiff::finishLoadFiles, this, [this](EX_CMD_ID id) { emit finishBatchExec(int(id)); });
    connect(i1Loader, &LoadTiff::finishLoadFiles, this, &Body::finishedLoadI1Files);
    i1LoaderThread->start(QThread::InheritPriority);

    i0LoaderThread = new QThread;
    i0Loader = new LoadTiff;
    i0Loader->moveToThread(i0LoaderThread);
    connect(this, &Body::loadI0Files, i0Loader, &LoadTiff::loadTiffsWithCopy, Qt::QueuedConnection);
    connect(i0Loader, &LoadTiff::loaded, this, &Body::loadedI0);
    connect(i0Loader, &LoadTiff::finishLoadFiles, this, [this](EX_CMD_ID id) { emit finishBatchExec(int(id)); });
    connect(i0Loader, &LoadTiff::finishLoadFiles, this, &Body::finishedLoadI0Files);
    i0LoaderThread->start(QThread::InheritPriority);

    connect(SelectI1Files, &SelectDataFiles::filesSelected, this, &Body::readI1Files);
    connect(SelectI0Files, &SelectDataFiles::filesSelected, this, &Body::readI0Files);
    connect(SelectI1Files, &SelectDataFiles::clear, this, &Body::clearI1Files);
    connect(SelectI0Files, &SelectDataFiles::clear, this, &Body::clearI0Files);
    connect(SelectI1Files, &SelectDataFiles::currentIndexChanged, this, &Body::showData);
    connect(ImgNo, &QLineEdit::editingFinished, this, &Body::newImageNo);

    darkData = nullptr;
    connect(SelectDark, &QAbstractButton::clicked, &darkDialog, &QWidget::show);
    connect(ClearDark, &QAbstractButton::clicked, this, &Body::clearDark);
    connect(&darkDialog, &QFileDialog::fileSelected, this, &Body::selectedDark);

    i0DarkAreaOn = false;
    i1DarkAreaOn = false;
    connect(SelectI0Files, &SelectDataFiles::setDarkArea, this, &Body::setI0DarkArea);
    connect(SelectI1Files, &SelectDataFiles::setDarkArea, this, &Body::setI1DarkArea);
    connect(SelectI0Files, &SelectDataFiles::updateDarkArea, this, &Body::clearUpdateI0DarkArea);
    connect(SelectI1Files, &SelectDataFiles::updateDarkArea, this, &Body::clearUpdateI1DarkArea);
    connect(SelectI0Files, &SelectDataFiles::clearDarkArea, this, &Body::clearI0DarkArea);
    connect(SelectI1Files, &SelectDataFiles::clearDarkArea, this, &Body::clearI1DarkArea);

    TotalI0ofI1XAFS->setMaxSelectBW(50);
    TotalI0ofI1XAFS->setMaxClearBW(50);
    connect(TotalI0ofI1XAFS, &XafsFileSelect::newFile, this, &Body::newTotalI0ofI1File);
    TotalI0ofI0XAFS->setMaxSelectBW(50);
    TotalI0ofI0XAFS->setMaxClearBW(50);
    connect(TotalI0ofI0XAFS, &XafsFileSelect::newFile, this, &Body::newTotalI0ofI0File);
}

void Body::connectImageDisplay()
{
    connect(Prev, &QAbstractButton::clicked, this, &Body::prev);
    connect(Next, &QAbstractButton::clicked, this, &Body::next);
    connect(SeekBar, &QSlider::sliderMoved, this, &Body::sliderMoved);
    connect(ZoomIn, &QAbstractButton::clicked, dispA, &ImgDispA::setViewWAsSelectedArea);
    connect(ResetScale, &QAbstractButton::clicked, dispA, &ImgDispA::resetImageViewWindow);
    connect(dispA, &ImgDispA::mouseMoved, this, qOverload<double, double>(&Body::showXafsSpectrum));
    connect(dispA, &ImgDispA::mouseRPressed, spectrumView, &XafsView::toStars);
    dispA->resetMax = resetMax_->isChecked();
    connect(resetMax_, &QAbstractButton::toggled, dispA, &ImgDispA::setResetMax);
    connectOverlay();
}

void Body::setupBackgroundWindows()
{
    bgFileSelect.setWindowTitle(tr("BG File"));
    bgView.setWindowTitle(tr("BG Specturm"));
    bgView.autoXRange = true;
    bgView.Normalized->setChecked(false);
    bgLoaded = false;
    connect(SelectBG, &QAbstractButton::clicked, &bgFileSelect, &QWidget::show);
    connect(ShowBG, &QAbstractButton::clicked, &bgView, &QWidget::show);
    connect(&bgFileSelect, &XafsFileSelect::newFile, this, &Body::selectedBG);
    connect(&bgFileSelect, &XafsFileSelect::cleared, this, &Body::clearedBG);
}

// ---- small slots of the window

void Body::dispImgSelected(bool)
{
    if (ShowData->isChecked())
        showData(SelectI1Files->Selected->currentIndex());
    if (ShowI0->isChecked())
        showData(shownPanel()->Selected->currentIndex());
    if (ShowShiftMap->isChecked()) {
        dispA->showOverLayer = true;
        dispA->overlay = &eShiftMap;
    }
    if (ShowResAnalysis->isChecked()) {
        dispA->showOverLayer = true;
        dispA->overlay = analyzer->currentMap();
    }
    dispA->update();
}

void Body::newImageNo()
{
    bool ok = false;
    const int n = ImgNo->text().toInt(&ok, 10);
    showData(ok ? n : 0);
}

void Body::newElmSuggested()
{
    // No element of that symbol, or no edge selected: the field keeps its text.
    const QString e = suggestedEdgeEnergyText(SuggestingElm->text(), SuggestingEdge->currentIndex(), victoreenTable);
    if (!e.isEmpty())
        SuggestingEeV->setText(e);
}

void Body::newEdgeSuggested(int)
{
    newElmSuggested();
}

void Body::applyEarlierForm()
{
    delete frame_16;  // its six widgets with it; the grid cell stays empty
    frame_16 = nullptr;
    DMut = SigmaPre = SigmaPost = nullptr;
    label_24 = SigmaPreLabel = label_26 = nullptr;
    // The earlier edition's catalogue has no Japanese for it.
    SelAreaFull->setText(QStringLiteral("Full"));
    resize(1011, 1025);
}

void Body::runEarlierStartupBatch()
{
    const QStringList lines = configStore.configValues(QStringLiteral("batch"));
    const QString banner = QStringLiteral(" =========== Batchs in Config ==============");
    qDebug() << banner;
    for (const QString &line : lines)
        qDebug() << line;
    qDebug() << banner;
    batchCtrl->dispatchCmds(lines);
}

// ---- form readers

static int intOf(const QLineEdit *e)
{
    bool ok = false;
    const int v = e->text().toInt(&ok, 10);
    return ok ? v : 0;
}

static double doubleOf(const QLineEdit *e)
{
    bool ok = false;
    const double v = e->text().toDouble(&ok);
    return ok ? v : 0;
}

int Body::analyzeHalfW() const { return intOf(aHWidth_); }
int Body::analyzeHalfH() const { return intOf(aVWidth_); }
int Body::viewHalfW() const { return intOf(vHWidth_); }
int Body::viewHalfH() const { return intOf(vVWidth_); }
double Body::suggestedEdgeEnergy() const { return doubleOf(SuggestingEeV); }
double Body::edgeWindowLow() const { return doubleOf(DPreE); }
double Body::edgeWindowHigh() const { return doubleOf(DPostS); }
double Body::noiseFactor() const { return doubleOf(ThJumpSigma); }
double Body::darkExpTime() const { return doubleOf(DarkExpTime); }

SuggestElm Body::suggestElmFromUi() const
{
    SuggestElm s;
    s.use = UseSuggestElm->isChecked();
    s.Z = atomicNumberOf(SuggestingElm->text());
    s.edge = SuggestingEdge->currentIndex();
    s.E0 = suggestedEdgeEnergy();
    s.low = edgeWindowLow();
    s.high = edgeWindowHigh();
    s.noiseFactor = noiseFactor();
    return s;
}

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
    // The display drops its picture and overlay whatever it shows, as a
    // reload or clear always leaves it empty until the next image.
    dispA->clearImage();
    dispA->overlay = nullptr;
    if (imgProc.data && stack.contains(imgProc.data))
        imgProc.setImageData(nullptr);
}

void Body::readI1Files(QStringList files, bool newFile)
{
    if (newFile) {
        dropViewsOf(i1Data);
        SelectI1Files->clearFiles();
        i1Loader->stop();
        imgProc.setImageData(nullptr);
        releaseImages(i1Data);
        i1BoxSums.setStack(i1Data);
        i1DarkValues.clear();
        spectrumView->autoXRange = true;
        analyzer->spectrumView->autoXRange = true;
    }
    ErrPoints *errPs = SelectI1Files->errPoints();
    emit loadI1Files(files, SelectI1Files->ignoreLiveFiles(), SelectI1Files->skip(), SelectI1Files->cutFirst(),
                     SelectI1Files->cutLast(), errPs, load_I1_files,
                     errPs ? std::make_shared<ErrPoints>(*errPs) : nullptr);
}

void Body::readI0Files(QStringList files, bool newFile)
{
    if (newFile) {
        dropViewsOf(i0Data);
        i0Loader->stop();
        SelectI0Files->clearFiles();
        releaseImages(i0Data);
        i0BoxSums.setStack(i0Data);
        i0DarkValues.clear();
    }
    ErrPoints *errPs = SelectI0Files->errPoints();
    emit loadI0Files(files, SelectI0Files->ignoreLiveFiles(), SelectI0Files->skip(), SelectI0Files->cutFirst(),
                     SelectI0Files->cutLast(), errPs, load_I0_files,
                     errPs ? std::make_shared<ErrPoints>(*errPs) : nullptr);
}

void Body::loadedI1(TiffData *data, int fNo, int totalFiles)
{
    if (!data)
        return;
    data->colorBar = CBar;
    data->energy = SelectI1Files->addLoadedFile(data->fileName, fNo, totalFiles);
    i1Data.append(data);
    i1BoxSums.setStack(i1Data);

    if (i1Loader->isBusy() && !SelectI1Files->showLatest())
        return;
    showXafsSpectrum();
    const TiffData *first = i1Data.first();
    imageWidth = first->width;
    imageHeight = first->height;
    detectorX = first->xOffset;
    detectorY = first->yOffset;
    const int count = int(i1Data.size());
    SeekBar->setMaximum(count - 1);
    if (SelectI1Files->showLatest())
        showData(count - 1);
    SelectI1Files->Selected->setCurrentIndex(count - 1);
}

void Body::loadedI0(TiffData *data, int fNo, int totalFiles)
{
    if (!data)
        return;
    data->colorBar = CBar;
    data->energy = SelectI0Files->addLoadedFile(data->fileName, fNo, totalFiles);
    i0Data.append(data);
    i0BoxSums.setStack(i0Data);
    if (i0Loader->isBusy() && !SelectI0Files->showLatest())
        return;
    showXafsSpectrum();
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
    dropViewsOf(i1Data);
    SelectI1Files->clearFiles();
    i1Loader->stop();
    imgProc.setImageData(nullptr);
    releaseImages(i1Data);
    i1BoxSums.setStack(i1Data);
    // Values of the deleted images must not serve the next stack.
    i1DarkValues.clear();
}

void Body::clearI0Files()
{
    dropViewsOf(i0Data);
    i0Loader->stop();
    SelectI0Files->clearFiles();
    releaseImages(i0Data);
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
        DarkFileName->setText(QFileInfo(fname).fileName());
        DarkExpTime->setText(QString::number(darkData->exposureMs, 'g', 6));
    } else {
        delete darkData;
        darkData = nullptr;
    }
    clearUpdateI0DarkArea();
    clearUpdateI1DarkArea();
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
    const double ms = darkExpTime();
    const bool use = darkData && ms > 0 && std::isfinite(ms);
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
    dispA->showOverLayer = false;
    SeekBar->setValue(no);
    ImgNo->setText(QString::number(no));
    const QList<TiffData *> &stack = shownStack();
    if (no < 0 || no >= stack.size())
        return;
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
    qDebug() << "cBarUpdated" << CBar->min << CBar->max;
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

// ---- overlay, profiles, read-outs and remembered positions

void Body::connectOverlay()
{
    connect(dispA, &DispA::drawImage2, this, &Body::draw);
    connect(dispA, &DispA::mouseMoved0, this, &Body::onMouseMovedInDispA);
    connect(dispA, &DispA::mousePressed0, this, &Body::onMousePressedInDispA);
    // After XafsView::toStars: a plain right click sends the spectrum first.
    connect(dispA, &ImgDispA::mouseRPressed, this, &Body::savePos);
    connect(SelAreaFull, &QAbstractButton::clicked, this, &Body::selAreaFull);
    connect(PosX, &QLineEdit::editingFinished, this, &Body::newCurPos);
    connect(PosY, &QLineEdit::editingFinished, this, &Body::newCurPos);
    connect(PosMem, &QAbstractButton::clicked, this, &Body::savePos);
    connect(PosGo, &QAbstractButton::clicked, this, &Body::rememberPos);
    connect(PosDel, &QAbstractButton::clicked, this, &Body::deletePos);
    connect(CheckVals, &QAbstractButton::clicked, this, &Body::showAnalyzedVals);
}

const TiffData *Body::profileImage(bool i1Shown) const
{
    const QList<TiffData *> &stack = i1Shown ? i1Data : i0Data;
    const int i = (i1Shown ? SelectI1Files : SelectI0Files)->Selected->currentIndex();
    return i >= 0 && i < stack.size() ? stack.at(i) : nullptr;
}

Spectrum Body::rowProfile(int y, int alongHalf, int acrossHalf, bool i1Shown)
{
    // An I1 profile is normalised by the I0 stack, an I0 profile is not.
    return ImageProfiles::rowProfile(profileImage(i1Shown), imageWidth, imageHeight, y, alongHalf, acrossHalf,
                                     i1Shown ? &i0Data : nullptr, FluoType->isChecked());
}

Spectrum Body::columnProfile(int x, int alongHalf, int acrossHalf, bool i1Shown)
{
    return ImageProfiles::columnProfile(profileImage(i1Shown), imageWidth, imageHeight, x, alongHalf,
                                        acrossHalf, i1Shown ? &i0Data : nullptr, FluoType->isChecked());
}

void Body::onMouseMovedInDispA()
{
    // A pointer over a degenerate view window has no pixel: -1 is outside.
    const int ix = ChCoord::truncToInt(dispA->cc.screenToRealX(dispA->mc.x), -1);
    const int iy = ChCoord::truncToInt(dispA->cc.screenToRealY(dispA->mc.y), -1);
    const bool i1Shown = ShowData->isChecked();

    HCross->profile = rowProfile(iy, 1, viewHalfH(), i1Shown);
    HCross->markerPos = ix;
    HCross->update();
    VCross->profile = columnProfile(ix, 1, viewHalfW(), i1Shown);
    // The vertical profile runs from the bottom (x = height - row), so the
    // marker of row iy sits where that row's point is drawn.
    VCross->markerPos = ChCoord::truncToInt(double(imageHeight) - iy);
    VCross->update();

    if (ShowResAnalysis->isChecked()) {
        if (const Analyzed2DRes *m = analyzer->currentMap()) {
            Value->setText(ImageOverlay::mapValueText(*m, ix, iy));
            if (!Edition::isEarlier())
                Value->setCursorPosition(0);
            Value2->setText(ImageOverlay::mapSurfaceText(*m, ix, iy));
        }
    } else if (const TiffData *d = currentShownImage()) {
        Value->setText(ImageOverlay::pixelValueText(*d, ix, iy));
    }
    if (darkData)
        DarkValue->setText(ImageOverlay::darkValueText(*darkData, ix, iy));
}

void Body::onMousePressedInDispA()
{
    const MouseC &mc = dispA->mc;
    qDebug() << "pressed" << dispA->cc.screenToRealX(mc.x) << dispA->cc.screenToRealY(mc.y)
             << MouseC::mouseModeCode(mc.button, mc.modifiers)
             << MouseC::mouseModeCode(mc.pressButton, mc.pressModifiers);
}

void Body::draw(QPainter *p)
{
    const ChCoord &cc = dispA->cc;
    const int hw = viewHalfW();
    const int hh = viewHalfH();
    ImageOverlay::drawCursor(p, cc, curX, curY, hw, hh, imageWidth, imageHeight);

    if (dispA->areaSet || dispA->selecting) {
        p->setPen(QColor(192, 192, 255));
        const QRectF area = dispA->selectedArea();
        p->drawRect(ImageOverlay::screenRect(cc, area));
        BoxSize->setText(ImageOverlay::areaText(area));
    }
    if (i0DarkAreaOn) {
        p->setPen(QColor(192, 255, 192));
        p->drawRect(ImageOverlay::screenRect(cc, i0DarkArea));
    }
    if (i1DarkAreaOn) {
        p->setPen(QColor(255, 192, 192));
        p->drawRect(ImageOverlay::screenRect(cc, i1DarkArea));
    }
    CBar->update();

    if (statsRangeOn && stats.ShowOverImage->isChecked()) {
        p->setPen(QColor(255, 200, 200));
        if (const Analyzed2DRes *m = analyzer->currentMap()) {
            AnalyzeCond ac;
            askAnalyzeCond(ac);
            ImageOverlay::rangeBlocks(cc, *m, ac, statsRangeLow, statsRangeHigh, rangeRects);
            p->drawRects(rangeRects);
        }
    }
    // The statistics panel follows every repaint, except during a scan.
    if (!analyzing)
        showStatistics();

    QStringList items;
    items.reserve(PosSelect->count());
    for (int i = 0; i < PosSelect->count(); ++i)
        items.append(PosSelect->itemText(i));
    p->setPen(QColor(200, 128, 0));
    ImageOverlay::drawPositions(p, cc, items, hw, hh);
}

void Body::selAreaFull()
{
    if (imageWidth <= 0 || imageHeight <= 0)
        return;
    // The area is half-open, [0, width) x [0, height): every pixel.
    dispA->setSelectedArea(0, 0, imageWidth, imageHeight);
}

// A typed coordinate as an int by truncation; -1 (outside) when it has none.
static int typedCoordinate(const QLineEdit *e)
{
    bool ok = false;
    const double v = e->text().toDouble(&ok);
    return ChCoord::truncToInt(ok ? v : 0.0, -1);
}

void Body::moveCurrentTo(int x, int y)
{
    // A coordinate outside the first I1 image leaves that coordinate as it was.
    const TiffData *first = i1Data.first();
    if (x >= 0 && x < first->width)
        curX = x;
    if (y >= 0 && y < first->height)
        curY = y;
    showXafsSpectrum();
}

void Body::newCurPos()
{
    if (i1Data.isEmpty())
        return;
    const int x = typedCoordinate(PosX);
    const int y = typedCoordinate(PosY);
    moveCurrentTo(x, y);
}

void Body::savePos()
{
    PosSelect->addItem(RememberedPositions::itemText(PosLbl->text(), PosX->text(), PosY->text()));
    updatePosLbl();
}

void Body::updatePosLbl()
{
    PosLbl->setText(RememberedPositions::nextLabel(PosLbl->text()));
}

void Body::rememberPos()
{
    if (i1Data.isEmpty())
        return;
    QString label;
    int x = 0;
    int y = 0;
    RememberedPositions::parseItem(PosSelect->currentText(), label, x, y);
    moveCurrentTo(x, y);
}

void Body::deletePos()
{
    const int i = PosSelect->currentIndex();
    if (i >= 0)
        PosSelect->removeItem(i);
    update();
    dispA->update();
}

void Body::showAnalyzedVals()
{
    const Analyzed2DRes *m = analyzer->currentMap();
    if (!m)
        return;
    qDebug() << "vals of " << m->name;
    for (int iy = 0; iy < m->cond.height; ++iy)
        for (int ix = 0; ix < m->cond.width; ++ix)
            qDebug().noquote() << QString::asprintf("%4d %4d %15.6f %15.6f", ix, iy, m->valueAt(ix, iy),
                                                    m->procValueAt(ix, iy));
}

// ---- spectrum at a point

Spectrum Body::rawXafsAt(int x, int y, int hw, int hh)
{
    const double darkMs = darkExpTime();
    const bool darkUsable = darkData && darkMs > 0 && std::isfinite(darkMs);
    if (darkData && !darkUsable && DarkExpTime->text() != refusedDarkExpText) {
        qDebug() << "Dark exposure time" << DarkExpTime->text() << "is not a positive number: dark image not used";
        refusedDarkExpText = DarkExpTime->text();
    }
    if (i1DarkAreaOn)
        updateI1DarkArea();
    if (i0DarkAreaOn)
        updateI0DarkArea();

    absorption.i1 = &i1Data;
    absorption.i0 = &i0Data;
    absorption.dark = darkUsable ? darkData : nullptr;
    absorption.darkExpMs = darkMs;
    absorption.i1ExpMs = SelectI1Files->expTimeMS();
    absorption.i0ExpMs = SelectI0Files->expTimeMS();
    absorption.i1DarkValues = i1DarkAreaOn ? &i1DarkValues : nullptr;
    absorption.i0DarkValues = i0DarkAreaOn ? &i0DarkValues : nullptr;
    absorption.useI0 = UseI0->isChecked();
    absorption.fluorescence = FluoType->isChecked();
    // Only a file that gave an I0 series can stand for the I0 signal.
    absorption.totalI0 = !totalI0ofI1.points.isEmpty() && !totalI0ofI1.i0.points.isEmpty() ? &totalI0ofI1.i0 : nullptr;
    absorption.imageWidth = imageWidth;
    absorption.imageHeight = imageHeight;
    return absorption.rawXafsAt(x, y, hw, hh);
}

Spectrum Body::rawSpectrumAt(int x, int y, int hw, int hh) const
{
    Spectrum s;
    if (x < 0 || y < 0 || x >= imageWidth || y >= imageHeight)
        return s;
    for (const TiffData *d : i1Data)
        s.append(QPointF(d->energy, d->boxSum(x, y, hw, hh)));
    return s;
}

double Body::energyShiftAt(int ix, int iy) const
{
    const qint64 mx = qint64(detectorX) + ix - eShiftMapX0;
    const qint64 my = qint64(detectorY) + iy - eShiftMapY0;
    if (mx < 0 || mx >= eShiftMap.cond.width || my < 0 || my >= eShiftMap.cond.height)
        return 0;
    if (QuadSurfFittedEShift->isChecked())
        return eShiftMap.surfaceAt(double(mx), double(my));
    return eShiftMap.valueAt(int(mx), int(my));
}

void Body::showXafsSpectrum(double x, double y)
{
    // Only a position an int can hold becomes the current one.
    const double limit = double(std::numeric_limits<int>::max());
    if (!(std::fabs(x) < limit) || !(std::fabs(y) < limit))
        return;
    curX = int(x);
    curY = int(y);
    showXafsSpectrum();
}

void Body::showXafsSpectrum()
{
    if (inShowXafsSpectrum)
        return;
    inShowXafsSpectrum = true;

    const TiffData *current = currentShownImage();
    spectrumView->markerE = current ? current->energy : -1;
    spectrumView->update();

    const double e = energyShiftAt(curX, curY);
    const SuggestElm sElm = suggestElmFromUi();
    const int hw = viewHalfW();
    const int hh = viewHalfH();
    const Spectrum mu = rawXafsAt(curX, curY, hw, hh);
    // Straight lines unless the calibration panel asks for Victoreen lines.
    const int bgType = calibCtrl->TargetBGVictreen->isChecked() ? 0 : 1;
    const XafsSpectrum spectrum(mu, QStringLiteral("body-show"), bgType, e, sElm);
    const double r = spectrumView->setXafsSpectrum(spectrum);
    // During a 2D analysis the analyzer belongs to the scan.
    if (!analyzing) {
        analyzer->currentSpectrum = spectrum;
        analyzer->analyzeSpectrum(analyzer->currentSpectrum, sElm);
        analyzer->spectrumView->setXafsSpectrum(analyzer->currentSpectrum);
    }

    if (DMut) {  // the earlier form has no read-outs
        DMut->setText(QString::number(spectrum.dMut, 'g', 4));
        SigmaPre->setText(QString::number(spectrum.pre.rms, 'g', 4));
        SigmaPost->setText(QString::number(spectrum.post.rms, 'g', 4));
        DMut->setCursorPosition(0);
        SigmaPre->setCursorPosition(0);
        SigmaPost->setCursorPosition(0);
    }
    PosX->setText(QString::asprintf("% 4d", curX));
    PosY->setText(QString::asprintf("% 4d", curY));
    EShiftOnTbl->setText(QString::asprintf("%6.3f", e));
    EShiftFromStd->setText(QString::asprintf("%5.2f", r));

    spectrumView->setRawSpectrum(rawSpectrumAt(curX, curY, hw, hh));
    emit currentPosition(curX, curY, hw, hh);
    inShowXafsSpectrum = false;
}

void Body::selectedNewRef()
{
    dispImgSelected(false);
}

// A file that cannot be read leaves no total I0 in force.
static void readTotalI0(XafsSpectrum &total, const QString &fname)
{
    if (!total.readXafsFile(fname))
        total = XafsSpectrum();
    const Spectrum &i0 = total.i0;
    for (qsizetype k = 0; k < total.points.size(); ++k) {
        const double x = total.energyAt(int(k));
        qDebug() << x << (k < i0.points.size() ? i0.points.at(k).y() : 0.0);
    }
}

void Body::newTotalI0ofI1File(QString fname)
{
    readTotalI0(totalI0ofI1, fname);
}

void Body::newTotalI0ofI0File(QString fname)
{
    readTotalI0(totalI0ofI0, fname);
}

void Body::selectedBG(QString fname)
{
    bgLoaded = bgSpectrum.readXafsFile(fname);
    if (bgLoaded) {
        bgView.setXafsSpectrum(bgSpectrum);
        bgView.fitXRange();
    }
}

void Body::clearedBG()
{
    bgLoaded = false;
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

void Body::execCalibration()
{
    if (calibrating) {
        // The block in flight has finished; the next turn does nothing.
        calibration.stop();
        calibrating = false;
        calibrationEnded();
        return;
    }
    if (i1Data.isEmpty())
        return;
    const QRectF area = dispA->areaSet ? dispA->selectedArea() : dispA->viewWindow();
    if (!calibration.begin(stdSpectrum, imageWidth, imageHeight, analyzeHalfW(), analyzeHalfH(), area,
                           eShiftMap)) {
        debugLog(QStringLiteral("Calibration refused: no standard spectrum or no image"));
        return;
    }
    calibrating = true;
    calibWalker = calibration.cond();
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
    if (!calibrating || !calibration.running())
        return;
    // The stack may have been cleared or replaced between two turns.
    if (i1Data.isEmpty() || imageWidth != calibration.cond().width || imageHeight != calibration.cond().height) {
        debugLog(QStringLiteral("Calibration stopped: the images changed"));
        calibration.stop();
        calibrating = false;
        calibrationEnded();
        return;
    }
    const AnalyzeCond &c = calibration.cond();
    if (c.newLine)
        emit calibProgress(calibration.progress());
    EnergyCalibration::Settings settings;
    settings.method = calibCtrl->CalibTypeInnerP->isChecked() ? EnergyCalibration::InnerP
                                                               : EnergyCalibration::DMidx;
    settings.bgType = calibCtrl->TargetBGVictreen->isChecked() ? 0 : 1;
    settings.initialERange = calibCtrl->initialERange();
    settings.eStep = calibCtrl->eStep();
    settings.minEStep = calibCtrl->minEStep();
    settings.sElm = suggestElmFromUi();
    const Spectrum mu = rawXafsAt(c.ix, c.iy, viewHalfW(), viewHalfH());
    if (calibration.calibrateBlock(mu, stdSpectrum, settings, eShiftMap))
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
    calibration.stop();
    calibrating = false;
    eShiftMap.clear();
    calibCtrl->setWidth(0);
    calibCtrl->setHeight(0);
    calibCtrl->setXOffset(0);
    calibCtrl->setYOffset(0);
    eShiftMapX0 = eShiftMapY0 = 0;
    dispA->update();
    calibrationEnded();
}

void Body::saveEMap(QString fname)
{
    if (!EShiftMapFile::save(fname, eShiftMap, calibWalker, calibCtrl->edgeEnergy(), stdSpectrum.midx,
                             calibCtrl->crystalSpacing(), calibCtrl->xOffset(), calibCtrl->yOffset(),
                             calibCtrl->SelectStd->Selected->text())) {
        debugLog(QStringLiteral("Can not write ") + fname);
        return;
    }
    calibCtrl->EMPFileName->setText(fname);
}

void Body::loadEMap(QString fname)
{
    debugLog(QStringLiteral("loading emap ") + fname);
    EMPHeader empH;
    loadMap(fname, eShiftMap, empH);
}

void Body::loadMap(QString fname, Analyzed2DRes &map, EMPHeader &empH)
{
    const auto r = EShiftMapFile::load(fname, map, empH, calibCtrl->edgeEnergy(),
                                       calibCtrl->CheckSize->isChecked(), imageWidth, imageHeight);
    if (r == EShiftMapFile::LoadResult::Loaded) {
        if (&map == &eShiftMap) {
            // A run would go on writing blocks of its own size into the new map.
            calibration.stop();
            calibrating = false;
            calibrationEnded();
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
    emit finishBatchExec(int(calib_load_map));
}

// ---- dark check, error-point mask, sum-up, Fourier check, statistics,
// ---- image-processing links and deglitch

void Body::connectChecks()
{
    connect(analyzer2, &Analyzer2::startCollectQInfo, this, &Body::startCollectQInfo);
    connect(analyzer2, &Analyzer2::askedDarkCheck, this, &Body::darkCheck);
    connect(analyzer2, &Analyzer2::useErrPMaskToggled, this, &Body::useErrPMaskToggled);
    // The settings key in any case; the list's use flag follows a good read only.
    if (configStore.upperKeys().contains(QStringLiteral("ERRPOINTS"))) {
        const QString name = configStore.configValue(QStringLiteral("ErrPoints"), QString());
        if (globalErrPoints.read(name, false)) {
            globalErrPoints.use = true;
            analyzer2->setUseErrPMaskEnabled(true);
            analyzer2->setErrPMaskFileName(globalErrPoints.fileName);
        } else {
            analyzer2->setUseErrPMaskEnabled(false);
        }
    }

    connect(&imgProc, &ImgProc::askGiveData, this, &Body::giveProcData);
    connect(&imgProc, &ImgProc::imgShift, this, &Body::setImgShift);
    connect(&imgProc, &ImgProc::askClearAllShifts, this, &Body::clearAllShifts);
    connect(ExecFourierA, &QAbstractButton::clicked, this, &Body::execFourierA);
    connect(analyzer, &Analyzer::askSumUp, this, &Body::doSumUp);
    // The window opens on the figures of the current map.
    connect(ShowStatistics, &QAbstractButton::clicked, this, &Body::showStatistics);
    connect(ShowStatistics, &QAbstractButton::clicked, &stats, &QWidget::show);
    connect(&stats, &Stats::rangeSelected, this, &Body::selectedRangeInStats);
    connect(DeGlitch, &QAbstractButton::clicked, this, &Body::deglitch);
    statsRangeOn = false;
    statsRangeLow = 0;
    statsRangeHigh = 1;
}

void Body::darkCheck()
{
    if (i1Data.isEmpty())
        return;
    DarkCheck::run(i1Data, analyzer2->darkThreshold(), analyzer2->histogramMax(), analyzer2->histogramBins(),
                   globalErrPoints, QDir::currentPath());
}

void Body::useErrPMaskToggled(bool f)
{
    globalErrPoints.use = f;
}

void Body::startCollectQInfo()
{
}

void Body::doSumUp()
{
    AnalyzeCond ac;
    askAnalyzeCond(ac);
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
    FourierCheck::run(i1Data.first(), int(i1Data.size()), ac,
                      [this](int x, int y, int hw, int hh) { return rawSpectrumAt(x, y, hw, hh); }, fftBuffers);
}

void Body::giveProcData()
{
    if (i1Data.isEmpty())
        return;
    const int i = SelectI1Files->Selected->currentIndex();
    imgProc.setImageData(i >= 0 && i < i1Data.size() ? i1Data.at(i) : nullptr);
}

void Body::setImgShift(TiffData *target, int dx, int dy)
{
    // The panel may still name an image that a reload has deleted.
    if (!target || !(i1Data.contains(target) || i0Data.contains(target)))
        return;
    target->shiftX = dx;
    target->shiftY = dy;
}

void Body::clearAllShifts()
{
    for (QList<TiffData *> *stack : {&i1Data, &i0Data})
        for (TiffData *d : std::as_const(*stack)) {
            d->shiftX = 0;
            d->shiftY = 0;
        }
}

void Body::showStatistics()
{
    Analyzed2DRes *m = analyzer->currentMap();
    if (!m)
        return;
    AnalyzeCond ac;
    askAnalyzeCond(ac);
    stats.calcStatistics(m, ac);
}

void Body::selectedRangeInStats()
{
    statsRangeOn = true;
    statsRangeLow = stats.committedLo;
    statsRangeHigh = stats.committedHi;
    dispA->update();
    update();
}

void Body::deglitch()
{
    Analyzed2DRes *m = analyzer->currentMap();
    if (!m)
        return;
    m->setDeglitchConds(doubleOf(DeGlitchFactor), doubleOf(DeGlitchRatio));
    m->useProc = true;
    m->genImg();
    m->deglitch();
    dispA->update();
    update();
}
