#include "mainwindow/Body.h"

#include "analysis/AnalyzeProc.h"
#include "analysis/Analyzer.h"
#include "analysis/ElemCtrl.h"
#include "analysis/FVAccumulator.h"
#include "analysis/LCFReference.h"
#include "automation/BatchCtrl.h"
#include "automation/CmdLine.h"
#include "calibration/CalibCtrl.h"
#include "calibration/EMPHeader.h"
#include "common/BodyFixture.h"
#include "common/TestUtil.h"
#include "display/ChCoord.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "frame/MemoryBudget.h"
#include "input/BoxSumTable.h"
#include "input/ImageFixtures.h"
#include "input/ScanTables.h"
#include "input/TiffData.h"
#include "mainwindow/SaveDataCfg.h"
#include "tests/analysis/ElemCtrlFixtures.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace {

constexpr int W = 6;
constexpr int H = 6;

// Pixel (x, y) of image k is 100 + (40 + 20 x + 60 y) k^2.
using BodyFixture::addStack;

// The whole image as the scan area, blocks of 3 x 3: 2 x 2 blocks; spectra
// over the centre pixel alone, the maps over 3 x 3 blocks.
void selectWholeImage(Body &b)
{
    BodyFixture::selectArea(b, QRect(0, 0, W, H), 1, -1);
}

void enableResidualAbsorption(Analyzer &a, bool on)
{
    a.Sel2DA->setChecked(true);
    a.Sel2DAMLCFA->setChecked(false);
    a.Sel2DADEdgeA->setChecked(false);
    a.Sel2DAElemA->setChecked(false);
    a.Sel2DAFVA->setChecked(false);
    a.Sel2DARAA->setChecked(on);
    a.RAAtEV->setText(QStringLiteral("250"));
    a.RAFactor->setText(QStringLiteral("1"));
}

// Writes n 8 x 8 IMG images named <stem>NNN.img; pixel (x, y) of image k is
// base + 7 k + x + 8 y.
QStringList writeImages(const QTemporaryDir &dir, const QString &stem, int n, int base)
{
    QStringList names;
    for (int k = 0; k < n; ++k) {
        QList<quint32> px;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                px.append(quint32(base + 7 * k + x + 8 * y));
        const QString name = dir.filePath(QStringLiteral("%1%2.img").arg(stem).arg(k, 3, 10, QLatin1Char('0')));
        TestUtil::writeTextFile(name, ImageFixtures::imgBytes(8, 8, 0, 0, "ExposureTime=50 ms", 2, px));
        names << name;
    }
    return names;
}

// Loads into the I1 or I0 stack and waits for the load's report.
bool load(Body &b, bool i1, const QStringList &files, bool newFile)
{
    return BodyFixture::load(b, i1, files, newFile) != -1;
}

// The tables serve exactly the stack's images, with the images' own box sums
// (a 7 x 7 box, so the tables themselves answer).
bool followsStack(const StackBoxSums &sums, const QList<TiffData *> &stack)
{
    if (sums.stack() != stack)
        return false;
    for (qsizetype i = 0; i < stack.size(); ++i)
        if (sums.boxSum(i, 3, 4, 3, 3) != stack.at(i)->boxSum(3, 4, 3, 3) || !sums.table(i).usesTable())
            return false;
    return true;
}

double step01(double e, double e0)
{
    return 1 / (1 + std::exp(-(e - e0) / 2.5));
}

// A 7 x 5 stack of 30 images over an edge near 9000 eV (3 eV apart) with
// an I0 stack of the first i0Images of its 30 images, each pixel a mixture
// of two edges; the references of the LCF are written into dir.
constexpr int edgeW = 7;
constexpr int edgeH = 5;
void addEdgeStacks(Body &b, const QTemporaryDir &dir, int i0Images = 30)
{
    constexpr int w = edgeW;
    constexpr int h = edgeH;
    for (int k = 0; k < 30; ++k) {
        const double e = 8955 + 3.0 * k;
        QList<double> v1, v0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double i0 = 20000 + 13 * k + 17 * ((x + 2 * y) % 5);
                const double f = double(x) / (w - 1);
                const double mu = 0.2 + (0.4 + 0.1 * y) * (f * step01(e, 8995) + (1 - f) * step01(e, 9005))
                                  + 0.003 * std::sin(0.9 * x + 1.7 * y + 0.3 * k);
                v0.append(i0);
                v1.append(std::round(i0 * std::exp(-mu)));
            }
        TiffData *d1 = ImageFixtures::makeRecord(TiffData::ImgU16, w, h, v1);
        d1->energy = e;
        b.i1Data.append(d1);
        if (k < i0Images) {
            TiffData *d0 = ImageFixtures::makeRecord(TiffData::ImgU16, w, h, v0);
            d0->energy = e - 1;
            b.i0Data.append(d0);
        }
    }
    b.imageWidth = w;
    b.imageHeight = h;
    b.dispA->areaSet = true;
    b.dispA->areaX = 0;
    b.dispA->areaY = 0;
    b.dispA->areaW = w;
    b.dispA->areaH = h;
    for (const QString &name : {QStringLiteral("r1.dat"), QStringLiteral("r2.dat")}) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream out(&f);
        for (int i = 0; i < 200; ++i) {
            const double e = 8900 + i;
            out << e << " " << 0.1 + step01(e, name == QStringLiteral("r1.dat") ? 8995 : 9005) << "\n";
        }
    }
}

// LCF with references 0 and 2 of four, edge position, elements, residual
// absorption and feature values.
void enableEverything(Body &b, const QTemporaryDir &dir)
{
    Analyzer &a = *b.analyzer;
    a.setLCFStd(0, true, 0, dir.filePath(QStringLiteral("r1.dat")), QStringLiteral("0"));
    a.setLCFStd(2, true, 0.5, dir.filePath(QStringLiteral("r2.dat")), QStringLiteral("0"));
    a.setTargetElements(QStringLiteral("Cu"));
    a.Sel2DA->setChecked(true);
    for (int k = 0; k < 5; ++k)
        a.selectSubMode(0, k, true);
    a.selectDEdgeMode(0);
    a.RAAtEV->setText(QStringLiteral("9010"));
    a.RAFactor->setText(QStringLiteral("0.5"));
    a.DispOnTime->setChecked(true);
}

// Every value of every map the scan fills and the feature values gathered,
// as bytes; with the read-outs the scan leaves behind when asked.
QByteArray scanResult(Body &b, bool readOuts = true)
{
    QByteArray out;
    auto add = [&](const Analyzed2DRes *m) {
        if (!m || !m->values)
            return;
        out += m->name.toUtf8();
        out += QByteArray(reinterpret_cast<const char *>(m->values),
                          qsizetype(sizeof(double)) * m->cond.width * m->cond.height);
    };
    const ResultMaps &r = b.resultMaps;
    for (const Analyzed2DRes *m : r.lcfMaps)
        add(m);
    add(r.zansa);
    add(r.dEdgeMap);
    for (const Analyzed2DRes *m : r.elemMaps)
        add(m);
    add(r.raDMut);
    add(r.raRest);
    add(r.raRatio);
    const FVAccumulator &fv = b.analyzer->fvAccumulator;
    for (const QList<double> *l : {&fv.dMValues, &fv.gapValues})
        out += QByteArray(reinterpret_cast<const char *>(l->constData()), qsizetype(sizeof(double)) * l->size());
    if (!readOuts)
        return out;
    for (const QPointF &p : b.analyzer->fitCurve.points)
        out += QByteArray(reinterpret_cast<const char *>(&p), sizeof p);
    out += b.analyzer->DispZansa->text().toUtf8() + b.analyzer->DispDEdge->text().toUtf8()
           + b.analyzer->Progress->text().toUtf8();
    return out;
}

// The display's view window, in image pixels.
void setView(Body &b, const QRectF &v)
{
    b.dispA->viewX = v.x();
    b.dispA->viewY = v.y();
    b.dispA->viewW = v.width();
    b.dispA->viewH = v.height();
}

// What a map shows and saves after a scan: its range and where it was met,
// its fitted surface, its picture and values, and its 16-bit TIFF values per
// cell and (of the blocks listed, in walk order) per block.
struct MapShot
{
    QString name;
    double min = 0;
    double max = 0;
    QPoint minAt;
    QPoint maxAt;
    QByteArray fit;
    QImage picture;
    QByteArray values;
    QList<int> cells;
    QList<int> blocks;

    bool operator==(const MapShot &o) const
    {
        return name == o.name && TestUtil::sameBits(min, o.min) && TestUtil::sameBits(max, o.max)
               && minAt == o.minAt && maxAt == o.maxAt && fit == o.fit && picture == o.picture
               && values == o.values && cells == o.cells && blocks == o.blocks;
    }
};

QList<Analyzed2DRes *> scannedMaps(const ResultMaps &r)
{
    QList<Analyzed2DRes *> maps = r.lcfMaps;
    maps << r.zansa << r.dEdgeMap;
    maps += r.elemMaps;
    maps << r.raDMut << r.raRest << r.raRatio;
    maps.removeAll(nullptr);
    return maps;
}

// realBlocks: walk indices of the blocks whose per-block TIFF value is
// kept; every other block of the walk must have been written as 0.
QList<MapShot> mapShots(Body &b, const QList<int> &realBlocks)
{
    QList<MapShot> shots;
    for (Analyzed2DRes *m : scannedMaps(b.resultMaps)) {
        MapShot s;
        s.name = m->name;
        s.min = m->min;
        s.max = m->max;
        s.minAt = m->minAt;
        s.maxAt = m->maxAt;
        s.fit = QByteArray(reinterpret_cast<const char *>(m->surfaceFit.c), sizeof m->surfaceFit.c);
        s.picture = m->img() ? m->img()->copy() : QImage();
        s.values = QByteArray(reinterpret_cast<const char *>(m->values), qsizetype(sizeof(double)) * m->cellCount());
        std::unique_ptr<quint16[]> cells(m->tiffDataForSave(false, 0, 0, false));
        std::unique_ptr<quint16[]> blocks(m->tiffDataForSave(false, 0, 0, true));
        if (!cells || !blocks)
            return {};
        for (qsizetype i = 0; i < m->cellCount(); ++i)
            s.cells << cells[size_t(i)];
        const int walked = m->cond.blocksPerRow() * m->cond.blockRows();
        for (int k = 0; k < walked; ++k) {
            if (realBlocks.contains(k))
                s.blocks << blocks[size_t(k)];
            else if (blocks[size_t(k)] != 0)
                return {};
        }
        shots << s;
    }
    return shots;
}

int count116(const QSignalSpy &spy)
{
    int n = 0;
    for (const QList<QVariant> &args : spy)
        n += args.first().toInt() == 116;
    return n;
}

// A map a stopped scan recorded nothing into: no range, and zeros where it
// has buffers (a scan stopped while its maps are laid leaves them without).
bool recordedNothing(const Analyzed2DRes &m)
{
    if (m.holdsValues() || m.surfaceFit.n != 0)
        return false;
    for (qsizetype i = 0; i < m.cellCount(); ++i)
        if (!TestUtil::sameBits(m.values[i], 0.0))
            return false;
    return true;
}

// Whether the running scan reads its blocks through summed-area tables.
bool readsThroughTables(const Body &b)
{
    const std::shared_ptr<const ScanTables> t = b.runningScanTables();
    return t && t->holdsTables();
}

} // namespace

class Body2DAnalysisTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void boxSumsFollowTheStacks();
    void scanConditionOfTheDisplay();
    void scanOverAnAreaPastTheImage_data();
    void scanOverAnAreaPastTheImage();
    void blocksOffTheImageAreRecordedNowhere();
    void areaOffTheImageRecordsNothing_data();
    void areaOffTheImageRecordsNothing();
    void twoByTwoBlockScan();
    void secondStartStopsTheScan();
    void nothingToDoEndsAtOnce_data();
    void nothingToDoEndsAtOnce();
    void runsGiveThePlainMaps_data();
    void runsGiveThePlainMaps();
    void browsingKeepsNoTables();
    void stopWithRunsInFlight();
    void featureViewFollowsRowsOnTime_data();
    void featureViewFollowsRowsOnTime();
    void stacksChangeWhileBlocksAreRead();
    void scanReadsTheImagesItBeganWith_data();
    void scanReadsTheImagesItBeganWith();
    void scanReadsTheSettingsItBeganWith_data();
    void scanReadsTheSettingsItBeganWith();
    void finishedScanKeepsItsElementMaps_data();
    void finishedScanKeepsItsElementMaps();
    void unchangedNamesKeepTheScansMaps_data();
    void unchangedNamesKeepTheScansMaps();
    void savesOfAMapStillFilledWriteNothing_data();
    void savesOfAMapStillFilledWriteNothing();
    void stopsOfAScanAreSaid_data();
    void stopsOfAScanAreSaid();
    void mapsAStopLeftAreNotSavedAsWhole_data();
    void mapsAStopLeftAreNotSavedAsWhole();
    void scanClaimsItsMemory_data();
    void scanClaimsItsMemory();
    void tablesAreBuiltBesideTheWindow();
    void stopWhileTablesAreBuilt();
    void areaSpectraBesideAScanLeaveItsTables();
    void mapsAreLaidAndFilledBesideTheWindow();
    void correlationIsTheAnalyzersAtEachBlock_data();
    void correlationIsTheAnalyzersAtEachBlock();
    void shownMapIsDrawnAsTheScanGoes();
    void cleanupTestCase();

private:
    // One window with the edge stacks for the table rows: building a window
    // per row would dominate the run time.
    QTemporaryDir edgeDir;
    std::unique_ptr<Body> edgeBody;
    int edgeI0Images = 30;
};

void Body2DAnalysisTest::init()
{
    initGlobalDefaults();
    buildColorTables();
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
}

void Body2DAnalysisTest::boxSumsFollowTheStacks()
{
    QTemporaryDir dir;
    const QStringList a = writeImages(dir, QStringLiteral("a"), 3, 100);
    const QStringList c = writeImages(dir, QStringLiteral("c"), 2, 900);
    Body b;
    for (bool i1 : {true, false}) {
        QList<TiffData *> &stack = i1 ? b.i1Data : b.i0Data;
        const StackBoxSums &sums = i1 ? b.i1BoxSums : b.i0BoxSums;
        QVERIFY(load(b, i1, a, true));
        QCOMPARE(stack.size(), 3);
        QVERIFY(followsStack(sums, stack));
        QVERIFY(load(b, i1, c, false));  // appended
        QCOMPARE(stack.size(), 5);
        QVERIFY(followsStack(sums, stack));
        QVERIFY(load(b, i1, c, true));  // replaced
        QCOMPARE(stack.size(), 2);
        QVERIFY(followsStack(sums, stack));
        QCOMPARE(sums.boxSum(0, 3, 4, 3, 3), 49.0 * (900 + 3 + 8 * 4));
        if (i1)
            b.clearI1Files();
        else
            b.clearI0Files();
        QCOMPARE(sums.size(), 0);
    }
}

void Body2DAnalysisTest::scanConditionOfTheDisplay()
{
    Body b;
    AnalyzeCond ac;
    ac.x0 = 77;
    QVERIFY(!b.askAnalyzeCond(ac));
    QCOMPARE(ac.x0, 77);
    addStack(b);
    selectWholeImage(b);
    // A view window reaching past the image is taken as it is: the grid
    // starts at its x0 + xw, outside the image.
    b.dispA->areaSet = false;
    setView(b, QRectF(-4.4, -2, 14.8, 20));
    QVERIFY(b.askAnalyzeCond(ac));
    QCOMPARE(ac.width, W);
    QCOMPARE(ac.xw, 1);
    QCOMPARE(ac.yw, 1);
    QCOMPARE(ac.dx, 3);
    QCOMPARE(ac.dy, 3);
    QCOMPARE(ac.x0, -4);
    QCOMPARE(ac.x1, 10);
    QCOMPARE(ac.y0, -2);
    QCOMPARE(ac.y1, 18);
    QCOMPARE(ac.ix, -3);
    QCOMPARE(ac.iy, -1);
    // The selected rectangle, when set, replaces the view window.
    b.dispA->areaSet = true;
    b.dispA->areaX = 2;
    b.dispA->areaW = 3;
    QVERIFY(b.askAnalyzeCond(ac));
    QCOMPARE(ac.x0, 2);
    QCOMPARE(ac.x1, 5);
    QCOMPARE(ac.ix, 3);
}

void Body2DAnalysisTest::scanOverAnAreaPastTheImage_data()
{
    QTest::addColumn<bool>("byRuns");
    QTest::newRow("one block per request") << false;
    QTest::newRow("block runs") << true;
}

void Body2DAnalysisTest::scanOverAnAreaPastTheImage()
{
    QFETCH(bool, byRuns);
    Body b;
    b.scanInRuns = byRuns;
    b.runBlocks = 4;
    addStack(b);
    selectWholeImage(b);
    enableResidualAbsorption(*b.analyzer, true);
    // Centres -3, 0, 3, 6, 9 on both axes: blocks -4..-2 (no map pixel),
    // -1..1, 2..4, 5..7 and 8..10 (none).
    b.dispA->areaSet = false;
    setView(b, QRectF(-4.4, -4.4, 14.8, 14.8));
    QSignalSpy reports(&b, &Body::finishBatchExec);
    QSignalSpy requests(b.analyzer, &Analyzer::analyzeSpectrumRA);
    QSignalSpy runs(b.analyzer, &Analyzer::analyzeRun0);
    b.start2DAnalysis0();
    QVERIFY(b.analyzing);
    TU_TRY_VERIFY(!b.analyzing, 180000);
    QTest::qWait(50);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(count116(reports), 1);
    if (byRuns) {
        QCOMPARE(runs.size(), 7);
    } else {
        QCOMPARE(requests.size(), 25);
        // The first block lies outside the image: its spectrum has no point.
        QVERIFY(requests.first().first().value<XafsSpectrum>().points.isEmpty());
        const XafsSpectrum inside = requests.at(6).first().value<XafsSpectrum>();
        QCOMPARE(inside.points.size(), 4);
        QCOMPARE(inside.points.last().y(), b.rawXafsAt(0, 0, 0, 0).points.last().y());
    }
    // Every map pixel holds the value of the block it lies in.
    const Analyzed2DRes &rest = b.analyzer->raRestMap;
    QCOMPARE(rest.valueAt(0, 0), rest.valueAt(1, 1));
    QCOMPARE(rest.valueAt(2, 2), rest.valueAt(4, 4));
    QCOMPARE(rest.valueAt(2, 4), rest.valueAt(4, 2));
    QVERIFY(rest.valueAt(1, 1) != rest.valueAt(2, 2));
    QVERIFY(rest.valueAt(4, 4) != rest.valueAt(5, 5));
}

// The blocks whose centre lies off the image have no spectrum: a scan over
// an area reaching past the image gives the maps (range, fit, picture,
// TIFF values of its real blocks) the scan of the image alone gives, in
// runs and one request set per block alike.
void Body2DAnalysisTest::blocksOffTheImageAreRecordedNowhere()
{
    QTemporaryDir dir;
    Body b;
    addEdgeStacks(b, dir);
    enableEverything(b, dir);
    b.analyzer->DispOnTime->setChecked(false);
    for (QLineEdit *e : {b.aHWidth_, b.aVWidth_, b.vHWidth_, b.vVWidth_})
        e->setText(QStringLiteral("1"));
    b.runBlocks = 5;
    // Over the 7 x 5 image, block centres x = 1, 4 and y = 1, 4; the wider
    // area walks x, y = -2, 1, 4, 7: its real blocks are walk blocks 5, 6,
    // 9 and 10 of 16, and the block at x = 7 reaches the image's last
    // column, which the image alone leaves unwritten.
    const QRect image(0, 0, edgeW, edgeH);
    const QRect wide(-3, -3, 13, 11);
    QList<MapShot> shots[2][2];
    QByteArray fv[2][2];
    for (int byRuns = 0; byRuns < 2; ++byRuns)
        for (int past = 0; past < 2; ++past) {
            const QRect area = past ? wide : image;
            b.dispA->areaX = area.x();
            b.dispA->areaY = area.y();
            b.dispA->areaW = area.width();
            b.dispA->areaH = area.height();
            b.scanInRuns = byRuns;
            b.start2DAnalysis0();
            QVERIFY(b.analyzing);
            TU_TRY_VERIFY(!b.analyzing, 180000);
            QVERIFY(!b.batchCtrl->BatchLogs->toPlainText().contains(QStringLiteral("the maps hold no value")));
            // The element correlation maps filled again from the maps.
            b.analyzer->setElemsCorrTh(b.analyzer->corThreshold);
            shots[byRuns][past] = mapShots(b, past ? QList<int>{5, 6, 9, 10} : QList<int>{0, 1, 2, 3});
            const FVAccumulator &acc = b.analyzer->fvAccumulator;
            QCOMPARE(acc.dMValues.size(), 4);
            for (const QList<double> *l : {&acc.dMValues, &acc.gapValues})
                fv[byRuns][past] += QByteArray(reinterpret_cast<const char *>(l->constData()),
                                               qsizetype(sizeof(double)) * l->size());
        }
    // LCF amounts and fractions of 4 slots, Zansa, dEdge, 7 maps of one
    // element and the two correlation maps, DMut, Rest, Rati.
    QCOMPARE(shots[0][0].size(), 8 + 1 + 1 + 9 + 3);
    QVERIFY(shots[0][0].at(9).min < shots[0][0].at(9).max);  // dEdge
    for (int byRuns = 0; byRuns < 2; ++byRuns) {
        QCOMPARE(shots[byRuns][1].size(), shots[byRuns][0].size());
        for (int k = 0; k < shots[byRuns][0].size(); ++k)
            QVERIFY2(shots[byRuns][1].at(k) == shots[byRuns][0].at(k),
                     qPrintable(QStringLiteral("%1, runs %2").arg(shots[byRuns][0].at(k).name).arg(byRuns)));
        QVERIFY(fv[byRuns][1] == fv[byRuns][0]);
    }
    QVERIFY(shots[1][1] == shots[0][1]);
}

void Body2DAnalysisTest::areaOffTheImageRecordsNothing_data()
{
    QTest::addColumn<bool>("byRuns");
    QTest::newRow("one block per request") << false;
    QTest::newRow("block runs") << true;
}

// A selection wholly off the image: the scan walks its blocks and ends, its
// maps hold no value, and the log says so once.
void Body2DAnalysisTest::areaOffTheImageRecordsNothing()
{
    QFETCH(bool, byRuns);
    Body b;
    b.scanInRuns = byRuns;
    b.runBlocks = 3;
    addStack(b);
    BodyFixture::selectArea(b, QRect(20, -9, 6, 6), 1, -1);
    enableResidualAbsorption(*b.analyzer, true);
    QSignalSpy reports(&b, &Body::finishBatchExec);
    b.start2DAnalysis0();
    TU_TRY_VERIFY(!b.analyzing, 180000);
    QCOMPARE(count116(reports), 1);
    const QString said = QStringLiteral("2D analysis: no block of the area lies on the image; the maps hold no value");
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText().count(said), 1);
    QCOMPARE(b.statusBar()->currentMessage(), said);  // no command asked for the scan
    for (Analyzed2DRes *m : {&b.analyzer->raDMutMap, &b.analyzer->raRestMap}) {
        QCOMPARE(m->min, 1e300);
        QCOMPARE(m->max, -1e300);
        // Shown and saved as the empty range at 0: the lowest colour, TIFF
        // values of 0.
        QCOMPARE(m->shownMin(), 0.0);
        QCOMPARE(m->shownMax(), 0.0);
        std::unique_ptr<quint16[]> cells(m->tiffDataForSave(false, 0, 0, false));
        QVERIFY(cells && m->img());
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                QCOMPARE(m->valueAt(x, y), 0.0);
                QCOMPARE(int(cells[size_t(y * W + x)]), 0);
                QCOMPARE(m->img()->pixel(x, y), m->img()->pixel(0, 0));
            }
        QCOMPARE(qGray(m->img()->pixel(0, 0)), 0);
    }
}

void Body2DAnalysisTest::twoByTwoBlockScan()
{
    Body b;
    b.scanInRuns = false;  // one request set per block
    addStack(b);
    selectWholeImage(b);
    enableResidualAbsorption(*b.analyzer, true);
    QSignalSpy reports(&b, &Body::finishBatchExec);
    QSignalSpy requests(b.analyzer, &Analyzer::analyzeSpectrumRA);

    b.start2DAnalysis(QStringLiteral("tagA"));
    QVERIFY(b.analyzing);
    QCOMPARE(b.analyzer->twoDASaveAdditionalTag(), QStringLiteral("tagA"));
    TU_TRY_VERIFY(!b.analyzing, 180000);
    QTest::qWait(50);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(count116(reports), 1);
    QCOMPARE(b.analyzer->Progress->text().trimmed(), QStringLiteral("100.00"));

    // One request per block, row by row, each the block centre's spectrum.
    const QList<QPoint> centres{{1, 1}, {4, 1}, {1, 4}, {4, 4}};
    QCOMPARE(requests.size(), centres.size());
    for (int k = 0; k < centres.size(); ++k) {
        const XafsSpectrum s = requests.at(k).first().value<XafsSpectrum>();
        QCOMPARE(s.name, QStringLiteral("Body-AaP"));
        const Spectrum mu = b.rawXafsAt(centres.at(k).x(), centres.at(k).y(), b.viewHalfW(), b.viewHalfH());
        QCOMPARE(s.points.size(), mu.points.size());
        QCOMPARE(s.points.first().y(), mu.points.first().y());
    }

    // Every pixel of a block holds the answer to that block's spectrum.
    QList<double> rests;
    for (const QPoint &c : centres) {
        XafsSpectrum s = requests.at(rests.size()).first().value<XafsSpectrum>();
        QSignalSpy done(b.analyzer, &Analyzer::finished);
        b.analyzer->analyzeSpectrum(s, SuggestElm());
        QVERIFY(done.wait(180000));
        const double dmut = b.analyzer->worker->raDMut;
        const double rest = b.analyzer->worker->raRest;
        for (int y = c.y() - 1; y <= c.y() + 1; ++y)
            for (int x = c.x() - 1; x <= c.x() + 1; ++x) {
                QCOMPARE(b.analyzer->raDMutMap.valueAt(x, y), dmut);
                QCOMPARE(b.analyzer->raRestMap.valueAt(x, y), rest);
            }
        QVERIFY(!rests.contains(rest));
        rests << rest;
    }
    QCOMPARE(reports.size(), 1);
}

void Body2DAnalysisTest::secondStartStopsTheScan()
{
    Body b;
    b.scanInRuns = false;  // one request set per block
    addStack(b);
    selectWholeImage(b);
    enableResidualAbsorption(*b.analyzer, true);
    QSignalSpy reports(&b, &Body::finishBatchExec);
    QSignalSpy requests(b.analyzer, &Analyzer::analyzeSpectrumRA);
    b.start2DAnalysis0();
    QVERIFY(b.analyzing);
    b.start2DAnalysis0();
    QVERIFY(!b.analyzing);
    QCOMPARE(count116(reports), 1);
    // The answer of the block in flight is dropped and nothing follows it.
    TU_TRY_VERIFY(!b.analyzer->isPending(), 180000);
    QTest::qWait(50);
    QCOMPARE(requests.size(), 1);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(b.analyzer->raDMutMap.valueAt(1, 1), 0.0);
    QCOMPARE(b.analyzer->raRestMap.valueAt(1, 1), 0.0);

    // A start while an answer is pending waits for it, then scans in full.
    XafsSpectrum s = requests.first().first().value<XafsSpectrum>();
    b.analyzer->analyzeSpectrum(s, SuggestElm());
    QVERIFY(b.analyzer->isPending());
    b.start2DAnalysis0();
    QVERIFY(!b.analyzing);
    TU_TRY_VERIFY(reports.size() == 2, 180000);
    QCOMPARE(requests.size(), 2 + 4);
    QCOMPARE(count116(reports), 2);
}

void Body2DAnalysisTest::nothingToDoEndsAtOnce_data()
{
    QTest::addColumn<bool>("images");
    QTest::addColumn<bool>("analysis");
    QTest::newRow("no analysis enabled") << true << false;
    QTest::newRow("no I1 image") << false << true;
}

void Body2DAnalysisTest::nothingToDoEndsAtOnce()
{
    QFETCH(bool, images);
    QFETCH(bool, analysis);
    Body b;
    if (images)
        addStack(b);
    selectWholeImage(b);
    enableResidualAbsorption(*b.analyzer, analysis);
    QSignalSpy reports(&b, &Body::finishBatchExec);
    QSignalSpy requests(b.analyzer, &Analyzer::analyzeSpectrumRA);
    b.start2DAnalysis0();
    QVERIFY(!b.analyzing);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(count116(reports), 1);
    QTest::qWait(50);
    QCOMPARE(reports.size(), 1);
    QVERIFY(requests.isEmpty());
}

void Body2DAnalysisTest::runsGiveThePlainMaps_data()
{
    QTest::addColumn<int>("blockHalf");
    QTest::addColumn<int>("viewHalf");
    QTest::addColumn<int>("runBlocks");
    QTest::addColumn<int>("i0Images");  // -1: 30, with UseI0 unchecked
    QTest::addColumn<bool>("tables");   // the scan sums through the stacks' tables
    // A memory budget in bytes (-1: the machine's), beside what the maps
    // take. The tables of a 7 x 5 image take 6 x 8 cells of 4 bytes: 5,760
    // bytes for a stack of 30.
    QTest::addColumn<qint64>("budget");
    QTest::newRow("pixels, runs across rows") << 0 << 0 << 4 << 30 << false << qint64(-1);
    QTest::newRow("3 x 3 blocks, 7 x 7 spectra, runs of one") << 1 << 3 << 1 << 30 << false << qint64(-1);
    QTest::newRow("3 x 3 blocks and spectra, one run") << 1 << 1 << 1000 << 30 << false << qint64(-1);
    QTest::newRow("pixels, 7 x 7 spectra through the tables") << 0 << 3 << 8 << 30 << true << qint64(-1);
    QTest::newRow("7 x 7 spectra, no memory for the I0 stack's tables")
        << 0 << 3 << 8 << 30 << false << qint64(2 * 5760 - 1);
    QTest::newRow("without I0, pixels") << 0 << 0 << 4 << -1 << false << qint64(-1);
    QTest::newRow("without I0, 7 x 7 spectra through the tables") << 0 << 3 << 8 << -1 << true << qint64(-1);
    QTest::newRow("without I0, the I1 stack's tables in the budget") << 0 << 3 << 8 << -1 << true << qint64(5760);
    QTest::newRow("without I0, no memory for the tables") << 0 << 3 << 8 << -1 << false << qint64(5759);
    QTest::newRow("one I0 image, pixels") << 0 << 0 << 4 << 1 << false << qint64(-1);
    QTest::newRow("one I0 image, 7 x 7 spectra through the tables") << 0 << 3 << 8 << 1 << true << qint64(-1);
}

void Body2DAnalysisTest::runsGiveThePlainMaps()
{
    QFETCH(int, blockHalf);
    QFETCH(int, viewHalf);
    QFETCH(int, runBlocks);
    QFETCH(int, i0Images);
    QFETCH(bool, tables);
    QFETCH(qint64, budget);
    // A window per I0 set-up (rows come grouped): each starts with nothing
    // summed before.
    if (!edgeBody || edgeI0Images != i0Images) {
        edgeBody = std::make_unique<Body>();
        edgeI0Images = i0Images;
        // Before anything is read: no I0 sum is ever made without I0.
        edgeBody->UseI0->setChecked(i0Images >= 0);
        addEdgeStacks(*edgeBody, edgeDir, i0Images < 0 ? 30 : i0Images);
        enableEverything(*edgeBody, edgeDir);
    }
    Body &b = *edgeBody;
    b.aHWidth_->setText(QString::number(blockHalf));
    b.aVWidth_->setText(QString::number(blockHalf));
    b.vHWidth_->setText(QString::number(viewHalf));
    b.vVWidth_->setText(QString::number(viewHalf));
    b.runBlocks = runBlocks;
    // Through the tables where the row says so, or their memory is refused:
    // they pay only over larger images.
    b.scanTablesChoice = tables || budget >= 0 ? Body::TablesChoice::Always : Body::TablesChoice::WherePaying;
    QSignalSpy reports(&b, &Body::finishBatchExec);
    QSignalSpy requests(b.analyzer, &Analyzer::analyzeSpectrumDEdge0);
    // (Counted, not kept: a run holds what it reads, the tables too.)
    qsizetype runs = 0;
    bool sawTables = false;
    bool readInThePool = true;
    const QMetaObject::Connection watch =
        connect(b.analyzer, &Analyzer::analyzeRun0, this, [&](std::shared_ptr<const BlockRun> run) {
            ++runs;
            sawTables = sawTables || readsThroughTables(b);
            // Every run's blocks are read where they are analysed.
            readInThePool = readInThePool && run->values.empty() && run->readValues;
        });

    // The maps hold their memory from the scan on, the tables only while it
    // runs.
    AnalyzeCond whole;
    QVERIFY(b.askAnalyzeCond(whole));
    b.analyzer->initAnalyzeSpectrum();
    const qint64 mapBytes = b.scanMaps(b.analyzer->scanSelection()).bytesFor(whole);
    MemoryBudget::setTestBudget(budget < 0 ? -1 : budget + mapBytes);
    auto noBudget = qScopeGuard([] { MemoryBudget::setTestBudget(-1); });
    const QString refusal = QStringLiteral("no memory for the summed-area tables");
    b.batchCtrl->BatchLogs->clear();
    b.statusBar()->clearMessage();

    QByteArray results[2];
    for (int byRuns = 0; byRuns < 2; ++byRuns) {
        b.scanInRuns = byRuns;
        b.start2DAnalysis0();
        QVERIFY(b.analyzing);
        TU_TRY_VERIFY(!b.analyzing, 180000);
        QTest::qWait(20);
        QCOMPARE(count116(reports), byRuns + 1);
        results[byRuns] = scanResult(b);
        // No table outlives the scan, nor its memory (handed back in the
        // pool's threads).
        QVERIFY(!b.i1BoxSums.holdsTables());
        QVERIFY(!b.i0BoxSums.holdsTables());
        QVERIFY(!b.runningScanTables());
        if (budget >= 0)
            TU_TRY_COMPARE(MemoryBudget::available(), budget, 60000);
    }
    disconnect(watch);
    b.scanTablesChoice = Body::TablesChoice::WherePaying;
    QCOMPARE(sawTables, tables);
    QVERIFY(readInThePool);
    // Refused tables are said once, as costing nothing but time.
    const bool refused = budget >= 0 && !tables;
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText().count(refusal), int(refused));
    QCOMPARE(b.statusBar()->currentMessage().contains(refusal), refused);
    QCOMPARE(reports.size(), 2);
    // The plain scan sent one request set per block, the run scan none.
    AnalyzeCond ac;
    QVERIFY(b.askAnalyzeCond(ac));
    int blocks = 0;
    do
        ++blocks;
    while (ac.step());
    QCOMPARE(requests.size(), blocks);
    QCOMPARE(runs, qsizetype((blocks + runBlocks - 1) / runBlocks));
    QVERIFY(results[0].size() > 1000);
    QVERIFY(results[0] == results[1]);
}

// Showing every image and moving the pointer over it reads the profiles and
// the spectrum straight from the images: no summed-area table is left
// behind, however large the view bins.
void Body2DAnalysisTest::browsingKeepsNoTables()
{
    Body b;
    addStack(b, 40, 30);
    for (int k = 0; k < b.i1Data.size(); ++k)
        b.SelectI1Files->addLoadedFile(QStringLiteral("i1_%1").arg(k), k, int(b.i1Data.size()));
    b.dispA->cc.setScreen(0, 0, 40, 30);
    b.dispA->cc.setReal(0, 0, 40, 30);
    b.vHWidth_->setText(QStringLiteral("10"));
    b.vVWidth_->setText(QStringLiteral("10"));
    QVERIFY(b.ShowData->isChecked());
    for (int k = 0; k < b.i1Data.size(); ++k) {
        b.sliderMoved(k);
        // As the view hands a move on: the current position first, then
        // the profiles through it.
        b.dispA->mc.x = 17 + k;
        b.dispA->mc.y = 12;
        b.showXafsSpectrum(17 + k, 12);
        b.onMouseMovedInDispA();
        // The row profile is the 3 x 21 box sums along the pointer's row,
        // as absorption against an empty I0 stack (which counts 1).
        const TiffData *shown = b.i1Data.at(k);
        const int row = ChCoord::truncToInt(b.dispA->cc.screenToRealY(12));
        QCOMPARE(b.HCross->profile.points.size(), qsizetype(40));
        QCOMPARE(b.HCross->profile.points.at(5).y(), std::log(1 / shown->boxSum(5, row, 1, 10)));
    }
    QVERIFY(!b.i1BoxSums.holdsTables());
    QVERIFY(!b.i0BoxSums.holdsTables());
}

void Body2DAnalysisTest::stopWithRunsInFlight()
{
    QTemporaryDir dir;
    auto b = std::make_unique<Body>();
    addEdgeStacks(*b, dir);
    enableEverything(*b, dir);
    for (QLineEdit *e : {b->aHWidth_, b->aVWidth_, b->vHWidth_, b->vVWidth_})
        e->setText(QStringLiteral("0"));
    b->runBlocks = 3;
    QSignalSpy reports(b.get(), &Body::finishBatchExec);
    QSignalSpy sent(b->analyzer, &Analyzer::analyzeRun0);
    QSignalSpy answered(b->analyzer, &Analyzer::runAnswered);

    // Stopped at once: the runs in flight are answered into nothing.
    b->start2DAnalysis0();
    QVERIFY(b->analyzing);
    const qsizetype inFlight = sent.size();
    QVERIFY(inFlight > 1);
    b->stop2DAnalysis();
    QVERIFY(!b->analyzing);
    QCOMPARE(count116(reports), 1);
    TU_TRY_COMPARE(answered.size(), inFlight, 180000);
    QTest::qWait(50);
    QCOMPARE(answered.size(), inFlight);
    QCOMPARE(sent.size(), inFlight);
    QCOMPARE(reports.size(), 1);
    QVERIFY(recordedNothing(b->analyzer->dEdgeMap));

    // Stopped after its first run was recorded: nothing lands after the stop.
    b->start2DAnalysis0();
    TU_TRY_VERIFY(answered.size() > inFlight, 180000);
    b->stop2DAnalysis();
    QCOMPARE(count116(reports), 2);
    // (The read-outs show the last block analysed, as after a stop of
    // requests one by one.)
    const QByteArray kept = scanResult(*b, false);
    QTest::qWait(200);
    QCOMPARE(scanResult(*b, false), kept);
    QCOMPARE(reports.size(), 2);

    // A new scan right after a stop runs in full, untouched by the old runs.
    b->start2DAnalysis0();
    b->stop2DAnalysis();
    b->start2DAnalysis0();
    TU_TRY_VERIFY(!b->analyzing, 180000);
    QCOMPARE(count116(reports), 4);
    QVERIFY(b->analyzer->dEdgeMap.valueAt(edgeW - 1, edgeH - 1) != 0);

    // The window goes while runs are in flight.
    b->start2DAnalysis0();
    QVERIFY(b->analyzing);
    b.reset();
}

void Body2DAnalysisTest::featureViewFollowsRowsOnTime_data()
{
    QTest::addColumn<bool>("onTime");
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("redraws");
    QTest::newRow("on time, open") << true << true << edgeH - 1;
    QTest::newRow("on time, closed") << true << false << 0;
    QTest::newRow("not on time, open") << false << true << 0;
}

// With "Disp. on Time" the open feature-value view is redrawn at every row
// change of the scan, from the points gathered so far.
void Body2DAnalysisTest::featureViewFollowsRowsOnTime()
{
    QFETCH(bool, onTime);
    QFETCH(bool, open);
    QFETCH(int, redraws);
    QTemporaryDir dir;
    const QString oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));  // the view writes its pictures here
    {
        Body b;
        b.scanInRuns = false;  // one request set per block
        addEdgeStacks(b, dir);
        for (QLineEdit *e : {b.aHWidth_, b.aVWidth_, b.vHWidth_, b.vVWidth_})
            e->setText(QStringLiteral("0"));
        Analyzer &a = *b.analyzer;
        a.Sel2DA->setChecked(true);
        for (QCheckBox *c : {a.Sel2DAMLCFA, a.Sel2DADEdgeA, a.Sel2DAElemA, a.Sel2DARAA})
            c->setChecked(false);
        a.Sel2DAFVA->setChecked(true);
        a.DispOnTime->setChecked(onTime);
        if (open)
            a.fvView.show();

        // Each redraw makes a new scatter picture; noted after every block.
        QList<qint64> pictures;
        QList<qsizetype> points;
        connect(&a, &Analyzer::finished, &b, [&] {
            const qint64 key = a.fvView.scatterMap.cacheKey();
            if (b.analyzing && !a.fvView.scatterMap.isNull() && !pictures.contains(key)) {
                pictures << key;
                points << a.fvAccumulator.dMValues.size();
            }
        });
        b.start2DAnalysis0();
        QVERIFY(b.analyzing);
        TU_TRY_VERIFY(!b.analyzing, 180000);
        QCOMPARE(pictures.size(), redraws);
        for (int r = 0; r < points.size(); ++r)
            QCOMPARE(points.at(r), qsizetype(edgeW) * (r + 1));
        QVERIFY(!a.fvView.scatterMap.isNull());  // the end of the scan draws it in any case
        QCOMPARE(a.fvAccumulator.dMValues.size(), qsizetype(edgeW) * edgeH);
    }
    QDir::setCurrent(oldCwd);
}

void Body2DAnalysisTest::stacksChangeWhileBlocksAreRead()
{
    QTemporaryDir dir;
    auto b = std::make_unique<Body>();
    addEdgeStacks(*b, dir);
    enableEverything(*b, dir);
    b->analyzer->DispOnTime->setChecked(false);
    // The same edge over 40 x 40 pixels: runs long enough to be read while
    // the window goes on.
    constexpr int w = 40;
    constexpr int h = 40;
    for (QList<TiffData *> *stack : {&b->i1Data, &b->i0Data})
        for (TiffData *d : std::as_const(*stack)) {
            const double e = d->energy;
            const double v = static_cast<const quint16 *>(d->rows.first())[0];
            QList<double> values;
            for (int i = 0; i < w * h; ++i)
                values.append(v + (stack == &b->i0Data ? i % 7 : 0));
            TiffData *wide = ImageFixtures::makeRecord(TiffData::ImgU16, w, h, values);
            wide->energy = e;
            delete d;
            (*stack)[stack->indexOf(d)] = wide;
        }
    b->imageWidth = w;
    b->imageHeight = h;
    b->dispA->areaW = w;
    b->dispA->areaH = h;
    b->darkData = ImageFixtures::makeRecord(TiffData::ImgU16, w, h, QList<double>(w * h, 3));
    b->DarkExpTime->setText(QStringLiteral("100"));
    for (QLineEdit *e : {b->aHWidth_, b->aVWidth_, b->vHWidth_, b->vVWidth_})
        e->setText(QStringLiteral("1"));
    b->runBlocks = 40;
    QSignalSpy reports(b.get(), &Body::finishBatchExec);
    QSignalSpy sent(b->analyzer, &Analyzer::analyzeRun0);
    QSignalSpy answered(b->analyzer, &Analyzer::runAnswered);

    // Stopped with every run still to be read; then the images are moved,
    // the stacks and the dark image let go of while the pool reads them.
    b->start2DAnalysis0();
    QVERIFY(b->analyzing);
    const qsizetype inFlight = sent.size();
    QVERIFY(inFlight > 1);
    b->stop2DAnalysis();
    QCOMPARE(count116(reports), 1);
    b->setImgShift(b->i1Data.first(), 1, 1);
    b->clearAllShifts();
    b->clearI1Files();
    b->clearI0Files();
    b->clearDark();
    TU_TRY_COMPARE(answered.size(), inFlight, 180000);
    QTest::qWait(50);
    QCOMPARE(reports.size(), 1);
    QVERIFY(recordedNothing(b->analyzer->dEdgeMap));

    // The window goes while runs read stacks it has let go of.
    addEdgeStacks(*b, dir);
    b->start2DAnalysis0();
    QVERIFY(b->analyzing);
    b->clearI1Files();
    b.reset();
}

namespace {

enum StackChange { NewStacks, ImagesAppended, DarkLetGo, DarkAreaOff, I0Cleared };

// Scans the edge stacks in blocks of one pixel the given way (0: one
// request set per block; 1: runs; 2: runs through the tables, over spectra
// of 7 x 7 pixels), one block a run and one run at a time (eight through
// the tables), so that most blocks of a scan are read after a change made
// right after its start: the scan alone, its result into alone, then a
// second scan begun. False when a scan did not run as it should.
bool scanAloneThenStartAgain(Body &b, int way, QByteArray &alone)
{
    const QString view = way == 2 ? QStringLiteral("3") : QStringLiteral("0");
    for (QLineEdit *e : {b.aHWidth_, b.aVWidth_})
        e->setText(QStringLiteral("0"));
    for (QLineEdit *e : {b.vHWidth_, b.vVWidth_})
        e->setText(view);
    b.scanInRuns = way != 0;
    b.runBlocks = way == 2 ? 8 : 1;
    b.runsAhead = 1;
    b.scanTablesChoice = way == 2 ? Body::TablesChoice::Always : Body::TablesChoice::WherePaying;
    bool sawTables = false;
    const QMetaObject::Connection watch = QObject::connect(b.analyzer, &Analyzer::analyzeRun0, b.analyzer, [&] {
        sawTables = sawTables || readsThroughTables(b);
    });
    b.start2DAnalysis0();
    const bool ran = b.analyzing && TestUtil::waitFor([&b] { return !b.analyzing; }, 180000);
    QObject::disconnect(watch);
    alone = scanResult(b, false);
    if (!ran || sawTables != (way == 2) || alone.size() <= 100)
        return false;
    b.start2DAnalysis0();
    return b.analyzing;
}

} // namespace

void Body2DAnalysisTest::scanReadsTheImagesItBeganWith_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("way");  // 0: one request set per block; 1: runs; 2: runs through the tables
    QTest::newRow("new stacks, block by block") << int(NewStacks) << 0;
    QTest::newRow("new stacks, runs") << int(NewStacks) << 1;
    QTest::newRow("new stacks, runs through the tables") << int(NewStacks) << 2;
    QTest::newRow("images appended, runs") << int(ImagesAppended) << 1;
    QTest::newRow("dark image let go of, runs through the tables") << int(DarkLetGo) << 2;
    QTest::newRow("dark area switched off, block by block") << int(DarkAreaOff) << 0;
    QTest::newRow("I0 stack cleared, runs") << int(I0Cleared) << 1;
}

// A scan reads the I1 and I0 images, the dark image and the dark-area
// values it began with to its end: whatever the window loads, clears or
// lets go of meanwhile (the images it lets go of live on until the scan is
// over), the maps are bit for bit those of the scan alone, while the
// spectrum under the pointer follows the window's stacks.
void Body2DAnalysisTest::scanReadsTheImagesItBeganWith()
{
    QFETCH(int, change);
    QFETCH(int, way);
    QTemporaryDir dir;
    Body b;
    addEdgeStacks(b, dir);
    b.darkData = ImageFixtures::makeRecord(TiffData::ImgU16, edgeW, edgeH, QList<double>(edgeW * edgeH, 3));
    b.DarkExpTime->setText(QStringLiteral("100"));
    b.SelectI1Files->setExpTimeMS(50, true);
    b.SelectI0Files->setExpTimeMS(50, true);
    // (A dark area over the sample's pixels: with bins of one pixel only.)
    b.i1DarkAreaOn = change == DarkAreaOff;
    b.i1DarkArea = QRectF(0, 0, 2, 2);
    Analyzer &a = *b.analyzer;
    a.Sel2DA->setChecked(true);
    for (QCheckBox *c : {a.Sel2DAMLCFA, a.Sel2DAElemA, a.Sel2DAFVA})
        c->setChecked(false);
    a.Sel2DADEdgeA->setChecked(true);
    a.Sel2DARAA->setChecked(true);
    a.RAAtEV->setText(QStringLiteral("9010"));
    a.RAFactor->setText(QStringLiteral("0.5"));
    QByteArray alone;
    QVERIFY(scanAloneThenStartAgain(b, way, alone));
    const qsizetype images = b.i1Data.size();
    switch (change) {
    case NewStacks:
        b.clearI1Files();
        b.clearI0Files();
        addEdgeStacks(b, dir);
        for (QList<TiffData *> *stack : {&b.i1Data, &b.i0Data})
            for (TiffData *d : std::as_const(*stack))
                d->energy += 7;
        b.i1BoxSums.setStack(b.i1Data);
        b.i0BoxSums.setStack(b.i0Data);
        QCOMPARE(b.rawXafsAt(0, 0, 0, 0).points.first().x(), 8955.0 + 7);
        break;
    case ImagesAppended:
        for (int k = 0; k < 5; ++k) {
            TiffData *d = ImageFixtures::makeRecord(TiffData::ImgU16, edgeW, edgeH,
                                                    QList<double>(edgeW * edgeH, 15000 + 100 * k));
            d->energy = 9100 + k;
            b.i1Data.append(d);
        }
        b.i1BoxSums.setStack(b.i1Data);
        QCOMPARE(b.rawXafsAt(0, 0, 0, 0).points.size(), images + 5);
        break;
    case DarkLetGo:
        b.clearDark();
        break;
    case DarkAreaOff:
        b.clearI1DarkArea();
        break;
    case I0Cleared:
        b.clearI0Files();
        break;
    }
    QVERIFY(b.analyzing);
    TU_TRY_VERIFY(!b.analyzing, 180000);
    QVERIFY(scanResult(b, false) == alone);
}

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

void Body2DAnalysisTest::scanReadsTheSettingsItBeganWith_data()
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
void Body2DAnalysisTest::scanReadsTheSettingsItBeganWith()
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

void Body2DAnalysisTest::finishedScanKeepsItsElementMaps_data()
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
void Body2DAnalysisTest::finishedScanKeepsItsElementMaps()
{
    QFETCH(int, way);
    QFETCH(bool, byCommand);
    QTemporaryDir dir;
    Body b;
    addEdgeStacks(b, dir);
    for (QLineEdit *e : {b.aHWidth_, b.aVWidth_, b.vHWidth_, b.vVWidth_})
        e->setText(QStringLiteral("0"));
    b.scanInRuns = way == 1;
    b.saveDataCfg->setSaveAsText();
    Analyzer &a = *b.analyzer;
    a.setTargetElements(QStringLiteral("Cu"));
    a.Sel2DA->setChecked(true);
    for (QCheckBox *c : {a.Sel2DAMLCFA, a.Sel2DADEdgeA, a.Sel2DARAA, a.Sel2DAFVA})
        c->setChecked(false);
    a.Sel2DAElemA->setChecked(true);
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

void Body2DAnalysisTest::unchangedNamesKeepTheScansMaps_data()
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
void Body2DAnalysisTest::unchangedNamesKeepTheScansMaps()
{
    QFETCH(int, how);
    QTemporaryDir dir;
    Body b;
    addEdgeStacks(b, dir);
    for (QLineEdit *e : {b.aHWidth_, b.aVWidth_, b.vHWidth_, b.vVWidth_})
        e->setText(QStringLiteral("0"));
    Analyzer &a = *b.analyzer;
    a.setTargetElements(QStringLiteral("Cu"));
    a.Sel2DA->setChecked(true);
    for (QCheckBox *c : {a.Sel2DAMLCFA, a.Sel2DADEdgeA, a.Sel2DARAA, a.Sel2DAFVA})
        c->setChecked(false);
    a.Sel2DAElemA->setChecked(true);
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

void Body2DAnalysisTest::scanClaimsItsMemory_data()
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
void Body2DAnalysisTest::scanClaimsItsMemory()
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
        TU_TRY_VERIFY(!b.analyzing, 180000);
        QCOMPARE(count116(reports), 1);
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

namespace {

// The edge stacks scanned in one-pixel blocks over 7 x 7 spectra, in runs
// of a few blocks, the maps not shown on the way.
void setUpTableScan(Body &b, const QTemporaryDir &dir)
{
    b.UseI0->setChecked(true);
    addEdgeStacks(b, dir);
    enableEverything(b, dir);
    b.analyzer->DispOnTime->setChecked(false);
    for (QLineEdit *e : {b.aHWidth_, b.aVWidth_})
        e->setText(QStringLiteral("0"));
    for (QLineEdit *e : {b.vHWidth_, b.vVWidth_})
        e->setText(QStringLiteral("3"));
    b.runBlocks = 4;
}

// The maps of a scan of b read from the images' rows, without tables.
QByteArray scanWithoutTables(Body &b)
{
    b.scanTablesChoice = Body::TablesChoice::Never;
    b.start2DAnalysis0();
    if (!b.analyzing || !TestUtil::waitFor([&b] { return !b.analyzing; }, 180000))
        return QByteArray();
    return scanResult(b, false);
}

// A hook for the threads that build a scan's tables: each is noted, and
// held until `go` is released (never the window's own thread, which would
// wait for itself).
struct HeldBuild
{
    QSemaphore go;
    QMutex lock;
    QList<QThread *> builders;
    QThread *const window = QThread::currentThread();

    std::function<void()> hook()
    {
        return [this] {
            {
                QMutexLocker l(&lock);
                builders << QThread::currentThread();
            }
            if (QThread::currentThread() != window)
                go.tryAcquire(1, 120000);
        };
    }
    int buildersSeen()
    {
        QMutexLocker l(&lock);
        return int(builders.size());
    }
    bool builtInTheWindowsThread()
    {
        QMutexLocker l(&lock);
        return builders.contains(window);
    }
};

} // namespace

// A scan's summed-area tables are built in other threads than the window's:
// while they are built, the window handles what comes (a queued call) and
// sends no run; then the runs read through them, and the maps are those of
// the scan without them.
void Body2DAnalysisTest::tablesAreBuiltBesideTheWindow()
{
    QTemporaryDir dir;
    // (Before the window, so that on a failure too its builds end first.)
    HeldBuild held;
    Body b;
    setUpTableScan(b, dir);
    const QByteArray alone = scanWithoutTables(b);
    QVERIFY(alone.size() > 1000);

    b.tablesBuildHook = held.hook();
    auto release = qScopeGuard([&] { held.go.release(1000); });
    b.scanTablesChoice = Body::TablesChoice::Always;
    int runs = 0;
    connect(b.analyzer, &Analyzer::analyzeRun0, this, [&] { ++runs; });
    b.start2DAnalysis0();
    QVERIFY(b.analyzing);
    bool answered = false;
    QTimer::singleShot(0, &b, [&] { answered = true; });
    TU_TRY_VERIFY(answered, 60000);
    TU_TRY_VERIFY(held.buildersSeen() > 0, 60000);
    // Answered with the tables still to be built, and nothing read yet.
    QVERIFY(!readsThroughTables(b));
    QCOMPARE(runs, 0);
    held.go.release(1000);
    TU_TRY_VERIFY(!b.analyzing, 180000);
    QVERIFY(runs > 0);
    QVERIFY(!held.builtInTheWindowsThread());
    QVERIFY(scanResult(b, false) == alone);
}

// A scan stopped while its tables are built: the build ends, no run is sent
// and nothing more is said, the tables' memory (claimed before they were
// built) goes back; the next scan runs in full; the window may go while a
// build is under way.
void Body2DAnalysisTest::stopWhileTablesAreBuilt()
{
    QTemporaryDir dir;
    HeldBuild held;
    auto b = std::make_unique<Body>();
    setUpTableScan(*b, dir);
    const QByteArray alone = scanWithoutTables(*b);
    QVERIFY(alone.size() > 1000);
    qint64 tablesBytes = 0;
    for (const QList<TiffData *> *stack : {&b->i1Data, &b->i0Data})
        for (const TiffData *d : *stack)
            tablesBytes += BoxSumTable::sumsBytes(d);
    const qint64 budget = 10 * tablesBytes;
    // The maps hold their memory from the scan on, the tables only while it
    // runs.
    AnalyzeCond whole;
    QVERIFY(b->askAnalyzeCond(whole));
    b->analyzer->initAnalyzeSpectrum();
    const qint64 mapBytes = b->scanMaps(b->analyzer->scanSelection()).bytesFor(whole);
    MemoryBudget::setTestBudget(budget + mapBytes);
    auto noBudget = qScopeGuard([] { MemoryBudget::setTestBudget(-1); });

    b->tablesBuildHook = held.hook();
    auto release = qScopeGuard([&] { held.go.release(1000); });
    b->scanTablesChoice = Body::TablesChoice::Always;
    QSignalSpy reports(b.get(), &Body::finishBatchExec);
    int runs = 0;
    connect(b->analyzer, &Analyzer::analyzeRun0, this, [&] { ++runs; });
    b->start2DAnalysis0();
    QVERIFY(b->analyzing);
    QCOMPARE(MemoryBudget::available(), budget - tablesBytes);
    TU_TRY_VERIFY(held.buildersSeen() > 0, 60000);
    b->stop2DAnalysis();
    QCOMPARE(count116(reports), 1);
    held.go.release(1000);
    TU_TRY_COMPARE(MemoryBudget::available(), budget, 60000);
    // The build's end, told before its memory went, is heard and passed over.
    QCoreApplication::processEvents();
    QCOMPARE(runs, 0);
    QCOMPARE(reports.size(), 1);

    b->start2DAnalysis0();
    TU_TRY_VERIFY(!b->analyzing, 180000);
    QCOMPARE(count116(reports), 2);
    QVERIFY(scanResult(*b, false) == alone);
    TU_TRY_COMPARE(MemoryBudget::available(), budget, 60000);

    // The window goes while its tables are being built.
    held.go.acquire(held.go.available());
    const int builders = held.buildersSeen();
    b->start2DAnalysis0();
    QVERIFY(b->analyzing);
    TU_TRY_VERIFY(held.buildersSeen() > builders, 60000);
    held.go.release(1000);
    b.reset();
    QCOMPARE(MemoryBudget::available(), budget + mapBytes);
}

// The spectra of an area saved while a scan reads through its tables sum
// their boxes with tables of their own, and free only those: the scan's
// stay, and its maps are those of the scan without tables.
void Body2DAnalysisTest::areaSpectraBesideAScanLeaveItsTables()
{
    QTemporaryDir dir;
    Body b;
    setUpTableScan(b, dir);
    const QByteArray alone = scanWithoutTables(b);
    QVERIFY(alone.size() > 1000);
    b.runBlocks = 1;
    b.runsAhead = 1;
    b.scanTablesChoice = Body::TablesChoice::Always;
    b.start2DAnalysis0();
    TU_TRY_VERIFY(readsThroughTables(b), 60000);
    const std::shared_ptr<const ScanTables> tables = b.runningScanTables();
    b.saveEachRawXafsSpectrum(dir.filePath(QStringLiteral("area")));
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("area.dat"))));
    QVERIFY(b.analyzing);
    QVERIFY(b.runningScanTables() == tables);
    QVERIFY(readsThroughTables(b));
    TU_TRY_VERIFY(!b.analyzing, 180000);
    QVERIFY(scanResult(b, false) == alone);
}

// A scan's maps are laid (gigabytes of zeros in a large scan), filled and
// rendered in another thread than the window's: held before its first
// step there, the scan lets the window answer a queued call, and the
// window's maps hold no buffers meanwhile; released, the scan ends with the
// maps of the same scan run freely.
void Body2DAnalysisTest::mapsAreLaidAndFilledBesideTheWindow()
{
    QTemporaryDir dir;
    // (Before the window, so that on a failure too its thread is let go
    // first.)
    HeldBuild held;
    Body b;
    setUpTableScan(b, dir);
    const QByteArray alone = scanWithoutTables(b);
    QVERIFY(alone.size() > 1000);

    b.recordHook = held.hook();
    auto release = qScopeGuard([&] { held.go.release(100000); });
    b.start2DAnalysis0();
    QVERIFY(b.analyzing);
    for (const Analyzed2DRes *m : b.resultMaps.takingPart())
        QVERIFY2(!m->values && !m->proc, qPrintable(m->name));
    bool answered = false;
    QTimer::singleShot(0, &b, [&] { answered = true; });
    TU_TRY_VERIFY(answered, 60000);
    TU_TRY_VERIFY(held.buildersSeen() > 0, 60000);
    QVERIFY(b.analyzing);
    held.go.release(100000);
    TU_TRY_VERIFY(!b.analyzing, 180000);
    QVERIFY(held.buildersSeen() > 2);  // the lay, the runs, the rendering
    QVERIFY(!held.builtInTheWindowsThread());
    QVERIFY(scanResult(b, false) == alone);
}

namespace {

// A turn of a scan point by point taken by hand (Analyzer::finished not
// connected): the answers of the block asked for are recorded, then the
// next block is asked for or the scan ends once its maps are back.
bool takeTurn(Body &b)
{
    if (!TestUtil::waitFor([&b] { return !b.analyzer->isPending(); }, 180000))
        return false;
    b.analyzeASpectrumFinished();
    return TestUtil::waitFor([&b] { return b.analyzer->isPending() || !b.analyzing; }, 180000);
}

} // namespace

void Body2DAnalysisTest::correlationIsTheAnalyzersAtEachBlock_data()
{
    QTest::addColumn<bool>("runs");
    QTest::newRow("runs of one block") << true;
    QTest::newRow("block by block") << false;
}

// The element correlation a scan writes for a block is the analyzer's when
// that block's answers come to the window, whatever it becomes while the
// maps are filled elsewhere; the thresholded map follows the threshold.
void Body2DAnalysisTest::correlationIsTheAnalyzersAtEachBlock()
{
    QFETCH(bool, runs);
    QTemporaryDir dir;
    Body b;
    addEdgeStacks(b, dir);
    for (QLineEdit *e : {b.aHWidth_, b.aVWidth_, b.vHWidth_, b.vVWidth_})
        e->setText(QStringLiteral("0"));
    Analyzer &a = *b.analyzer;
    a.setTargetElements(QStringLiteral("Cu"));
    a.Sel2DA->setChecked(true);
    for (QCheckBox *c : {a.Sel2DAMLCFA, a.Sel2DADEdgeA, a.Sel2DARAA, a.Sel2DAFVA})
        c->setChecked(false);
    a.Sel2DAElemA->setChecked(true);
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
    b.start2DAnalysis0();
    TU_TRY_VERIFY(!b.analyzing, 180000);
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
void Body2DAnalysisTest::shownMapIsDrawnAsTheScanGoes()
{
    QTemporaryDir dir;
    Body b;
    addEdgeStacks(b, dir);
    b.showData(0);
    enableEverything(b, dir);
    for (QLineEdit *e : {b.aHWidth_, b.aVWidth_, b.vHWidth_, b.vVWidth_})
        e->setText(QStringLiteral("0"));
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

void Body2DAnalysisTest::cleanupTestCase()
{
    edgeBody.reset();
}

void Body2DAnalysisTest::savesOfAMapStillFilledWriteNothing_data()
{
    QTest::addColumn<bool>("inRuns");  // the scan in runs, else block by block
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("save");   // $D: the folder written into
    QTest::addColumn<QStringList>("told");
    const QString filling = QStringLiteral(" not saved: the 2D analysis under way is still filling the map");
    QTest::newRow("text data of the map shown") << false << QStringList{"saveDataCfg_save_as_text"}
                                                << "save_data $Dmap" << QStringList{"$Dmap-0.dat" + filling};
    QTest::newRow("TIFF data of the map shown") << false << QStringList{"saveDataCfg_save_as_tiff"}
                                                << "save_data $Dmap" << QStringList{"$Dmap-0.tif" + filling};
    QTest::newRow("TIFF data of the first map checked")
        << false << QStringList() << "save_data_as_tiff $Dmap" << QStringList{"$Dmap-0.tif" + filling};
    QTest::newRow("picture of the map shown") << false << QStringList{"select_disp_image_analyzed"}
                                              << "save_image $Dpic.png" << QStringList{"$Dpic.png" + filling};
    QTest::newRow("numbered picture of the map shown")
        << false << QStringList{"select_disp_image_analyzed"} << "save_image_w_num $Dpic.png 3"
        << QStringList{"$Dpic-3.png" + filling};
    // The amounts of reference 0 shown, drawn as the scan goes.
    QTest::newRow("pictures of the LCF maps")
        << false << QStringList{"analyzer_select_image 0", "select_disp_image_analyzed"} << "save_all_images $Dlcf.png"
        << QStringList{"$Dlcf-0-0.png" + filling, "$Dlcf-2-0.png" + filling, "$Dlcf-0-1.png" + filling,
                       "$Dlcf-2-1.png" + filling};
    // In runs, the default: every run sent, the last not yet answered.
    QTest::newRow("text data of the map shown, in runs") << true << QStringList{"saveDataCfg_save_as_text"}
                                                         << "save_data $Dmap" << QStringList{"$Dmap-0.dat" + filling};
    QTest::newRow("TIFF data of the map shown, in runs") << true << QStringList{"saveDataCfg_save_as_tiff"}
                                                         << "save_data $Dmap" << QStringList{"$Dmap-0.tif" + filling};
    QTest::newRow("pictures of the LCF maps, in runs")
        << true << QStringList{"analyzer_select_image 0", "select_disp_image_analyzed"} << "save_all_images $Dlcf.png"
        << QStringList{"$Dlcf-0-0.png" + filling, "$Dlcf-2-0.png" + filling, "$Dlcf-0-1.png" + filling,
                       "$Dlcf-2-1.png" + filling};
}

// A save of a map that the running scan still fills writes nothing (its
// file would hold the blocks not yet reached as values under a header of
// the whole) and says so in the batch window's log and on the status bar,
// also when a command asked for it; once the scan has ended the same save
// writes. A scan in runs fills its maps until its last run is answered.
void Body2DAnalysisTest::savesOfAMapStillFilledWriteNothing()
{
    QFETCH(bool, inRuns);
    QFETCH(QStringList, setup);
    QFETCH(QString, save);
    QFETCH(QStringList, told);
    QTemporaryDir dir;
    QTemporaryDir out;
    const QString d = out.path() + QLatin1Char('/');
    Body b;
    addEdgeStacks(b, dir);
    // The view fits the stack, as a load's first image fits it.
    b.showData(0);
    enableEverything(b, dir);
    for (QLineEdit *e : {b.aHWidth_, b.aVWidth_, b.vHWidth_, b.vVWidth_})
        e->setText(QStringLiteral("0"));
    for (const QString &line : std::as_const(setup))
        b.execCmdSlot(CmdLine(line), false);
    // Block by block, the test takes the scan's turns itself.
    b.scanInRuns = inRuns;
    if (!inRuns)
        QObject::disconnect(b.analyzer, &Analyzer::finished, &b, &Body::analyzeASpectrumFinished);
    const auto turn = [&b] {
        if (!TestUtil::waitFor([&b] { return !b.analyzer->isPending(); }, 180000))
            return false;
        b.analyzeASpectrumFinished();
        // Then the next block asked for, or the scan's end once its maps
        // are back from the thread that fills them.
        return TestUtil::waitFor([&b] { return b.analyzer->isPending() || !b.analyzing; }, 180000);
    };
    if (inRuns) {
        // One run holds every block of the area, sent as the scan begins;
        // its answer comes through the event loop, which the saves below do
        // not run.
        b.scanTablesChoice = Body::TablesChoice::Never;
        TU_TRY_VERIFY(!b.analyzer->isPending(), 180000);
        QSignalSpy sent(b.analyzer, &Analyzer::analyzeRun0);
        b.start2DAnalysis0();
        QVERIFY(b.analyzing);
        QCOMPARE(sent.size(), 1);
        QVERIFY(b.runBlocks >= edgeW * edgeH);
    } else {
        b.start2DAnalysis0();
        while (!b.analyzing)
            QVERIFY(turn());
        // Past the first row of blocks: the map shown is drawn.
        for (int k = 0; k < edgeW + 1; ++k)
            QVERIFY(turn());
    }
    QVERIFY(b.analyzing);

    const auto files = [&out] {
        QStringList names;
        QDirIterator it(out.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << it.next();
        return names;
    };
    b.batchCtrl->BatchLogs->clear();
    QSignalSpy reports(&b, &Body::finishBatchExec);
    b.execCmdSlot(CmdLine(QString(save).replace(QLatin1String("$D"), d)), false);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(files(), QStringList());
    for (QString &l : told)
        l.replace(QLatin1String("$D"), d);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), told.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), told.last());

    if (inRuns)
        TU_TRY_VERIFY(!b.analyzing, 180000);
    while (b.analyzing)
        QVERIFY(turn());
    b.batchCtrl->BatchLogs->clear();
    b.execCmdSlot(CmdLine(QString(save).replace(QLatin1String("$D"), d)), false);
    QVERIFY(!files().isEmpty());
    QVERIFY(!b.batchCtrl->BatchLogs->toPlainText().contains(QLatin1String("not saved")));
}

namespace {

// A window with the edge stacks and every analysis, one-pixel blocks, whose
// scan the test walks block by block itself (turn: the answers of the
// block in flight recorded, or a waiting start begun); or, inRuns, whose
// scan goes in runs of three blocks, one at a time.
struct TurnedScan
{
    QTemporaryDir dir;
    Body b;
    const bool inRuns;
    explicit TurnedScan(bool runs = false)
        : inRuns(runs)
    {
        addEdgeStacks(b, dir);
        // The view fits the stack, as a load's first image fits it.
        b.showData(0);
        enableEverything(b, dir);
        for (QLineEdit *e : {b.aHWidth_, b.aVWidth_, b.vHWidth_, b.vVWidth_})
            e->setText(QStringLiteral("0"));
        b.scanInRuns = inRuns;
        b.runBlocks = 3;
        b.runsAhead = 1;
        b.scanTablesChoice = Body::TablesChoice::Never;
        if (!inRuns)
            QObject::disconnect(b.analyzer, &Analyzer::finished, &b, &Body::analyzeASpectrumFinished);
    }
    bool turn() { return takeTurn(b); }
    // The start begun, and `blocks` blocks recorded (in runs: a multiple
    // of three, the rest of the runs not yet answered).
    bool scanned(int blocks)
    {
        if (inRuns)
            return TestUtil::waitFor([this, blocks] { return b.scanCond.blocksBefore() >= blocks; }, 180000)
                   && b.analyzing && b.scanCond.blocksBefore() == blocks;
        while (!b.analyzing)
            if (!turn())
                return false;
        for (int k = 0; k < blocks; ++k)
            if (!turn())
                return false;
        return b.analyzing && b.scanCond.blocksBefore() == blocks;
    }
    // The scan under way run to its end.
    bool toTheEnd()
    {
        if (inRuns)
            return TestUtil::waitFor([this] { return !b.scanUnderWay(); }, 180000);
        while (b.scanUnderWay())
            if (!turn())
                return false;
        return true;
    }
    void start(bool byCommand, JobToken job)
    {
        if (!byCommand) {
            emit b.analyzer->askAnalyze();
            return;
        }
        CmdLine line(QStringLiteral("analyzer_exec_2da run"));
        line.job = job;
        b.execCmdSlot(line, false);
    }
};

} // namespace

void Body2DAnalysisTest::stopsOfAScanAreSaid_data()
{
    QTest::addColumn<bool>("byCommand");      // a command's scan (job 7), else the panel's
    QTest::addColumn<bool>("stopByCommand");  // stopped by a command's start (job 9), else by the panel's Analyze
    QTest::addColumn<bool>("waiting");        // stopped while it waits to begin
    QTest::addColumn<QString>("told");        // in the log
    const QString after = QStringLiteral("2D analysis stopped after 8 of 35 blocks: ");
    QTest::newRow("the panel's Analyze stops the panel's scan")
        << false << false << false << "Panel: " + after + "Analyze clicked in the analyzer panel";
    QTest::newRow("a command stops the panel's scan")
        << false << true << false << after + "a 2D analysis command, which starts no new one";
    QTest::newRow("the panel's Analyze stops a command's scan")
        << true << false << false << after + "Analyze clicked in the analyzer panel";
    QTest::newRow("the panel's Analyze stops its scan waiting to begin")
        << false << false << true
        << "Panel: 2D analysis stopped before its first block: Analyze clicked in the analyzer panel";
}

// Every stop of a scan is said, whoever stopped whose scan: how many of
// its blocks it had walked and why, in the batch window's log (as the
// panel's when neither the scan nor the stop was a command's) and on the
// status bar; then the stopped scan's line reports, and the stopping
// request's own after it (a panel's with no line's token).
void Body2DAnalysisTest::stopsOfAScanAreSaid()
{
    QFETCH(bool, byCommand);
    QFETCH(bool, stopByCommand);
    QFETCH(bool, waiting);
    QFETCH(QString, told);
    TurnedScan t;
    Body &b = t.b;
    if (waiting) {
        // Answers to a request of no scan are pending: the start waits.
        TU_TRY_VERIFY(!b.analyzer->isPending(), 180000);
        XafsSpectrum s(b.rawXafsAt(3, 2, 0, 0), "p", 0, 0, SuggestElm());
        b.analyzer->analyzeSpectrum(s, SuggestElm());
        QVERIFY(b.analyzer->isPending());
    }
    t.start(byCommand, 7);
    if (waiting)
        QVERIFY(b.scanUnderWay() && !b.analyzing);
    else
        QVERIFY(t.scanned(8));
    b.batchCtrl->BatchLogs->clear();
    QSignalSpy reports(&b, &Body::finishBatchExec);
    t.start(stopByCommand, 9);
    QVERIFY(!b.scanUnderWay());
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), told + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), QString(told).remove(QRegularExpression(QStringLiteral("^Panel: "))));
    const quint64 scanJob = byCommand ? 7 : 0;
    const quint64 stopJob = stopByCommand ? 9 : 0;
    QList<QList<QVariant>> expected{{116, scanJob}};
    if (stopJob != scanJob)
        expected.append({116, stopJob});
    QCOMPARE(QList<QList<QVariant>>(reports), expected);
}

void Body2DAnalysisTest::mapsAStopLeftAreNotSavedAsWhole_data()
{
    // The scan in runs of three blocks, stopped after the first; else block
    // by block, stopped after 8.
    QTest::addColumn<bool>("inRuns");
    QTest::addColumn<QStringList>("setup");
    // After the stop: "correlation", the element correlation map recalculated
    // and shown; "capture", the map shown captured as map 1 and shown.
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("save");      // $D: the folder written into
    QTest::addColumn<QStringList>("told");
    const QString partial =
        QStringLiteral(" not saved: the 2D analysis was stopped after 8 of 35 blocks; the map holds no value for the others");
    const QString partialOfRuns =
        QStringLiteral(" not saved: the 2D analysis was stopped after 3 of 35 blocks; the map holds no value for the others");
    QTest::newRow("text data of the map shown") << false << QStringList{"saveDataCfg_save_as_text"} << QString()
                                                << "save_data $Dmap" << QStringList{"$Dmap-0.dat" + partial};
    QTest::newRow("TIFF data of the map shown") << false << QStringList{"saveDataCfg_save_as_tiff"} << QString()
                                                << "save_data $Dmap" << QStringList{"$Dmap-0.tif" + partial};
    QTest::newRow("picture of the map shown") << false << QStringList{"select_disp_image_analyzed"} << QString()
                                              << "save_image $Dpic.png" << QStringList{"$Dpic.png" + partial};
    QTest::newRow("pictures of the LCF maps")
        << false << QStringList{"analyzer_select_image 0", "select_disp_image_analyzed"} << QString()
        << "save_all_images $Dlcf.png"
        << QStringList{"$Dlcf-0-0.png" + partial, "$Dlcf-2-0.png" + partial, "$Dlcf-0-1.png" + partial,
                       "$Dlcf-2-1.png" + partial};
    QTest::newRow("text data of the element correlation map recalculated")
        << false << QStringList{"saveDataCfg_save_as_text"} << "correlation" << "save_data $Dcor"
        << QStringList{"$Dcor-0.dat" + partial};
    QTest::newRow("text data of the map shown captured as map 1")
        << false << QStringList{"saveDataCfg_save_as_text"} << "capture" << "save_data $Dcap"
        << QStringList{"$Dcap-0.dat" + partial};
    QTest::newRow("text data of the map shown, in runs")
        << true << QStringList{"saveDataCfg_save_as_text"} << QString() << "save_data $Dmap"
        << QStringList{"$Dmap-0.dat" + partialOfRuns};
    QTest::newRow("pictures of the LCF maps, in runs")
        << true << QStringList{"analyzer_select_image 0", "select_disp_image_analyzed"} << QString()
        << "save_all_images $Dlcf.png"
        << QStringList{"$Dlcf-0-0.png" + partialOfRuns, "$Dlcf-2-0.png" + partialOfRuns,
                       "$Dlcf-0-1.png" + partialOfRuns, "$Dlcf-2-1.png" + partialOfRuns};
}

// The maps a stopped scan left hold values for the blocks it walked only,
// and 0 for the others, which a saved file would hold as values under the
// header of the whole: their saves (data as text or TIFF, pictures) write
// nothing and say how far the scan had come, also after the element
// correlation is recalculated from such maps and of a copy of such a map.
// A whole scan after it lays the maps anew, and the same save writes.
void Body2DAnalysisTest::mapsAStopLeftAreNotSavedAsWhole()
{
    QFETCH(bool, inRuns);
    QFETCH(QStringList, setup);
    QFETCH(QString, after);
    QFETCH(QString, save);
    QFETCH(QStringList, told);
    QTemporaryDir out;
    const QString d = out.path() + QLatin1Char('/');
    save.replace(QLatin1String("$D"), d);
    for (QString &l : told)
        l.replace(QLatin1String("$D"), d);
    TurnedScan t(inRuns);
    Body &b = t.b;
    for (const QString &line : std::as_const(setup))
        b.execCmdSlot(CmdLine(line), false);
    b.start2DAnalysis0();
    // Block by block past the first row of blocks: the map shown is drawn.
    QVERIFY(t.scanned(inRuns ? 3 : edgeW + 1));
    b.start2DAnalysis0();
    QVERIFY(!b.scanUnderWay());
    const auto afterTheScan = [&b, &after] {
        Analyzer &a = *b.analyzer;
        if (after == QLatin1String("correlation")) {
            a.recalcCorMap();
            a.ShowResElemsA->setChecked(true);
            a.ShowElemsCorr->setChecked(true);
            return a.currentMap() == &a.elemCorMap;
        }
        if (after == QLatin1String("capture")) {
            // The map-processing page takes the panel out of the 2D analysis.
            a.Sel2DA->setChecked(true);
            a.captureAsMap1();
            a.SelZZImgProc2_ProcMaps->setChecked(true);
            a.ShowMap1->setChecked(true);
            return a.currentMap() == &a.map1 && a.map1.holdsValues();
        }
        return true;
    };
    QVERIFY(afterTheScan());
    const auto files = [&out] {
        QStringList names;
        QDirIterator it(out.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            names << it.next();
        return names;
    };
    b.batchCtrl->BatchLogs->clear();
    b.execCmdSlot(CmdLine(save), false);
    QCOMPARE(files(), QStringList());
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), told.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), told.last());

    b.analyzer->Sel2DA->setChecked(true);
    b.start2DAnalysis0();
    QVERIFY(t.toTheEnd());
    QVERIFY(afterTheScan());
    b.batchCtrl->BatchLogs->clear();
    b.execCmdSlot(CmdLine(save), false);
    QVERIFY(!files().isEmpty());
    QVERIFY(!b.batchCtrl->BatchLogs->toPlainText().contains(QLatin1String("not saved")));
}

QTEST_MAIN(Body2DAnalysisTest)
#include "Body2DAnalysisTest.moc"
