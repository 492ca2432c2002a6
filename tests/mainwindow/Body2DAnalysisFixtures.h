#pragma once

// The set-ups of the 2D analysis tests: the stacks scanned, the analyses
// chosen, a scan's maps as bytes, and the hooks that hold a scan's threads.

#include "mainwindow/Body.h"

#include "analysis/Analyzer.h"
#include "analysis/FVAccumulator.h"
#include "automation/BatchCtrl.h"
#include "automation/CmdTables.h"
#include "common/BodyFixture.h"
#include "common/TestUtil.h"
#include "input/ImageFixtures.h"
#include "input/ScanTables.h"
#include "input/TiffData.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMutex>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextStream>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace Body2DAnalysisFixtures {

inline constexpr int W = 6;
inline constexpr int H = 6;

// Pixel (x, y) of image k is 100 + (40 + 20 x + 60 y) k^2.
using BodyFixture::addStack;

// The whole image as the scan area, blocks of 3 x 3: 2 x 2 blocks; spectra
// over the centre pixel alone, the maps over 3 x 3 blocks.
inline void selectWholeImage(Body &b)
{
    BodyFixture::selectArea(b, QRect(0, 0, W, H), 1, -1);
}

inline void enableResidualAbsorption(Analyzer &a, bool on)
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

// The stack of addStack scanned for residual absorption over the whole
// image, one request set per block.
inline void setUpBlockByBlockScan(Body &b)
{
    b.scanInRuns = false;
    addStack(b);
    selectWholeImage(b);
    enableResidualAbsorption(*b.analyzer, true);
}

inline double step01(double e, double e0)
{
    return 1 / (1 + std::exp(-(e - e0) / 2.5));
}

// A 7 x 5 stack of 30 images over an edge near 9000 eV (3 eV apart) with
// an I0 stack of the first i0Images of its 30 images, each pixel a mixture
// of two edges; the references of the LCF are written into dir.
inline constexpr int edgeW = 7;
inline constexpr int edgeH = 5;
inline void addEdgeStacks(Body &b, const QTemporaryDir &dir, int i0Images = 30)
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
inline void enableEverything(Body &b, const QTemporaryDir &dir)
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

// The edge stacks scanned in one-pixel blocks for the elements of Cu alone.
inline void setUpCuScan(Body &b, const QTemporaryDir &dir)
{
    addEdgeStacks(b, dir);
    for (QLineEdit *e : {b.aHWidth_, b.aVWidth_, b.vHWidth_, b.vVWidth_})
        e->setText(QStringLiteral("0"));
    Analyzer &a = *b.analyzer;
    a.setTargetElements(QStringLiteral("Cu"));
    a.Sel2DA->setChecked(true);
    for (QCheckBox *c : {a.Sel2DAMLCFA, a.Sel2DADEdgeA, a.Sel2DARAA, a.Sel2DAFVA})
        c->setChecked(false);
    a.Sel2DAElemA->setChecked(true);
}

// The edge stacks scanned in one-pixel blocks for every analysis, the view
// fitting the stack as a load's first image fits it.
inline void setUpShownScan(Body &b, const QTemporaryDir &dir)
{
    addEdgeStacks(b, dir);
    b.showData(0);
    enableEverything(b, dir);
    for (QLineEdit *e : {b.aHWidth_, b.aVWidth_, b.vHWidth_, b.vVWidth_})
        e->setText(QStringLiteral("0"));
}

// Every value of every map the scan fills and the feature values gathered,
// as bytes; with the read-outs the scan leaves behind when asked.
inline QByteArray scanResult(Body &b, bool readOuts = true)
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

inline int count116(const QSignalSpy &spy)
{
    int n = 0;
    for (const QList<QVariant> &args : spy)
        n += args.first().toInt() == 116;
    return n;
}

// A map a stopped scan recorded nothing into: no range, and zeros where it
// has buffers (a scan stopped while its maps are laid leaves them without).
inline bool recordedNothing(const Analyzed2DRes &m)
{
    if (m.holdsValues() || m.surfaceFit.n != 0)
        return false;
    for (qsizetype i = 0; i < m.cellCount(); ++i)
        if (!TestUtil::sameBits(m.values[i], 0.0))
            return false;
    return true;
}

// Whether the running scan reads its blocks through summed-area tables.
inline bool readsThroughTables(const Body &b)
{
    const std::shared_ptr<const ScanTables> t = b.runningScanTables();
    return t && t->holdsTables();
}

// A scan of b started and stopped at once, its runs sent and none yet
// answered (sent: a spy on Analyzer::analyzeRun0). Returns the count of the
// runs in flight; 0 when the scan did not begin.
inline qsizetype stoppedWithRunsInFlight(Body &b, const QSignalSpy &sent)
{
    b.start2DAnalysis0();
    if (!b.analyzing)
        return 0;
    const qsizetype inFlight = sent.size();
    b.stop2DAnalysis();
    return inFlight;
}

// Scans the edge stacks in blocks of one pixel the given way (0: one
// request set per block; 1: runs; 2: runs through the tables, over spectra
// of 7 x 7 pixels), one block a run and one run at a time (eight through
// the tables), so that most blocks of a scan are read after a change made
// right after its start: the scan alone, its result into alone, then a
// second scan begun. False when a scan did not run as it should.
inline bool scanAloneThenStartAgain(Body &b, int way, QByteArray &alone)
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

// The edge stacks scanned in one-pixel blocks over 7 x 7 spectra, in runs
// of a few blocks, the maps not shown on the way.
inline void setUpTableScan(Body &b, const QTemporaryDir &dir)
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
inline QByteArray scanWithoutTables(Body &b)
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

// b set up for a table scan and scanned once without tables; then the
// threads of its next scan held at the hook given (where its tables are
// built, or where its maps are laid and filled). Returns the maps of the
// scan without tables; empty, and nothing held, when that scan did not end.
inline QByteArray heldAfterScanAlone(Body &b, const QTemporaryDir &dir, HeldBuild &held,
                                     std::function<void()> Body::*hook)
{
    setUpTableScan(b, dir);
    const QByteArray alone = scanWithoutTables(b);
    if (!alone.isEmpty())
        b.*hook = held.hook();
    return alone;
}

// Watches the scan under way in b, from its construction on, for its own
// end: its end report (finishBatchExec of scanEndReportId) with every block
// recorded and no stop said on the way (every stop, of a scan begun or
// waiting, says "2D analysis stopped ..." in a line of the batch window's
// log, "Panel: " before it for the panel's). A stop, even one at the scan's
// last step with the maps whole, or a scan not under way at the start, is
// not that end. The log gets each line told, also one equal to the line
// before; the status bar signals only a change of its text, and a stop
// that repeats the line it shows would pass unseen
// (Body2DAnalysisStopsTest::endsWaitedForAreTheScansOwn).
class ScanEnd
{
public:
    explicit ScanEnd(Body &body)
        : b(body)
        , underWay(body.scanUnderWay())
    {
        report = QObject::connect(&b, &Body::finishBatchExec, &b, [this](int id, quint64) {
            if (id != int(scanEndReportId) || reported)
                return;
            reported = true;
            everyBlock = b.scanCond.blocksInAll() > 0 && b.scanCond.blocksBefore() == b.scanCond.blocksInAll();
        });
        QTextDocument *log = b.batchCtrl->BatchLogs->document();
        said = QObject::connect(log, &QTextDocument::contentsChange, &b, [this, log](int at, int, int added) {
            // The text added, its lines parted by U+2029.
            QTextCursor text(log);
            text.setPosition(std::min(at, log->characterCount() - 1));
            text.setPosition(std::min(at + added, log->characterCount() - 1), QTextCursor::KeepAnchor);
            static const QRegularExpression stop(QStringLiteral("(^|\\x{2029})(Panel: )?2D analysis stopped"));
            stopped = stopped || text.selectedText().contains(stop);
        });
    }
    ~ScanEnd()
    {
        QObject::disconnect(report);
        QObject::disconnect(said);
    }
    ScanEnd(const ScanEnd &) = delete;
    ScanEnd &operator=(const ScanEnd &) = delete;
    // The scan reported, by itself or stopped; or none is under way.
    bool over() const { return reported || !b.scanUnderWay(); }
    bool cameByItself() const { return underWay && reported && everyBlock && !stopped; }

private:
    Body &b;
    const bool underWay;
    bool reported = false;
    bool everyBlock = false;
    bool stopped = false;
    QMetaObject::Connection report;
    QMetaObject::Connection said;
};

// A window set up for a table scan and scanned once alone (heldAfterScanAlone),
// the threads of its next scan held at the hook given until released: at
// the latest as this goes, before the window, which waits for them.
struct HeldScan
{
    QTemporaryDir dir;
    HeldBuild held;
    Body b;
    const QByteArray alone;
    explicit HeldScan(std::function<void()> Body::*hook)
        : alone(heldAfterScanAlone(b, dir, held, hook))
    {
    }
    ~HeldScan() { held.go.release(100000); }
    HeldScan(const HeldScan &) = delete;
    HeldScan &operator=(const HeldScan &) = delete;
    // Released: whether the scan under way ends by itself (ScanEnd) with
    // the maps of the scan alone; false for a stop or a scan not under way.
    bool endsAsAlone()
    {
        ScanEnd end(b);
        held.go.release(100000);
        return TestUtil::waitFor([&end] { return end.over(); }, 180000) && end.cameByItself()
               && scanResult(b, false) == alone;
    }
};

// A turn of a scan point by point taken by hand (Analyzer::finished not
// connected): the answers of the block asked for are recorded, then the
// next block is asked for or the scan ends once its maps are back.
inline bool takeTurn(Body &b)
{
    if (!TestUtil::waitFor([&b] { return !b.analyzer->isPending(); }, 180000))
        return false;
    b.analyzeASpectrumFinished();
    return TestUtil::waitFor([&b] { return b.analyzer->isPending() || !b.analyzing; }, 180000);
}

} // namespace Body2DAnalysisFixtures
