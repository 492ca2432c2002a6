/*
 * Holds the analyzer panel: it builds the form, runs an AnalyzeProc worker in a thread of its own,
 * and turns a spectrum into one request per ticked analysis (LCF, DEdge, elements, RA, FV), sent
 * as signals to the worker. A request's values come either from the live form or, while a scan
 * holds the panel (contAccess), from the selection frozen at the scan's start. Only one request
 * set is in flight: outstanding counts the answers still awaited, a spectrum arriving meanwhile is
 * held, and the last answer publishes the results and sends what was held. Whole runs of blocks go
 * out through analyzeRun and come back through runAnswered; the latest run answered refreshes the
 * readouts.
 */
#include "analysis/Analyzer.h"

#include "analysis/AnalyzeProc.h"
#include "analysis/AnalyzerFormFields.h"
#include "analysis/AnalyzerMath.h"
#include "analysis/ElemCtrl.h"
#include "analysis/LCFReference.h"
#include "display/ColorBar.h"
#include "display/ColorTables.h"
#include "earlier/EarlierAnalyzerForm.h"
#include "earlier/Edition.h"
#include "frame/DoubleClickAsOne.h"
#include "frame/FieldWidth.h"
#include "frame/Logging.h"
#include "frame/ScreenScrollArea.h"
#include "frame/WindowPlacement.h"
#include "spectra/XafsView.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QColor>
#include <QCoreApplication>
#include <QGridLayout>
#include <QPen>
#include <QThread>
#include <QtDebug>

#include <utility>

using namespace AnalyzerMath;

namespace {

// Equal when the six fields named here match; elemSnapshot uses it to leave an unchanged entry
// alone, so a change in any other field of ElemData does not rewrite the snapshot.
bool sameElemData(const ElemData &a, const ElemData &b)
{
    return a.edgeEnergy == b.edgeEnergy && a.prePostDE == b.prePostDE && a.roiStart == b.roiStart
        && a.roiEnd == b.roiEnd && a.thDMut == b.thDMut && a.noNeg == b.noNeg;
}

// Fixed display buttons after the reference panels' ids.
constexpr int kFixedButtons = 7;

} // namespace

Analyzer::Analyzer(QWidget *parent)
    : QFrame(parent)
{
    AnalyzeProc::registerMetaTypes();
    setupUi(this);
    // The form's own sum-up button is the default; the earlier edition installs its form and
    // returns the button that takes the last fixed display id instead. Its size is noted right
    // after the install so that it can be restored once every section has been built.
    sumUpButton = SelZZImgProc1_SumUp;
    QSize earlierFormSize;
    if (Edition::isEarlier()) {
        sumUpButton = EarlierAnalyzerForm::install(this, *this);
        earlierFormSize = size();
    }
    fitFieldWidths();
    setupModeSection();
    // The order matters: addNewRef (called by setupReferenceSection) hands its panels to
    // spectrumView, setupDisplayButtons adds to the displayGroup that setupReferenceSection makes,
    // and connectWorker needs the worker that startWorker makes.
    setupSpectrumView();
    setupReferenceSection();
    startWorker();
    setupDisplayButtons();
    setupFeatureValueSection();
    setupColorScale();
    connectWorker();
    setupDEdgeSection();
    setupResAbsSection();
    connectPanelButtons();

    setupElementSection();
    setupMapProcessing();
    // Wider than a small screen with some pages open (the element rows).
    ScreenScrollArea::wrap(this);
    // The earlier panel opens at its form size (grown only where its fields
    // need it); the start-up references do not grow it.
    if (earlierFormSize.isValid()) {
        resize(earlierFormSize);
        FieldWidth::openAtSizeHint(this);
    }
}

void Analyzer::fitFieldWidths()
{
    // Three groups of fields, each sized for its kind of text: results shown, parameters typed in,
    // and names.
    FieldWidth::fit({DispDEdge, DispZansa, ElemsCorrelation, FVdM, FVdE12}, FieldWidth::result());
    FieldWidth::fit({DEdgeMidRatio, DEdgeCWStepAt, DEdgeCWStepWeV, DEdgeCWStepDEeV, DEdgeCWFullRangeEV,
                     DEdgeCWInitDEeV, DEdgeCWMinDEeV, LCFRange1, LCFRange2, RatioScaleMax, RatioScaleMin,
                     DMutScaleMax, DMutScaleMin, UpperLimitV, CorTh, RAAtEV, RAFactor, FVeStep, FVElimReg},
                    FieldWidth::parameter());
    FieldWidth::fit({AElemNames, Map1Name, Map2Name}, FieldWidth::fileName());
}

void Analyzer::setupModeSection()
{
    // Start visibility of the parameter frames; only the LCF page is open.
    showPage(TwoDA_1_DEdge_Params1, TwoDA_1_DEdge_Params2, false);
    showPage(TwoDA_2_LCF_Params1, TwoDA_2_LCF_Params2, true);
    showPage(TwoDA_3_ElemA_Params1, TwoDA_3_ElemA_Params2, false);
    showPage(TwoDA_4_ResAbsA_Params, nullptr, false);
    showPage(TwoDA_5_FeatureVA_Params, nullptr, false);
    showPage(ZZ_ImgProc1_Params1, ZZ_ImgProc1_Params2, false);
    showPage(ZZ_ImgProc2_Params1, ZZ_ImgProc2_Params2, false);

    connect(Sel2DADEdgeA, &QAbstractButton::toggled, this, &Analyzer::show2DADEdgeAParams);
    connect(Sel2DAMLCFA, &QAbstractButton::toggled, this, &Analyzer::show2DAMLCFAParams);
    connect(Sel2DAElemA, &QAbstractButton::toggled, this, &Analyzer::show2DAElemAParams);
    connect(Sel2DARAA, &QAbstractButton::toggled, this, &Analyzer::show2DARAAParams);
    connect(Sel2DAFVA, &QAbstractButton::toggled, this, &Analyzer::show2DAFVAParams);
    connect(SelZZImgProc1_SumUp, &QAbstractButton::toggled, this, &Analyzer::showZZImgProc1Params);
    connect(SelZZImgProc2_ProcMaps, &QAbstractButton::toggled, this, &Analyzer::showZZImgProc2Params);

    // Only Sel2DA and the map-processing choice exclude each other; the analysis ticks connected
    // above stay independent.
    modeGroup = new QButtonGroup(this);
    modeGroup->addButton(Sel2DA);
    modeGroup->addButton(SelZZImgProc2_ProcMaps);
    Sel2DA->setChecked(true);
}

void Analyzer::setupSpectrumView()
{
    // No parent, so the view is a window of its own; the destructor deletes it.
    spectrumView = new XafsView(nullptr);
    spectrumView->setWindowTitle(tr("Analyzing Spectrum"));
    // The view draws fitCurve from this member, which answerArrived and runAnalyzed overwrite;
    // spectrumView->update() shows the new curve.
    spectrumView->addReference(&fitCurve);
    spectrumView->pens.append(QPen(QColor(255, 128, 192), 2));
    WindowPlacement::showOnClick(ShowView, spectrumView);
}

void Analyzer::setupReferenceSection()
{
    displayGroup = new QButtonGroup(this);
    // The first firstFixedId panels take button ids 0 .. firstFixedId - 1, below the fixed
    // buttons.
    for (int i = 0; i < firstFixedId; i++)
        addNewRef();
    connect(AddRef, &QAbstractButton::clicked, this, &Analyzer::addNewRef);
}

void Analyzer::startWorker()
{
    // Neither the thread nor the worker has a parent: Qt moves only an object without a parent to
    // another thread, and the destructor deletes both after the thread has stopped.
    workerThread = new QThread(nullptr);
    worker = new AnalyzeProc(nullptr);
    worker->moveToThread(workerThread);
    workerThread->start(QThread::InheritPriority);
    // Requests take the live form's values until a scan calls setContAccess(true).
    contAccess = false;
}

void Analyzer::setupDisplayButtons()
{
    // The seven fixed buttons take ids firstFixedId .. firstFixedId + 6 (kFixedButtons); reference
    // panels added later take ids from firstFixedId + 7 on, through refButtonId.
    const int n = firstFixedId;
    displayGroup->addButton(ShowDEdge, n);
    displayGroup->addButton(ShowZ, n + 1);
    displayGroup->addButton(ShowResElemsA, n + 2);
    displayGroup->addButton(ShowDMuT, n + 3);
    displayGroup->addButton(ShowRest, n + 4);
    displayGroup->addButton(ShowRatio, n + 5);
    displayGroup->addButton(sumUpButton, n + 6);
    ShowDEdge->setChecked(true);
    connect(displayGroup, &QButtonGroup::idClicked, this, &Analyzer::selectedNewRef);
}

void Analyzer::setupFeatureValueSection()
{
    // Read once here, so fvEStep and fvElimReg hold the fields' values before any edit finishes.
    setFVEStep();
    setFVElimReg();
    fvView.setAccumulator(&fvAccumulator);
    connect(FVeStep, &QLineEdit::editingFinished, this, &Analyzer::setFVEStep);
    connect(FVElimReg, &QLineEdit::editingFinished, this, &Analyzer::setFVElimReg);
    WindowPlacement::showOnClick(showFVMap_, &fvView);
}

void Analyzer::setupColorScale()
{
    // Every control of the colour scale reports to colorScaleChanged: the ratio or dMut choice,
    // fixed scale, both pairs of limits and the upper limit.
    imageTypeGroup = new QButtonGroup(this);
    imageTypeGroup->addButton(SelRatio);
    imageTypeGroup->addButton(SelDMut);

    connect(SelRatio, &QAbstractButton::toggled, this, &Analyzer::colorScaleChanged);
    connect(FixedScale, &QAbstractButton::toggled, this, &Analyzer::colorScaleChanged);
    connect(DMutScaleMax, &QLineEdit::editingFinished, this, &Analyzer::colorScaleChanged);
    connect(DMutScaleMin, &QLineEdit::editingFinished, this, &Analyzer::colorScaleChanged);
    connect(RatioScaleMax, &QLineEdit::editingFinished, this, &Analyzer::colorScaleChanged);
    connect(RatioScaleMin, &QLineEdit::editingFinished, this, &Analyzer::colorScaleChanged);
    connect(UseUpperLimit, &QAbstractButton::toggled, this, &Analyzer::colorScaleChanged);
    connect(UpperLimitV, &QLineEdit::editingFinished, this, &Analyzer::colorScaleChanged);
}

void Analyzer::connectWorker()
{
    // The worker lives in another thread, so these connections are queued: each request runs in
    // the worker's thread, in the order it was emitted.
    connect(this, &Analyzer::analyzeSpectrum0, worker, &AnalyzeProc::analyzeSpectrum0);
    connect(this, &Analyzer::analyzeSpectrumDEdge0, worker, &AnalyzeProc::analyzeSpectrumDEdge0);
    connect(this, &Analyzer::analyzeSpectrumElems0, worker, &AnalyzeProc::analyzeSpectrumElems0);
    connect(this, &Analyzer::analyzeSpectrumRA, worker, &AnalyzeProc::analyzeSpectrumRA);
    connect(this, &Analyzer::analyzeSpectrumFV, worker, &AnalyzeProc::analyzeSpectrumFV);

    connect(worker, &AnalyzeProc::finished, this, &Analyzer::analyze2DFinished);
    connect(worker, &AnalyzeProc::finishedAElems, this, &Analyzer::analyze2DElemsFinished);
    connect(worker, &AnalyzeProc::finishedAFV, this, &Analyzer::analyze2DFVFinished);
    connect(worker, &AnalyzeProc::newZ, this, &Analyzer::noticedNewZ);
    connect(worker, &AnalyzeProc::newDEdge, this, &Analyzer::noticedNewDEdge);
    connect(this, &Analyzer::analyzeRun0, worker, &AnalyzeProc::analyzeRun);
    // Emitted from the worker's run pool.
    connect(worker, &AnalyzeProc::runFinished, this, &Analyzer::runAnalyzed, Qt::QueuedConnection);

    // A toggle also reaches the worker at once; sendRequests still sends the fit's kind with every
    // LCF request.
    connect(AsOldLCF, &QAbstractButton::toggled, worker, &AnalyzeProc::setLcfOld);
}

void Analyzer::setupDEdgeSection()
{
    dEdgeModeGroup = new QButtonGroup(this);
    dEdgeModeGroup->addButton(DEdgeMidPoint);
    dEdgeModeGroup->addButton(DEdgeCompWith);
    DEdgeMidPoint->setChecked(true);
    DEdgeCWSelectBox->setEnabled(true);
    connect(DEdgeCompWith, &QAbstractButton::toggled, this, &Analyzer::toggledDEdgeCompWith);

    // These members, not the fields, are what takeRequestValues sends for DEdge and RA;
    // initAnalyzeSpectrum reads the fields again when a scan begins.
    cwRangeEV = fieldValue(DEdgeCWFullRangeEV);
    cwInitDEeV = fieldValue(DEdgeCWInitDEeV);
    cwMinDEeV = fieldValue(DEdgeCWMinDEeV);
    midRatio = fieldValue(DEdgeMidRatio);

    dEdgeTargetGroup = new QButtonGroup(this);
    dEdgeTargetGroup->addButton(DEdgeCWFile);
    dEdgeTargetGroup->addButton(DEdgeCWStep);
    DEdgeCWFile->setChecked(true);
    connect(DEdgeCWFile, &QAbstractButton::toggled, this, &Analyzer::toggledCWFile);
    connect(DEdgeCWFileSelect, &XafsFileSelect::newFile, this, &Analyzer::selectedNewDEdgeCWFile);
}

void Analyzer::setupResAbsSection()
{
    raFactor = fieldValue(RAFactor);
    atEV = fieldValue(RAAtEV);
}

void Analyzer::connectPanelButtons()
{
    // The callable scanUnderWay may be empty; it is called only when it holds a target, otherwise
    // the test counts as false.
    connectDoubleClickAsOne(
        AskAnalyze, this, [this] { emit askAnalyze(); }, [this] { return scanUnderWay && scanUnderWay(); });
    connect(AskSumUp, &QAbstractButton::clicked, this, &Analyzer::askSumUp);
    WindowPlacement::showOnClick(TwoDASaveCondsB, &saveConds);
    connect(ShowAnalyzer2, &QAbstractButton::clicked, this, &Analyzer::showAnalyzer2);
}

Analyzer::~Analyzer()
{
    // No request may still be worked on while the maps and spectra go.
    workerThread->quit();
    // quit then wait: the worker's event loop ends before the worker is deleted, so no queued
    // request can still run on it.
    workerThread->wait();
    delete worker;
    worker = nullptr;
    delete workerThread;
    workerThread = nullptr;
    delete spectrumView;
    spectrumView = nullptr;
}

void Analyzer::closeEvent(QCloseEvent *event)
{
    // Closing the panel is always accepted; nothing is stopped or saved here.
    event->accept();
}

// ---------------------------------------------------------------- reference panels

int Analyzer::refButtonId(int k) const
{
    // Maps a panel's index to its button id, skipping the seven fixed ids: with F = firstFixedId,
    // panel F - 1 gets id F - 1 and panel F gets F + 7.
    return k < firstFixedId ? k : k + kFixedButtons;
}

int Analyzer::refIndexOfId(int id) const
{
    // The inverse of refButtonId: id F + 7 gives panel F; a fixed id (F .. F + 6), a negative id
    // or one past the last panel gives -1.
    int k = -1;
    if (id >= 0 && id < firstFixedId)
        k = id;
    else if (id >= firstFixedId + kFixedButtons)
        k = id - kFixedButtons;
    return k >= 0 && k < references.size() ? k : -1;
}

void Analyzer::addNewRef()
{
    // n counts the panels after this one is appended, so the label is 1-based and only the first
    // two panels start in use (n < 3). The panel goes into grid row n - 1, and the window grows 22
    // pixels for it.
    auto *ref = new LCFReference(TwoDA_2_LCF_RefBase);
    references.append(ref);
    const int n = int(references.size());
    ref->XFS->Select->setText(tr("Select Ref%1").arg(n));
    ref->XFS->setUse(n < 3);
    if (auto *grid = qobject_cast<QGridLayout *>(TwoDA_2_LCF_RefBase->layout()))
        grid->addWidget(ref, n - 1, 0);
    resize(width(), height() + 22);
    fileDialogs.add(ref->XFS->dialog.get());
    displayGroup->addButton(ref->Show, refButtonId(n - 1));
    spectrumView->addReference(ref);
    connect(ref, &LCFReference::fileSaid, this, &Analyzer::spectrumFileSaid);

    // Any change of a reference invalidates the cached snapshot first, so a
    // re-analysis started by the same signal sees the new data.
    connect(ref->XFS, &XafsFileSelect::newFile, this, &Analyzer::referenceChanged);
    connect(ref->XFS, &XafsFileSelect::changedUse, this, &Analyzer::referenceChanged);
    connect(ref->IsVictreen, &QAbstractButton::toggled, this, &Analyzer::referenceChanged);
    connect(ref, &LCFReference::newFileSelected, this, &Analyzer::referenceChanged);
    connect(ref, &LCFReference::newDeltaE, this, &Analyzer::referenceChanged);

    connect(ref, &LCFReference::newFileSelected, spectrumView, &XafsView::update);
    connect(ref, &LCFReference::newDeltaE, this, &Analyzer::reAnalyzeSpectrum);
    // A new panel changes the list, so the next lcfSnapshot rebuilds it.
    lcfSnapDirty = true;
}

void Analyzer::referenceChanged()
{
    lcfSnapDirty = true;
}

const QList<LCFRefData> &Analyzer::lcfSnapshot()
{
    // Rebuilt only when a reference has changed or the count of panels differs; otherwise the same
    // list goes out again. lcfSnapUsed records, in order, the index of every panel in use: with
    // panels 0 and 2 in use it is {0, 2}, and answerArrived gives the worker's k-th fraction to
    // panel lcfSnapUsed[k].
    if (lcfSnapDirty || lcfSnap.size() != references.size()) {
        lcfSnap.clear();
        lcfSnapUsed.clear();
        for (int i = 0; i < references.size(); i++) {
            lcfSnap.append(references.at(i)->refData());
            if (lcfSnap.last().used)
                lcfSnapUsed.append(i);
        }
        lcfSnapDirty = false;
    }
    return lcfSnap;
}

// ---------------------------------------------------------------- request driver

AnalysisSelection Analyzer::liveSelection() const
{
    // Empty (nothing ticked) unless 2D Analysis is chosen, whatever the individual ticks say.
    AnalysisSelection sel;
    if (!Sel2DA->isChecked())
        return sel;
    sel.lcf = Sel2DAMLCFA->isChecked();
    sel.dEdge = Sel2DADEdgeA->isChecked();
    sel.elems = Sel2DAElemA->isChecked();
    sel.ra = Sel2DARAA->isChecked();
    sel.fv = Sel2DAFVA->isChecked();
    return sel;
}

QString Analyzer::noAnalysisWhy() const
{
    // Judged on the scan's selection, not the live form; the reason given depends on whether 2D
    // Analysis itself is chosen.
    if (scanSel.any())
        return QString();
    return Sel2DA->isChecked() ? tr("no analysis is ticked in the analyzer panel")
                               : tr("2D Analysis is not chosen in the analyzer panel");
}

QString Analyzer::referencesNotInUse() const
{
    QStringList unticked, noFile, notRead;
    // One panel in use is enough: the answer is then empty. Otherwise each panel is sorted by why
    // it is not in use, and the text lists no file, then not read, then not ticked, e.g. "Ref2: no
    // file; Ref1: not ticked".
    for (qsizetype j = 0; j < references.size(); ++j) {
        const LCFReference *r = references.at(j);
        if (r->isUsed())
            return QString();
        const QString name = tr("Ref%1").arg(j + 1);
        // A file that failed to read counts as not chosen; its name stays
        // in the field, marked.
        if (!r->XFS->Use->isChecked())
            unticked << name;
        else if (r->XFS->Selected->text().isEmpty())
            noFile << name;
        else
            notRead << name;
    }
    const QString names = QStringLiteral(", ");
    QStringList why;
    if (!noFile.isEmpty())
        why << tr("%1: no file").arg(noFile.join(names));
    if (!notRead.isEmpty())
        why << tr("%1: file not read").arg(notRead.join(names));
    if (!unticked.isEmpty())
        why << tr("%1: not ticked").arg(unticked.join(names));
    return why.join(QStringLiteral("; "));
}

void Analyzer::analyzeSpectrum(XafsSpectrum &s, SuggestElm se)
{
    // sElm is noted even when the request is held, so reAnalyzeSpectrum repeats the latest hint.
    sElm = se;
    if (outstanding > 0) {
        // emplace replaces an earlier held request: of the spectra arriving while answers are
        // awaited, only the last one is sent. It carries no values, so they are read from the form
        // when it is sent.
        heldRequest.emplace(HeldRequest{s, se, std::nullopt});
        return;
    }
    // The values a run carries for its blocks, taken for this one spectrum.
    BlockRun r;
    // Under contAccess the scan's frozen selection chooses the analyses, though the values are
    // still read now.
    r.sel = contAccess ? scanSel : liveSelection();
    r.sElm = se;
    if (r.sel.any())
        takeRequestValues(r.sel, r);
    sendRequests(s, r);
}

void Analyzer::analyzeBlock(XafsSpectrum &s, const BlockRun &values)
{
    sElm = values.sElm;
    if (outstanding > 0) {
        // The block's values are copied into the held request and sent unchanged later.
        heldRequest.emplace(HeldRequest{s, values.sElm, values});
        return;
    }
    sendRequests(s, values);
}

void Analyzer::sendRequests(const XafsSpectrum &s, const BlockRun &r)
{
    // r's values only, never the form's: a scan's blocks keep the conditions
    // it began with (a row per condition in
    // Body2DAnalysisSettingsTest::scanReadsTheSettingsItBeganWith).
    const AnalysisSelection &sel = r.sel;
    // Here outstanding stays 0, so a spectrum arriving before the queued answer is sent at once
    // instead of being held.
    if (!sel.any()) {
        // Nothing is in flight, so the panel stays idle: the answer comes on
        // the next turn of the event loop and holds no later call.
        QMetaObject::invokeMethod(this, &Analyzer::emptySetAnswered, Qt::QueuedConnection);
        return;
    }
    inFlight = RequestSet{sel, {}};
    // One answer is awaited per kind ticked; every answer goes through answerArrived, and the last
    // one publishes the set.
    outstanding = sel.count();
    if (sel.lcf) {
        XafsSpectrum limited;
        // limited is what lcfTarget makes of s for the range sE0 .. eE0, and it is that spectrum
        // the fit gets.
        AnalyzeProc::lcfTarget(s, r.sE0, r.eE0, limited);
        inFlight.lcfPanels = r.lcfPanels;
        // The fit's kind travels with the request, ahead of it in the
        // worker's queue.
        QMetaObject::invokeMethod(worker, [w = worker, old = r.lcfOld] { w->lcfOld = old; },
                                  Qt::QueuedConnection);
        emit analyzeSpectrum0(limited, r.refs, &fitCurve, r.isMLCF, r.sE0, r.eE0, r.sElm);
    }
    if (sel.dEdge)
        emit analyzeSpectrumDEdge0(s, r.sElm, r.isMidPoint, r.midRatio, r.dEdgeRef, r.cwRangeEV, r.cwInitDEeV,
                                   r.cwMinDEeV);
    if (sel.elems)
        emit analyzeSpectrumElems0(s, r.elems, r.mainT, r.bg);
    if (sel.ra)
        emit analyzeSpectrumRA(s, r.raFactor, r.atEV);
    if (sel.fv)
        emit analyzeSpectrumFV(s, r.sElm, r.fvEStep, r.fvElimReg, r.contAccess);
}

void Analyzer::takeRequestValues(const AnalysisSelection &sel, BlockRun &run)
{
    // Only the kinds ticked in sel are filled; the other fields of run keep their defaults.
    if (sel.lcf) {
        run.sE0 = fieldValue(LCFRange1);
        run.eE0 = fieldValue(LCFRange2);
        run.refs = lcfSnapshot();
        run.lcfPanels = lcfSnapUsed;
        run.isMLCF = MLCF->isChecked();
        run.lcfOld = AsOldLCF->isChecked();
    }
    if (sel.dEdge) {
        run.isMidPoint = isMidPoint;
        run.midRatio = midRatio;
        run.dEdgeRef = dEdgeRef;
        // The worker takes the half of the form's full range.
        run.cwRangeEV = cwRangeEV * 0.5;
        run.cwInitDEeV = cwInitDEeV;
        run.cwMinDEeV = cwMinDEeV;
    }
    if (sel.elems) {
        run.mainT = elemTargetGroup ? elemTargetGroup->checkedId() : 0;
        run.elems = elemSnapshot();
        run.bg = bgSnapshot();
    }
    if (sel.ra) {
        run.raFactor = raFactor;
        run.atEV = atEV;
    }
    if (sel.fv) {
        // A step below 0.01, zero, negative or NaN (the comparison fails) goes out as 0.01.
        run.fvEStep = fvEStep >= 0.01 ? fvEStep : 0.01;
        run.fvElimReg = fvElimReg;
    }
    run.contAccess = contAccess;
}

BlockRun Analyzer::scanRequests()
{
    BlockRun values;
    // The selection frozen at the scan's start, with the form's values as they stand now.
    values.sel = scanSel;
    takeRequestValues(scanSel, values);
    return values;
}

void Analyzer::analyzeRun(const std::shared_ptr<const BlockRun> &run)
{
    // A run does not count in outstanding and is never held: its answers come back through
    // runAnalyzed.
    sElm = run->sElm;
    emit analyzeRun0(run);
}

void Analyzer::runAnalyzed(std::shared_ptr<const BlockRun::Answers> answers)
{
    // What the request sets of the run's blocks would have left behind,
    // taken from the latest run answered so far.
    const bool latest = !runReadOuts || answers->id > readOutsId
                        || (answers->id == readOutsId && answers->seq > readOutsSeq);
    if (latest && !answers->blocks.empty()) {
        runReadOuts = true;
        readOutsId = answers->id;
        readOutsSeq = answers->seq;
        const BlockRun::Answer &last = answers->blocks.back();
        if (answers->sel.lcf) {
            fitCurve = answers->fitCurve;
            noticedNewZ(last.z);
        }
        if (answers->sel.dEdge)
            noticedNewDEdge(last.dEdge);
        if (answers->sel.fv)
            lastFV = last.fv;
    }
    emit runAnswered(answers);
}

const QList<ElemData> &Analyzer::elemSnapshot()
{
    // Written only where a control's fields changed, so an unchanged list is
    // sent again without a new allocation.
    if (elemSnap.size() != elemCtrls.size())
        elemSnap.resize(elemCtrls.size());
    for (int i = 0; i < elemCtrls.size(); i++) {
        const ElemData d = elemCtrls.at(i)->data();
        if (!sameElemData(std::as_const(elemSnap).at(i), d))
            elemSnap[i] = d;
    }
    return elemSnap;
}

ElemBGValues Analyzer::bgSnapshot() const
{
    return AElemsCds->bgValues();
}

void Analyzer::emptySetAnswered()
{
    // No set was answered, so no result of an earlier set passes for this one.
    answered = RequestSet{};
    emit finished();
    // outstanding is checked again: a request may have been sent between the queueing and this
    // call.
    if (outstanding == 0 && elemsEdit == ElemsEdit::AfterAnswers && !contAccess)
        rebuildElems(false);
}

void Analyzer::answerArrived()
{
    // An answer arriving when none is awaited is dropped, and the counter never goes below 0.
    if (outstanding <= 0)
        return;
    if (--outstanding > 0)
        return;
    // Only the last answer of a set publishes it: answered takes the set, and the LCF results go
    // out to the panels in lcfSnapUsed order.
    answered = inFlight;
    if (answered.sel.lcf) {
        fitCurve = worker->fitCurve;
        if (!contAccess) {
            const QList<int> &panels = answered.lcfPanels;
            for (int k = 0; k < panels.size(); k++) {
                const int p = panels.at(k);
                // A panel removed or out of range since the request was sent is skipped, and any
                // index beyond the worker's arrays is left untouched.
                if (p < 0 || p >= references.size())
                    continue;
                if (k < worker->lcfFractions.size())
                    references.at(p)->setFraction(worker->lcfFractions.at(k));
                if (k < worker->lcfAmounts.size())
                    references.at(p)->setAmount(worker->lcfAmounts.at(k));
            }
            spectrumView->update();
        }
    }
    emit finished();

    if (outstanding == 0 && elemsEdit == ElemsEdit::AfterAnswers && !contAccess)
        rebuildElems(false);
    // The held request is moved out and reset before it is sent, so that the call can hold a new
    // one again.
    if (outstanding == 0 && heldRequest) {
        HeldRequest held = std::move(*heldRequest);
        heldRequest.reset();
        if (held.values)
            analyzeBlock(held.s, *held.values);
        else
            analyzeSpectrum(held.s, held.se);
    }
}

void Analyzer::analyze2DFinished()
{
    // The worker's elements and FV answers also count down through answerArrived; each guard drops
    // an answer that nothing awaits.
    if (outstanding <= 0)
        return;
    if (!contAccess)
        spectrumView->update();
    answerArrived();
}

void Analyzer::analyze2DElemsFinished()
{
    if (outstanding <= 0)
        return;
    // The element rows take the worker's values only while the element analysis is ticked and no
    // scan holds the panel; an index past any of the worker's arrays keeps its old value.
    if (Sel2DAElemA->isChecked() && !contAccess) {
        const AnalyzeProc *w = worker;
        for (int i = 0; i < elemCtrls.size(); i++) {
            ElemCtrl *c = elemCtrls.at(i);
            if (i < w->elemDMut.size())
                c->setDMuT(w->elemDMut.at(i));
            if (i < w->elemNDMut.size())
                c->setRatio(w->elemNDMut.at(i));
            if (i < w->elemPostMean.size())
                c->setPostMean(w->elemPostMean.at(i));
            if (i < w->elemPreMean.size())
                c->setPreMean(w->elemPreMean.at(i));
            if (i < w->elemDE.size())
                c->setDE(w->elemDE.at(i));
            if (i < w->elemROI.size())
                c->setROI(w->elemROI.at(i));
            if (i < w->elemNROI.size())
                c->setNROI(w->elemNROI.at(i));
        }
        calcCorrelation();
    }
    if (!contAccess)
        spectrumView->update();
    answerArrived();
}

void Analyzer::analyze2DFVFinished(FeatureValue fv)
{
    if (outstanding <= 0)
        return;
    // lastFV is kept during a scan as well; only the shown fields wait for the scan's end.
    lastFV = fv;
    if (!contAccess) {
        FVdM->setText(sixDigits(fv.dM));
        FVdE12->setText(sixDigits(fv.E2 - fv.E1));
        FVE2E1->setText(QStringLiteral("(%1-%2)").arg(sixDigits(fv.E2), sixDigits(fv.E1)));
        spectrumView->update();
    }
    answerArrived();
}

void Analyzer::analyzeAndShowSpectrum(XafsSpectrum s, SuggestElm se)
{
    // A copy is kept so that reAnalyzeSpectrum can send it again when a reference's ΔE changes.
    currentSpectrum = s;
    analyzeSpectrum(currentSpectrum, se);
    spectrumView->setXafsSpectrum(currentSpectrum);
}

void Analyzer::reAnalyzeSpectrum()
{
    analyzeSpectrum(currentSpectrum, sElm);
}

void Analyzer::initAnalyzeSpectrum()
{
    // A scan begins: an edit of the names waiting for it is carried out
    // before the scan takes the controls' maps and conditions. At a scan's
    // end nothing is rebuilt: its maps stay to be shown and saved.
    if (!contAccess && outstanding == 0 && elemsEdit != ElemsEdit::None)
        rebuildElems(elemsEdit == ElemsEdit::AtNextScan);
    isMidPoint = DEdgeMidPoint->isChecked();
    midRatio = fieldValue(DEdgeMidRatio);
    cwRangeEV = fieldValue(DEdgeCWFullRangeEV);
    cwInitDEeV = fieldValue(DEdgeCWInitDEeV);
    cwMinDEeV = fieldValue(DEdgeCWMinDEeV);
    raFactor = fieldValue(RAFactor);
    atEV = fieldValue(RAAtEV);
    // The selection is frozen here; scanRequests and analyzeSpectrum under contAccess use it until
    // the next scan begins.
    scanSel = liveSelection();
}

void Analyzer::setContAccess(bool f)
{
    contAccess = f;
    // Switching off leaves scanSel as it was; switching on freezes the live selection.
    if (f)
        scanSel = liveSelection();
    // Queued into the worker's thread: it precedes every request sent after it.
    QMetaObject::invokeMethod(worker, [w = worker, f] { w->setContAccess(f); }, Qt::QueuedConnection);
}

void Analyzer::setProgress(double perCent)
{
    Progress->setText(progressText(perCent));
}

void Analyzer::genDEdgeStep()
{
    const double at = fieldValue(DEdgeCWStepAt);
    const double w = fieldValue(DEdgeCWStepWeV);
    const double dE = fieldValue(DEdgeCWStepDEeV);
    // A step that is not positive (NaN included) is only logged; the spectrum is still built from
    // dEdgeStepPoints.
    if (!(dE > 0))
        qCDebug(lcAnalysis) << "DEdge Step: refused the step" << dE;
    dEdgeRef = XafsSpectrum(dEdgeStepPoints(at, w, dE), QStringLiteral("DEdge Step"), 1, 0, SuggestElm());
}

void Analyzer::selectedNewDEdgeCWFile(QString fname)
{
    // The field is marked with whether the file was read, and the reader's message is passed on
    // either way.
    const bool read = dEdgeRef.readAndAnalyze(fname);
    DEdgeCWFileSelect->fileNameValid(read);
    emit spectrumFileSaid(dEdgeRef.readSaid());
}

void Analyzer::toggledDEdgeCompWith(bool)
{
    // The box is enabled whichever way the choice went.
    DEdgeCWSelectBox->setEnabled(true);
}

void Analyzer::toggledCWFile(bool) {}

void Analyzer::noticedNewZ(double z)
{
    DispZansa->setText(sixDigits(z));
}

void Analyzer::noticedNewDEdge(double dEdge)
{
    DispDEdge->setText(sixDigits(dEdge));
}

void Analyzer::setFVEStep()
{
    fvEStep = fieldValue(FVeStep);
}

void Analyzer::setFVElimReg()
{
    fvElimReg = fieldValue(FVElimReg);
}

// ---------------------------------------------------------------- small slots

void Analyzer::minimizeUi()
{
    // A page shown or hidden reaches the panel's minimum through one layout
    // request per level of nesting; they are all taken first, so the panel
    // shrinks to its new minimum, not to the one before.
    for (int level = 0; level < 32; ++level)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The smallest size asked for; the layout keeps the panel at its minimum.
    resize(1, 1);
}

void Analyzer::show()
{
    // The panel in front of its spectrum, both over the main window.
    WindowPlacement::bringForward(spectrumView);
    WindowPlacement::bringForward(this);
}

void Analyzer::showXv()
{
    WindowPlacement::bringForward(spectrumView);
}

XafsView *Analyzer::xafsView()
{
    return spectrumView;
}

void Analyzer::setNormalize(bool f)
{
    // Guarded because the destructor sets spectrumView to null.
    if (spectrumView)
        spectrumView->Normalized->setChecked(f);
}

void Analyzer::setEnergyCorrection(bool f)
{
    if (spectrumView)
        spectrumView->ECorrect->setChecked(f);
}

void Analyzer::updateFVMap()
{
    fvView.updateMap();
}

void Analyzer::set2DAAdditionalTag(QString tag)
{
    saveConds.setAdditionalTag(tag);
}

bool Analyzer::is2DAAutoSave()
{
    // The save settings live in the saveConds dialog; these read its fields as they stand, with no
    // check.
    return saveConds.AutoSaveAfterAnalysis->isChecked();
}

QString Analyzer::twoDASaveFolder()
{
    return saveConds.BaseFolder->text();
}

QString Analyzer::twoDASaveBaseName()
{
    return saveConds.BaseName->text();
}

QString Analyzer::twoDASaveAdditionalTag()
{
    return saveConds.AdditionalTag->text();
}
