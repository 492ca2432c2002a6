#include "mainwindow/Body.h"

#include "analysis/Analyzer.h"
#include "analysis/LCFReference.h"
#include "automation/BatchCtrl.h"
#include "automation/CmdLine.h"
#include "common/BodyFixture.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "frame/MemoryBudget.h"
#include "mainwindow/Body2DAnalysisFixtures.h"
#include "spectra/XafsFileSelect.h"

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace Body2DAnalysisFixtures;

// A 2D analysis's maps: claimed before it begins, laid, filled and drawn
// beside the window, each block's element correlation the analyzer's.
class Body2DAnalysisMapsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void mapsAreLaidAndFilledBesideTheWindow();
    void runsGoOnWhileTheRecorderIsHeld();
    void correlationIsTheAnalyzersAtEachBlock_data();
    void correlationIsTheAnalyzersAtEachBlock();
    void shownMapIsDrawnAsTheScanGoes();
    void scanClaimsItsMemory_data();
    void scanClaimsItsMemory();
    void lcfWithNoReferenceInUseIsSaid_data();
    void lcfWithNoReferenceInUseIsSaid();
};

void Body2DAnalysisMapsTest::init()
{
    initGlobalDefaults();
    buildColorTables();
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
}

// A scan's maps are laid (gigabytes of zeros in a large scan), filled and
// rendered in another thread than the window's: held before its first
// step there, the scan lets the window answer a queued call, and the
// window's maps hold no buffers meanwhile; released, the scan ends with the
// maps of the same scan run freely.
void Body2DAnalysisMapsTest::mapsAreLaidAndFilledBesideTheWindow()
{
    HeldScan s(&Body::recordHook);
    Body &b = s.b;
    HeldBuild &held = s.held;
    QVERIFY(s.alone.size() > 1000);
    b.start2DAnalysis0();
    QVERIFY(b.analyzing);
    for (const Analyzed2DRes *m : b.resultMaps.takingPart())
        QVERIFY2(!m->values && !m->proc, qPrintable(m->name));
    bool answered = false;
    QTimer::singleShot(0, &b, [&] { answered = true; });
    TU_TRY_VERIFY(answered, 60000);
    TU_TRY_VERIFY(held.buildersSeen() > 0, 60000);
    QVERIFY(b.analyzing);
    QVERIFY(s.endsAsAlone());
    QVERIFY(held.buildersSeen() > 2);  // the lay, the runs, the rendering
    QVERIFY(!held.builtInTheWindowsThread());
}

// The scan's runs are not held back by its recorder: held at its first
// step (the lay of the maps), the pool still analyses runs, their answers
// waiting in the window, up to the runs the window keeps, and no more;
// released, the scan ends with the maps of the same scan run freely.
void Body2DAnalysisMapsTest::runsGoOnWhileTheRecorderIsHeld()
{
    HeldScan s(&Body::recordHook);
    Body &b = s.b;
    QVERIFY(s.alone.size() > 1000);
    b.runBlocks = 1;
    b.runsAhead = 2;
    b.runsKept = 5;
    QSignalSpy sent(b.analyzer, &Analyzer::analyzeRun0);
    QSignalSpy answered(b.analyzer, &Analyzer::runAnswered);
    b.start2DAnalysis0();
    QVERIFY(b.analyzing);
    TU_TRY_COMPARE(answered.size(), 5, 60000);
    TU_TRY_VERIFY(s.held.buildersSeen() > 0, 60000);
    // Nothing more comes while the recorder is held.
    QTest::qWait(200);
    QCOMPARE(sent.size(), 5);
    QCOMPARE(s.held.buildersSeen(), 1);
    QVERIFY(b.analyzing);
    QVERIFY(s.endsAsAlone());
    QCOMPARE(sent.size(), edgeW * edgeH);
}

void Body2DAnalysisMapsTest::correlationIsTheAnalyzersAtEachBlock_data()
{
    QTest::addColumn<bool>("runs");
    QTest::newRow("runs of one block") << true;
    QTest::newRow("block by block") << false;
}

// The element correlation a scan writes for a block is the analyzer's when
// that block's answers come to the window, whatever it becomes while the
// maps are filled elsewhere; the thresholded map follows the threshold.
void Body2DAnalysisMapsTest::correlationIsTheAnalyzersAtEachBlock()
{
    QFETCH(bool, runs);
    QTemporaryDir dir;
    Body b;
    setUpCuScan(b, dir);
    Analyzer &a = *b.analyzer;
    a.setElemsCorrTh(0.95);
    b.scanInRuns = runs;
    b.runBlocks = 1;
    b.runsAhead = 1;
    // Block k is asked for with the correlation 0.9 + 0.004 k: the next
    // block is asked for only once the answers of the one before are in.
    int asked = 0;
    const auto next = [&] { a.setCorrelation(0.9 + 0.004 * asked++); };
    if (runs)
        connect(&a, &Analyzer::analyzeRun0, this, next);
    else
        connect(&a, &Analyzer::analyzeSpectrumElems0, this, next);
    QSignalSpy reports(&b, &Body::finishBatchExec);
    b.start2DAnalysis0();
    TU_TRY_COMPARE(count116(reports), 1, 180000);
    QVERIFY(!b.analyzing);
    QCOMPARE(asked, edgeW * edgeH);
    for (int k = 0; k < edgeW * edgeH; ++k) {
        const double c = 0.9 + 0.004 * k;
        QCOMPARE(a.elemCorMap.valueAt(k % edgeW, k / edgeW), c);
        QCOMPARE(a.elemCorThMap.valueAt(k % edgeW, k / edgeW), c >= 0.95 ? c : 0.0);
    }
}

// With "Disp. on Time" the map on show is drawn at the scan's row changes
// as it stands, rendered beside the window: its picture comes while the
// scan still runs, though the window's map holds no buffers until the end.
void Body2DAnalysisMapsTest::shownMapIsDrawnAsTheScanGoes()
{
    QTemporaryDir dir;
    Body b;
    setUpShownScan(b, dir);
    b.execCmdSlot(CmdLine(QStringLiteral("analyzer_select_image 0")), false);
    b.execCmdSlot(CmdLine(QStringLiteral("select_disp_image_analyzed")), false);
    // The test takes the scan's turns, block by block, itself.
    b.scanInRuns = false;
    QObject::disconnect(b.analyzer, &Analyzer::finished, &b, &Body::analyzeASpectrumFinished);
    b.start2DAnalysis0();
    QVERIFY(b.analyzing);
    Analyzed2DRes *shown = b.analyzer->currentMap();
    QVERIFY(shown && b.resultMaps.takesPart(shown));
    QVERIFY(!shown->img());
    // Past the first row of blocks.
    for (int k = 0; k < edgeW + 1; ++k)
        QVERIFY(takeTurn(b));
    TU_TRY_VERIFY(shown->img() && !shown->img()->isNull(), 60000);
    QVERIFY(b.analyzing);
    QVERIFY(!shown->values);
    QCOMPARE(shown->img()->size(), QSize(edgeW, edgeH));
    QCOMPARE(b.dispA->overlay, shown);
    while (b.analyzing)
        QVERIFY(takeTurn(b));
    QVERIFY(shown->values && shown->holdsValues());
}

void Body2DAnalysisMapsTest::scanClaimsItsMemory_data()
{
    QTest::addColumn<bool>("shiftMap");       // an energy-shift map of values over the image
    QTest::addColumn<bool>("scannedBefore");  // the maps laid and filled by a scan before
    QTest::addColumn<bool>("byCommand");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<QString>("said");  // empty: the scan runs
    QTest::addColumn<int>("scans");
    QTest::addColumn<qint64>("leftAfter");
    QTest::addColumn<QString>("elements");  // the target elements of an element scan; none: residual absorption
    // Three maps of 256 x 256: 3.1875 MiB; the copy of the shift map: 0.5 MiB.
    constexpr qint64 KiB = 1024;
    constexpr qint64 maps = 3 * (16 * 256 * 256 + 256 * 256);
    constexpr qint64 copy = 8 * 256 * 256;
    // The element scan of four elements: seven maps each and the two
    // correlation maps, 31.875 MiB.
    constexpr qint64 elementMaps = 30 * (16 * 256 * 256 + 256 * 256);
    QTest::newRow("maps refused, from the panel")
        << false << false << false << 2048 * KiB
        << "2D analysis not started: not enough memory (its maps need 4 MB, 2 MB left)" << 1 << 2048 * KiB
        << QString();
    QTest::newRow("maps and the shift map's copy refused, by a command; the maps' own memory is left")
        << true << true << true << 256 * KiB
        << "2D analysis not started: not enough memory (its maps and its copy of the energy-shift map need 4 MB, "
           "3 MB left)"
        << 1 << 256 * KiB << QString();
    QTest::newRow("maps and the shift map's copy fit; the copy goes with the scan")
        << true << false << false << maps + copy << QString() << 1 << copy << QString();
    QTest::newRow("a second scan lays the maps in their own memory")
        << false << false << true << maps << QString() << 2 << qint64(0) << QString();
    QTest::newRow("element maps refused, from the panel")
        << false << false << false << elementMaps - 1
        << "2D analysis not started: not enough memory (its maps need 32 MB, 31 MB left)" << 1 << elementMaps - 1
        << "Fe,Co,Ni,Cu";
    QTest::newRow("element maps fit, by a command")
        << false << false << true << elementMaps << QString() << 1 << qint64(0) << "Fe,Co,Ni,Cu";
}

// A scan claims the memory of the maps it fills, and of its copy of the
// energy-shift map, before it begins; refused, it begins nothing, says what
// it wanted and what was left (in the batch log, and on the status bar when
// the panel asked), and the stack and the maps stay as they were. The maps'
// memory is held while they live, the copy's while the scan runs.
void Body2DAnalysisMapsTest::scanClaimsItsMemory()
{
    QFETCH(bool, shiftMap);
    QFETCH(bool, scannedBefore);
    QFETCH(bool, byCommand);
    QFETCH(qint64, budget);
    QFETCH(QString, said);
    QFETCH(int, scans);
    QFETCH(qint64, leftAfter);
    QFETCH(QString, elements);
    Body b;
    addStack(b, 256, 256);
    BodyFixture::selectArea(b, QRect(200, 100, 3, 3), 0, 0);
    enableResidualAbsorption(*b.analyzer, elements.isEmpty());
    if (!elements.isEmpty()) {
        b.analyzer->setTargetElements(elements);
        b.analyzer->Sel2DAElemA->setChecked(true);
    }
    if (shiftMap) {
        AnalyzeCond cells;
        cells.init(256, 256, 0, 0, QRectF(0, 0, 256, 256), -1, -1);
        b.eShiftMap.setCond(cells);
        b.eShiftMap.setData(201, 101, 0, 0, 1.5);
    }
    QSignalSpy reports(&b, &Body::finishBatchExec);
    if (scannedBefore) {
        b.start2DAnalysis0();
        TU_TRY_COMPARE(count116(reports), 1, 180000);
        QVERIFY(!b.analyzing);
        reports.clear();
    }
    const QByteArray mapsBefore = scanResult(b, false);
    const QList<TiffData *> stack = b.i1Data;
    b.batchCtrl->BatchLogs->clear();
    b.statusBar()->clearMessage();
    MemoryBudget::setTestBudget(budget);
    auto noBudget = qScopeGuard([] { MemoryBudget::setTestBudget(-1); });
    for (int k = 0; k < scans; ++k) {
        if (byCommand) {
            CmdLine line(QStringLiteral("analyzer_exec_2da memory"));
            line.job = 9;
            b.execCmdSlot(line, false);
        } else {
            b.start2DAnalysis0();
        }
        if (!said.isEmpty())
            break;
        QVERIFY(b.analyzing);
        // Everything is claimed, and taken, as the scan begins.
        QCOMPARE(MemoryBudget::available(), qint64(0));
        TU_TRY_VERIFY(!b.analyzing, 180000);
        QCOMPARE(count116(reports), k + 1);
        QCOMPARE(b.resultMaps.takingPart().size(), elements.isEmpty() ? 3 : 30);
        QVERIFY(b.resultMaps.takingPart().first()->holdsValues());
    }
    TU_TRY_COMPARE(MemoryBudget::available(), leftAfter, 5000);
    QCOMPARE(b.i1Data, stack);
    if (said.isEmpty()) {
        QVERIFY(!b.batchCtrl->BatchLogs->toPlainText().contains(QStringLiteral("memory")));
        return;
    }
    QVERIFY(!b.analyzing);
    QCOMPARE(count116(reports), 1);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             QStringList{byCommand ? said : "Panel: " + said});
    QCOMPARE(b.statusBar()->currentMessage(), said);
    QVERIFY(scanResult(b, false) == mapsBefore);
    QCOMPARE(b.analyzer->raDMutMap.cellCount(), scannedBefore ? qsizetype(256 * 256) : qsizetype(0));
}

QTEST_MAIN(Body2DAnalysisMapsTest)
#include "Body2DAnalysisMapsTest.moc"

void Body2DAnalysisMapsTest::lcfWithNoReferenceInUseIsSaid_data()
{
    QTest::addColumn<bool>("byCommand");  // analyzer_exec_2da, else the panel's Analyze
    // Per reference panel: "ticked" without a file, "off" (unticked), or
    // the file chosen, "good" or "bad" (no point in it), "off" after it
    // when unticked.
    QTest::addColumn<QStringList>("refs");
    QTest::addColumn<QString>("line");  // said as the scan begins; empty: none
    const QString head = QStringLiteral("2D analysis: LCF / MLCF has no reference in use (");
    const QString tail = QStringLiteral("); its reference maps will hold no values");
    QTest::newRow("the panel's, as the panel starts")
        << false << QStringList{"ticked", "ticked", "off", "off"}
        << head + "Ref1, Ref2: no file; Ref3, Ref4: not ticked" + tail;
    QTest::newRow("a command's, a file not read, a good one unticked")
        << true << QStringList{"bad", "good off", "off", "off"}
        << head + "Ref1: file not read; Ref2, Ref3, Ref4: not ticked" + tail;
    QTest::newRow("files not read among files missing")
        << false << QStringList{"ticked", "bad", "off", "bad"}
        << head + "Ref1: no file; Ref2, Ref4: file not read; Ref3: not ticked" + tail;
    QTest::newRow("one reference in use") << true << QStringList{"ticked", "good", "off", "off"} << QString();
}

// An LCF scan none of whose references can be fitted runs to its end as
// any other (its reference maps then hold no value), and says so as it
// begins, naming why each reference is out, as the line of the command or
// of the panel that started it; a scan with a reference in use says nothing.
void Body2DAnalysisMapsTest::lcfWithNoReferenceInUseIsSaid()
{
    QFETCH(bool, byCommand);
    QFETCH(QStringList, refs);
    QFETCH(QString, line);
    QTemporaryDir dir;
    QByteArray good;
    for (int e = 50; e <= 450; e += 5)
        good += QByteArray::number(e) + ' ' + QByteArray::number(0.1 + (e > 250 ? 1.0 : 0.0)) + '\n';
    QVERIFY(TestUtil::writeTextFile(dir.filePath(QStringLiteral("good.dat")), good));
    QVERIFY(TestUtil::writeTextFile(dir.filePath(QStringLiteral("bad.dat")), "# no point\n"));
    Body b;
    BodyFixture::addStack(b);
    selectWholeImage(b);
    Analyzer &a = *b.analyzer;
    a.Sel2DA->setChecked(true);
    for (QCheckBox *c : {a.Sel2DADEdgeA, a.Sel2DAElemA, a.Sel2DARAA, a.Sel2DAFVA})
        c->setChecked(false);
    a.Sel2DAMLCFA->setChecked(true);
    QCOMPARE(a.references.size(), refs.size());
    for (int j = 0; j < refs.size(); ++j) {
        const QStringList how = refs.at(j).split(QLatin1Char(' '));
        const bool use = !how.contains(QStringLiteral("off"));
        if (how.first() == QLatin1String("good") || how.first() == QLatin1String("bad"))
            a.setLCFStd(j, use, 0, dir.filePath(how.first() + QStringLiteral(".dat")), QStringLiteral("0"));
        else
            a.references.at(j)->XFS->setUse(use);
    }
    b.batchCtrl->BatchLogs->clear();
    if (byCommand)
        b.execCmdSlot(CmdLine(QStringLiteral("analyzer_exec_2da")), false);
    else
        b.start2DAnalysis0();
    QVERIFY(b.analyzing);
    ScanEnd end(b);
    const QString log = b.batchCtrl->BatchLogs->toPlainText();
    if (line.isEmpty()) {
        QVERIFY2(!log.contains(QStringLiteral("no reference in use")), qPrintable(log));
    } else {
        QCOMPARE(b.statusBar()->currentMessage(), line);
        QVERIFY2(log.endsWith((byCommand ? QString() : QStringLiteral("Panel: ")) + line + QLatin1Char('\n')),
                 qPrintable(log));
    }
    // Every block analysed and recorded, into the maps of the references
    // in use alone.
    TU_TRY_VERIFY(end.over(), 180000);
    QVERIFY(end.cameByItself());
    for (int j = 0; j < refs.size(); ++j)
        QCOMPARE(a.references.at(j)->maps.at(0)->holdsValues(), refs.at(j) == QLatin1String("good"));
}
