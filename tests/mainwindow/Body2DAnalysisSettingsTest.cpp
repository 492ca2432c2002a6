#include "mainwindow/Body.h"

#include "analysis/Analyzer.h"
#include "analysis/ElemCtrl.h"
#include "automation/BatchCtrl.h"
#include "automation/CmdLine.h"
#include "calibration/CalibCtrl.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "mainwindow/Body2DAnalysisFixtures.h"
#include "mainwindow/SaveDataCfg.h"
#include "tests/analysis/ElemCtrlFixtures.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <functional>

using namespace Body2DAnalysisFixtures;

namespace {

enum SettingChange {
    I1Shifted,
    I0Shifted,
    ShiftsCleared,
    ViewBinWidth,
    ViewBinHeight,
    Background,
    ElementSuggestion,
    ShiftMapFile,
    ShiftSurface,
    LcfRangeAndReference,
    Mlcf,
    OldLcf,
    ElementConditions,
    ElementBackground,
    FeatureValueRegion,
    EdgeAtAFraction,
    EdgeByComparison,
    ResidualAbsorption,
    AnalysesChosen,
};

// An energy-shift map over the edge stacks' pixels, a times a shift of its
// own at every pixel (eV), not a quadratic surface, with its surface solved.
void fillShiftMap(Body &b, double a)
{
    AnalyzeCond cells;
    cells.init(edgeW, edgeH, 0, 0, QRectF(0, 0, edgeW, edgeH), -1, -1);
    b.eShiftMap.setCond(cells);
    for (int y = 0; y < edgeH; ++y)
        for (int x = 0; x < edgeW; ++x)
            b.eShiftMap.setData(x, y, 0, 0, a * (0.6 * x - 0.4 * y + 2 * std::sin(1.3 * x * y)));
    b.eShiftMap.genImg();
    b.eShiftMapX0 = 0;
    b.eShiftMapY0 = 0;
}

} // namespace

// A 2D analysis and the settings it reads: those it began with, whatever is
// set meanwhile; target element names edited during a scan are the next
// scan's, and names confirmed unchanged keep the scan's maps.
class Body2DAnalysisSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void scanReadsTheSettingsItBeganWith_data();
    void scanReadsTheSettingsItBeganWith();
    void finishedScanKeepsItsElementMaps_data();
    void finishedScanKeepsItsElementMaps();
    void unchangedNamesKeepTheScansMaps_data();
    void unchangedNamesKeepTheScansMaps();
};

void Body2DAnalysisSettingsTest::init()
{
    initGlobalDefaults();
    buildColorTables();
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
}

void Body2DAnalysisSettingsTest::scanReadsTheSettingsItBeganWith_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("way");  // 0: one request set per block; 1: runs; 2: runs through the tables
    QTest::newRow("an I1 image shifted, runs") << int(I1Shifted) << 1;
    QTest::newRow("an I0 image shifted, runs through the tables") << int(I0Shifted) << 2;
    QTest::newRow("shifts cleared, block by block") << int(ShiftsCleared) << 0;
    QTest::newRow("view bin width, runs") << int(ViewBinWidth) << 1;
    QTest::newRow("view bin width, block by block") << int(ViewBinWidth) << 0;
    QTest::newRow("view bin height, runs") << int(ViewBinHeight) << 1;
    QTest::newRow("view bin height, block by block") << int(ViewBinHeight) << 0;
    QTest::newRow("background type, block by block") << int(Background) << 0;
    QTest::newRow("background type, runs") << int(Background) << 1;
    QTest::newRow("element suggestion, runs") << int(ElementSuggestion) << 1;
    QTest::newRow("element suggestion, block by block") << int(ElementSuggestion) << 0;
    QTest::newRow("energy-shift map file loaded, runs") << int(ShiftMapFile) << 1;
    QTest::newRow("energy-shift map file loaded, block by block") << int(ShiftMapFile) << 0;
    QTest::newRow("energy-shift surface chosen, runs through the tables") << int(ShiftSurface) << 2;
    QTest::newRow("LCF range and a reference, runs") << int(LcfRangeAndReference) << 1;
    QTest::newRow("LCF range and a reference, block by block") << int(LcfRangeAndReference) << 0;
    QTest::newRow("MLCF, block by block") << int(Mlcf) << 0;
    QTest::newRow("the old LCF, runs") << int(OldLcf) << 1;
    QTest::newRow("the old LCF, block by block") << int(OldLcf) << 0;
    QTest::newRow("element conditions, block by block") << int(ElementConditions) << 0;
    QTest::newRow("element background values, block by block") << int(ElementBackground) << 0;
    QTest::newRow("feature-value region, runs") << int(FeatureValueRegion) << 1;
    QTest::newRow("feature-value region, block by block") << int(FeatureValueRegion) << 0;
    QTest::newRow("edge at a fraction, block by block") << int(EdgeAtAFraction) << 0;
    QTest::newRow("edge by comparison, block by block") << int(EdgeByComparison) << 0;
    QTest::newRow("residual-absorption conditions, block by block") << int(ResidualAbsorption) << 0;
    QTest::newRow("analyses chosen, block by block") << int(AnalysesChosen) << 0;
}

// A scan reads the images' shifts, the view bin, the background type, the
// element suggestion, the energy-shift map and the analyzer's conditions
// and references as they stood when it began: whatever is set, loaded or
// cleared meanwhile, its maps are bit for bit those of the scan alone. A
// row changes one setting (each side of the view bin has its own) or
// several conditions of one analysis, each of which alone moves the maps,
// in each way that reads it on a path of its own: a scan that read any one
// of them live fails a row.
void Body2DAnalysisSettingsTest::scanReadsTheSettingsItBeganWith()
{
    QFETCH(int, change);
    QFETCH(int, way);
    QTemporaryDir dir;
    Body b;
    addEdgeStacks(b, dir);
    Analyzer &a = *b.analyzer;
    a.Sel2DA->setChecked(true);
    for (QCheckBox *c : {a.Sel2DAMLCFA, a.Sel2DADEdgeA, a.Sel2DAElemA, a.Sel2DARAA, a.Sel2DAFVA})
        c->setChecked(false);
    switch (change) {
    case LcfRangeAndReference:
    case Mlcf:
    case OldLcf:
        a.setLCFStd(0, true, 0, dir.filePath(QStringLiteral("r1.dat")), QStringLiteral("0"));
        a.setLCFStd(2, true, 0.5, dir.filePath(QStringLiteral("r2.dat")), QStringLiteral("0"));
        // Past the edge the old LCF, which fits edge jumps below 0 too,
        // differs from the LCF.
        if (change == OldLcf)
            a.setLCFRange(9020, 9040);
        else
            a.setLCFRange(8960, 9040);
        a.Sel2DAMLCFA->setChecked(true);
        break;
    case ElementConditions:
    case ElementBackground:
        a.setTargetElements(QStringLiteral("Cu"));
        a.Sel2DAElemA->setChecked(true);
        // Above every jump: each block takes the background values.
        if (change == ElementBackground)
            a.setElemsThDMut(QStringLiteral("Cu-K"), 100);
        break;
    case FeatureValueRegion:
        // The features are looked for from 10 eV below the suggested edge.
        b.SuggestingEeV->setText(QStringLiteral("9000"));
        a.Sel2DAFVA->setChecked(true);
        break;
    default:
        a.Sel2DADEdgeA->setChecked(true);
        a.Sel2DARAA->setChecked(true);
        a.RAAtEV->setText(QStringLiteral("9010"));
        a.RAFactor->setText(QStringLiteral("0.5"));
        break;
    }
    // The spectra's analysis, not only the edge shift, reads the suggestion.
    if (change == ElementSuggestion)
        b.UseSuggestElm->setChecked(true);
    if (change == EdgeByComparison) {
        // Against a step made at the scan's start.
        a.DEdgeCompWith->setChecked(true);
        a.DEdgeCWStep->setChecked(true);
        a.DEdgeCWStepDEeV->setText(QStringLiteral("1"));
    }
    fillShiftMap(b, 1);
    const QString mapFile = dir.filePath(QStringLiteral("other.emp"));
    if (change == ShiftMapFile) {
        b.calibCtrl->setEdgeEV(QStringLiteral("9000"));
        fillShiftMap(b, -1.5);
        b.saveEMap(mapFile);
        QVERIFY2(QFileInfo::exists(mapFile), qPrintable(b.batchCtrl->BatchLogs->toPlainText()));
        fillShiftMap(b, 1);
    }
    if (change == ShiftsCleared) {
        b.setImgShift(b.i1Data.at(12), 1, 0);
        b.setImgShift(b.i0Data.at(3), 0, -1);
    }
    QByteArray alone;
    QVERIFY(scanAloneThenStartAgain(b, way, alone));
    switch (change) {
    case I1Shifted:
        b.setImgShift(b.i1Data.at(12), 1, 0);
        break;
    case I0Shifted:
        b.setImgShift(b.i0Data.at(3), 0, 1);
        break;
    case ShiftsCleared:
        b.clearAllShifts();
        break;
    case ViewBinWidth:
        b.vHWidth_->setText(QStringLiteral("1"));
        break;
    case ViewBinHeight:
        b.vVWidth_->setText(QStringLiteral("1"));
        break;
    case Background:
        b.calibCtrl->TargetBGVictreen->setChecked(true);
        break;
    case ElementSuggestion:
        b.SuggestingEeV->setText(QStringLiteral("9020"));
        break;
    case ShiftMapFile:
        b.loadEMap(mapFile);
        QCOMPARE(b.calibCtrl->EMPFileName->text(), mapFile);
        break;
    case ShiftSurface:
        b.QuadSurfFittedEShift->setChecked(true);
        break;
    case LcfRangeAndReference:
        a.setLCFRange(8980, 9020);
        a.setLCFStd(2, true, 3, dir.filePath(QStringLiteral("r2.dat")), QStringLiteral("0"));
        break;
    case Mlcf:
        a.setLCFMode(1);
        break;
    case OldLcf:
        a.setLCFAsOld(true);
        break;
    case ElementConditions:
        a.setElemsROI(QStringLiteral("Cu"), 8990, 9030);
        a.setElemsDEVs(4);
        break;
    case ElementBackground:
        a.AElemsCds->setBGVDMut(0.7);
        a.AElemsCds->setBGVDE(3);
        a.AElemsCds->setBGVROI(0.2);
        a.AElemsCds->setBGVNROI(0.3);
        break;
    case FeatureValueRegion:
        a.FVElimReg->setText(QStringLiteral("12"));
        a.setFVElimReg();
        break;
    case EdgeAtAFraction:
        // The fraction, and the way of finding the edge.
        a.DEdgeMidRatio->setText(QStringLiteral("0.3"));
        a.DEdgeCompWith->setChecked(true);
        break;
    case EdgeByComparison:
        // The search's range and steps, and the reference.
        a.DEdgeCWFullRangeEV->setText(QStringLiteral("30"));
        a.DEdgeCWInitDEeV->setText(QStringLiteral("2"));
        a.DEdgeCWMinDEeV->setText(QStringLiteral("0.01"));
        a.selectedNewDEdgeCWFile(dir.filePath(QStringLiteral("r2.dat")));
        break;
    case ResidualAbsorption:
        a.RAAtEV->setText(QStringLiteral("9020"));
        a.RAFactor->setText(QStringLiteral("0.8"));
        break;
    case AnalysesChosen:
        a.Sel2DARAA->setChecked(false);
        a.Sel2DAFVA->setChecked(true);
        break;
    }
    QVERIFY(b.analyzing);
    TU_TRY_VERIFY(!b.analyzing, 180000);
    QVERIFY(scanResult(b, false) == alone);
}

void Body2DAnalysisSettingsTest::finishedScanKeepsItsElementMaps_data()
{
    QTest::addColumn<int>("way");        // 0: one request set per block; 1: runs
    QTest::addColumn<bool>("byCommand"); // the names edited by a command line, else in the panel's field
    QTest::newRow("names field, runs") << 1 << false;
    QTest::newRow("names field, block by block") << 0 << false;
    QTest::newRow("command line, runs") << 1 << true;
}

// Target Element Names edited during the analyzer panel's element scan: the
// edit is the next scan's. The scan's element maps stay to be shown and
// saved, byte for byte those of the scan without the edit; the next scan
// takes the new elements, the element that stays with every setting made
// on its control meanwhile.
void Body2DAnalysisSettingsTest::finishedScanKeepsItsElementMaps()
{
    QFETCH(int, way);
    QFETCH(bool, byCommand);
    QTemporaryDir dir;
    Body b;
    setUpCuScan(b, dir);
    b.scanInRuns = way == 1;
    b.saveDataCfg->setSaveAsText();
    Analyzer &a = *b.analyzer;
    a.ShowResElemsA->setChecked(true);
    b.ShowResAnalysis->setChecked(true);
    const auto scanAndSave = [&](const QString &name, const std::function<void()> &during) {
        b.start2DAnalysis0();
        if (!b.analyzing)
            return QByteArray();
        during();
        if (!TestUtil::waitFor([&b] { return !b.analyzing; }, 180000))
            return QByteArray();
        b.saveData(dir.filePath(name));
        // The text without the line of the time it was written.
        QFile f(dir.filePath(name + QStringLiteral("-0.dat")));
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        QList<QByteArray> lines = f.readAll().split('\n');
        lines.removeIf([](const QByteArray &l) { return l.startsWith("# Date"); });
        return lines.join('\n');
    };
    const QByteArray alone = scanAndSave(QStringLiteral("alone"), [] {});
    QVERIFY2(alone.contains("## 240301"), qPrintable(b.batchCtrl->BatchLogs->toPlainText()));
    const Analyzed2DRes &cu = *a.elemCtrls.first()->map(0);
    QVERIFY(cu.min < cu.max);
    QStringList cuSettings;
    const QByteArray edited = scanAndSave(QStringLiteral("edited"), [&] {
        if (byCommand) {
            b.execCmdSlot(CmdLine(QStringLiteral("analyzer_target_elements Cu,Fe")), false);
        } else {
            a.AElemNames->setText(QStringLiteral("Cu Fe"));
            emit a.AElemNames->editingFinished();
        }
        // The scan goes on with the settings it began with.
        ElemCtrlFixtures::setEverySetting(*a.elemCtrls.first(), 1);
        cuSettings = ElemCtrlFixtures::carriedSettings(*a.elemCtrls.first());
    });
    QCOMPARE(edited, alone);
    QCOMPARE(a.elemCtrls.size(), 1);

    b.start2DAnalysis0();
    QVERIFY(b.analyzing);
    TU_TRY_VERIFY(!b.analyzing, 180000);
    // (Sorted by atomic number.)
    QCOMPARE(a.elemCtrls.size(), 2);
    QCOMPARE(a.elemCtrls.at(0)->Name->text(), QStringLiteral("Fe-K"));
    QCOMPARE(b.resultMaps.elemMaps.size(), 7 * 2 + 2);
    QVERIFY(a.elemCtrls.at(0)->map(0)->holdsValues());
    QCOMPARE(ElemCtrlFixtures::carriedSettings(*a.elemCtrls.at(1)), cuSettings);
}

void Body2DAnalysisSettingsTest::unchangedNamesKeepTheScansMaps_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("Return in the names field") << 0;
    QTest::newRow("the command again") << 1;
    QTest::newRow("a batch's line after the scan it waited for") << 2;
}

// Target Element Names confirmed as they stand after an element scan (the
// panel's Return, the same command again, also as the line of a batch that
// waited for the scan) change nothing: the element controls stay with the
// scan's maps, to be shown and saved, and nothing is said to be cleared.
void Body2DAnalysisSettingsTest::unchangedNamesKeepTheScansMaps()
{
    QFETCH(int, how);
    QTemporaryDir dir;
    Body b;
    setUpCuScan(b, dir);
    Analyzer &a = *b.analyzer;
    QSignalSpy notes(&a, &Analyzer::elementsNote);
    const QPointer<ElemCtrl> cu = a.elemCtrls.first();
    QByteArray scanned;
    const auto mapBytes = [&cu] {
        const Analyzed2DRes &m = *cu->map(0);
        return QByteArray(reinterpret_cast<const char *>(m.values),
                          qsizetype(sizeof(double)) * m.cond.width * m.cond.height);
    };
    // The batch has ended once its last line is in the log, and "end" last.
    const auto batchEnded = [&b] {
        const QString log = b.batchCtrl->BatchLogs->toPlainText();
        return log.contains(QLatin1String("analyzer_target_elements : Cu")) && log.trimmed().endsWith(QLatin1String("end"));
    };
    if (how == 2) {
        // The batch's second line waits for its first line's scan to end.
        QObject::connect(&b, &Body::finishBatchExec, &b, [&](int id) {
            if (id == 116 && cu)
                scanned = mapBytes();
        });
        b.batchCtrl->BatchCmds->setPlainText(QStringLiteral("analyzer_exec_2da\nanalyzer_target_elements Cu"));
        b.batchCtrl->Exec->click();
        TU_TRY_VERIFY(batchEnded(), 180000);
    } else {
        b.start2DAnalysis0();
        QVERIFY(b.analyzing);
        TU_TRY_VERIFY(!b.analyzing, 180000);
        scanned = mapBytes();
        if (how == 1) {
            b.execCmdSlot(CmdLine(QStringLiteral("analyzer_target_elements Cu")), false);
        } else {
            a.AElemNames->setText(QStringLiteral("Cu"));
            emit a.AElemNames->editingFinished();
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(cu);
    QCOMPARE(a.elemCtrls.size(), 1);
    QCOMPARE(a.elemCtrls.first(), cu.data());
    QVERIFY(cu->map(0)->holdsValues());
    QVERIFY(!scanned.isEmpty());
    QCOMPARE(mapBytes(), scanned);
    QCOMPARE(notes.size(), 0);
}

QTEST_MAIN(Body2DAnalysisSettingsTest)
#include "Body2DAnalysisSettingsTest.moc"
