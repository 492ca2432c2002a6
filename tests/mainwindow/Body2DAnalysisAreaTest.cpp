#include "mainwindow/Body.h"

#include "analysis/AnalyzeProc.h"
#include "analysis/Analyzer.h"
#include "analysis/FVAccumulator.h"
#include "automation/BatchCtrl.h"
#include "common/BodyFixture.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "mainwindow/Body2DAnalysisFixtures.h"

#include <QCheckBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Body2DAnalysisFixtures;

namespace {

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

} // namespace

// The area a 2D analysis walks: the display's view or selection, past the
// image or wholly off it, its blocks and rows.
class Body2DAnalysisAreaTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void scanConditionOfTheDisplay();
    void scanOverAnAreaPastTheImage_data();
    void scanOverAnAreaPastTheImage();
    void blocksOffTheImageAreRecordedNowhere();
    void areaOffTheImageRecordsNothing_data();
    void areaOffTheImageRecordsNothing();
    void twoByTwoBlockScan();
    void featureViewFollowsRowsOnTime_data();
    void featureViewFollowsRowsOnTime();
};

void Body2DAnalysisAreaTest::init()
{
    initGlobalDefaults();
    buildColorTables();
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
}

void Body2DAnalysisAreaTest::scanConditionOfTheDisplay()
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

void Body2DAnalysisAreaTest::scanOverAnAreaPastTheImage_data()
{
    QTest::addColumn<bool>("byRuns");
    QTest::newRow("one block per request") << false;
    QTest::newRow("block runs") << true;
}

void Body2DAnalysisAreaTest::scanOverAnAreaPastTheImage()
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
void Body2DAnalysisAreaTest::blocksOffTheImageAreRecordedNowhere()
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

void Body2DAnalysisAreaTest::areaOffTheImageRecordsNothing_data()
{
    QTest::addColumn<bool>("byRuns");
    QTest::newRow("one block per request") << false;
    QTest::newRow("block runs") << true;
}

// A selection wholly off the image: the scan walks its blocks and ends, its
// maps hold no value, and the log says so once.
void Body2DAnalysisAreaTest::areaOffTheImageRecordsNothing()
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
    TU_TRY_COMPARE(count116(reports), 1, 180000);
    QVERIFY(!b.analyzing);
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

void Body2DAnalysisAreaTest::twoByTwoBlockScan()
{
    Body b;
    setUpBlockByBlockScan(b);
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

void Body2DAnalysisAreaTest::featureViewFollowsRowsOnTime_data()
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
void Body2DAnalysisAreaTest::featureViewFollowsRowsOnTime()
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

QTEST_MAIN(Body2DAnalysisAreaTest)
#include "Body2DAnalysisAreaTest.moc"
