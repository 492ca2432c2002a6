#pragma once

#include "analysis/AnalyzeCond.h"
#include "analysis/Analyzed2DRes.h"
#include "analysis/BlockRun.h"
#include "automation/CTLink.h"
#include "automation/Client.h"
#include "automation/CmdLine.h"
#include "automation/Stars.h"
#include "automation/CmdTables.h"
#include "calibration/EMPHeader.h"
#include "calibration/EnergyCalibration.h"
#include "display/ImgProc.h"
#include "display/Stats.h"
#include "frame/FftBuffers.h"
#include "frame/MemoryBudget.h"
#include "frame/SelectImgDialog.h"
#include "input/LoadTiff.h"
#include "input/ScanTables.h"
#include "input/StackBoxSums.h"
#include "mainwindow/EnergyShifts.h"
#include "mainwindow/ResultMaps.h"
#include "mainwindow/ScanRecorder.h"
#include "mainwindow/StackAbsorption.h"
#include "spectra/Spectrum.h"
#include "spectra/SuggestElm.h"
#include "spectra/XafsFileSelect.h"
#include "spectra/XafsSpectrum.h"
#include "spectra/XafsView.h"
#include "ui_Body.h"

#include <QButtonGroup>
#include <QDir>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QRectF>
#include <QSet>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Analyzer;
class Analyzer2;
class BatchCtrl;
class BatchDispatcher;
class CalibCtrl;
class CmdExecutor;
class ErrPoints;
class SaveDataCfg;
class _FileDialog;
class QCloseEvent;
class QThread;
class SelectDataFiles;
class TaskThread;
class TiffData;

// The main window: holds the I1 and I0 image stacks, the dark image and the
// dark areas, shows the current image with its colour bar, computes the
// absorption spectrum under the pointer, and creates and wires the other
// windows, panels and workers.
//
// Threads: everything here runs in the GUI thread. The two loaders live in
// threads of their own and hand their images over through the loaders'
// delivery in the GUI thread; from the moment loadedI1/loadedI0 receive an
// image the window owns it.
class Body : public QMainWindow, public Ui::Body
{
    Q_OBJECT
public:
    explicit Body(QWidget *parent = nullptr);
    ~Body() override;

    // The program ends with this window (main asks for it once): at the
    // first finishing (the window closed, the command quit) the command
    // server stops listening and cuts its peers off, so that its port is
    // another program's at once; every window closes and the event loop
    // returns, whatever runs or waits (a load, a scan, a calibration, a
    // batch) and whatever a later event would show. Held by
    // ProgramEndTest::closingEndsTheProgram (the window closed) and
    // EditionsStartTest::starts (the command quit, in both programs).
    void endProgramAtFinishing();

    // Form readers; each reads its field when called. Half sizes in pixels
    // (0 when the text is not a 32-bit integer; may be negative).
    int analyzeHalfW() const;
    int analyzeHalfH() const;
    int viewHalfW() const;
    int viewHalfH() const;
    double suggestedEdgeEnergy() const;  // eV
    double edgeWindowLow() const;        // eV from the edge energy
    double edgeWindowHigh() const;       // eV from the edge energy
    double noiseFactor() const;
    double darkExpTime() const;  // ms; 0 when the text is not a number
    // A dark image whose exposure time is a positive number that scales it
    // to both stacks' exposures without an infinity.
    bool darkImageUsable() const;
    SuggestElm suggestElmFromUi() const;
    int bgTypeFromUi() const;  // 0 Victoreen lines, else straight lines

    // Absorption spectrum of the bin of (2|hw| + 1) x (2|hh| + 1) pixels
    // centred on (x, y), one point (energy, value) per I1 image, with the
    // dark, dark-area and I0 corrections and no energy shift; empty outside
    // the first I1 image. A dark image that is not darkImageUsable is left
    // out (with a debug line, once per exposure text) instead of dividing by
    // its time.
    Spectrum rawXafsAt(int x, int y, int hw, int hh);
    // (energy, I1 bin sum) per I1 image, without any correction.
    Spectrum rawSpectrumAt(int x, int y, int hw, int hh) const;
    // While the I0 stack divides the spectra (Use I0 on, no total I0 in
    // force) and its images differ in size from the first I1 image
    // (StackAbsorption::misfitI0): a line naming both sizes; else empty.
    // No spectrum is read then: rawXafsAt is empty, and a 2D analysis, a
    // calibration or the spectra of an area are refused with this line.
    QString i0SizeMismatch();
    // While the energies of a stack the spectra read (I1; I0 when it
    // divides them) do not rise strictly (StackOrder::firstOutOfOrder): a
    // line naming the first image out of order; else empty. No spectrum is
    // analysed then: the spectrum under the pointer is shown empty, its
    // windows showing this line, and a 2D analysis, a calibration or the
    // XAFS spectra of an area are refused with it. rawXafsAt itself reads
    // any stack. Held by
    // BodyEnergyOrderTest::analysesRefusedOverEnergiesThatDoNotRise.
    QString energyOrderFault();
    // Why the spectra may not be analysed now: i0SizeMismatch, else
    // energyOrderFault; empty when they may. The one test of a 2D analysis,
    // a calibration and the XAFS spectra of an area before they read them
    // (BodyEnergyOrderTest::analysesRefusedOverEnergiesThatDoNotRise,
    // CmdExecutorLoadsTest::stacksOfOtherSizesGiveNoSpectrum).
    QString spectraUnreadable();
    // Energy shift (eV) of image pixel (ix, iy) from the energy-shift map;
    // 0 where the map does not reach.
    double energyShiftAt(int ix, int iy) const;

    // The stack and panel the display-kind buttons select: I1 for "Data",
    // I0 for every other kind.
    QList<TiffData *> &shownStack();
    SelectDataFiles *shownPanel() const;

    QThread *i1LoaderThread = nullptr;
    QThread *i0LoaderThread = nullptr;
    LoadTiff *i1Loader = nullptr;  // owned
    LoadTiff *i0Loader = nullptr;  // owned
    QList<TiffData *> i1Data;      // images with the sample; owned
    QList<TiffData *> i0Data;      // images without it, ascending energy; owned
    TiffData *darkData = nullptr;  // owned; null when there is none
    SelectImgDialog darkDialog;
    XafsView *spectrumView = nullptr;  // "Spectrum at the position"
    QList<QWidget *> ownedWindows;     // deleted by the destructor
    QButtonGroup displayKindGroup;
    CalibCtrl *calibCtrl = nullptr;  // owned
    // A calibration runs: begun and not yet ended. One that waits to begin
    // is under way too (calibrationUnderWay).
    bool calibrating = false;
    Analyzed2DRes eShiftMap;  // eV per detector pixel
    // Scan record of the map: the last run's, or the header's of the last
    // map file read into eShiftMap; the saved header takes it.
    AnalyzeCond calibWalker;
    EnergyCalibration calibration;  // the run; its statistics stay after it
    // Value range of the current map that the overlay highlights, taken
    // from the statistics panel; off until a range is committed there.
    bool statsRangeOn = false;
    double statsRangeLow = 0;
    double statsRangeHigh = 1;
    XafsSpectrum stdSpectrum;
    int imageWidth = -1;  // of the first I1 image; -1 before any
    int imageHeight = -1;
    int detectorX = 0;  // detector offset of the first I1 image
    int detectorY = 0;
    int eShiftMapX0 = 0;  // detector pixel of the map's first cell
    int eShiftMapY0 = 0;
    int curX = 0;  // current position, image pixels
    int curY = 0;
    // Profiles of the current image of the shown stack (I1 when i1Shown,
    // else I0) along image row y or column x (ImageProfiles): with I1 shown
    // absorption against the I0 stack; empty without a current image or
    // outside the first I1 image's size.
    Spectrum rowProfile(int y, int alongHalf, int acrossHalf, bool i1Shown);
    Spectrum columnProfile(int x, int alongHalf, int acrossHalf, bool i1Shown);
    Analyzer *analyzer = nullptr;  // owned
    // A scan runs: begun and not yet ended. One that waits to begin is
    // under way too (scanUnderWay).
    bool analyzing = false;
    // A scan or a calibration asked for and not yet ended: running, or
    // waiting to begin (its pending start, scanStart or calibStart).
    bool scanUnderWay() const { return analyzing || scanStart.waiting; }
    bool calibrationUnderWay() const { return calibrating || calibStart.waiting; }
    // The two walks over blocks, which exclude each other.
    enum class Work { Scan, Calibration };
    // The line of every stop of a scan or a calibration: how far it came
    // ("... stopped after N of M blocks", walked of inAll; or, not begun,
    // "... stopped before its first block"; a scan stopped at its last
    // step, every block recorded, "... after all M blocks ...; the maps
    // are whole") and why (cause, when not empty). Whole is said of a scan
    // begun with walked >= inAll > 0 alone: one block short leaves maps that
    // no save passes (Body2DAnalysisStopsTest::stopLineSaysHowFarTheWalkCame,
    // Body2DAnalysisStopsTest::stopsOfAScanAreSaid,
    // Body2DAnalysisStopsTest::stopAtTheScansEndWaitsForOneMapAtMost,
    // BodyCalibrationRunsTest::stopsAreSaid).
    static QString stopLine(Work work, bool begun, qint64 walked, qint64 inAll, const QString &cause);
    // Summed-area tables of the I1 and I0 stacks, for the spectra of an
    // area whose bins overlap so much that the tables pay
    // (StackBoxSums::tablesPay; a scan builds tables of its own,
    // runningScanTables); the save releases them when it ends, so no table
    // outlives it. They follow
    // every load, clear and replacement of the stacks' images; code that
    // changes a stack or its pixels in another way calls setStack itself.
    StackBoxSums i1BoxSums;
    StackBoxSums i0BoxSums;
    // A scan hands its blocks to the analyzer in runs of runBlocks, which
    // the worker analyses on a pool of threads while the next run is built;
    // false: one block per request set. Both fill the same maps with the
    // same bits. Taken when a scan starts. A run's hand-over between the
    // threads costs as much as a few hundred one-pixel blocks, hence long runs.
    bool scanInRuns = true;
    int runBlocks = 1024;
    // Runs the pool analyses at once while the scan lasts: enough to keep
    // it busy while answers and new runs cross between the threads. As many
    // at most wait for the recorder, handed over and not yet recorded: what
    // a stop waits for.
    int runsAhead = 4;
    // Runs sent and not yet handed over to the recorder: in the pool, or
    // answered and waiting in the window for their turn, for the maps' lay
    // or for room at the recorder, while the pool goes on; at this many the
    // pool waits. A bound on the answers' memory: 64 runs of 1024 blocks
    // keep some 50 MB in a scan of four elements
    // (Body2DAnalysisMapsTest::runsGoOnWhileTheRecorderIsHeld).
    int runsKept = 64;
    // Whether a scan in runs sums its bins through summed-area tables:
    // where they pay (StackBoxSums::tablesPay), or always or never where
    // tests and benchmarks compare the two ways (the same bits).
    enum class TablesChoice { WherePaying, Always, Never };
    TablesChoice scanTablesChoice = TablesChoice::WherePaying;
    // The running scan's tables (null while it reads without them, and
    // while no scan runs): built in the threads of a pool of their own
    // while the window goes on, its runs sent once they are made and read
    // through them in the analysis pool.
    std::shared_ptr<const ScanTables> runningScanTables() const { return scanTables; }
    // For tests: called in each thread that builds a scan's tables, before
    // it fills its first.
    std::function<void()> tablesBuildHook;
    // For tests: called in the thread that lays and fills a scan's maps,
    // before each of its steps (the lay, each run or block, each picture).
    std::function<void()> recordHook;
    // For tests: handed to each scan's recorder (ScanRecorder::beforeEachMap),
    // called there before each map its end renders and each picture its
    // auto-save writes.
    std::function<void(const std::atomic<bool> &stopping)> endMapHook;
    AnalyzeCond scanCond;
    // The analyzer's maps (not owned) that the last 2D analysis filled or
    // the running one will hand back filled: during a scan they hold no
    // buffers, as the scan's recorder fills maps of its own (ScanRecorder).
    ResultMaps resultMaps;
    // The analyzer's maps a scan of the selection fills (not yet laid).
    ResultMaps scanMaps(const AnalysisSelection &sel) const;
    // Save dialogs and the data-save options; deleted through ownedWindows.
    _FileDialog *imageSaveDialog = nullptr;
    _FileDialog *dataSaveDialog = nullptr;
    SaveDataCfg *saveDataCfg = nullptr;
    _FileDialog *eachSpectrumSaveDialog = nullptr;
    Analyzer2 *analyzer2 = nullptr;   // owned
    QThread *batchThread = nullptr;
    BatchDispatcher *batchDispatcher = nullptr;  // lives in batchThread; owned
    BatchCtrl *batchCtrl = nullptr;              // batch window; owned
    ImgProc imgProc;
    FftBuffers fftBuffers;
    bool bgLoaded = false;
    XafsFileSelect bgFileSelect;
    XafsSpectrum bgSpectrum;
    XafsView bgView;
    bool i0DarkAreaOn = false;
    bool i1DarkAreaOn = false;
    QRectF i0DarkArea;  // image pixels
    QRectF i1DarkArea;
    QList<double> i0DarkValues;  // per image: area mean minus the dark image's
    QList<double> i1DarkValues;
    XafsSpectrum totalI0ofI1;  // measured total I0, by image index
    QString totalI0ofI1File;   // its file, while it is in force
    XafsSpectrum totalI0ofI0;
    Stats stats;
    bool useStars = true;  // the setting USE_STARS
    Stars stars;           // never shown; filled from the settings
    Client client;         // outgoing link for spectra
    CTLink ctLink;         // command link of an outside controller
    std::unique_ptr<CmdExecutor> cmdExecutor;
    // A calib_exec started the running calibration and waits for its end;
    // calibJob is that line's token.
    bool calibCmdPending = false;
    JobToken calibJob = 0;
    // True while the command executor carries out a command (the part it
    // does before it returns), and the token of its line (0 for a command
    // not sent by the interpreter). Work started meanwhile reports its end
    // with that token; work started otherwise with 0.
    bool executingCommand = false;
    JobToken executingJob = 0;
    // A line for the user about what was refused, stopped or not written,
    // into the batch window's log and onto the main window's status bar,
    // whoever asked for the work. fromCommand: a command line asked for the
    // work it reports on; otherwise a panel did, and the log's line begins
    // "Panel: ", so that it cannot pass for the line of a command under way
    // (RemoteControlLinesTest::linesForTheUserAtTheWindow). Control characters
    // in it are shown escaped (escapedForLine).
    void tellUser(const QString &line, bool fromCommand);
    bool inShowXafsSpectrum = false;

signals:
    void findFirstDEdgeAtAPoint();
    void findNextDEdgeAtAPoint();
    void noMorePointsToFindDEdge();
    // A load request for a loader thread. errPs is the panel's bad-pixel
    // list, which the images keep; errPsCopy is the readers' copy of it,
    // taken in the GUI thread when the request is made. firstReplaces: a
    // "New" load whose first image frees the stack it replaces, lent to its
    // claims until then (LoadTiffJob::firstReplaces).
    void loadI1Files(QStringList files, bool ignoreLive, int skip, int cutFirst, int cutLast,
                     ErrPoints *errPs, EX_CMD_ID id, std::shared_ptr<ErrPoints> errPsCopy, bool firstReplaces);
    void loadI0Files(QStringList files, bool ignoreLive, int skip, int cutFirst, int cutLast,
                     ErrPoints *errPs, EX_CMD_ID id, std::shared_ptr<ErrPoints> errPsCopy, bool firstReplaces);
    void finishing();
    // The end of work: id the command's (4 an I1 load, 5 an I0 load, 116 a
    // 2D analysis, ...), job the token of the line that started it, 0 for
    // work no line started. Every line sent to the executor gets exactly one
    // report with its token.
    void finishBatchExec(int id, quint64 job);
    void doCollectQInfo(AnalyzeCond ac);
    void doCalibNextPoint();
    void doFinishCalib();
    void calibProgress(double p);
    void currentPosition(int ix, int iy, int hw, int vw);

public slots:
    void dispImgSelected(bool);
    void newImageNo();

    void clearI1Files();
    void clearI0Files();
    void readI1Files(QStringList files, bool newFile);
    void readI0Files(QStringList files, bool newFile);
    void finishedLoadI1Files();
    void finishedLoadI0Files();
    void showData(int no);
    void selectedDark(QString fname);
    void clearDark();
    // The typed dark exposure time: one with which the dark image cannot be
    // used is refused, and the field shows again the time in force.
    void darkExpTimeEntered();
    void prev();
    void next();
    void sliderMoved(int idx);
    void cBarUpdating();
    void cBarUpdated();
    void loadedI1(TiffData *data, int fNo, int totalFiles);
    void loadedI0(TiffData *data, int fNo, int totalFiles);
    void seekImage(int imgNo);
    void setI0DarkArea();
    void setI1DarkArea();
    void clearUpdateI0DarkArea();
    void clearUpdateI1DarkArea();
    void updateI0DarkArea();
    void updateI1DarkArea();
    void clearI0DarkArea();
    void clearI1DarkArea();

    void showXafsSpectrum(double x, double y);
    void showXafsSpectrum();
    // Overlay of the image view and the pointer's read-outs and profiles.
    void draw(QPainter *p);
    void onMouseMovedInDispA();
    void onMousePressedInDispA();
    // Selects the whole first I1 image, width x height; nothing without one.
    void selAreaFull();
    // Remembered positions: the items "[label] x y" of PosSelect.
    void newCurPos();
    void savePos();
    void rememberPos();
    void deletePos();
    void updatePosLbl();
    // Debug dump of the current result map, one line per pixel.
    void showAnalyzedVals();
    void selectedNewRef();
    void clearedBG();
    void selectedBG(QString fname);
    // The total I0 chosen: point i of its I0 series divides I1 image i
    // (0 past its end), every data line of its file in its place
    // (XafsSpectrum::readByIndex). A file refused is said, and leaves no
    // total I0 in force. (BodySpectrumFilesTest::totalI0KeepsEachImagesLine,
    // totalI0Refused)
    void newTotalI0ofI1File(QString fname);
    // The same into totalI0ofI0, which no computation uses.
    void newTotalI0ofI0File(QString fname);
    // Clear in a total I0's chooser: no total I0 is in force any more, so
    // that an empty field never hides one that still divides the spectra.
    // (BodySpectrumFilesTest::totalI0Cleared)
    void clearedTotalI0(XafsSpectrum &total);

    void newElmSuggested();
    void newEdgeSuggested(int);
    // The command lines of the settings key "batch", in file order, with
    // ":end", to the batch interpreter.
    void runStartupBatch();
    // The command executor (CmdExecutor): one command of a batch, carried
    // out, its end reported once through finishBatchExec.
    void execCmdSlot(CmdLine cmd, bool inRem);
    // Batches asked for by the command link, each closed with ":end", to the
    // batch window's interpreter.
    // batch: the link's token for the batch (BatchDispatcher::batchWorkEnded).
    void askedBatchExecRaw(QStringList cmds, quint64 batch);
    void askedBatchExec(EX_CMD_ID id, QString params);

    // Energy calibration, one block per event-loop turn: a start while a run
    // goes on stops it; no start without I1 images or a standard spectrum,
    // nor while a 2D analysis runs (the user is told). A start while a load
    // into a stack it reads is under way waits for the load's end
    // (calibStart, mayBegin) and then begins as any start does
    // (BodyCalibrationStartTest::calibrationWaitsForTheLoadOfItsStack,
    // calibrationWaitsForEveryLoadOfItsStacks). A run reads the
    // images, the view bin, the standard and the calibration's settings as
    // they stand when it begins, to its end (calibImages); whatever stops it
    // before its end (or while it waits) says so in the batch window's log
    // and on the status bar.
    void newStdFile();
    void execCalibration();
    void calibNextPoint();
    void finishCalib();
    void normalizeEShift();
    void clearShiftMap();
    // Energy-shift map files. loadMap reports 142 on every path; only a map
    // read into eShiftMap moves the panel's geometry, the map origin and the
    // scan record, and only after a successful read. A refused load is said,
    // with the file and the reason, in the panel that asked for it or, for a
    // command, in the batch log (BodyShiftMapTest::refusedLoadsAreSaid).
    void saveEMap(QString fname);
    void loadEMap(QString fname);
    void loadMap(QString fname, Analyzed2DRes &map, EMPHeader &empH);

    // Dark check of the I1 stack with the settings of the Analyzer2 panel;
    // its files go to the working directory. Nothing without I1 images;
    // refused (the user is told) while a load into the I1 stack is under way.
    void darkCheck();
    // Switches the repair of TIFF images read from now on; loaded images
    // keep their pixels.
    void useErrPMaskToggled(bool f);
    void startCollectQInfo();
    // The sum-up map of the analyzer over the scan condition of the display,
    // the ranges of its sum-up panel; saved as "sumUpImg.png" in the working
    // directory. No completion is reported. Refused (the user is told)
    // while a load into the I1 stack is under way.
    void doSumUp();
    // Debug lines only: how the first image's box sums correlate with each
    // Fourier component of the blocks' raw spectra.
    void execFourierA();
    // The image-processing panel gets the current I1 image (null without one).
    void giveProcData();
    // The panel's shift (pixels) for the image it was found on; ignored when
    // that image is no longer one of the stacks.
    void setImgShift(TiffData *target, int dx, int dy);
    // Every image of both stacks back to no shift.
    void clearAllShifts();
    void showStatistics();
    // The statistics panel's committed range becomes the highlighted range.
    void selectedRangeInStats();
    // Deglitch of the analyzer's current map with the factor and ratio of
    // the form, shown from its processed buffer.
    void deglitch();

    // 2D analysis. The scan condition of the display: its view window, or
    // the selected area when one with width and height is set (a click
    // leaves none, ImgDispA::hasArea), with blocks of the analyze half
    // sizes side by side; false (ac untouched) without I1 images.
    bool askAnalyzeCond(AnalyzeCond &ac);
    // Starts a scan, or stops the one under way; every request ends with
    // exactly one finishBatchExec(scanEndReportId) with its own token (the
    // executing line's, else 0): a scan's when the scan ends; one that stops
    // a scan at once, after the stopped scan's own report when that scan was
    // another line's work. Every stop is said (stopScan); a command that
    // stops a scan starts none of its own. A non-empty tag becomes the
    // auto-save's additional tag. A start while the analyzer still has
    // answers pending waits for them, so no stale answer is recorded. A
    // start while a calibration is under way is refused (the user is told)
    // and reports at once. A start while a load into a stack the scan reads
    // is under way (stacksLoading) waits for that load's end, as for pending
    // answers (scanStart, mayBegin). A scan reads the stacks, the dark
    // image, the dark-area values, the images' shifts and the settings of
    // the panels as they stand when it begins, to its end (scanImages).
    void start2DAnalysis(QString additionalTag);
    void start2DAnalysis0();
    // stopScan with no cause named.
    void stop2DAnalysis();
    // The analyzer answered every request of the block in flight.
    void analyzeASpectrumFinished();
    void recordResForAPoint();
    void setupResAnalysisImage();

    // Saving. Names are derived from the chosen name fname (SaveDataFiles);
    // the Stars events "SavedImage", "SavedScreen" and "SavedDataAsText"
    // follow only a file actually written. Each runs to its end before it
    // returns (the command executor relies on it). A map that a running
    // scan or calibration still fills (mapBeingFilled) is not saved, nor
    // are the spectra of an area while the calibration fills the shifts
    // they read or a load into a stack they read is under way: the user is
    // told why, in the batch window's log and on the status bar.
    // The display's picture as a screen picture dir/base.png.
    void saveScreenAs(QString fname);
    // The visible part of the display, its colour bar (dir/base-cBar.suffix)
    // and the information file dir/base.info; nothing (the user is told)
    // when the display shows no picture.
    void saveImage(QString fname);
    void saveImageInfo(QString fname);
    // saveImage under dir/base-num.suffix; a num that holds a path part
    // (separator, ":" or "..") is refused.
    void saveImageWNum(QString fname, QString num);
    // The rendered LCF maps of every reference in use, dir/base-j-k.suffix.
    void saveAllImages(QString fname);
    void showSaveDataDialog();
    // The analyzer's current map, as TIFF with its colour bar or as text,
    // as saveDataCfg says; numbered by the first reference whose Show is on.
    // Nothing (the user is told) when the map holds no values.
    void saveData(QString fname);
    void saveDataAsTiff(QString fname, int ext);
    void saveDataAsText(QString fname, int ext);
    // "flat.dat" (all 1) and "dark.dat" (all 0) of the image size in the
    // working directory; refused, with a debug line, before any I1 image.
    void saveFlatDark();
    void savedXafsData(QString fname);
    // The spectrum block to Stars ("SendXafsData", when useStars) and to the
    // outgoing link (when enabled).
    void sendXafsDataToStars(QByteArray data);
    // The spectra of every block of the scan area into dir/base.dat, in the
    // kind the radio buttons choose (AreaSpectraWriter); nothing without I1
    // images. Runs to its end in the GUI thread. Refused (the user is told)
    // while a load into a stack it reads, or (the XAFS kinds, which read the
    // energy shifts) a calibration, is under way.
    void saveEachSpectrum(QString fname);
    void saveEachNormalizedXafsSpectrum(QString fname);
    void saveEachRawXafsSpectrum(QString fname);
    void saveEachRawSpectrum(QString fname);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void readStarsSettings();
    // Earlier edition: its form has no read-out frame frame_16 (the edge
    // jump and fit deviations) and opens at 1011 x 1025.
    void applyEarlierForm();
    // Minimum widths of the number and name fields for the longest texts
    // the window writes into them.
    void fitFields();
    // Earlier edition: the lines of the settings key "batch" listed on the
    // debug log between two banners and handed over as they are, without
    // ":end", also when there are none.
    void runEarlierStartupBatch();
    void setupBatch();
    // The command executor and the command link's way into the interpreter.
    void setupCommandEntry();
    // Every end of a calibration run (finished, stopped, its map cleared or
    // replaced, refused after waiting) passes here: the calib_exec that
    // started it reports now.
    void calibrationEnded();
    // The start of a calibration once no load into its stacks is under way:
    // refused (refuseCalibration) or begun.
    void beginCalibration();
    // Every refusal of a calibration's start: the user is told, as the line
    // that asked for it (also one that waited for a load) or the panel, and
    // the start ends there (calibrationEnded).
    void refuseCalibration(const QString &line);
    // Stops the calibration under way, if any, before its end: the user
    // reads how far it came and why (cause) first, then its line reports.
    // mapKept: the energy-shift map keeps what the run wrote, and is marked
    // as left partial (Analyzed2DRes::stoppedWalk); false when the cause
    // replaces the map.
    void stopCalibration(const QString &cause, bool mapKept = true);
    void setupSpectrumWindow();
    void setupLoaders();
    // The line for a load into the stack ("I1", "I0") whose files the
    // readers refused.
    void tellLoadRefused(const QString &stack, const LoadRefusals &refusals, bool byCommand);
    // A load request of one stack, from its request to its end.
    struct StackLoad
    {
        bool byCommand = false;  // a command asked for it
        bool replaces = false;   // "New": its first image replaces the stack
        JobToken job = 0;        // the line that asked for it (0: none); the load's end reports with it
        bool brought = false;    // an image of it has arrived
        bool dropped = false;    // stopped by a later "New" load or a clear
        int selected = 0;        // the files it reads (LoadTiff::selectedCount)
        int delivered = 0;       // images that arrived
        int taken = 0;           // of them, images the stack took
        // The images not taken because their size is not the stack's (their
        // count in `refused`), and what the readers refused (filesRefused).
        LoadRefusals misfits;
        LoadRefusals readers;
        QString cutBy;  // the panel action that dropped it; empty when none did
        // An image of it took its place in rising energy before images
        // already in the stack (placeLoadedImage).
        bool reordered = false;
        // The energies of its images taken, with the numbers of their files,
        // and that of the stack's last image with energy as its first image
        // was taken (NaN: none): whether its files came in another order than
        // rising energy (StackOrder::filesFall), which the load's end says.
        std::vector<std::pair<int, double>> energyByFile;
        double energyBefore = std::numeric_limits<double>::quiet_NaN();
        QSet<const TiffData *> images;  // its images the stack took
        // Both refusals as one, in file order, for tellLoadRefused.
        LoadRefusals refusals() const;
    };
    // The record of a load of files asked for now, thinned out by the
    // panel's settings.
    StackLoad stackLoad(const QStringList &files, bool newFile, const SelectDataFiles *panel) const;
    // Per loader, in request order (the loader ends its requests in order).
    QList<StackLoad> i1Loads;
    QList<StackLoad> i0Loads;
    // Whether the spectra read now take the I0 stack (Use I0 on and no
    // total I0 in force): a scan, a calibration and the spectra of an area
    // then read it beside the I1 stack.
    bool spectraReadI0();
    // Why a job that reads the I1 stack (and the I0 stack, withI0) may not
    // read it now: a load into it is under way, whoever asked for it, until
    // that load's end; empty when none is. Work that runs to its end at
    // once is refused with it (BodySaveTest::savesOfAStackStillLoadingWriteNothing);
    // a scan or a calibration waits (mayBegin).
    QString stacksLoading(bool withI0) const;
    // The end of a load request of the I1 (i1) or I0 stack, the one handler
    // of its loader's finishLoadFiles, in this order: what the load refused
    // or lost is said, its line reports, the stack is worked through
    // (finishedLoadI1Files / finishedLoadI0Files), and last the work that
    // waits for it may begin (beginWaitingWork), with the whole stack
    // (BodyCalibrationStartTest::calibrationWaitsForTheLoadOfItsStack: a start
    // refused its memory at the load's end is said after the load's report).
    void loadEnded(bool i1, EX_CMD_ID id);
    // Work asked for that waits to begin: a scan or a calibration started
    // while a load into a stack it reads is under way, a scan also while the
    // analyzer's answers to requests of no scan are pending. One record per
    // kind of work; a stop or a second start while it waits ends the wait
    // and says so, and the work begins, as any start does, once mayBegin
    // holds (RemoteControlScanTest::scanWaitsForTheLoadsOfItsStacks,
    // BodyCalibrationStartTest::calibrationWaitsForTheLoadOfItsStack). A scan
    // and a calibration exclude each other, waiting or not.
    struct PendingStart
    {
        bool waiting = false;
        QString tag;  // a scan's additional tag
    };
    PendingStart scanStart;
    PendingStart calibStart;
    // Whether work of that kind may begin now: no load into a stack it
    // reads is under way, whoever asked for it, nor (a scan) an answer of
    // the analyzer pending. The one test of a start and of a wait's end:
    // BodyCalibrationStartTest::calibrationWaitsForTheLoadOfItsStack and
    // RemoteControlScanTest::scanWaitsForTheLoadsOfItsStacks end one load
    // while another still runs (an I0 load beside an I1 load, a cut load
    // followed by a New load) and fail when a wait ends on the first.
    bool mayBegin(Work work);
    // The batch window's Stop drops the batches but no work under way: a
    // line's scan or calibration waiting for a load still begins when the
    // load has ended, which nothing on screen shows meanwhile, so the user
    // reads it (BodyCalibrationStartTest::calibrationWaitsForTheLoadOfItsStack,
    // RemoteControlScanTest::scanWaitsForTheLoadsOfItsStacks).
    void batchStopped();
    // Each pending start whose work may begin now begins: after a load's
    // end has been worked through and after the analyzer's answers
    // (RemoteControlScanTest::scanWaitsForTheLoadsOfItsStacks,
    // BodyCalibrationStartTest::calibrationWaitsForEveryLoadOfItsStacks).
    void beginWaitingWork();
    // The memory of a stack that a "New" load will free with its first
    // image, lent to that load's claims until then; none while a 2D analysis
    // reads the stack (its images outlive the replacement).
    MemoryCredit i1Credit;
    MemoryCredit i0Credit;
    // Lends a "New" load of a stack the stack's memory when the replacement
    // will free it; true when it does.
    bool lendStackTo(MemoryCredit &credit, const QList<TiffData *> &stack);
    // An image arrives for the oldest load: true when it is that load's
    // first and the load replaces the stack.
    static bool firstImageReplaces(QList<StackLoad> &loads);
    // The stack a "New" load replaces goes when the load's first image
    // arrives: the views, the panel's list, the images and what follows them.
    void replaceI1Stack();
    void replaceI0Stack();
    // The end of the oldest load of a stack ("I1", "I0") that holds kept
    // images now: a "New" load that brought no image says so.
    void endStackLoad(QList<StackLoad> &loads, const QString &stack, qsizetype kept);
    // Before the oldest load of a stack reports its end: what its files
    // refused and the images not taken, and, when a panel's New stack or
    // Clear cut a command's load short, how far it had come.
    void tellLoadEnd(const QList<StackLoad> &loads, const QString &stack);
    // A New load or a clear of a stack drops every load of it not yet ended
    // (the caller stops the loader); panelAction names what the panel did,
    // kept with the loads it drops when no command is under way.
    void dropLoads(QList<StackLoad> &loads, const QString &panelAction);
    // The sums follow an image appended to their stack, or the stack anew
    // when it changed otherwise.
    static void followStack(StackBoxSums &sums, const QList<TiffData *> &stack);
    // The spectrum at the position after an image arrived: at once when no
    // load of its stack runs (loading: one has not yet ended), else at most
    // once per interval (loadSpectrumDue).
    void followSpectrumOfLoad(bool loading);
    // An image delivered to the I1 (i1) or I0 stack, owned from here on:
    // the stack a "New" load replaces goes, the image is appended with its
    // energy from the panel's list and the box sums follow it. When the
    // window is to show the stack now (its loader has ended or the panel
    // shows the latest image) the spectrum follows too and the result is
    // true; false otherwise and for a null image.
    bool takeLoadedImage(bool i1, TiffData *data, int fNo, int totalFiles);
    // Puts an image taken into the I1 (i1) or I0 stack at its place in
    // rising energy (StackOrder::placeOf), the panel's list, the box sums
    // and the dark-area values following; an image out of order moves the
    // images after it, and the image number shown follows the image on
    // show. Returns the place. Held by BodyEnergyOrderTest's
    // stackKeptInRisingEnergy, imageNumberFollowsTheImageOnShow and
    // darkAreaValuesFollowTheirImages.
    qsizetype placeLoadedImage(bool i1, TiffData *data);
    qsizetype takenAt = -1;  // where takeLoadedImage put the last image it took
    // energyOrderFault of the I1 (i1) or I0 stack alone, whether the spectra
    // read it or not. Held by
    // BodyEnergyOrderTest::analysesRefusedOverEnergiesThatDoNotRise.
    QString stackOrderFault(bool i1) const;
    // Shows image no of the I1 (i1) or I0 stack, out of map mode; the
    // display-kind buttons and the stack's panel then name that image, so
    // the value read-out and the cross sections read what is on show. No
    // such image: what is on show stays, and the number field names the
    // image last shown.
    void showImage(bool i1, int no);
    // The window after takeLoadedImage brought an image of the I1 (i1) or
    // I0 stack: with the panel's "Show Latest" on, the stack being loaded
    // is shown, its newest image; otherwise what is on show stays (a map,
    // the other stack), and the stack on show shows its panel's image.
    void showLoadedImage(bool i1);
    // With a map on show, the number field and the slider name the I1
    // panel's current image, the one Data shows (the field empty without
    // one), never an image of a stack replaced or cleared.
    void numberI1ImageUnderMap();
    bool loadSpectrumDue = false;
    std::chrono::steady_clock::time_point loadSpectrumNext{};
    void connectImageDisplay();
    void connectOverlay();
    // The current image of the shown stack, or null.
    const TiffData *profileImage(bool i1Shown) const;
    // The cross sections through the current position (curX, curY), the
    // pixel the position fields, the values and the cross-hair name.
    void showCrossSections();
    // Empty cross sections: their stack's images are going.
    void clearCrossSections();
    // The cross sections span the view window, so that their points lie
    // beside the picture's pixels and their markers on its cross-hair.
    void alignCrossSections();
    // The value read-outs (Value, Value2, DarkValue) at image pixel (ix, iy)
    // of what the view shows. Value2, the map's fitted surface, names the
    // pixel of a map's value, and is empty beside an image's; another
    // read-out whose case does not apply keeps its text.
    void showValuesAt(int ix, int iy);
    // The pointer has been over the view: from then on the read-outs name
    // the pixel the position fields show (curX, curY), refreshed with every
    // repaint and every new position, so they follow a change of the shown
    // map or image and never read another pixel than the fields name.
    bool pointerValuesShown = false;
    // Frees the stacks' summed-area tables at the end of the job that built them.
    void releaseBoxSums();
    // Current position to image pixel (x, y) of a non-empty I1 stack, and
    // the spectrum and the cross sections there.
    void moveCurrentTo(int x, int y);
    QList<QRect> rangeRects;  // reused by every repaint of the overlay
    void setupCalibration();
    // The Analyzer2 panel's checks, the bad-pixel list of the settings, the
    // sum-up, Fourier check, statistics, image-processing and deglitch links.
    void connectChecks();
    void connectAnalyzer();
    void setupAnalyzer2();
    void setupBackgroundWindows();
    void setupSaveDialogs();
    void setupEachSpectrumDialog();
    // The global colour bar drawn for a picture of the real range lo .. hi,
    // under name; false when not written (the user is told, unless there
    // was nothing to write: no bar, or a format without an image writer).
    bool saveCBarPicture(const QString &name, double lo, double hi);
    // The analyzer's current map when it holds values; else null, and the
    // user is told that path is not saved.
    Analyzed2DRes *mapToSave(const QString &path);
    // Whether map (null: none) holds values; when not, the user is told
    // that path is not saved.
    bool holdsValuesToSave(const Analyzed2DRes *map, const QString &path);
    // Whether a running scan (one of its result maps) or a running
    // calibration (eShiftMap) still fills map: saved now, its file would
    // hold the blocks not yet reached as values under a header of the whole.
    // A scan in runs fills its maps until its last run is answered, not
    // sent (Body2DAnalysisStopsTest::savesOfAMapStillFilledWriteNothing, in
    // runs and block by block; BodyCalibrationRunsTest::savesOfTheMapStillFilledWriteNothing).
    bool mapBeingFilled(const Analyzed2DRes *map) const;
    // Whether map may be saved now: not mapBeingFilled, nor left partial by
    // a stopped scan or calibration (Analyzed2DRes::leftPartial, the save
    // refused rather than its unreached blocks written as values under the
    // header of the whole); when not, the user is told that path is not
    // saved and why, on the status bar also when a command asked.
    bool mapWholeToSave(const Analyzed2DRes *map, const QString &path);
    // written, after telling the user "Can't write <path>: <why>" when
    // false (why: the system's reason for the step that failed, WholeFile;
    // without it, "Can't write <path>") (BodySaveTest::failedSavesKeepTheOldFiles).
    bool writtenOrTold(bool written, const QString &path, const QString &why = QString());
    // One spectra-of-an-area file of the kind (AreaSpectraWriter::Kind).
    void saveEachSpectrumOfKind(const QString &fname, int kind);

    // Before images of `stack` are deleted: the views that show one of them
    // forget it (a map on show, or an image of the other stack, stays).
    void dropViewsOf(const QList<TiffData *> &stack);
    // Exposure check at the end of a load: the first image's time, and
    // whether every image has exactly that time.
    static void checkExposure(const QList<TiffData *> &stack, SelectDataFiles *panel);
    static void extendDarkValues(QList<double> &values, const QList<TiffData *> &stack,
                                 const QRectF &area, const TiffData *dark);
    // Empties both dark-area value lists when the dark image's use (present,
    // exposure time a positive number) differs from what they were taken with.
    void followDarkUse();
    // The image the shown panel has current, or null.
    TiffData *currentShownImage();

    // Analyses the block at ac's cursor: its spectrum over the view bin.
    void analyzeAPoint(const AnalyzeCond &ac);
    // Whether the spectrum analyzeAPoint sent last had points: a block
    // without (its centre off the image) is recorded in no map.
    bool sentBlockHasPoints = false;
    qint64 blocksRecorded = 0;  // blocks of the running scan written into its maps
    void beginScan(const QString &additionalTag);
    // The line of a scan refused for want of an I1 image.
    static QString noImageToScan();

    bool scanByCommand = false;     // a command asked for the scan under way or the last one
    JobToken scanJob = 0;           // the token of the line that asked for it
    // A scan refused: the user reads why, and the line that asked for it
    // reports.
    void refuseScan(const QString &line);
    // Stops the scan under way, running or waiting, whoever stopped it: the
    // user reads how far it came ("2D analysis stopped after N of M
    // blocks", or before its first block) and why (cause, when not empty),
    // in the log under the line whose scan it was; the maps it was filling
    // are marked as left partial (Analyzed2DRes::stoppedWalk), so that none
    // is saved as whole, unless every block was recorded (a stop at its
    // last step, said as such); then its line reports
    // (Body2DAnalysisStopsTest::stopsOfAScanAreSaid).
    void stopScan(const QString &cause);
    // The last line a scan's stop put on the status bar (its stop line, or
    // what it said after it of the auto-save it cut short); empty once a
    // scan has begun since.
    QString scanStopShown;
    // A scan begins: the line of an earlier scan's stop, where it is still
    // what the status bar or a panel's note shows, speaks of maps laid anew
    // and goes; any other line said since stays
    // (Body2DAnalysisStopsTest::stopLineGoesWhenAScanBegins).
    void withdrawScanStopLine();

    // Block runs. Runs carry runSerial, which every start and stop changes,
    // so the answers of runs sent before are dropped, and their place in the
    // scan: answered runs wait in runsEarly until the runs before them are
    // handed over.
    void startRuns();
    void sendRun();
    // Runs while fewer than runsAhead are in the pool and fewer than
    // runsKept are not yet handed over, whatever the recorder does.
    void sendRuns();
    void runAnswered(std::shared_ptr<const BlockRun::Answers> answers);
    // The runs answered in order, once the maps are laid and while fewer
    // than runsAhead wait for the recorder: each handed over, its blocks'
    // feature values gathered and the cursor stepped past them; then more
    // runs sent.
    void recordAnsweredRuns();
    // After a block handed over: the step to the next one with its
    // row-change work; false when the scan has ended (its recording ends,
    // endRecording).
    bool stepScan();
    // The scan's last block handed over: the tables and images let go of,
    // the maps rendered by the recorder, then finishScan.
    void endRecording();
    // The end steps, once the recorder has handed the maps back (and
    // written the auto-save's pictures, saved).
    void finishScan(const std::optional<ScanRecorder::Saved> &saved);
    // The user told what an auto-save into folder left unwritten, or, cut
    // short by a stop, did not reach; byCommand as tellUser takes it.
    void tellAutoSaved(const ScanRecorder::Saved &saved, const QString &folder, bool byCommand);
    QString autoSaveFolder;  // of the running scan's auto-save, as it was asked for
    bool scanByRuns = false;  // the running scan's way

    // The scan's maps are laid, filled and rendered by a recorder in a
    // thread of its own (ScanRecorder, run by recorderThread), the window's
    // maps holding no buffers meanwhile; they take what was recorded back
    // when it has ended (recordingEnded) or is stopped (settleRecording).
    // Blocks are handed over in walk order, each once, only after the maps
    // are laid (mapsLaid): answered runs wait in runsEarly, a block's
    // answers of a scan point by point in heldPoint. Null while no scan
    // runs.
    std::unique_ptr<TaskThread> recorderThread;
    std::shared_ptr<ScanRecorder> recording;
    // Lays the maps the scan fills beside the window, under mapsClaim.
    void beginRecording(std::unique_ptr<MemoryClaim> mapsClaim);
    // Posts task to the recorder's thread with the test hook first.
    void postRecord(std::function<void()> task);
    void mapsLaidBy(const std::shared_ptr<ScanRecorder> &rec);
    void runRecordedBy(const std::shared_ptr<ScanRecorder> &rec);
    // The recorder's last task has run: what its auto-save wrote, once it had
    // rendered the maps, is rec->endSaved (none when not asked for).
    void recordingEnded(const std::shared_ptr<ScanRecorder> &rec);
    // The recorder stopped: the blocks handed over recorded, the rest given
    // up, the maps back in the window's. Returns what the auto-save of a
    // scan stopped at its last step wrote, when one was due: cut short, or
    // written whole before the window heard of it.
    std::optional<ScanRecorder::Saved> settleRecording();
    // No maps laid, no run or point waiting for the recorder, no picture
    // asked: as before a scan's recording begins and after it is settled.
    void forgetRecordingState();
    // The shown map's picture as it stands, rendered by the recorder (one
    // at a time), and shown once it comes.
    void askShownPicture();
    void shownPictureCame(const std::shared_ptr<ScanRecorder> &rec, int k,
                          const std::shared_ptr<Analyzed2DRes::HeldBuffers> &picture);
    bool mapsLaid = false;
    bool pictureAsked = false;
    bool recordingEnding = false;  // the last block handed over, the maps not yet back
    int runsUnrecorded = 0;        // runs handed over that the recorder has not yet recorded
    // The block of a scan point by point whose answers came before the maps
    // were laid (at most one: the next is asked for once it is handed over).
    struct PointAnswers
    {
        bool hasPoints = false;
        ResultMaps::Answers answers;
        bool lcf = false;
        QList<int> lcfPanels;
        FeatureValue fv;
    };
    std::optional<PointAnswers> heldPoint;
    bool pointAsked = false;  // a block of a scan point by point awaits its answers
    // A block answered: its values read from the worker (recordResForAPoint).
    PointAnswers pointAnswers() const;
    void handPoint(const PointAnswers &p);
    // The settings of every map the recorder renders at the end, as they
    // stood when the rendering was asked for: a map whose settings moved
    // meanwhile is rendered again here.
    QList<Analyzed2DRes::PictureSettings> renderedWith;
    quint64 runSerial = 0;
    int runsInFlight = 0;    // runs sent and not yet answered
    quint64 runSeqSent = 0;  // runs sent in this scan
    quint64 runSeqNext = 0;  // the run to hand over next
    // An answered run, with the element correlation and its threshold of
    // the analyzer as its answers came to the window.
    struct AnsweredRun
    {
        std::shared_ptr<const BlockRun::Answers> answers;
        double correlation = 0;
        double correlationThreshold = 0;
    };
    std::map<quint64, AnsweredRun> runsEarly;  // answered, not yet handed over, by place
    AnalyzeCond runCursor;  // the next block to send
    bool runCursorDone = false;
    std::vector<int> runXs;  // block centres of the run being built
    std::vector<int> runYs;
    // The scan's tables where they pay (scanTablesPay), claimed when the
    // runs start and built in tablePool; the runs are sent once they are
    // made (tablesBuilt, for the scan of runSerial serial), or without
    // them when they could not be made. A stop ends their build; they go
    // with the last run that reads them.
    bool scanTablesPay() const;
    void tablesBuilt(quint64 serial, bool made);
    void tellTablesRefused(qint64 bytes);
    std::shared_ptr<ScanTables> scanTables;
    bool tablesBuilding = false;
    std::unique_ptr<QThreadPool> tablePool;
    void dropScanTables();
    // A scan reads the images it began with to its end, and its runs read
    // their blocks' pixels in the analysis pool, after the GUI thread has
    // moved on. The scan and every run of it hold the keeper current when
    // the scan began (scanImages); images taken out of the stacks and dark
    // images let go of are handed to the current keeper instead of deleted,
    // and a new keeper follows, held by the old one: images go once no scan
    // or run begun before them is left.
    struct ImageKeeper
    {
        QList<TiffData *> images;
        std::shared_ptr<ImageKeeper> next;
        ~ImageKeeper();
    };
    std::shared_ptr<ImageKeeper> imageKeeper;  // null until the first scan
    void releaseImages(QList<TiffData *> &stack);  // deletes or hands over every image, empties stack
    void releaseImage(TiffData *image);
    // What a scan or a calibration reads besides the images, taken from the
    // panels and the energy-shift map when it begins. The background type
    // and the element suggestion a scan holds in its requests, which carry
    // them to every block; a calibration in its settings (calibSettings).
    // Body2DAnalysisSettingsTest::scanReadsTheSettingsItBeganWith changes
    // each of them, alone, while a scan runs.
    struct ScanInputs
    {
        int viewHalfW = 0;  // the view bin every block's spectrum is read over
        int viewHalfH = 0;
        // A scan's: the energy shift of each block (a calibration reads
        // spectra without one), and what the analyzer's requests carry for
        // every block (Analyzer::scanRequests, with the form's bgType and
        // sElm).
        EnergyShifts energyShifts;
        BlockRun requests;
    };
    // The view bin as the form has it now.
    ScanInputs takeScanInputs() const;
    // What the running scan reads, taken when it begins: the absorption's
    // choices with the I1 and I0 stacks, the dark image, the dark-area
    // values and the images' shifts as they stood then, so that a stack
    // loaded, cleared, replaced or shifted meanwhile (by a panel) changes
    // nothing of its maps; the settings it reads (inputs); and the keeper
    // current then, which keeps alive every image of them the window lets go
    // of meanwhile. The runs sent hold it too: the images go once the scan
    // and its last run are over. Null while no scan runs.
    struct ScanImages
    {
        ScanImages(const StackAbsorption &a, ScanInputs in, std::shared_ptr<ImageKeeper> k)
            : read(a), inputs(std::move(in)), keeper(std::move(k))
        {
        }
        AbsorptionCopy read;
        ScanInputs inputs;
        std::shared_ptr<ImageKeeper> keeper;
    };
    std::shared_ptr<ScanImages> scanImages;
    // The images as they stand now (setUpAbsorption's), with inputs and the
    // current keeper.
    std::shared_ptr<ScanImages> takeScanImages(ScanInputs inputs);
    // The same for the running calibration (null while none runs), with
    // its settings and standard, taken when it began, and the blocks it has
    // walked.
    std::shared_ptr<ScanImages> calibImages;
    EnergyCalibration::Settings calibSettings;
    XafsSpectrum calibStandard;
    qint64 calibBlocksWalked = 0;

    StackAbsorption absorption;  // reused so a spectrum allocates nothing per image
    // The absorption's stacks and choices as the form has them now.
    void takeAbsorptionChoices();
    // takeAbsorptionChoices with the dark-area values brought up to date
    // (rawXafsAt's choices).
    void setUpAbsorption();
    // Tells the user when the stacks' sizes now keep every spectrum from
    // being read (i0SizeMismatch): after a load that brought images, and
    // when Use I0 is switched on.
    void tellI0SizeMismatch(bool fromCommand);
    // Tells the user when the total I0 in force has another count of lines
    // than the I1 stack of images (images past its end get no I0, lines
    // past the last image are not used): when it is chosen with I1 images
    // loaded, and after a load that brought I1 images or a clear of the I1
    // stack. (BodySpectrumFilesTest::countsThatDifferAreSaid)
    void tellTotalI0Count(bool fromCommand);
    // What the reading of a file chosen in a panel or named by a command
    // has to say (a spectrum file of any kind, XafsSpectrum::readSaid; the
    // energy reference, EOFSetup::referenceSaid; an error-points file): its
    // refusal, or what it left out or reordered, said once, as the panel's
    // line or the command's; nothing for an empty line. Every owner hands
    // up what it read, whether or not there is anything to say.
    // (BodySpectrumFilesTest::refusedFilesSaid, notesOfAChoiceSaid,
    // CmdExecutorReportsTest::refusedSpectrumFilesSaid)
    void tellFileSaid(const QString &line);
    QString refusedDarkExpText;  // last refused dark exposure time, logged once
    QString darkExpTimeInForce;  // the last dark exposure time taken for the dark image
    // Why the dark image cannot be used with the exposure time in the field;
    // empty when it can, or when there is no dark image.
    QString darkExpRefusal() const;
    // Whether the dark-area values hold the dark image's mean: only while
    // the dark image is in use (its exposure time a positive number).
    bool darkValuesWithDark = false;
};
