#include "mainwindow/Body.h"

#include "analysis/Analyzer.h"
#include "analysis/Analyzer2.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "input/ErrPoints.h"
#include "input/ImageFixtures.h"
#include "input/SelectDataFiles.h"
#include "input/TiffData.h"
#include "mainwindow/SumUpCtrl.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using ImageFixtures::makeRecord;

namespace {

// What the statistics window holds when it is shown.
class ShownWith : public QObject
{
public:
    explicit ShownWith(Stats &s) : stats(s) { s.installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Show) {
            data = stats.data;
            n = stats.n;
        }
        return false;
    }
    Stats &stats;
    const Analyzed2DRes *data = nullptr;
    int n = -1;
};

// Images of w x h pixels appended to the I1 stack as a load would leave
// them: listed in the I1 panel, the window's image size set.
void addImages(Body &b, const QList<QList<double>> &images, int w, int h)
{
    for (const QList<double> &v : images) {
        TiffData *d = makeRecord(TiffData::ImgU16, w, h, v);
        d->fileName = QStringLiteral("img%1.tif").arg(b.i1Data.size());
        d->energy = 9000 + b.i1Data.size();
        b.SelectI1Files->Selected->addItem(d->fileName, d->energy);
        b.i1Data.append(d);
    }
    b.imageWidth = w;
    b.imageHeight = h;
}

// The scan area is the whole image, blocks of (2 hw + 1) x (2 hh + 1).
void scanWhole(Body &b, int w, int h, int hw, int hh)
{
    b.aHWidth_->setText(QString::number(hw));
    b.aVWidth_->setText(QString::number(hh));
    b.dispA->areaSet = true;
    b.dispA->areaX = 0;
    b.dispA->areaY = 0;
    b.dispA->areaW = w;
    b.dispA->areaH = h;
}

void addRange(Body &b, int from, int to)
{
    SumUpCtrl *c = b.analyzer->SumUpC;
    c->SumUpFrom->setText(QString::number(from));
    c->SumUpTo->setText(QString::number(to));
    c->AddSumUp->click();
}

QStringList linesOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Runs in a temporary working directory and returns to the old one.
struct InTempDir {
    QTemporaryDir dir;
    QString old = QDir::currentPath();
    InTempDir() { QDir::setCurrent(dir.path()); }
    ~InTempDir() { QDir::setCurrent(old); }
    QString path(const QString &name) const { return dir.filePath(name); }
};

} // namespace

class BodyChecksTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    // Runs before any test sets the settings key.
    void maskWithoutSettingsKey();
    void maskFromSettings();
    void maskFileUnreadable();
    void sumUpOnConstantImages();
    void darkCheckWritesItsFiles();
    void darkCheckRefusedHistogram();
    void fourierCheckOnSmallStack();
    void imageProcessingLinks();
    void statisticsLinks();
    void deglitchRemovesTheSpike();
};

void BodyChecksTest::init()
{
    initGlobalDefaults();
    buildColorTables();
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
    globalErrPoints = ErrPoints();
}

void BodyChecksTest::maskWithoutSettingsKey()
{
    Body b;
    QVERIFY(b.analyzer2->UseErrPMask->isEnabled());
    QVERIFY(b.analyzer2->UseErrPMask->isChecked());
    QVERIFY(!globalErrPoints.use);
    QVERIFY(b.analyzer2->ErrPMaskFileName->text().isEmpty());
}

void BodyChecksTest::maskFromSettings()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("errs.txt"));
    QVERIFY(TestUtil::writeTextFile(name, "# Size 8 4\n1 2\n3 0\n"));
    // Any case of the key.
    configStore.setValue(QStringLiteral("errpoints"), name);
    Body b;
    QVERIFY(globalErrPoints.use);
    QCOMPARE(globalErrPoints.points().size(), 2);
    QVERIFY(b.analyzer2->UseErrPMask->isEnabled());
    QCOMPARE(b.analyzer2->ErrPMaskFileName->text(), QFileInfo(name).canonicalFilePath());

    b.analyzer2->UseErrPMask->setChecked(false);
    QVERIFY(!globalErrPoints.use);
    b.analyzer2->UseErrPMask->setChecked(true);
    QVERIFY(globalErrPoints.use);
}

void BodyChecksTest::maskFileUnreadable()
{
    QTemporaryDir dir;
    configStore.setValue(QStringLiteral("ErrPoints"), dir.filePath(QStringLiteral("missing.txt")));
    Body b;
    QVERIFY(!globalErrPoints.use);
    QVERIFY(!b.analyzer2->UseErrPMask->isEnabled());
    QVERIFY(b.analyzer2->UseErrPMask->isChecked());
    QVERIFY(b.analyzer2->ErrPMaskFileName->text().isEmpty());
}

void BodyChecksTest::sumUpOnConstantImages()
{
    InTempDir tmp;
    Body b;
    // Four images of 6 x 4 pixels, image k of value k + 1; blocks 3 x 1.
    addImages(b, {QList<double>(24, 1), QList<double>(24, 2), QList<double>(24, 3), QList<double>(24, 4)}, 6, 4);
    scanWhole(b, 6, 4, 1, 0);
    addRange(b, 0, 1000);  // every image: 10 per pixel
    addRange(b, 1, 3);     // images 1 and 2 again: 5 more
    addRange(b, 3, 2);     // nothing
    b.analyzer->AskSumUp->click();
    const Analyzed2DRes &m = b.analyzer->sumUpMap;
    QCOMPARE(m.cond.width, 6);
    QCOMPARE(m.cond.height, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            QCOMPARE(m.valueAt(x, y), 3 * 15.0);
    QCOMPARE(QImage(tmp.path(QStringLiteral("sumUpImg.png"))).size(), QSize(6, 4));

    // No current row: Del removes nothing.
    SumUpCtrl *c = b.analyzer->SumUpC;
    c->SumUps->setCurrentIndex(-1);
    c->DelSumUp->click();
    QCOMPARE(c->ranges.size(), 3);
    QCOMPARE(c->SumUps->count(), 3);

    // After the last range is gone the map is all zeros.
    for (int k = 0; k < 3; ++k) {
        c->SumUps->setCurrentIndex(0);
        c->DelSumUp->click();
    }
    QVERIFY(c->ranges.isEmpty());
    b.doSumUp();
    QCOMPARE(m.valueAt(0, 0), 0.0);
    QCOMPARE(m.valueAt(5, 3), 0.0);
}

void BodyChecksTest::darkCheckWritesItsFiles()
{
    InTempDir tmp;
    Body b;
    // 3 x 2 frames. Pixels (0, 0) and (1, 1) stay bright in both frames,
    // (0, 1) and (2, 1) only in the first; 600 falls into bin 1, 59999 into
    // 99, 60000 and more into 100.
    addImages(b, {{30000, 600, 10, 59999, 60000, 25000}, {21000, 600, 10, 100, 65000, 100}}, 3, 2);
    globalErrPoints.addPoint({0, 0});
    globalErrPoints.addPoint({2, 0});
    b.analyzer2->DarkCheck->click();

    const QStringList hg = linesOf(tmp.path(QStringLiteral("dark-hg-all.dat")));
    QCOMPARE(hg.size(), 102);
    QCOMPARE(hg.first(), QStringLiteral("# min, max = (0, 60000)  bins = 100"));
    QCOMPARE(hg.at(1), QStringLiteral("0\t0\t4"));
    QCOMPARE(hg.at(2), QStringLiteral("1\t600\t2"));
    QCOMPARE(hg.at(36), QStringLiteral("35\t21000\t1"));
    QCOMPARE(hg.at(100), QStringLiteral("99\t59400\t1"));
    QCOMPARE(hg.at(101), QStringLiteral("100\t60000\t2"));
    QCOMPARE(linesOf(tmp.path(QStringLiteral("dark-allDarkPoints.dat"))),
             (QStringList{QStringLiteral("# Size 3\t2"), QStringLiteral("0\t0\t51000"),
                          QStringLiteral("1\t1\t125000")}));
    QCOMPARE(linesOf(tmp.path(QStringLiteral("dark-allDarkPointNums.dat"))),
             (QStringList{QStringLiteral("0\t4"), QStringLiteral("1\t2")}));
    QCOMPARE(linesOf(tmp.path(QStringLiteral("dark-allDarkPoints-onlyInPs1.dat"))),
             QStringList{QStringLiteral("1\t1")});
    QCOMPARE(linesOf(tmp.path(QStringLiteral("dark-allDarkPoints-onlyInErrPs.dat"))),
             QStringList{QStringLiteral("2\t0")});
}

void BodyChecksTest::darkCheckRefusedHistogram()
{
    InTempDir tmp;
    Body b;
    // Nothing without images.
    b.darkCheck();
    QVERIFY(QDir(tmp.dir.path()).entryList(QDir::Files).isEmpty());

    addImages(b, {{30000, 10}}, 2, 1);
    b.analyzer2->HistgBins->setText(QStringLiteral("0"));
    b.darkCheck();
    QVERIFY(!QFileInfo::exists(tmp.path(QStringLiteral("dark-hg-all.dat"))));
    // The bright points do not depend on the histogram.
    QCOMPARE(linesOf(tmp.path(QStringLiteral("dark-allDarkPointNums.dat"))), QStringList{QStringLiteral("0\t1")});

    b.analyzer2->HistgBins->setText(QStringLiteral("10"));
    b.analyzer2->HistgMax->setText(QStringLiteral("-5"));
    b.darkCheck();
    QVERIFY(!QFileInfo::exists(tmp.path(QStringLiteral("dark-hg-all.dat"))));

    // A threshold above every pixel: the histogram only.
    QDir here(tmp.dir.path());
    for (const QString &f : here.entryList(QDir::Files))
        here.remove(f);
    b.analyzer2->HistgMax->setText(QStringLiteral("60000"));
    b.analyzer2->DarkTh->setText(QStringLiteral("40000"));
    b.darkCheck();
    QCOMPARE(QDir(tmp.dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("dark-hg-all.dat")});
}

void BodyChecksTest::fourierCheckOnSmallStack()
{
    Body b;
    {
        // No images: not even the start line.
        TestUtil::MessageCapture log;
        b.ExecFourierA->click();
        QCOMPARE(log.count(QStringLiteral("2da FA 1:")), 0);
        QCOMPARE(log.count(QStringLiteral("Res")), 0);
    }
    // Image k is a pattern p(x, y) times g(k): every block's spectrum is its
    // first-image box sum times one curve, so each frequency's magnitudes are
    // proportional to the box sums and correlate with them fully.
    const QList<double> g{1, 3, 2, 5, 4};
    QList<QList<double>> images;
    for (double gk : g) {
        QList<double> v;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                v.append(gk * (1 + x + 4 * y));
        images.append(v);
    }
    addImages(b, images, 4, 4);
    scanWhole(b, 4, 4, 0, 0);
    TestUtil::MessageCapture log;
    b.ExecFourierA->click();
    QCOMPARE(log.count(QStringLiteral("2da FA 1:")), 1);
    QStringList res;
    for (const QString &m : log.messages())
        if (m.startsWith(QStringLiteral("Res")))
            res.append(m);
    QCOMPARE(res.size(), int(g.size()));
    for (int f = 0; f < res.size(); ++f) {
        const QStringList items = res.at(f).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QCOMPARE(items.size(), 6);
        QCOMPARE(items.at(1).toInt(), f);
        // saa: the sum over the 16 one-pixel blocks of (1 + i)^2.
        QVERIFY(TestUtil::near(items.at(2).toDouble(), 1496, 1e-5));
        QVERIFY2(TestUtil::near(items.at(5).toDouble(), 1.0, 1e-5), qPrintable(res.at(f)));
    }
}

void BodyChecksTest::imageProcessingLinks()
{
    Body b;
    addImages(b, {QList<double>(4, 1), QList<double>(4, 2)}, 2, 2);
    TiffData *i0 = makeRecord(TiffData::ImgU16, 2, 2, QList<double>(4, 5));
    b.i0Data.append(i0);

    b.SelectI1Files->Selected->setCurrentIndex(1);
    b.imgProc.EdgeDetect->setChecked(true);
    b.giveProcData();
    QCOMPARE(b.imgProc.data, b.i1Data.at(1));

    emit b.imgProc.imgShift(b.i1Data.at(1), 3, -2);
    QCOMPARE(b.i1Data.at(1)->shiftX, 3);
    QCOMPARE(b.i1Data.at(1)->shiftY, -2);
    QCOMPARE(b.i1Data.at(0)->shiftX, 0);
    emit b.imgProc.imgShift(i0, 1, 1);
    QCOMPARE(i0->shiftX, 1);
    // An image that is no longer in a stack is left alone.
    TiffData gone;
    emit b.imgProc.imgShift(&gone, 4, 4);
    QCOMPARE(gone.shiftX, 0);

    emit b.imgProc.askClearAllShifts();
    for (const TiffData *d : {b.i1Data.at(0), b.i1Data.at(1), i0}) {
        QCOMPARE(d->shiftX, 0);
        QCOMPARE(d->shiftY, 0);
    }
}

void BodyChecksTest::statisticsLinks()
{
    Body b;
    addImages(b, {{1, 2, 3, 4, 5, 6}}, 3, 2);
    scanWhole(b, 3, 2, 0, 0);
    addRange(b, 0, 1);
    b.doSumUp();
    b.analyzer->SelZZImgProc1_SumUp->setChecked(true);
    QCOMPARE(b.analyzer->currentMap(), &b.analyzer->sumUpMap);
    // The window opens on the figures already computed.
    ShownWith shown(b.stats);
    b.ShowStatistics->click();
    QVERIFY(b.stats.isVisible());
    QCOMPARE(shown.data, &b.analyzer->sumUpMap);
    QCOMPARE(shown.n, 6);
    QCOMPARE(b.stats.data, &b.analyzer->sumUpMap);
    QCOMPARE(b.stats.n, 6);
    QVERIFY(TestUtil::near(b.stats.mean, 3.5));

    QVERIFY(!b.statsRangeOn);
    b.stats.committedLo = 2;
    b.stats.committedHi = 4;
    emit b.stats.rangeSelected();
    QVERIFY(b.statsRangeOn);
    QCOMPARE(b.statsRangeLow, 2.0);
    QCOMPARE(b.statsRangeHigh, 4.0);
}

void BodyChecksTest::deglitchRemovesTheSpike()
{
    Body b;

    QList<double> v(49, 10);
    v[3 * 7 + 3] = 1000;
    addImages(b, {v}, 7, 7);
    scanWhole(b, 7, 7, 0, 0);
    addRange(b, 0, 1);
    b.doSumUp();
    b.analyzer->SelZZImgProc1_SumUp->setChecked(true);
    Analyzed2DRes &m = b.analyzer->sumUpMap;
    QCOMPARE(m.valueAt(3, 3), 1000.0);
    b.DeGlitchFactor->setText(QStringLiteral("3"));
    b.DeGlitchRatio->setText(QStringLiteral("0.2"));
    b.DeGlitch->click();
    QCOMPARE(m.deglitchFactor, 3.0);
    QCOMPARE(m.deglitchRatio, 0.2);
    QVERIFY(m.useProc);
    QVERIFY(m.imgValid);
    // The spike takes its neighbours' mean in the processed buffer; the
    // values stay as measured.
    QCOMPARE(m.proc[3 * 7 + 3], 10.0);
    QCOMPARE(m.valueAt(3, 3), 1000.0);
    QCOMPARE(m.proc[0], 10.0);
    QVERIFY(m.procMax < 1000);
}

QTEST_MAIN(BodyChecksTest)
#include "BodyChecksTest.moc"
