#include "mainwindow/Body.h"

#include "analysis/Analyzer.h"
#include "common/BodyFixture.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "input/ImageFixtures.h"
#include "input/TiffData.h"
#include "mainwindow/Body2DAnalysisFixtures.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Body2DAnalysisFixtures;

namespace {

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

enum StackChange { NewStacks, ImagesAppended, DarkLetGo, DarkAreaOff, I0Cleared };

} // namespace

// A 2D analysis and the images it reads: the stacks' box sums follow every
// load, and a scan reads the images it began with to its end, whatever the
// window loads, clears or lets go of meanwhile.
class Body2DAnalysisImagesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void boxSumsFollowTheStacks();
    void stacksChangeWhileBlocksAreRead();
    void scanReadsTheImagesItBeganWith_data();
    void scanReadsTheImagesItBeganWith();
};

void Body2DAnalysisImagesTest::init()
{
    initGlobalDefaults();
    buildColorTables();
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
}

void Body2DAnalysisImagesTest::boxSumsFollowTheStacks()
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

void Body2DAnalysisImagesTest::stacksChangeWhileBlocksAreRead()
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
    const qsizetype inFlight = stoppedWithRunsInFlight(*b, sent);
    QVERIFY(inFlight > 1);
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

void Body2DAnalysisImagesTest::scanReadsTheImagesItBeganWith_data()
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
void Body2DAnalysisImagesTest::scanReadsTheImagesItBeganWith()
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

QTEST_MAIN(Body2DAnalysisImagesTest)
#include "Body2DAnalysisImagesTest.moc"
