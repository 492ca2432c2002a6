#include "mainwindow/ScanRecorder.h"

#include "analysis/Analyzed2DRes.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "frame/MemoryBudget.h"
#include "mainwindow/ResultMaps.h"
#include "mainwindow/ResultMapsFixtures.h"
#include "mainwindow/ScanArea.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// The maps a scan of R reference slots and E elements fills, with every
// analysis taking part but the feature values.
struct MapStore : ResultMapsFixtures::MapStore
{
    explicit MapStore(int slotCount = 3, int elements = 2)
        : ResultMapsFixtures::MapStore(slotCount, elements)
    {
        maps.lcf = maps.dEdge = maps.elems = maps.ra = true;
    }
};

// 7 x 5 pixels in blocks of 3 x 3 with steps of 2: 3 x 2 blocks that
// overlap, so that the order of their writes shows in the values.
AnalyzeCond scanCond()
{
    AnalyzeCond c;
    c.init(7, 5, 1, 1, QRectF(0, 0, 7, 5), 2, 2);
    return c;
}

// Block b of a run of n: every value its own; a few blocks without points,
// lists of every length up to the maps', NaN and repeated values (first-wins
// extremes).
BlockRun::Answer answerOf(int b)
{
    BlockRun::Answer r;
    r.hasPoints = b % 4 != 2;
    const double v = std::sin(1.7 * b) * 10;
    for (int k = 0; k < b % 3; ++k) {
        r.lcfAmounts << v + k;
        r.lcfFractions << 0.1 * k - v;
    }
    r.z = b == 3 ? std::nan("") : v * v;
    r.dEdge = b % 2 ? 1.25 : v;
    for (int kind = 0; kind < ElemData::ResultKinds; ++kind)
        for (int i = 0; i < (b + kind) % 3; ++i)
            r.elem[kind] << v * (kind + 1) - i;
    r.raDMut = 2 + v;
    r.raRest = v / 3;
    return r;
}

// The plain record of the blocks, one after another, as the window wrote
// them before: slots from each run, a block without points nowhere.
void recordPlainly(ResultMaps &maps, const std::vector<BlockRun::Answers> &runs, double correlation,
                   double threshold)
{
    AnalyzeCond c = scanCond();
    for (const BlockRun::Answers &run : runs) {
        if (run.sel.lcf)
            maps.takeLcfSlotsOf(run.lcfPanels);
        for (const BlockRun::Answer &r : run.blocks) {
            if (r.hasPoints)
                maps.record(c, ResultMapsFixtures::answersOf(r, run.sel.lcf, correlation, threshold));
            c.step();
        }
    }
}

// Everything a map holds that a scan sets, as bytes.
QByteArray shot(const Analyzed2DRes &m)
{
    QByteArray out = m.name.toUtf8();
    const auto add = [&out](const void *p, size_t n) { out += QByteArray(static_cast<const char *>(p), qsizetype(n)); };
    add(&m.cond.width, sizeof m.cond.width);
    if (m.values)
        add(m.values, sizeof(double) * size_t(m.cellCount()));
    add(&m.min, sizeof m.min);
    add(&m.max, sizeof m.max);
    const int at[4] = {m.minAt.x(), m.minAt.y(), m.maxAt.x(), m.maxAt.y()};
    add(at, sizeof at);
    add(&m.surfaceFit, sizeof m.surfaceFit);
    add(&m.no, sizeof m.no);
    if (m.image)
        add(m.image->constBits(), size_t(m.image->sizeInBytes()));
    return out;
}

} // namespace

class ScanRecorderTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { buildColorTables(); }
    void cleanup() { MemoryBudget::setTestBudget(-1); }

    void recordsWhatRecordGives_data()
    {
        QTest::addColumn<bool>("lcfFitted");  // the runs' LCF request ran
        QTest::addColumn<double>("correlation");
        QTest::newRow("fitted, correlation above the threshold") << true << 0.95;
        QTest::newRow("not fitted, correlation below") << false << 0.5;
    }

    // The recorder's maps, laid, filled run by run or block by block,
    // rendered and handed back, are those of the plain record block after
    // block in the window's maps, bit for bit: values, ranges and where
    // they were met, surface fits, numbers and pictures; the window's maps
    // held no buffers meanwhile, and the claim's memory moves with them.
    void recordsWhatRecordGives()
    {
        QFETCH(bool, lcfFitted);
        QFETCH(double, correlation);
        const double threshold = 0.9;
        const AnalyzeCond cond = scanCond();
        QCOMPARE(cond.blocksInAll(), qint64(6));
        std::vector<BlockRun::Answers> runs(2);
        for (int b = 0; b < 6; ++b)
            runs[size_t(b / 4)].blocks.push_back(answerOf(b));
        for (BlockRun::Answers &run : runs)
            run.sel.lcf = lcfFitted;
        runs[0].lcfPanels = {0, 2};
        runs[1].lcfPanels = {1};

        MapStore plain;
        plain.maps.prepare(cond);
        recordPlainly(plain.maps, runs, correlation, threshold);
        plain.maps.generateImages();

        for (const bool byBlock : {false, true}) {
            MemoryBudget::setTestBudget(-1);
            MapStore window;
            ResultMaps &maps = window.maps;
            // What a scan before left, and its picture's settings.
            maps.prepare(cond);
            maps.raRest->setData(3, 3, 0, 0, 99);
            maps.dEdgeMap->genImg();
            maps.number();
            const qint64 bytes = maps.bytesFor(cond);
            MemoryBudget::setTestBudget(bytes);
            auto claim = std::make_unique<MemoryClaim>(bytes, maps.heldBytes());
            QVERIFY(claim->granted());
            ScanRecorder rec(maps, cond, std::move(claim));
            for (const Analyzed2DRes *m : maps.takingPart())
                QVERIFY(!m->values && !m->image && !m->holdsValues());
            QCOMPARE(rec.mapCount(), int(maps.takingPart().size()));
            QCOMPARE(rec.indexOf(maps.dEdgeMap), int(2 * 3 + 1));
            QCOMPARE(rec.indexOf(nullptr), -1);
            QVERIFY(rec.lay());
            for (const BlockRun::Answers &run : runs) {
                if (!byBlock) {
                    rec.recordRun(run, correlation, threshold);
                    continue;
                }
                for (const BlockRun::Answer &r : run.blocks)
                    rec.recordBlock(r.hasPoints, ResultMapsFixtures::answersOf(r, run.sel.lcf, correlation, threshold),
                                    run.sel.lcf ? &run.lcfPanels : nullptr);
            }
            QList<Analyzed2DRes::PictureSettings> settings;
            for (const Analyzed2DRes *m : maps.takingPart())
                settings << m->pictureSettings();
            rec.render(settings);
            rec.handBack();
            const QList<Analyzed2DRes *> got = maps.takingPart();
            const QList<Analyzed2DRes *> want = plain.maps.takingPart();
            QCOMPARE(got.size(), want.size());
            for (qsizetype k = 0; k < got.size(); ++k)
                QVERIFY2(shot(*got.at(k)) == shot(*want.at(k)), qPrintable(got.at(k)->name));
            QVERIFY(maps.elemMaps.at(14)->holdsValues());
            QCOMPARE(maps.heldBytes(), bytes);
            QCOMPARE(MemoryBudget::available(), qint64(0));
        }
    }

    void runsHandedOverBeforeAStopAreRecorded_data()
    {
        QTest::addColumn<bool>("byBlock");  // a scan point by point, else in runs
        QTest::newRow("runs") << false;
        QTest::newRow("block by block") << true;
    }

    // What the window handed over before a stop is recorded, though the
    // recorder comes to it only after the stop: the maps hold exactly the
    // blocks the window stepped past, as many as its "stopped after N of M
    // blocks" line says.
    void runsHandedOverBeforeAStopAreRecorded()
    {
        QFETCH(bool, byBlock);
        const AnalyzeCond cond = scanCond();
        BlockRun::Answers run;
        for (int b = 0; b < 4; ++b)
            run.blocks.push_back(answerOf(b));
        run.sel.lcf = true;
        run.lcfPanels = {0, 1};
        MapStore plain;
        plain.maps.prepare(cond);
        recordPlainly(plain.maps, {run}, 0.5, 0.9);

        MapStore window;
        window.maps.number();
        const qint64 bytes = window.maps.bytesFor(cond);
        ScanRecorder rec(window.maps, cond, std::make_unique<MemoryClaim>(bytes, window.maps.heldBytes()));
        QVERIFY(rec.lay());
        rec.stopping = true;
        if (byBlock) {
            for (const BlockRun::Answer &r : run.blocks)
                rec.recordBlock(r.hasPoints, ResultMapsFixtures::answersOf(r, true, 0.5, 0.9), &run.lcfPanels);
        } else {
            rec.recordRun(run, 0.5, 0.9);
        }
        rec.handBack();
        const QList<Analyzed2DRes *> got = window.maps.takingPart();
        const QList<Analyzed2DRes *> want = plain.maps.takingPart();
        QCOMPARE(got.size(), want.size());
        for (qsizetype k = 0; k < got.size(); ++k)
            QVERIFY2(shot(*got.at(k)) == shot(*want.at(k)), qPrintable(got.at(k)->name));
        QVERIFY(window.maps.dEdgeMap->holdsValues());
    }

    // Stopped before its maps are laid, the recorder lays none and records
    // nothing: the window's maps come back over the scan's area without
    // buffers or values, the old buffers and the claim's memory free.
    void stoppedBeforeTheLay()
    {
        MapStore window(1, 0);
        window.maps.lcf = window.maps.elems = false;
        const AnalyzeCond cond = scanCond();
        window.maps.prepare(ScanArea::scanCond(3, 3, 0, 0, QRectF(0, 0, 3, 3)));
        window.maps.dEdgeMap->setData(1, 1, 0, 0, 5);
        const qint64 bytes = window.maps.bytesFor(cond);
        MemoryBudget::setTestBudget(bytes);
        ScanRecorder rec(window.maps, cond, std::make_unique<MemoryClaim>(bytes, window.maps.heldBytes()));
        rec.stopping = true;
        QVERIFY(!rec.lay());
        BlockRun::Answers run;
        run.blocks.push_back(answerOf(0));
        rec.recordRun(run, 1, 0);
        rec.render({});
        rec.handBack();
        for (const Analyzed2DRes *m : window.maps.takingPart()) {
            QVERIFY(!m->values && !m->holdsValues());
            QCOMPARE(m->cond.width, 7);
            QCOMPARE(m->surfaceFit.n, 0.0);
        }
        QCOMPARE(MemoryBudget::available(), bytes);
    }

    void autoSaveOfPicturesNeverMade_data()
    {
        QTest::addColumn<int>("stopAt");  // the stop set before picture stopAt (1 the first); 0: none
        QTest::newRow("whole") << 0;
        QTest::newRow("stopped before its fourth picture") << 4;
    }

    // An auto-save that wrote fewer pictures than it has because one was
    // never made (its memory refused: no picture to write) counts that
    // picture as neither written nor unwritten, and is not cut short: only
    // a stop cuts it short, which leaves the pictures after it untried.
    void autoSaveOfPicturesNeverMade()
    {
        QFETCH(int, stopAt);
        QTemporaryDir dir;
        MapStore window(1, 0);
        window.maps.lcf = window.maps.elems = false;
        window.maps.number();
        const AnalyzeCond cond = scanCond();
        const qint64 bytes = window.maps.bytesFor(cond);
        ScanRecorder rec(window.maps, cond, std::make_unique<MemoryClaim>(bytes, window.maps.heldBytes()));
        int pictures = 0;
        rec.beforeEachMap = [&](const std::atomic<bool> &) {
            // The maps rendered first, then the pictures written.
            if (++pictures == rec.mapCount() + stopAt && stopAt > 0)
                rec.stopping = true;
        };
        QVERIFY(rec.lay());
        BlockRun::Answers run;
        for (int k = 0; k < 6; ++k)
            run.blocks.push_back(answerOf(k));
        rec.recordRun(run, 0.5, 0.9);
        QList<Analyzed2DRes::PictureSettings> settings;
        for (const Analyzed2DRes *m : window.maps.takingPart())
            settings << m->pictureSettings();
        QCOMPARE(rec.autoSavePictures(), 4);  // the edge position, the residual absorption's three
        settings[rec.indexOf(window.maps.dEdgeMap)].imageFormat = -1;  // no picture format: none made
        rec.render(settings);
        const ScanRecorder::Saved saved = rec.saveImages(dir.path(), QStringLiteral("r"), QString());
        QCOMPARE(saved.pictures, 4);
        QCOMPARE(saved.unmade, 1);
        QCOMPARE(saved.unwritten, QStringList());
        QCOMPARE(saved.written.size(), stopAt ? stopAt - 2 : 3);
        QCOMPARE(saved.tried(), stopAt ? stopAt - 1 : 4);
        QCOMPARE(saved.cutShort(), stopAt != 0);
        rec.handBack();
    }
};

QTEST_MAIN(ScanRecorderTest)
#include "ScanRecorderTest.moc"
