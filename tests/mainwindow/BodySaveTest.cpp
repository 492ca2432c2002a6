#include "mainwindow/Body.h"

#include "analysis/Analyzer.h"
#include "analysis/LCFReference.h"
#include "automation/BatchCtrl.h"
#include "automation/CmdLine.h"
#include "common/BodyFixture.h"
#include "common/TestUtil.h"
#include "calibration/CalibCtrl.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "input/ImageFixtures.h"
#include "input/TiffData.h"
#include "input/TiffWriter.h"
#include "mainwindow/SaveDataCfg.h"
#include "mainwindow/ScanArea.h"
#include "spectra/XafsSpectrum.h"
#include "spectra/XafsView.h"
#include "frame/_FileDialog.h"

#include <QDirIterator>
#include <QScopeGuard>
#include <QImageWriter>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <memory>

namespace {

constexpr int W = 6;
constexpr int H = 6;

// Four W x H images at 100 .. 400 eV named i1-k.tif (the pixels of
// BodyFixture::addStack).
void addStack(Body &b, int w = W, int h = H)
{
    BodyFixture::addStack(b, w, h);
    const qsizetype first = b.i1Data.size() - 4;
    for (int k = 0; k < 4; ++k)
        b.i1Data.at(first + k)->fileName = QStringLiteral("/data/i1-%1.tif").arg(k);
}

using BodyFixture::selectArea;

// A rendered map over the whole image whose blocks of 3 x 3 hold 1 .. 4.
void fillMap(Analyzed2DRes &m)
{
    AnalyzeCond c = ScanArea::scanCond(W, H, 1, 1, QRectF(0, 0, W, H));
    m.setCond(c);
    double v = 1;
    do {
        m.setData(c.ix, c.iy, c.xw, c.yw, v++);
    } while (c.step());
    m.genImg();
}

// The names of every file below dir, relative to it, sorted.
QStringList filesBelow(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

// The Stars event texts sent (connected or not), "_<event> <argument>".
QStringList eventsOf(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy) {
        const QString line = args.first().toString();
        const qsizetype at = line.indexOf(QLatin1String(" _"));
        out << (at < 0 ? line : line.mid(at + 1).chopped(line.endsWith(QLatin1Char(')')) ? 1 : 0));
    }
    return out;
}

// A stack whose whole image is scanned for the residual absorption alone, at
// 250 eV, factor 1, auto-saved under <folder> with the base name "res2DA":
// three pictures.
void prepareResidualAutoSave(Body &b, const QString &folder)
{
    addStack(b);
    selectArea(b, QRect(0, 0, W, H), 1, 1);
    Analyzer &a = *b.analyzer;
    a.Sel2DA->setChecked(true);
    a.Sel2DAMLCFA->setChecked(false);
    a.Sel2DADEdgeA->setChecked(false);
    a.Sel2DAElemA->setChecked(false);
    a.Sel2DAFVA->setChecked(false);
    a.Sel2DARAA->setChecked(true);
    a.RAAtEV->setText(QStringLiteral("250"));
    a.RAFactor->setText(QStringLiteral("1"));
    a.saveConds.setAutoSaveAfterAnalysis(true);
    a.saveConds.setBaseFolder(folder);
    a.saveConds.setBaseName(QStringLiteral("res2DA"));
}

using TestUtil::readAll;

} // namespace

class BodySaveTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void imageNames_data();
    void imageNames();
    void savedColourBarGoesWithItsPicture();
    void unsafeNumberWritesNothing_data();
    void unsafeNumberWritesNothing();
    void noPictureNoImageEvent();
    void screenPicture();
    void dataNames_data();
    void dataNames();
    void dataWithoutMapWritesNothing();
    void allLcfImages();
    void flatDark();
    void spectrumBlockToStarsAndLink();
    void areaSpectraHeader_data();
    void areaSpectraHeader();
    void areaSpectraLines();
    void areaSpectraWithI0AndWideBins();
    void areaSpectraKindFromButtons_data();
    void areaSpectraKindFromButtons();
    void autoSaveAfterScan();
    void autoSaveTellsWhatItCouldNotWrite_data();
    void autoSaveTellsWhatItCouldNotWrite();
    void autoSaveOnlyIntoTheNamedFolder_data();
    void autoSaveOnlyIntoTheNamedFolder();
    void autoSaveAfterAScanThatRecordedNothing();
    void failedSavesKeepTheOldFiles_data();
    void failedSavesKeepTheOldFiles();
    void spectrumWindowWithoutSpectrumWritesNothing_data();
    void spectrumWindowWithoutSpectrumWritesNothing();
    void savesOfAStackStillLoadingWriteNothing_data();
    void savesOfAStackStillLoadingWriteNothing();
    void savedPictureIsTheView_data();
    void savedPictureIsTheView();

private:
    // One window for the whole run (it is slow to build); init() takes it
    // back to no images, no area and the default save options.
    std::unique_ptr<Body> body;
    std::unique_ptr<QTemporaryDir> tmp;
    QString oldCwd;
    QString at(const QString &name) const { return QDir(tmp->path()).filePath(name); }
};

void BodySaveTest::initTestCase()
{
    initGlobalDefaults();
    buildColorTables();
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_TCP"), QStringLiteral("0"));
    body = std::make_unique<Body>();
    // The start-up batch ends ("end" in the log) before a test reads the log.
    TU_TRY_VERIFY(body->batchCtrl->BatchLogs->toPlainText().contains(QLatin1String("end")), 180000);
}

void BodySaveTest::cleanupTestCase()
{
    body.reset();
}

void BodySaveTest::init()
{
    Body &b = *body;
    b.clearI1Files();
    b.clearI0Files();
    b.imageWidth = b.imageHeight = -1;
    b.dispA->clearImage();
    b.dispA->areaSet = false;
    b.eShiftMap.setCond(AnalyzeCond());
    for (Analyzed2DRes *m : {&b.analyzer->dEdgeMap, &b.analyzer->zansaMap})
        m->setCond(AnalyzeCond());
    b.saveDataCfg->setSaveTiffAsAnalyzed(true);
    b.useStars = true;
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    oldCwd = QDir::currentPath();
    QDir::setCurrent(tmp->path());
}

void BodySaveTest::cleanup()
{
    QDir::setCurrent(oldCwd);
    tmp.reset();
}

void BodySaveTest::imageNames_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("num");  // empty: saveImage
    QTest::addColumn<QStringList>("files");
    QTest::newRow("no suffix") << "a" << "" << QStringList{"a-cBar.png", "a.info", "a.png"};
    QTest::newRow("jpg") << "a.jpg" << "" << QStringList{"a-cBar.jpg", "a.info", "a.jpg"};
    QTest::newRow("with number") << "a.png" << "3" << QStringList{"a-3-cBar.png", "a-3.info", "a-3.png"};
}

void BodySaveTest::imageNames()
{
    QFETCH(QString, chosen);
    QFETCH(QString, num);
    QFETCH(QStringList, files);
    Body &b = *body;
    addStack(b);
    b.dispA->setImageData(b.i1Data.first());
    QSignalSpy events(&b.stars, &Stars::sendingEventToStars);
    if (num.isEmpty())
        b.saveImage(at(chosen));
    else
        b.saveImageWNum(at(chosen), num);
    QCOMPARE(filesBelow(tmp->path()), files);
    const QString picture = at(files.last());
    QCOMPARE(eventsOf(events), QStringList{QStringLiteral("_SavedImage ") + picture});
    QVERIFY(!QImage(picture).isNull());
    QVERIFY(readAll(at(files.at(1))).startsWith("###Lumetra::ImgInfo\n"));
}

// Maps switched and saved with no repaint in between (a batch of
// analyzer_select_image and save_image lines): each saved colour bar is
// drawn for the picture saved with it, not for what the display painted
// last; so is the bar of a map saved as TIFF while an image is on show.
void BodySaveTest::savedColourBarGoesWithItsPicture()
{
    Body &b = *body;
    addStack(b);
    b.showData(0);
    Analyzer &a = *b.analyzer;
    // Two maps of ranges far apart.
    const auto fill = [](Analyzed2DRes &m, double scale) {
        AnalyzeCond c = ScanArea::scanCond(W, H, 1, 1, QRectF(0, 0, W, H));
        m.setCond(c);
        double v = 1;
        do {
            m.setData(c.ix, c.iy, c.xw, c.yw, scale * v++);
        } while (c.step());
        m.genImg();
    };
    fill(a.dEdgeMap, -5);
    fill(a.zansaMap, 0.25);
    b.ShowResAnalysis->setChecked(true);
    a.ShowDEdge->click();
    b.dispA->grab();  // the edge map's bar painted
    const auto barOf = [&b](const Analyzed2DRes &m) {
        return b.CBar->picture(m.shownMin(), m.shownMax()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    const auto saved = [](const QString &path) { return QImage(path).convertToFormat(QImage::Format_RGB32); };
    QVERIFY(barOf(a.dEdgeMap) != barOf(a.zansaMap));

    const QList<QPair<QAbstractButton *, Analyzed2DRes *>> sequence{
        {a.ShowZ, &a.zansaMap}, {a.ShowDEdge, &a.dEdgeMap}, {a.ShowZ, &a.zansaMap}};
    for (int i = 0; i < sequence.size(); ++i) {
        sequence.at(i).first->click();
        b.saveImage(at(QStringLiteral("m%1.png").arg(i)));
    }
    for (int i = 0; i < sequence.size(); ++i)
        QVERIFY2(saved(at(QStringLiteral("m%1-cBar.png").arg(i))) == barOf(*sequence.at(i).second),
                 qPrintable(QString::number(i)));

    // A map saved as TIFF data while the display shows an image.
    b.ShowData->setChecked(true);
    b.showData(0);
    b.dispA->grab();
    b.saveDataCfg->setSaveAsTiff();
    a.ShowZ->click();
    b.saveData(at(QStringLiteral("d.png")));  // the bar takes the chosen suffix
    QVERIFY(QFile::exists(at(QStringLiteral("d-0.tif"))));
    QCOMPARE(saved(at(QStringLiteral("d-0--cBar.png"))), barOf(a.zansaMap));
}

void BodySaveTest::unsafeNumberWritesNothing_data()
{
    QTest::addColumn<QString>("num");
    QTest::newRow("parent folder") << "../x";
    QTest::newRow("separator") << "sub/x";
    QTest::newRow("colon") << "c:x";
}

void BodySaveTest::unsafeNumberWritesNothing()
{
    QFETCH(QString, num);
    Body &b = *body;
    addStack(b);
    b.dispA->setImageData(b.i1Data.first());
    QSignalSpy events(&b.stars, &Stars::sendingEventToStars);
    QDir(tmp->path()).mkdir(QStringLiteral("w"));
    b.saveImageWNum(at(QStringLiteral("w/a.png")), num);
    QVERIFY(filesBelow(tmp->path()).isEmpty());
    QVERIFY(events.isEmpty());
}

void BodySaveTest::noPictureNoImageEvent()
{
    Body &b = *body;
    b.batchCtrl->BatchLogs->clear();
    QSignalSpy events(&b.stars, &Stars::sendingEventToStars);
    // Nothing shown: nothing to save, so no file at all (no colour bar, no
    // information file) and no event; the user is told.
    b.saveImage(at(QStringLiteral("a.png")));
    QCOMPARE(filesBelow(tmp->path()), QStringList());
    QVERIFY(events.isEmpty());
    const QString told = at(QStringLiteral("a.png")) + QStringLiteral(" not saved: the display shows no picture");
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), "Panel: " + told + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), told);
}

void BodySaveTest::screenPicture()
{
    Body &b = *body;
    addStack(b);
    b.dispA->setImageData(b.i1Data.first());
    QSignalSpy events(&b.stars, &Stars::sendingEventToStars);
    b.saveScreenAs(at(QStringLiteral("s.jpg")));
    QCOMPARE(filesBelow(tmp->path()), QStringList{"s.png"});
    QCOMPARE(QImage(at(QStringLiteral("s.png"))).size(), b.dispA->size());
    QCOMPARE(eventsOf(events), QStringList{QStringLiteral("_SavedScreen ") + at(QStringLiteral("s.png"))});

    // A folder that does not exist: nothing written, nothing reported.
    events.clear();
    b.saveScreenAs(at(QStringLiteral("missing/s.png")));
    QVERIFY(events.isEmpty());

    // The spectrum windows ask for it after saving their own data.
    emit b.spectrumView->saveScreenAs(at(QStringLiteral("v.dat")));
    QVERIFY(QFile::exists(at(QStringLiteral("v.png"))));
    QCOMPARE(events.size(), 1);
}

void BodySaveTest::dataNames_data()
{
    QTest::addColumn<bool>("tiff");
    QTest::addColumn<int>("shownRef");  // -1: the Zansa map is shown
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("event");
    QTest::newRow("tiff, second reference shown") << true << 1 << "m.tif" << QStringList{"m-1--cBar.tif", "m-1.tif"}
                                                  << false;
    QTest::newRow("tiff, no reference shown") << true << -1 << "m.tif" << QStringList{"m-0--cBar.tif", "m-0.tif"}
                                              << false;
    QTest::newRow("text, always dat") << false << -1 << "m.txt" << QStringList{"m-0.dat"} << true;
    QTest::newRow("text, fourth reference") << false << 3 << "m" << QStringList{"m-3.dat"} << true;
}

void BodySaveTest::dataNames()
{
    QFETCH(bool, tiff);
    QFETCH(int, shownRef);
    QFETCH(QString, chosen);
    QFETCH(QStringList, files);
    QFETCH(bool, event);
    Body &b = *body;
    addStack(b);
    Analyzer &a = *b.analyzer;
    if (shownRef >= 0) {
        a.references.at(shownRef)->Show->setChecked(true);
        a.SelDMut->setChecked(true);
        fillMap(*a.lcfRefMap(shownRef, 0));
    } else {
        a.ShowZ->setChecked(true);
        fillMap(a.zansaMap);
    }
    QVERIFY(a.currentMap());
    if (tiff)
        b.saveDataCfg->setSaveAsTiff();
    else
        b.saveDataCfg->setSaveAsText();
    QSignalSpy events(&b.stars, &Stars::sendingEventToStars);
    b.saveData(at(chosen));
    // The colour bar is a picture in the chosen name's format; without a
    // TIFF image writer in the toolkit it is not written.
    if (tiff && !QImageWriter::supportedImageFormats().contains("tif"))
        files.removeFirst();
    QCOMPARE(filesBelow(tmp->path()), files);
    if (event)
        QCOMPARE(eventsOf(events), QStringList{QStringLiteral("_SavedDataAsText ") + at(files.first())});
    else
        QVERIFY(events.isEmpty());

    if (tiff) {
        // One pixel per block with TiffAsAnalyzed (the default), else the image.
        TiffData t;
        QVERIFY(t.readTiff(at(files.last())));
        QCOMPARE(t.width, 2);
        QCOMPARE(t.height, 2);
        b.saveDataCfg->setSaveTiffAsAnalyzed(false);
        b.saveDataAsTiff(at(QStringLiteral("full.tif")), 7);
        TiffData full;
        QVERIFY(full.readTiff(at(QStringLiteral("full-7.tif"))));
        QCOMPARE(full.width, W);
        QCOMPARE(full.height, H);
    }
}

void BodySaveTest::dataWithoutMapWritesNothing()
{
    Body &b = *body;
    addStack(b);
    b.analyzer->ShowDEdge->setChecked(true);  // shown, but never filled
    QSignalSpy events(&b.stars, &Stars::sendingEventToStars);
    b.saveDataCfg->setSaveAsText();
    b.saveData(at(QStringLiteral("m.dat")));
    b.saveDataAsTiff(at(QStringLiteral("m.tif")), 0);
    QVERIFY(!QFile::exists(at(QStringLiteral("m-0.dat"))));
    QVERIFY(!QFile::exists(at(QStringLiteral("m-0.tif"))));
    QVERIFY(events.isEmpty());
}

void BodySaveTest::allLcfImages()
{
    Body &b = *body;
    addStack(b);
    Analyzer &a = *b.analyzer;
    // A reference file for slots 0 and 2; slot 2 is not in use, slot 1 has no file.
    QByteArray ref;
    for (int k = 0; k < 40; ++k)
        ref += QByteArray::number(8900 + 5 * k) + ' ' + QByteArray::number(k < 20 ? 0.1 : 1.1) + '\n';
    QVERIFY(TestUtil::writeTextFile(at(QStringLiteral("ref.dat")), ref));
    a.references.at(0)->setStd(true, 0, at(QStringLiteral("ref.dat")), QString());
    a.references.at(2)->setStd(false, 0, at(QStringLiteral("ref.dat")), QString());
    QVERIFY(a.references.at(0)->isUsed());
    QVERIFY(!a.references.at(1)->isUsed());
    QVERIFY(!a.references.at(2)->isUsed());
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 2; ++k)
            fillMap(*a.lcfRefMap(j, k));
    QDir(tmp->path()).mkdir(QStringLiteral("out"));
    QSignalSpy events(&b.stars, &Stars::sendingEventToStars);
    b.saveAllImages(at(QStringLiteral("out/m.png")));
    QCOMPARE(filesBelow(at(QStringLiteral("out"))), (QStringList{"m-0-0.png", "m-0-1.png"}));
    QVERIFY(events.isEmpty());

    // A map that a scan left without a value gives no (black) picture.
    Analyzed2DRes &empty = *a.lcfRefMap(0, 1);
    empty.setCond(ScanArea::scanCond(W, H, 1, 1, QRectF(0, 0, W, H)));
    empty.genImg();
    QVERIFY(empty.img() && !empty.img()->isNull());
    QDir(tmp->path()).mkdir(QStringLiteral("out2"));
    b.batchCtrl->BatchLogs->clear();
    b.saveAllImages(at(QStringLiteral("out2/m.png")));
    QCOMPARE(filesBelow(at(QStringLiteral("out2"))), QStringList{"m-0-0.png"});
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(),
             "Panel: " + at(QStringLiteral("out2/m-0-1.png"))
                 + QStringLiteral(" not saved: the selected map holds no values\n"));
}

void BodySaveTest::flatDark()
{
    Body &b = *body;
    // Before any image there is no size: refused, nothing written.
    b.saveFlatDark();
    QVERIFY(filesBelow(tmp->path()).isEmpty());
    addStack(b, 5, 3);
    b.saveFlatDark();
    QCOMPARE(filesBelow(tmp->path()), (QStringList{"dark.dat", "flat.dat"}));
    TiffData flat;
    QVERIFY(flat.readTiff(at(QStringLiteral("flat.dat"))));
    QCOMPARE(flat.width, 5);
    QCOMPARE(flat.height, 3);
}

void BodySaveTest::spectrumBlockToStarsAndLink()
{
    QTcpServer receiver;
    QVERIFY(receiver.listen(QHostAddress::LocalHost, 0));
    configStore.setValue(QStringLiteral("USE_TCP"), QStringLiteral("1"));
    configStore.setValue(QStringLiteral("TcpTarget_IP"), QStringLiteral("127.0.0.1"));
    configStore.setValue(QStringLiteral("TcpTarget_PORT"), QString::number(receiver.serverPort()));
    // A window of its own: the link reads its target when it is built.
    auto own = std::make_unique<Body>();
    Body &b = *own;
    addStack(b);
    b.curX = 3;
    b.curY = 4;
    b.vHWidth_->setText(QStringLiteral("2"));
    b.vVWidth_->setText(QStringLiteral("1"));
    b.aHWidth_->setText(QStringLiteral("10"));
    b.aVWidth_->setText(QStringLiteral("9"));
    QSignalSpy events(&b.stars, &Stars::sendingEventToStars);
    const QByteArray data("100 0.5\n200 0.7\n");
    b.sendXafsDataToStars(data);

    const QByteArray block("# I1      : /data/i1-0.tif\n"
                           "# I0      : --\n"
                           "# Point x : 3\n"
                           "# Point y : 4\n"
                           "# Bin W   : 2\n"
                           "# Bin H   : 1\n"
                           "# View Bin W      : 2\n"
                           "# View Bin H      : 1\n"
                           "# Analyze Bin W   : 10\n"
                           "# Analyze Bin H   : 9\n"
                           "100 0.5\n200 0.7\n"
                           "---\n");
    QCOMPARE(eventsOf(events),
             QStringList{QStringLiteral("_SendXafsData ") + QString::fromUtf8(block).replace('\n', '|')});
    // The outgoing link gets the block unchanged.
    TU_TRY_VERIFY(receiver.hasPendingConnections(), 180000);
    QTcpSocket *peer = receiver.nextPendingConnection();
    QByteArray got;
    TU_TRY_VERIFY((got += peer->readAll()).size() >= block.size(), 180000);
    QCOMPARE(got, block);

    // With Stars switched off no event goes out.
    b.useStars = false;
    events.clear();
    b.sendXafsDataToStars(data);
    QVERIFY(events.isEmpty());
    configStore.setValue(QStringLiteral("USE_TCP"), QStringLiteral("0"));
    own.reset();
    // The shared window's bar colours the maps of the later tests.
    globalColorBar = body->CBar;
}

void BodySaveTest::areaSpectraHeader_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<int>("aw");
    QTest::addColumn<int>("ah");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<int>("lines");
    QTest::newRow("form defaults over 100 x 50")
        << QSize(100, 50) << QRect(0, 0, 100, 50) << 10 << 10
        << QByteArray("# Lumetra Save Raw Spectra 1.0\n"
                      "# X-Range (x0, x1), steps : 0 100 5\n"
                      "# Y-Range (y0, y1), steps : 0 50 2\n"
                      "# Full Width, Height      : 100 50\n"
                      "# Bin Half Width, Height  : 10 10\n"
                      "# Step dX, dY             : 21 21\n"
                      "# End of Header\n")
        << 10;
    QTest::newRow("half sizes 3 and 1")
        << QSize(W, H) << QRect(0, 0, W, H) << 3 << 1
        << QByteArray("# Lumetra Save Raw Spectra 1.0\n"
                      "# X-Range (x0, x1), steps : 0 6 1\n"
                      "# Y-Range (y0, y1), steps : 0 6 2\n"
                      "# Full Width, Height      : 6 6\n"
                      "# Bin Half Width, Height  : 3 1\n"
                      "# Step dX, dY             : 7 3\n"
                      "# End of Header\n")
        << 2;
    QTest::newRow("area past the image, not clipped")
        << QSize(W, H) << QRect(-4, 2, 20, 20) << 1 << 1
        << QByteArray("# Lumetra Save Raw Spectra 1.0\n"
                      "# X-Range (x0, x1), steps : -4 16 7\n"
                      "# Y-Range (y0, y1), steps : 2 22 7\n"
                      "# Full Width, Height      : 6 6\n"
                      "# Bin Half Width, Height  : 1 1\n"
                      "# Step dX, dY             : 3 3\n"
                      "# End of Header\n")
        << 49;
}

void BodySaveTest::areaSpectraHeader()
{
    QFETCH(QSize, image);
    QFETCH(QRect, area);
    QFETCH(int, aw);
    QFETCH(int, ah);
    QFETCH(QByteArray, header);
    QFETCH(int, lines);
    Body &b = *body;
    addStack(b, image.width(), image.height());
    selectArea(b, area, aw, ah);
    // Another suffix still writes dir/base.dat.
    b.saveEachRawSpectrum(at(QStringLiteral("area.txt")));
    const QByteArray text = readAll(at(QStringLiteral("area.dat")));
    QVERIFY(text.startsWith(header));
    QCOMPARE(text.mid(header.size()).count('\n'), lines);
}

void BodySaveTest::areaSpectraLines()
{
    Body &b = *body;
    addStack(b);
    selectArea(b, QRect(0, 0, W, H), 1, 1);
    // The energy-shift map gives the block at (4, 1) 2.5 eV.
    AnalyzeCond mc = ScanArea::scanCond(W, H, 0, 0, QRectF(0, 0, W, H));
    b.eShiftMap.setCond(mc);
    b.eShiftMap.setData(4, 1, 0, 0, 2.5);

    // Raw: the centre pixel's I1 value per image, the images' energies.
    b.saveEachRawSpectrum(at(QStringLiteral("raw")));
    QList<QByteArray> rows = readAll(at(QStringLiteral("raw.dat"))).split('\n').mid(7);
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows.at(0), QByteArray("1 1 100 100 200 220 300 580 400 1180"));
    QCOMPARE(rows.at(1), QByteArray("4 1 100 100 200 280 300 820 400 1720"));
    QCOMPARE(rows.at(3), QByteArray("4 4 100 100 200 460 300 1540 400 3340"));
    QCOMPARE(rows.at(4), QByteArray());

    // Raw XAFS: the absorption spectrum, the block's shift third, the
    // energies unshifted.
    b.saveEachRawXafsSpectrum(at(QStringLiteral("rawXafs.dat")));
    rows = readAll(at(QStringLiteral("rawXafs.dat"))).split('\n');
    QCOMPARE(rows.first(), QByteArray("# Lumetra Save Raw Xafs Spectra 1.0"));
    rows = rows.mid(7);
    const QList<QPoint> centres{{1, 1}, {4, 1}, {1, 4}, {4, 4}};
    for (int i = 0; i < centres.size(); ++i) {
        const Spectrum mu = b.rawXafsAt(centres.at(i).x(), centres.at(i).y(), 0, 0);
        QString expected;
        QTextStream s(&expected);
        s << centres.at(i).x() << " " << centres.at(i).y() << " " << (i == 1 ? "2.5" : "0");
        for (const QPointF &p : mu.points)
            s << " " << p.x() << " " << p.y();
        s.flush();
        QCOMPARE(QString::fromUtf8(rows.at(i)), expected);
    }

    // Normalised: the analysed spectrum's normalised values, same energies.
    b.saveEachNormalizedXafsSpectrum(at(QStringLiteral("norm.dat")));
    rows = readAll(at(QStringLiteral("norm.dat"))).split('\n');
    QCOMPARE(rows.first(), QByteArray("# Lumetra Save Normalized Xafs Spectra 1.0"));
    const XafsSpectrum x(b.rawXafsAt(4, 1, 0, 0), QStringLiteral("Body-SaveEach"), 1, 2.5, b.suggestElmFromUi());
    QString expected;
    QTextStream s(&expected);
    s << "4 1 2.5";
    for (int k = 0; k < x.doubleNormPostBase.points.size(); ++k)
        s << " " << x.doubleNormPostBase.energyAt(k) << " " << x.doubleNormPostBase.points.at(k).y();
    s.flush();
    QCOMPARE(QString::fromUtf8(rows.at(7 + 1)), expected);
}

void BodySaveTest::areaSpectraWithI0AndWideBins()
{
    Body &b = *body;
    addStack(b);
    // An I0 stack whose energies bracket the I1 images', and view bins that
    // reach past the image edges.
    for (int k = 0; k < 3; ++k) {
        QList<double> v;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                v.append(3000 + 7 * x + 11 * y + 500 * k);
        TiffData *d = ImageFixtures::makeRecord(TiffData::ImgU16, W, H, v);
        d->energy = 50 + 200 * k;
        b.i0Data.append(d);
    }
    selectArea(b, QRect(0, 0, W, H), 0, 1);
    b.vHWidth_->setText(QStringLiteral("1"));
    b.vVWidth_->setText(QStringLiteral("2"));
    b.saveEachRawXafsSpectrum(at(QStringLiteral("wide.dat")));
    b.saveEachRawSpectrum(at(QStringLiteral("wideRaw.dat")));
    const QList<QByteArray> xafs = readAll(at(QStringLiteral("wide.dat"))).split('\n').mid(7);
    const QList<QByteArray> raw = readAll(at(QStringLiteral("wideRaw.dat"))).split('\n').mid(7);
    // Blocks 1 pixel wide and 3 high: 6 x 2 of them, the same lines as
    // rawXafsAt and rawSpectrumAt give.
    QCOMPARE(xafs.size(), 6 * 2 + 1);
    QCOMPARE(raw.size(), 6 * 2 + 1);
    int line = 0;
    for (int iy = 1; iy < H; iy += 3) {
        for (int ix = 0; ix < W; ++ix, ++line) {
            QString e1;
            QString e2;
            QTextStream s1(&e1);
            QTextStream s2(&e2);
            s1 << ix << " " << iy << " 0";
            s2 << ix << " " << iy;
            for (const QPointF &p : b.rawXafsAt(ix, iy, 1, 2).points)
                s1 << " " << p.x() << " " << p.y();
            for (const QPointF &p : b.rawSpectrumAt(ix, iy, 1, 2).points)
                s2 << " " << p.x() << " " << p.y();
            s1.flush();
            s2.flush();
            QCOMPARE(QString::fromUtf8(xafs.at(line)), e1);
            QCOMPARE(QString::fromUtf8(raw.at(line)), e2);
        }
    }
}

void BodySaveTest::areaSpectraKindFromButtons_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QByteArray>("banner");
    QTest::newRow("normalized") << 0 << QByteArray("# Lumetra Save Normalized Xafs Spectra 1.0\n");
    QTest::newRow("raw xafs") << 1 << QByteArray("# Lumetra Save Raw Xafs Spectra 1.0\n");
    QTest::newRow("raw") << 2 << QByteArray("# Lumetra Save Raw Spectra 1.0\n");
}

void BodySaveTest::areaSpectraKindFromButtons()
{
    QFETCH(int, button);
    QFETCH(QByteArray, banner);
    Body &b = *body;
    QSignalSpy events(&b.stars, &Stars::sendingEventToStars);
    // No I1 image: nothing written.
    b.saveEachSpectrum(at(QStringLiteral("e.dat")));
    QVERIFY(filesBelow(tmp->path()).isEmpty());

    addStack(b);
    selectArea(b, QRect(0, 0, W, H), 1, 1);
    QRadioButton *buttons[] = {b.SaveAsNormalizedXAFS, b.SaveAsRawXAFS, b.SaveAsRaw};
    buttons[button]->setChecked(true);
    // The dialog's choice reaches the saver.
    emit b.eachSpectrumSaveDialog->fileSelected(at(QStringLiteral("e")));
    QCOMPARE(filesBelow(tmp->path()), QStringList{"e.dat"});
    QVERIFY(readAll(at(QStringLiteral("e.dat"))).startsWith(banner));
    QVERIFY(events.isEmpty());
}

void BodySaveTest::autoSaveAfterScan()
{
    Body &b = *body;
    prepareResidualAutoSave(b, QStringLiteral("runs/r1"));  // relative: under the working directory

    QSignalSpy reports(&b, &Body::finishBatchExec);
    // A tag that names a path still lands inside the base folder.
    b.start2DAnalysis(QStringLiteral("../t1"));
    TU_TRY_COMPARE(reports.size(), 1, 180000);
    QVERIFY(!b.analyzing);
    const QStringList files = filesBelow(tmp->path());
    QCOMPARE(files.size(), 3);
    const QString name = QFileInfo(files.first()).fileName();
    QVERIFY(name.startsWith(QStringLiteral("res2DA-")));
    QVERIFY(name.endsWith(QStringLiteral("t1.png")));
    QCOMPARE(files, (QStringList{"runs/r1/RAADMuT/" + name, "runs/r1/RAARati/" + name, "runs/r1/RAARest/" + name}));
}

void BodySaveTest::autoSaveTellsWhatItCouldNotWrite_data()
{
    QTest::addColumn<QString>("blocker");  // what keeps pictures from being written
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("told");     // $C: the working directory; $W: the system's words
    // The maps' folders can't be made there: said as such, not as a picture
    // whose folder is missing.
    QTest::newRow("a base folder that takes no folder")
        << "no folders" << QStringList()
        << QStringLiteral("Auto-save: 3 of 3 pictures not written; the first: Can't write "
                          "$B/RAADMuT/res2DA.png: $W");
    QTest::newRow("a file where the ratio map's folder goes")
        << "file" << QStringList{"runs/r2/RAADMuT/res2DA.png", "runs/r2/RAARati", "runs/r2/RAARest/res2DA.png"}
        << QStringLiteral("Auto-save: 1 of 3 pictures not written; the first: Can't write "
                          "$C/runs/r2/RAARati/res2DA.png: $W");
    QTest::newRow("the ratio map's folder read-only")
        << "read-only" << QStringList{"runs/r2/RAADMuT/res2DA.png", "runs/r2/RAARest/res2DA.png"}
        << QStringLiteral("Auto-save: 1 of 3 pictures not written; the first: Can't write "
                          "$C/runs/r2/RAARati/res2DA.png: $W");
    QTest::newRow("a disk that fills up")
        << "full" << QStringList()
        << QStringLiteral("Auto-save: 3 of 3 pictures not written; the first: Can't write "
                          "$C/runs/r2/RAADMuT/res2DA.png: $W");
    QTest::newRow("the ratio map's picture never made")
        << "unmade" << QStringList{"runs/r2/RAADMuT/res2DA.png", "runs/r2/RAARest/res2DA.png"}
        << QStringLiteral("Auto-save: 1 of 3 pictures could not be made (no memory for them); not written");
}

// Pictures the auto-save cannot write are told in one line, with their
// count, the first of them and why, in the system's words for the step
// that failed: a map's folder that can't be made, a file in the way, a
// read-only folder, a full disk. A picture never made (its memory refused)
// is said as such, not as a stop.
void BodySaveTest::autoSaveTellsWhatItCouldNotWrite()
{
    QFETCH(QString, blocker);
    QFETCH(QStringList, files);
    QFETCH(QString, told);
    Body &b = *body;
    prepareResidualAutoSave(b, QStringLiteral("runs/r2"));
    b.analyzer->saveConds.setAdditionalTag(QString());
    QVERIFY(QDir().mkpath(QStringLiteral("runs/r2")));
    QString why;
    QString base;
    std::unique_ptr<TestUtil::FileSizeLimit> full;
    std::unique_ptr<TestUtil::AsOrdinaryUser> ordinary;
    Analyzed2DRes &ratio = b.analyzer->raRatioMap;
    const Analyzed2DRes::PictureSettings ratioSettings = ratio.pictureSettings();
    const auto restore = qScopeGuard([&] {
        ordinary.reset();
        full.reset();
        ratio.setPictureSettings(ratioSettings);
    });
    if (blocker == QLatin1String("no folders")) {
        base = TestUtil::folderTakingNoFolder(&why);
        if (why.isEmpty())
            QSKIP("no folder here in which the system refuses to make one");
        b.analyzer->saveConds.setBaseFolder(base);
    } else if (blocker == QLatin1String("file")) {
        QVERIFY(TestUtil::writeTextFile(at(QStringLiteral("runs/r2/RAARati")), "in the way"));
        why = qt_error_string(ENOTDIR);
    } else if (blocker == QLatin1String("read-only")) {
        // Folders open to the ordinary user the test writes as, but one.
        for (const QString &d : {QStringLiteral("RAADMuT"), QStringLiteral("RAARest"), QStringLiteral("RAARati")})
            QVERIFY(QDir().mkpath(at(QStringLiteral("runs/r2/") + d)));
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                          | QFile::WriteOther | QFile::ExeOther | QFile::ReadGroup | QFile::WriteGroup
                          | QFile::ExeGroup;
        for (const QString &d : {QString(), QStringLiteral("runs"), QStringLiteral("runs/r2"),
                                 QStringLiteral("runs/r2/RAADMuT"), QStringLiteral("runs/r2/RAARest")})
            QVERIFY(QFile::setPermissions(at(d), open));
        QVERIFY(QFile::setPermissions(at(QStringLiteral("runs/r2/RAARati")),
                                      QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
                                          | QFile::ReadGroup | QFile::ExeGroup));
        ordinary = std::make_unique<TestUtil::AsOrdinaryUser>();
        // Root without the right to change its user cannot see a folder refuse
        // it: nothing to show there.
        if (!ordinary->active())
            QSKIP("this process cannot take an ordinary user's rights");
        why = qt_error_string(EACCES);
    } else if (blocker == QLatin1String("full")) {
        full = std::make_unique<TestUtil::FileSizeLimit>(8);
        QVERIFY(full->active());
        why = qt_error_string(EFBIG);
    } else {
        Analyzed2DRes::PictureSettings none = ratioSettings;
        none.imageFormat = -1;  // no picture format: none is made, as when its memory is refused
        ratio.setPictureSettings(none);
    }
    b.batchCtrl->BatchLogs->clear();
    QSignalSpy reports(&b, &Body::finishBatchExec);
    b.start2DAnalysis(QString());
    TU_TRY_COMPARE(reports.size(), 1, 180000);
    QVERIFY(!b.analyzing);
    ordinary.reset();
    full.reset();
    QCOMPARE(filesBelow(tmp->path()), files);
    told.replace(QLatin1String("$C"), QDir::currentPath())
        .replace(QLatin1String("$B"), base)
        .replace(QLatin1String("$W"), why);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), "Panel: " + told + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), told);
}

// The auto-save writes only into the base folder the user named; one that
// can't be made writes nothing anywhere, said once, with the system's
// reason.
void BodySaveTest::autoSaveOnlyIntoTheNamedFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("told");
    QTest::newRow("below a regular file")
        << "blocked/r3"
        << QStringLiteral("Auto-save: the base folder \"blocked/r3\" can't be made or entered: %1; "
                          "no picture written")
               .arg(qt_error_string(ENOTDIR));
    QTest::newRow("none named")
        << "" << QStringLiteral("Auto-save: the base folder \"\" can't be made or entered; no picture written");
}

void BodySaveTest::autoSaveOnlyIntoTheNamedFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, told);
    Body &b = *body;
    prepareResidualAutoSave(b, folder);
    QVERIFY(TestUtil::writeTextFile(at(QStringLiteral("blocked")), "a file"));
    b.batchCtrl->BatchLogs->clear();
    b.statusBar()->clearMessage();
    QSignalSpy reports(&b, &Body::finishBatchExec);
    b.start2DAnalysis(QString());
    TU_TRY_COMPARE(reports.size(), 1, 180000);
    QVERIFY(!b.analyzing);
    QCOMPARE(filesBelow(tmp->path()), QStringList{"blocked"});
    QCOMPARE(readAll(at(QStringLiteral("blocked"))), QByteArray("a file"));
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), "Panel: " + told + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), told);
}

// A scan whose area lies wholly off the image leaves maps without a value:
// the auto-save writes no (black) picture and says why, once.
void BodySaveTest::autoSaveAfterAScanThatRecordedNothing()
{
    Body &b = *body;
    prepareResidualAutoSave(b, QStringLiteral("runs/r4"));
    selectArea(b, QRect(20, 20, 6, 6), 1, 1);
    b.batchCtrl->BatchLogs->clear();
    b.statusBar()->clearMessage();
    QSignalSpy reports(&b, &Body::finishBatchExec);
    b.start2DAnalysis(QString());
    TU_TRY_COMPARE(reports.size(), 1, 180000);
    QVERIFY(!b.analyzing);
    QCOMPARE(filesBelow(tmp->path()), QStringList());
    const QString told = QStringLiteral("Auto-save: the maps hold no value; no picture written");
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(),
             QStringLiteral("Panel: 2D analysis: no block of the area lies on the image; the maps hold no value\n")
                 + "Panel: " + told + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), told);
}

namespace {

enum SaveKind { TextMap, TiffMap, Picture, Screen, FlatDark, AreaSpectra, PositionSpectra, ShiftMap };

} // namespace

void BodySaveTest::failedSavesKeepTheOldFiles_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("files");  // written by the save, in the order they are told
    QTest::newRow("map as text") << int(TextMap) << QStringList{"m-0.dat"};
    QTest::newRow("map as TIFF") << int(TiffMap) << QStringList{"m-0.tif"};
    QTest::newRow("picture, colour bar and information")
        << int(Picture) << QStringList{"a.png", "a-cBar.png", "a.info"};
    QTest::newRow("screen picture") << int(Screen) << QStringList{"s.png"};
    QTest::newRow("flat and dark images") << int(FlatDark) << QStringList{"flat.dat", "dark.dat"};
    QTest::newRow("spectra of an area") << int(AreaSpectra) << QStringList{"e.dat"};
    QTest::newRow("spectra at the position and the screen")
        << int(PositionSpectra) << QStringList{"p-1-2-0x0-T.dat", "p-1-2-0x0-std.dat", "p-1-2-0x0.png"};
    QTest::newRow("energy-shift map") << int(ShiftMap) << QStringList{"shift.emp"};
}

// A disk that fills up during a save: every file the save would replace
// keeps its old bytes, no new file appears, each file not written is told as
// "Can't write <path>: <the system's reason>" (in the log, as the panel's,
// and on the status bar) and no "saved" event goes out.
void BodySaveTest::failedSavesKeepTheOldFiles()
{
    QFETCH(int, kind);
    QFETCH(QStringList, files);
    Body &b = *body;
    addStack(b);
    b.dispA->setImageData(b.i1Data.first());
    Analyzer &a = *b.analyzer;
    a.ShowZ->setChecked(true);
    fillMap(a.zansaMap);
    selectArea(b, QRect(0, 0, W, H), 1, 1);
    b.curX = 1;
    b.curY = 2;
    emit b.currentPosition(1, 2, 0, 0);
    XafsSpectrum target;
    for (int k = 0; k < 40; ++k)
        target.append(QPointF(8900 + 5 * k, k < 20 ? 0.1 : 1.1));
    b.spectrumView->target = target;
    AnalyzeCond mc = ScanArea::scanCond(W, H, 0, 0, QRectF(0, 0, W, H));
    b.eShiftMap.setCond(mc);
    b.eShiftMap.setData(4, 1, 0, 0, 2.5);
    b.calibCtrl->setEdgeEV(QStringLiteral("8979"));

    for (const QString &f : std::as_const(files))
        QVERIFY(TestUtil::writeTextFile(at(f), "old " + f.toUtf8() + "\n"));
    const QString mapFileShown = b.calibCtrl->EMPFileName->text();
    b.batchCtrl->BatchLogs->clear();
    b.statusBar()->clearMessage();
    QSignalSpy events(&b.stars, &Stars::sendingEventToStars);
    {
        // The first bytes go out, then the disk is full.
        TestUtil::FileSizeLimit full(5);
        QVERIFY(full.active());
        switch (kind) {
        case TextMap:
            b.saveDataCfg->setSaveAsText();
            b.saveData(at(QStringLiteral("m.dat")));
            break;
        case TiffMap:
            b.saveDataAsTiff(at(QStringLiteral("m.tif")), 0);
            break;
        case Picture:
            b.saveImage(at(QStringLiteral("a.png")));
            break;
        case Screen:
            b.saveScreenAs(at(QStringLiteral("s.png")));
            break;
        case FlatDark:
            b.saveFlatDark();
            break;
        case AreaSpectra:
            b.saveEachRawSpectrum(at(QStringLiteral("e")));
            break;
        case PositionSpectra:
            emit b.spectrumView->saveDialog->fileSelected(at(QStringLiteral("p.dat")));
            break;
        case ShiftMap:
            b.saveEMap(at(QStringLiteral("shift")));
            break;
        }
    }
    QStringList told;
    for (const QString &f : std::as_const(files)) {
        QCOMPARE(readAll(at(f)), "old " + f.toUtf8() + "\n");
        told << QStringLiteral("Can't write %1: %2").arg(at(f), qt_error_string(EFBIG));
    }
    QStringList sorted = files;
    sorted.sort();
    QCOMPARE(filesBelow(tmp->path()), sorted);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(),
             QStringLiteral("Panel: ") + told.join(QStringLiteral("\nPanel: ")) + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), told.last());
    QVERIFY2(events.isEmpty(), qPrintable(eventsOf(events).join(QLatin1Char(' '))));
    QCOMPARE(b.calibCtrl->EMPFileName->text(), mapFileShown);
}

void BodySaveTest::spectrumWindowWithoutSpectrumWritesNothing_data()
{
    QTest::addColumn<bool>("analyzerView");
    QTest::newRow("spectrum at the position") << false;
    QTest::newRow("analyzer's spectrum view") << true;
}

// The spectrum window's own Save without a spectrum shown writes nothing
// (no header-only files, no picture of the main window) and says so.
void BodySaveTest::spectrumWindowWithoutSpectrumWritesNothing()
{
    QFETCH(bool, analyzerView);
    Body &b = *body;
    addStack(b);
    b.dispA->setImageData(b.i1Data.first());
    XafsView *view = analyzerView ? b.analyzer->spectrumView : b.spectrumView;
    view->target = XafsSpectrum();
    b.batchCtrl->BatchLogs->clear();
    QSignalSpy events(&b.stars, &Stars::sendingEventToStars);
    emit view->saveDialog->fileSelected(at(QStringLiteral("sp.dat")));
    QCOMPARE(filesBelow(tmp->path()), QStringList());
    QVERIFY(events.isEmpty());
    const QString told = at(QStringLiteral("sp.dat")) + QStringLiteral(" not saved: no spectrum at the position");
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), "Panel: " + told + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), told);
}

namespace {

enum StackSave { RawAreaSpectra, XafsAreaSpectraWithI0, SumUp, DarkCheck };

} // namespace

void BodySaveTest::savesOfAStackStillLoadingWriteNothing_data()
{
    QTest::addColumn<int>("save");
    QTest::addColumn<QString>("said");  // $D: the folder written into
    QTest::addColumn<QString>("written");
    QTest::newRow("raw spectra of an area, the I1 stack loading")
        << int(RawAreaSpectra) << "$Darea.dat not saved: the I1 stack is still loading" << "area.dat";
    QTest::newRow("XAFS spectra of an area with Use I0, the I0 stack loading")
        << int(XafsAreaSpectraWithI0) << "$Darea.dat not saved: the I0 stack is still loading" << "area.dat";
    QTest::newRow("sum-up, the I1 stack loading")
        << int(SumUp) << "Sum-up not made: the I1 stack is still loading" << "sumUpImg.png";
    QTest::newRow("dark check, the I1 stack loading")
        << int(DarkCheck) << "Dark check not run: the I1 stack is still loading" << "dark-hg-all.dat";
}

// What reads a stack and writes files of it (the spectra of an area, the
// sum-up picture, the dark check) writes nothing while a load into that
// stack is under way, whoever asked for the load, and says why in the batch
// window's log and on the status bar; after the load's end it writes.
void BodySaveTest::savesOfAStackStillLoadingWriteNothing()
{
    QFETCH(int, save);
    QFETCH(QString, said);
    QFETCH(QString, written);
    Body &b = *body;
    QTemporaryDir images;
    QStringList files;
    for (int k = 0; k < 4; ++k) {
        QList<quint32> px;
        for (int i = 0; i < W * H; ++i)
            px.append(quint32(1000 + 100 * k + 3 * i));
        files << images.filePath(QStringLiteral("i%1.img").arg(k));
        QVERIFY(TestUtil::writeTextFile(files.last(), ImageFixtures::imgBytes(W, H, 0, 0, "ExposureTime=50 ms", 2, px)));
    }
    // The load under way: its third file holds its reader until the test
    // lets it go.
    QStringList held = files.mid(0, 2);
    held << images.filePath(QStringLiteral("hold.img")) << files.mid(2);
    const bool i0 = save == XafsAreaSpectraWithI0;
    const bool usedI0 = b.UseI0->isChecked();
    const auto restore = qScopeGuard([&b, usedI0] { b.UseI0->setChecked(usedI0); });
    b.UseI0->setChecked(i0);
    if (i0)
        QCOMPARE(BodyFixture::load(b, true, files, true), 4);
    TestUtil::LineGate gate(QStringLiteral("hold.img"));
    auto letGo = qScopeGuard([&gate] { gate.release.release(); });
    QSignalSpy reports(&b, &Body::finishBatchExec);
    if (i0)
        emit b.SelectI0Files->filesSelected(held, true);
    else
        emit b.SelectI1Files->filesSelected(held, true);
    QVERIFY(TestUtil::waitFor([&gate] { return gate.entered.tryAcquire(); }, 180000));
    TU_TRY_COMPARE((i0 ? b.i0Data : b.i1Data).size(), qsizetype(2), 180000);
    selectArea(b, QRect(0, 0, W, H), 1, 1);
    const auto saveNow = [&] {
        switch (save) {
        case RawAreaSpectra:
            b.saveEachRawSpectrum(at(QStringLiteral("area")));
            break;
        case XafsAreaSpectraWithI0:
            b.saveEachRawXafsSpectrum(at(QStringLiteral("area")));
            break;
        case SumUp:
            b.doSumUp();
            break;
        case DarkCheck:
            b.darkCheck();
            break;
        }
    };
    b.batchCtrl->BatchLogs->clear();
    saveNow();
    said.replace(QLatin1String("$D"), tmp->path() + QLatin1Char('/'));
    QCOMPARE(filesBelow(tmp->path()), QStringList());
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), "Panel: " + said + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), said);

    letGo.dismiss();
    gate.release.release();
    TU_TRY_VERIFY(!reports.isEmpty(), 180000);
    QCOMPARE((i0 ? b.i0Data : b.i1Data).size(), qsizetype(4));
    saveNow();
    QVERIFY(filesBelow(tmp->path()).contains(written));
}

void BodySaveTest::savedPictureIsTheView_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<QRect>("zoom");  // empty: the fitted view
    QTest::newRow("45 x 34") << 45 << 34 << QRect();
    QTest::newRow("512 x 512") << 512 << 512 << QRect();
    QTest::newRow("65535 x 1") << 65535 << 1 << QRect();
    QTest::newRow("45 x 34 zoomed in") << 45 << 34 << QRect(10, 5, 20, 15);
    QTest::newRow("512 x 512 zoomed onto its last row and column") << 512 << 512 << QRect(490, 500, 22, 12);
}

// A picture saved from the display holds the pixels the view shows and no
// more, an image's as a map's, through the command a batch sends: at the
// fitted view the whole image, zoomed the window's pixels.
void BodySaveTest::savedPictureIsTheView()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(QRect, zoom);
    Body &b = *body;
    // Shown, so that the picture takes the image's shape as on a desktop.
    b.show();
    QVERIFY(TestUtil::waitForExposed(&b));
    const auto hide = qScopeGuard([&b] { b.hide(); });
    const auto exec = [&b](const QString &line) { b.execCmdSlot(CmdLine(line), false); };

    // Pixel values all different along the last row and column, none of
    // them the lowest: a black row or column there is none of the image's.
    std::vector<quint16> pixels(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[size_t(y) * size_t(w) + size_t(x)] = quint16(100 + (7 * x + 13 * y) % 50000);
    pixels[0] = 1;
    const QString file = at(QStringLiteral("i1.tif"));
    QVERIFY(TiffWriter().writeTiff16(file, w, h, pixels.data()));
    b.ShowData->setChecked(true);
    QVERIFY(BodyFixture::load(b, true, {file}, true) >= 0);
    TU_TRY_COMPARE(b.dispA->data, b.i1Data.value(0), 5000);
    Analyzed2DRes &map = b.analyzer->zansaMap;
    AnalyzeCond c = ScanArea::scanCond(w, h, 0, 0, QRectF(0, 0, w, h));
    map.setCond(c);
    do
        map.setData(c.ix, c.iy, c.xw, c.yw, 1 + (3 * c.ix + 5 * c.iy) % 1000);
    while (c.step());
    map.genImg();
    b.analyzer->ShowZ->setChecked(true);

    const QRect shown = zoom.isNull() ? QRect(0, 0, w, h) : zoom;
    if (zoom.isNull()) {
        TU_TRY_COMPARE(b.dispA->viewWindow(), QRectF(0, 0, w, h), 5000);
    } else {
        exec(QStringLiteral("select_region %1 %2 %3 %4")
                 .arg(zoom.left())
                 .arg(zoom.top())
                 .arg(zoom.left() + zoom.width())
                 .arg(zoom.top() + zoom.height()));
        exec(QStringLiteral("zoom_in"));
        QCOMPARE(b.dispA->viewWindow(), QRectF(zoom));
    }
    const auto rgb = [](const QImage &i) { return i.convertToFormat(QImage::Format_RGB32); };
    for (const bool mapShown : {false, true}) {
        exec(mapShown ? QStringLiteral("select_disp_image_analyzed") : QStringLiteral("select_disp_image_i1"));
        const QImage *picture = mapShown ? map.img() : b.dispA->image;
        QVERIFY(picture);
        const QString name = at(mapShown ? QStringLiteral("map.png") : QStringLiteral("image.png"));
        exec(QStringLiteral("save_image ") + name);
        const QImage saved(name);
        qInfo("%s, %s: saved as %d x %d", QTest::currentDataTag(), mapShown ? "map" : "image", saved.width(),
              saved.height());
        QCOMPARE(saved.size(), shown.size());
        QVERIFY(rgb(saved) == rgb(picture->copy(shown)));
    }
}

QTEST_MAIN(BodySaveTest)
#include "BodySaveTest.moc"
