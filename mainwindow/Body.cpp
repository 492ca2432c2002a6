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
#include "display/PictureArea.h"
#include "earlier/Edition.h"
#include "earlier/ResultReadout.h"
#include "frame/ConfigStore.h"
#include "frame/ElementTable.h"
#include "frame/FieldWidth.h"
#include "frame/Globals.h"
#include "frame/Logging.h"
#include "frame/PanelNote.h"
#include "frame/ScreenScrollArea.h"
#include "frame/TaskThread.h"
#include "frame/Utils.h"
#include "frame/VictoreenTable.h"
#include "frame/WindowPlacement.h"
#include "input/BoxSumTable.h"
#include "input/EOFSetup.h"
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

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextDocument>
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
    fitFields();
    // The picture takes the shape of the image, so that the fitted view
    // shows it whole on any screen; the cross sections line up with it.
    (new PictureArea(dispA, gridLayout_5))->alignSections(HCross, VCross);
    // Laid out from the start, so that the window keeps its size when the
    // first message comes.
    statusBar();
    // A screen too small for the window scrolls its panels; the status bar
    // stays in view.
    ScreenScrollArea::wrap(this);
    // Windows that grow after they open stay wholly on their screens; the
    // panel the user works in shows the lines of what it was refused.
    WindowPlacement::keepWindowsOnScreen();
    PanelNote::watchInput();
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

    WindowPlacement::showOnClick(ShowImgProc, &imgProc);
    connect(dispA, &ImgDispA::mouseMoved, &stats, &Stats::pointedAt);
    connectChecks();

    setupCommandEntry();

    setupBackgroundWindows();
    inShowXafsSpectrum = false;

    runStartupBatch();
    // Kept at its minimum size by its layout; not shown. The earlier panel
    // keeps its form size.
    if (!Edition::isEarlier())
        analyzer->resize(1, 1);
    FieldWidth::openAtSizeHint(this);
    stars.connectToStars();
}

Body::~Body()
{
    // The maps a scan fills come back before anything goes; the recorder's
    // thread ends with nothing left to run.
    settleRecording();
    recorderThread.reset();
    // No worker may run while its objects go: a build of a scan's tables
    // is stopped and waited for (it calls back into this window).
    dropScanTables();
    if (tablePool)
        tablePool->waitForDone();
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
    // The bar is a child of this window and goes with it.
    if (globalColorBar == CBar)
        globalColorBar = nullptr;
}

void Body::closeEvent(QCloseEvent *event)
{
    Q_UNUSED(event);
    emit finishing();
}

void Body::endProgramAtFinishing()
{
    auto ended = std::make_shared<bool>(false);
    connect(this, &Body::finishing, qApp, [this, ended] {
        if (*ended)
            return;
        *ended = true;
        ctLink.shutDown();
        QApplication::closeAllWindows();
        // Not the quit that the last window's close posts: a window shown
        // before that quit is handled (a panel a batch line opens, work
        // that waited) takes it back, and the program would go on without
        // its main window. The work still under way stops as the window
        // goes, after the loop.
        QCoreApplication::exit(0);
    });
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
    qCDebug(lcMainWindow) << name << key << host << port;
}

void Body::setupBatch()
{
    batchThread = new QThread;
    batchDispatcher = new BatchDispatcher(nullptr);
    batchDispatcher->moveToThread(batchThread);
    batchThread->start(QThread::InheritPriority);
    batchCtrl = new BatchCtrl(nullptr);
    batchCtrl->setDispatcher(batchDispatcher);
    WindowPlacement::showOnClick(BatchCtrlB, batchCtrl);
    connect(batchCtrl->Stop, &QAbstractButton::clicked, this, &Body::batchStopped);
    // Across threads, so queued.
    connect(this, &Body::finishBatchExec, batchDispatcher, &BatchDispatcher::finishBatchExec);
}

void Body::setupCalibration()
{
    calibrating = false;
    eShiftMap.setNo(0);
    calibCtrl = new CalibCtrl(nullptr);
    WindowPlacement::showOnClick(OpenCalibCtrl, calibCtrl);
    connect(calibCtrl, &CalibCtrl::newStdFileLoaded, this, &Body::newStdFile);
    connect(calibCtrl, &CalibCtrl::stdFileSaid, this, &Body::tellFileSaid);
    // Queued: a click during a run is handled after the block in flight.
    connect(calibCtrl, &CalibCtrl::execCalibration, this, &Body::execCalibration, Qt::QueuedConnection);
    calibCtrl->calibrationUnderWay = [this] { return calibrationUnderWay(); };
    // Queued to itself: one block per event-loop turn.
    connect(this, &Body::doCalibNextPoint, this, &Body::calibNextPoint, Qt::QueuedConnection);
    connect(this, &Body::calibProgress, calibCtrl, &CalibCtrl::progress);
    connect(this, &Body::doFinishCalib, this, &Body::finishCalib);
    connect(calibCtrl, &CalibCtrl::saveEMap, this, &Body::saveEMap);
    connect(calibCtrl, &CalibCtrl::loadEMap, this, &Body::loadEMap);
    connect(calibCtrl, &CalibCtrl::clearMap, this, &Body::clearShiftMap);
    connect(NormalizeEShift, &QAbstractButton::clicked, this, &Body::normalizeEShift);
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
    analyzer->scanUnderWay = [this] { return scanUnderWay(); };
    connect(analyzer, &Analyzer::finished, this, &Body::analyzeASpectrumFinished);
    connect(analyzer, &Analyzer::elementsRebuilt, this, [this] {
        resultMaps.elemMaps.clear();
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
    connect(analyzer, &Analyzer::elementsNote, this,
            [this](const QString &line) { tellUser(line, executingCommand); });
    connect(analyzer, &Analyzer::spectrumFileSaid, this, &Body::tellFileSaid);
    analyzer->spectrumView->show();
}

void Body::setupAnalyzer2()
{
    analyzer2 = new Analyzer2(nullptr);
    ShowAnalyzer2->setVisible(ShowAnalyzer2Button);
    WindowPlacement::showOnClick(ShowAnalyzer2, analyzer2);
    connect(analyzer, &Analyzer::showAnalyzer2, analyzer2, [this] { WindowPlacement::bringForward(analyzer2); });
    connect(this, &Body::doCollectQInfo, analyzer2, &Analyzer2::doCollectQInfo);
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
    // Queued from the interpreter's thread: the link hears of its batches'
    // ends after the reports that ended them have been handled here.
    connect(batchDispatcher, &BatchDispatcher::batchWorkEnded, &ctLink, &CTLink::batchWorkEnded);
}

void Body::execCmdSlot(CmdLine cmd, bool inRem)
{
    cmdExecutor->execute(cmd, inRem);
}

void Body::tellUser(const QString &line, bool fromCommand)
{
    // The names in it (of files, from commands or peers) can neither end
    // the line nor forge another.
    const QString shown = escapedForLine(line);
    // A panel's line may land among the lines of a command under way: it
    // says whose it is (RemoteControlLinesTest::linesForTheUserAtTheWindow,
    // BodyCalibrationRunsTest::stopsAreSaid).
    const QString logged = fromCommand ? shown : tr("Panel: %1").arg(shown);
    // A text the interpreter left without a line end (an echo) keeps its line.
    const bool midLine = batchCtrl->BatchLogs->document()->lastBlock().length() > 1;
    batchCtrl->Log((midLine ? QStringLiteral("\n") : QString()) + logged + QLatin1Char('\n'));
    // The user at the window reads the status bar; a controller's work is
    // said there too, since no one may be reading the log for it.
    statusBar()->showMessage(shown);
    // A panel may lie over that bar: the one the user works in says its
    // own line itself.
    if (!fromCommand) {
        QWidget *panel = PanelNote::lastInputWindow();
        if (panel && panel != this)
            PanelNote::show(panel, shown);
    }
}

void Body::askedBatchExecRaw(QStringList cmds, quint64 batch)
{
    batchCtrl->dispatchCmds(batchOfLines(cmds), batch);
}

void Body::askedBatchExec(EX_CMD_ID id, QString params)
{
    batchCtrl->dispatchCmds(batchOfCommand(id, params));
}

void Body::setupSpectrumWindow()
{
    spectrumView = new XafsView(nullptr);
    spectrumView->setWindowTitle(tr("Spectrum at the position"));
    spectrumView->toStars_->setVisible(
        isFlagOne(configStore.configValue(QStringLiteral("SHOW_SEND_TO_STARS_ON_XAFS_VIEW"), QStringLiteral("0"))));
    WindowPlacement::showOnClick(ShowXafsView, spectrumView);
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
    connect(i1Loader, &LoadTiff::finishLoadFiles, this, [this](EX_CMD_ID id) { loadEnded(true, id); });
    // Said with the load's end (tellLoadEnd), together with the images not taken.
    connect(i1Loader, &LoadTiff::filesRefused, this, [this](EX_CMD_ID, LoadRefusals r) {
        if (!i1Loads.isEmpty())
            i1Loads.first().readers = r;
    });
    i1LoaderThread->start(QThread::InheritPriority);

    i0LoaderThread = new QThread;
    i0Loader = new LoadTiff;
    i0Loader->moveToThread(i0LoaderThread);
    connect(this, &Body::loadI0Files, i0Loader, &LoadTiff::loadTiffsWithCopy, Qt::QueuedConnection);
    connect(i0Loader, &LoadTiff::loaded, this, &Body::loadedI0);
    connect(i0Loader, &LoadTiff::finishLoadFiles, this, [this](EX_CMD_ID id) { loadEnded(false, id); });
    // Said with the load's end (tellLoadEnd), together with the images not taken.
    connect(i0Loader, &LoadTiff::filesRefused, this, [this](EX_CMD_ID, LoadRefusals r) {
        if (!i0Loads.isEmpty())
            i0Loads.first().readers = r;
    });
    i0LoaderThread->start(QThread::InheritPriority);

    connect(SelectI1Files, &SelectDataFiles::filesSelected, this, &Body::readI1Files);
    for (SelectDataFiles *panel : {SelectI1Files, SelectI0Files}) {
        connect(panel->eofSetup, &EOFSetup::referenceSaid, this, &Body::tellFileSaid);
        connect(&panel->additionalSetup, &SelectDataFilesAdditionalSetup::errPointsSaid, this, &Body::tellFileSaid);
    }
    connect(SelectI0Files, &SelectDataFiles::filesSelected, this, &Body::readI0Files);
    connect(SelectI1Files, &SelectDataFiles::clear, this, &Body::clearI1Files);
    connect(SelectI0Files, &SelectDataFiles::clear, this, &Body::clearI0Files);
    connect(SelectI1Files, &SelectDataFiles::currentIndexChanged, this, &Body::showData);
    connect(ImgNo, &QLineEdit::editingFinished, this, &Body::newImageNo);
    connect(UseI0, &QAbstractButton::toggled, this, [this](bool on) {
        if (on)
            tellI0SizeMismatch(executingCommand);
    });

    darkData = nullptr;
    WindowPlacement::showOnClick(SelectDark, &darkDialog);
    connect(ClearDark, &QAbstractButton::clicked, this, &Body::clearDark);
    connect(&darkDialog, &QFileDialog::fileSelected, this, &Body::selectedDark);
    darkExpTimeInForce = DarkExpTime->text();
    connect(DarkExpTime, &QLineEdit::editingFinished, this, &Body::darkExpTimeEntered);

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
    connect(TotalI0ofI1XAFS, &XafsFileSelect::cleared, this, [this] { clearedTotalI0(totalI0ofI1); });
    TotalI0ofI0XAFS->setMaxSelectBW(50);
    TotalI0ofI0XAFS->setMaxClearBW(50);
    connect(TotalI0ofI0XAFS, &XafsFileSelect::newFile, this, &Body::newTotalI0ofI0File);
    connect(TotalI0ofI0XAFS, &XafsFileSelect::cleared, this, [this] { clearedTotalI0(totalI0ofI0); });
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
    WindowPlacement::showOnClick(SelectBG, &bgFileSelect);
    WindowPlacement::showOnClick(ShowBG, &bgView);
    connect(&bgFileSelect, &XafsFileSelect::newFile, this, &Body::selectedBG);
    connect(&bgFileSelect, &XafsFileSelect::cleared, this, &Body::clearedBG);
}

// ---- small slots of the window

void Body::dispImgSelected(bool)
{
    if (ShowData->isChecked() || ShowI0->isChecked()) {
        // An image kind leaves map mode, also when its stack has no image.
        dispA->showOverLayer = false;
        showData(shownPanel()->Selected->currentIndex());
    }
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

void Body::fitFields()
{
    FieldWidth::fit({vHWidth_, vVWidth_, aHWidth_, aVWidth_, ImgNo}, FieldWidth::wholeNumber(4));
    // Image pixels as "% 4d" writes them.
    FieldWidth::fit({PosX, PosY}, FieldWidth::wholeNumber(4, true));
    // A map value with four decimals and thousands separators, or a pixel
    // value with four significant digits.
    FieldWidth::fit({Value}, QStringList{QStringLiteral("-88,888.8888")} + FieldWidth::result4());
    // A position label as the window counts them on.
    FieldWidth::fit({PosLbl}, QStringLiteral("MM000"));
    FieldWidth::fit({SuggestingElm}, FieldWidth::elementSymbols());
    FieldWidth::fit({DeGlitchFactor, DeGlitchRatio, SuggestingEeV, DPreE, DPostS, ThJumpSigma, DarkExpTime},
                    FieldWidth::parameter());
    FieldWidth::fit({DMut, SigmaPre, SigmaPost}, FieldWidth::result4());
    // The read-outs beside the picture change their texts with every click
    // and load: each keeps the room of the texts it shows of a usual stack
    // and map, so that its row, in some editions and languages the window's
    // widest, does not widen the window and move the picture under the
    // pointer. Kept short: the row must still fit a laptop's screen. The
    // map's fitted surface in the edition's format (an edge energy, a small
    // fraction), a 16-bit dark pixel, the edge against the standard
    // ("%5.2f", eV), the energy shift on the table ("%6.3f", eV), the area.
    FieldWidth::fitLabels({Value2}, {ResultReadout::text(8888.8888), ResultReadout::text(-8.888e-88)});
    FieldWidth::fitLabels({DarkValue}, {QStringLiteral("65,535")});
    FieldWidth::fitLabels({EShiftFromStd}, {QStringLiteral("8888.88")});
    FieldWidth::fitLabels({EShiftOnTbl}, {QStringLiteral("-8.888")});
    FieldWidth::fitLabels({BoxSize}, {ImageOverlay::areaText(QRectF(8888, 8888, 0, 0))});
    // Its form lets the tool box squeeze it to a sliver.
    FieldWidth::fitButtons({SaveDataCfgB});
    FieldWidth::fitToolBox(ToolBox);
}

void Body::runEarlierStartupBatch()
{
    const QStringList lines = configStore.configValues(QStringLiteral("batch"));
    const QString banner = QStringLiteral(" =========== Batchs in Config ==============");
    qCDebug(lcMainWindow) << banner;
    for (const QString &line : lines)
        qCDebug(lcMainWindow) << line;
    qCDebug(lcMainWindow) << banner;
    batchCtrl->dispatchCmds(lines);
}

// ---- form readers

int Body::analyzeHalfW() const { return intOf(aHWidth_); }
int Body::analyzeHalfH() const { return intOf(aVWidth_); }
int Body::viewHalfW() const { return intOf(vHWidth_); }
int Body::viewHalfH() const { return intOf(vVWidth_); }
double Body::suggestedEdgeEnergy() const { return doubleOf(SuggestingEeV); }
double Body::edgeWindowLow() const { return doubleOf(DPreE); }
double Body::edgeWindowHigh() const { return doubleOf(DPostS); }
double Body::noiseFactor() const { return doubleOf(ThJumpSigma); }
double Body::darkExpTime() const { return doubleOf(DarkExpTime); }

int Body::bgTypeFromUi() const
{
    return calibCtrl->TargetBGVictreen->isChecked() ? 0 : 1;
}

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
