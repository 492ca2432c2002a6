#pragma once

#include "ui_Analyzer.h"

#include "analysis/AnalysisSelection.h"
#include "analysis/AnalyzeCond.h"
#include "analysis/AnalyzerMath.h"
#include "analysis/BlockRun.h"
#include "analysis/Analyzed2DRes.h"
#include "analysis/ElemBGValues.h"
#include "analysis/ElemData.h"
#include "analysis/FVAccumulator.h"
#include "analysis/FVView.h"
#include "analysis/FeatureValue.h"
#include "analysis/LCFRefData.h"
#include "calibration/EMPHeader.h"
#include "calibration/EShiftMapDialog.h"
#include "frame/FDGroup.h"
#include "mainwindow/TwoDASaveConds.h"
#include "spectra/SuggestElm.h"
#include "spectra/XafsSpectrum.h"

#include <QFrame>
#include <QList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class AnalyzeProc;
class ElemCtrl;
class LCFReference;
class QAbstractButton;
class QButtonGroup;
class QCloseEvent;
class QThread;
class XafsView;

// The analyzer panel: configures and shows the 2D analyses, owns the analysis
// worker and its thread, the result maps, the reference panels and the element
// controls, and turns one spectrum into one request set for the worker.
//
// Request protocol: analyzeSpectrum sends one request per enabled analysis
// (LCF, edge position, elements, residual absorption, feature values, in that
// order), each carrying value snapshots of all it reads; the worker answers
// each exactly once. When the last answer is in, finished is emitted once;
// only then may the caller read the worker's results. A call made while
// answers are pending is held (the newest replaces an older one) and sent
// after finished. With nothing to send, finished still comes once, on the next
// turn of the event loop, and the call is not pending: it holds no later call.
//
// GUI thread only; the worker lives in its own thread.
class Analyzer : public QFrame, public Ui_Analyzer
{
    Q_OBJECT

public:
    explicit Analyzer(QWidget *parent = nullptr);
    ~Analyzer() override;

    // Set by the owner: whether a 2D analysis is under way (waiting to
    // begin too), so that Analyze takes a double-click as one click
    // (connectDoubleClickAsOne); empty, every click counts.
    std::function<bool()> scanUnderWay;

    // The panel's current map, or null when the selection names none. The map
    // stays owned by the panel, a reference panel or an element control.
    Analyzed2DRes *currentMap();
    // Map kind (0 amount, 1 fraction) of reference panel ref; null when ref is
    // out of range, kind 0 when kind is.
    Analyzed2DRes *lcfRefMap(int ref, int kind);
    // Builds the unit-step reference "DEdge Step" from the step fields.
    void genDEdgeStep();

    // The analyses of the running 2D analysis, snapshot taken by
    // initAnalyzeSpectrum; the main window sizes and fills its maps by it.
    const AnalysisSelection &scanSelection() const { return scanSel; }
    // Why scanSelection() holds no analysis, in the panel's words: 2D
    // Analysis not chosen among the panel's modes, or no analysis ticked;
    // empty when it holds one.
    QString noAnalysisWhy() const;
    // Why no reference panel is in use (LCFReference::isUsed), the panels
    // named as their Select buttons name them and grouped by cause: not
    // ticked, no file, file not read ("Ref1, Ref2: no file; Ref3: not
    // ticked"); empty when one is in use.
    QString referencesNotInUse() const;
    // Of the request set last answered (valid after finished): its analyses
    // and, for its LCF request, the reference panels in use in its snapshot
    // (panel indices, in the order of the worker's result lists).
    const AnalysisSelection &answeredSelection() const { return answered.sel; }
    const QList<int> &answeredLcfPanels() const { return answered.lcfPanels; }
    // Whether answers are pending (a request set is in flight).
    bool isPending() const { return outstanding > 0; }
    // What every request of the running 2D analysis carries for its blocks,
    // taken now: its selection (scanSelection) and the parameters of its
    // analyses from the form and the snapshots, as analyzeSpectrum would
    // send them (sElm and the spectra's fields are the caller's). Taken once
    // when a scan begins, so that a change of the panel during the scan
    // reaches none of its blocks.
    BlockRun scanRequests();
    // A run of 2D-analysis blocks, which carries the parameters of its
    // requests (scanRequests), to the worker, which answers with
    // runAnswered. Runs bypass the request sets: they are not counted, held
    // or answered by finished.
    void analyzeRun(const std::shared_ptr<const BlockRun> &run);
    // One request set for a block of a 2D analysis: analyzeSpectrum with
    // the selection and parameters of values (scanRequests) instead of the
    // panel's.
    void analyzeBlock(XafsSpectrum &s, const BlockRun &values);

    // Selectors and setters of the command executor.
    void selectMainMode(int mode);
    void selectAnalysisMode(int mode);
    void selectSubMode(int main, int index, bool on);
    void selectDEdgeMode(int mode);
    void selectDEdgeCompTarget(int target);
    void selectLCFImageType(int type);
    void setDEdgeMidPointRatio(double ratio);
    void setDEdgeCompStepParams(double at, double width, double step);
    void setDEdgeCompParams(double range, double init, double min);
    int firstCheckedImage();

    // Element operations of the command executor.
    void selectElemsTarget(QString nameOrIndex);
    void selectElemsShow(QString nameOrIndex);
    void selectElemsDispMode(int mode);
    void setElemsUse(QString nameOrIndex, bool f);
    void setElemsDEVs(double dE);
    void setElemsROI(QString name, double start, double end);
    void setElemsThDMut(QString name, double th);
    void setElemsNoNeg(QString name, bool f);
    void setElemsSortByAN(bool f);
    void setElemsCorrTh(double th);

    // Id in displayGroup of reference panel k. The fixed display buttons
    // hold ids firstFixedId .. firstFixedId + 6, so references from the fifth
    // on are numbered after them.
    int refButtonId(int k) const;
    // Reference panel of a displayGroup id, -1 when the id is none's.
    int refIndexOfId(int id) const;

    XafsView *spectrumView = nullptr;
    SuggestElm sElm;
    QButtonGroup *displayGroup = nullptr;
    QList<LCFReference *> references;
    FDGroup fileDialogs;
    XafsSpectrum currentSpectrum;
    XafsSpectrum fitCurve;
    Analyzed2DRes zansaMap{QStringLiteral("a2d Zansa")};
    Analyzed2DRes dEdgeMap{QStringLiteral("a2d dEdge")};
    bool contAccess = false;
    QThread *workerThread = nullptr;
    AnalyzeProc *worker = nullptr;
    int outstanding = 0;
    Analyzed2DRes raDMutMap{QStringLiteral("a2d DMut")};
    Analyzed2DRes raRestMap{QStringLiteral("a2d Rest")};
    Analyzed2DRes raRatioMap{QStringLiteral("a2d Rati")};
    double raFactor = 0;
    double atEV = 0;
    int refMapKinds = 2;
    QList<ElemCtrl *> elemCtrls;
    QButtonGroup *elemShowTypeGroup = nullptr;
    QButtonGroup *elemTargetGroup = nullptr;
    QButtonGroup *elemShowGroup = nullptr;
    double correlation = 0;
    double corThreshold = 0.999;
    bool corAbove = false;
    Analyzed2DRes elemCorMap{QStringLiteral("a2d ElemsCor")};
    Analyzed2DRes elemCorThMap{QStringLiteral("a2d ElemsCorTh")};
    bool settingCorrelation = false;
    QButtonGroup *modeGroup = nullptr;
    Analyzed2DRes fvMap{QStringLiteral("a2d FV")};
    FVAccumulator fvAccumulator;
    FeatureValue lastFV;
    double fvEStep = 0.01;
    double fvElimReg = 1;
    FVView fvView;
    TwoDASaveConds saveConds;
    Analyzed2DRes sumUpMap{QStringLiteral("Sum Up Img")};
    Analyzed2DRes processedMap{QStringLiteral("Processed Map")};
    Analyzed2DRes map1{QStringLiteral("E-Shift Map 1")};
    Analyzed2DRes map2{QStringLiteral("E-Shift Map 2")};
    EShiftMapDialog map1Dialog;
    EShiftMapDialog map2Dialog;
    XafsSpectrum dEdgeRef;
    bool isMidPoint = true;
    double midRatio = 0.5;
    double cwRangeEV = 20;
    double cwInitDEeV = 1;
    double cwMinDEeV = 0.1;
    // The sum-up choice among the display buttons: the main form's radio
    // button, or the earlier form's check box SelSumUp.
    QAbstractButton *sumUpButton = nullptr;

signals:
    void minimizeMe();
    void askAnalyze();
    void analyzeSpectrum0(XafsSpectrum s, QList<LCFRefData> lcfrs0, XafsSpectrum *res, bool isMLCF,
                          double sE0, double eE0, SuggestElm sElm);
    void analyzeSpectrumDEdge0(XafsSpectrum s, SuggestElm sElm, bool isMidPoint, double midRatio,
                               XafsSpectrum ref, double cwRangeEV, double cwInitDEeV, double cwMinDEeV);
    void finished();
    void analyzeSpectrumElems0(XafsSpectrum s, QList<ElemData> elems, int mainT, ElemBGValues aec);
    void analyzeSpectrumRA(XafsSpectrum s, double raFactor, double atEV);
    void analyzeSpectrumFV(XafsSpectrum s, SuggestElm se, double eStep, double elimReg, bool contAccess);
    void changedSelection();
    void setNewCorrelation(double);
    void askSumUp();
    void loadMap(QString fname, Analyzed2DRes &map, EMPHeader &empH);
    void askAnalyzeCond(AnalyzeCond &ac);
    void showAnalyzer2();
    // The element controls have been replaced; the old ones, and their maps,
    // are deleted on the next event turn. Pointers to those maps must be
    // dropped, or moved to currentMap(), now.
    void elementsRebuilt();
    // A line for the user about the target element names: an edit made
    // during a 2D analysis that waits for the next one, or element maps
    // holding values that an edit has cleared.
    void elementsNote(QString line);
    // What the reading of a spectrum file chosen for a reference or the
    // edge comparison has to say (XafsSpectrum::readSaid), after every
    // read; empty where nothing. (BodySpectrumFilesTest::refusedFilesSaid)
    void spectrumFileSaid(QString line);
    // A run sent to the worker, and its answers (after the panel has taken
    // the last block's fit curve and read-outs).
    void analyzeRun0(std::shared_ptr<const BlockRun> run);
    void runAnswered(std::shared_ptr<const BlockRun::Answers> answers);

public slots:
    void show2DADEdgeAParams(bool f);
    void show2DAMLCFAParams(bool f);
    void show2DAElemAParams(bool f);
    void show2DARAAParams(bool f);
    void show2DAFVAParams(bool f);
    void showZZImgProc1Params(bool f);
    void showZZImgProc2Params(bool f);
    void addNewRef();
    void analyze2DFinished();
    void analyze2DElemsFinished();
    void selectedNewRef(int i);
    void analyze2DFVFinished(FeatureValue fv);
    void colorScaleChanged();
    void newElems();
    void setElemsStd();
    void calcCorrelation();
    void recalcCorMap();
    void newCorTh();
    void setCorrelation(double cor);
    void processMaps();
    void captureAsMap1();
    void captureAsMap2();
    void noticedNewZ(double z);
    void noticedNewDEdge(double dEdge);
    void toggledDEdgeCompWith(bool f);
    void toggledCWFile(bool f);
    void selectedNewDEdgeCWFile(QString fname);
    void setFVEStep();
    void setFVElimReg();
    void minimizeUi();
    void show();
    void showXv();
    void setContAccess(bool f);
    void setLCFMode(int f);
    void setLCFAsOld(bool f);
    void setLCFRange(double fromEV, double toEV);
    void analyzeAndShowSpectrum(XafsSpectrum s, SuggestElm sElm);
    // Before a scan: the conditions it reads taken from the form, and an
    // edit of the target elements made during the last scan carried out.
    void initAnalyzeSpectrum();
    void analyzeSpectrum(XafsSpectrum &s, SuggestElm sElm);
    void reAnalyzeSpectrum();
    void setProgress(double perCent);
    void setLCFStd(int no, bool use, double dE, QString fname, QString isVic);
    void selectImage(int id);
    void setRaEnergy(double eng);
    void setRaFactor(double factor);
    void setFixedScale(bool f);
    void setDMutScaleMax(double max);
    void setDMutScaleMin(double min);
    void setRatioScaleMax(double max);
    void setRatioScaleMin(double min);
    void setUseUpperLimit(bool f);
    void setUpperLimitV(double v);
    void setNormalize(bool f);
    void setEnergyCorrection(bool f);
    void setTargetElements(QString elements);
    XafsView *xafsView();
    void updateFVMap();
    void set2DAAdditionalTag(QString tag);
    bool is2DAAutoSave();
    QString twoDASaveFolder();
    QString twoDASaveBaseName();
    QString twoDASaveAdditionalTag();

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    // The answer of a request set with nothing to send.
    void emptySetAnswered();
    void referenceChanged();
    void runAnalyzed(std::shared_ptr<const BlockRun::Answers> answers);

private:
    // What one request set carried, kept until its last answer is in.
    struct RequestSet
    {
        AnalysisSelection sel;
        QList<int> lcfPanels; // reference panels used in the LCF snapshot
    };

    // The constructor's steps, one per section of the panel, in the order
    // the constructor takes them: a step may use what an earlier one made
    // (the spectrum view, the display group, the worker).
    void fitFieldWidths();
    void setupModeSection();
    void setupSpectrumView();
    void setupReferenceSection();
    void startWorker();
    void setupDisplayButtons();
    void setupFeatureValueSection();
    void setupColorScale();
    void connectWorker();
    void setupDEdgeSection();
    void setupResAbsSection();
    void connectPanelButtons();
    void setupElementSection();
    void setupMapProcessing();
    AnalysisSelection liveSelection() const;
    // One answer counted; the last emits finished and sends a held call.
    void answerArrived();
    // The requests of r.sel with r's parameters (none: the empty set's
    // answer).
    void sendRequests(const XafsSpectrum &s, const BlockRun &r);
    // The values the requests of sel carry, from the form and the
    // snapshots, into run's parameters: one request set and every block of
    // a run take them here.
    void takeRequestValues(const AnalysisSelection &sel, BlockRun &run);
    // The reference snapshot, rebuilt only when a reference has changed.
    const QList<LCFRefData> &lcfSnapshot();
    const QList<ElemData> &elemSnapshot();
    ElemBGValues bgSnapshot() const;
    // The controls rebuilt from AElemNames. forNextScan: the edit was made
    // during the last 2D analysis and is carried out as the next one begins;
    // a control of an element (atomic number and edge) that had one takes
    // that control's settings, which the panel offered for this scan, and the
    // main target and the element shown stay on their elements where they
    // can. Otherwise the controls start anew, and maps of the old ones that
    // held values are said to go.
    void rebuildElems(bool forNextScan);
    // The target elements AElemNames names, in the order the controls take
    // (sorted by atomic number when SortByANo is on).
    QList<AnalyzerMath::TargetElement> namedElems() const;
    // Whether the controls are those namedElems gives, element, edge and
    // name, in order: confirming the names then changes nothing. Held by
    // AnalyzerTest::unchangedNamesKeepTheControls,
    // AnalyzerTest::changedNamesRebuildTheControls and
    // Body2DAnalysisSettingsTest::unchangedNamesKeepTheScansMaps.
    bool elemsAsNamed() const;
    // The control named name (exact), else the one at the index the text
    // reads as; -1 when none.
    int elemIndexOf(const QString &nameOrIndex) const;
    void loadMapFile(int k, const QString &fname);
    void showPage(QWidget *a, QWidget *b, bool f);

    int firstFixedId = 4; // reference panels at construction
    AnalysisSelection scanSel;
    RequestSet inFlight;
    RequestSet answered;
    // A call made while answers are pending: a block's with the values it
    // was given, else the panel's, read when it is sent.
    struct HeldRequest
    {
        XafsSpectrum s;
        SuggestElm se;
        std::optional<BlockRun> values;
    };
    std::optional<HeldRequest> heldRequest;
    // An edit of the target names not yet carried out: it waits for the
    // answers in flight, or, made during a 2D analysis, for the start of the
    // next one, so that the scan's maps and the controls that show and save
    // them stay until then.
    enum class ElemsEdit { None, AfterAnswers, AtNextScan };
    ElemsEdit elemsEdit = ElemsEdit::None;
    // The run whose last block the read-outs and the fit curve show.
    bool runReadOuts = false;
    quint64 readOutsId = 0;
    quint64 readOutsSeq = 0;
    bool lcfSnapDirty = true;
    QList<LCFRefData> lcfSnap;
    QList<int> lcfSnapUsed;
    QList<ElemData> elemSnap;
    QButtonGroup *imageTypeGroup = nullptr;
    QButtonGroup *dEdgeModeGroup = nullptr;
    QButtonGroup *dEdgeTargetGroup = nullptr;
    QButtonGroup *mapSelGroup = nullptr;
    QButtonGroup *procTypeGroup = nullptr;
};
