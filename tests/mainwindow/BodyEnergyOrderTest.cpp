#include "mainwindow/Body.h"

#include "analysis/Analyzer.h"
#include "analysis/LCFReference.h"
#include "automation/BatchCtrl.h"
#include "automation/CmdLine.h"
#include "calibration/CalibCtrl.h"
#include "common/BodyFixture.h"
#include "common/TestUtil.h"
#include "input/ImageFixtures.h"
#include "input/SelectDataFiles.h"
#include "input/TiffData.h"
#include "input/TiffWriter.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "frame/SelectImgDialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace {

constexpr int W = 8;
constexpr int H = 8;

// A Zn K stack named by energy as a beamline names it, I1_<E>_0000.tif,
// 9950 .. 10050 eV in 4 eV steps: in name order 10000 .. 10048 come first.
QList<double> znEnergies()
{
    QList<double> e;
    for (int k = 0; k < 26; ++k)
        e << 9950 + 4.0 * k;
    return e;
}

const QString kPattern = QStringLiteral("\\d\\d\\d\\d\\d?_\\d\\d\\d\\d");

QString imageName(double e, const QString &suffix = QString())
{
    return QStringLiteral("I1_%1_0000%2.tif").arg(int(e)).arg(suffix);
}

// The edge of column x lies at 9990 + 2.5 x eV: the edge-position map of a
// scan of one-pixel blocks is a ramp across the image.
void writeImage(const QString &path, double e)
{
    std::vector<quint16> px(size_t(W * H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double mu = 0.3 + 0.01 * y + 1 / (1 + std::exp(-(e - (9990 + 2.5 * x)) / 3));
            px[size_t(y * W + x)] = quint16(std::lround(30000 * std::exp(-mu)));
        }
    QVERIFY(TiffWriter().writeTiff16(path, W, H, px.data()));
}

QStringList writeStack(const QTemporaryDir &dir, const QList<double> &energies)
{
    QStringList paths;
    for (const double e : energies) {
        paths << dir.filePath(imageName(e));
        writeImage(paths.last(), e);
    }
    return paths;
}

void exec(Body &b, const QString &line)
{
    b.execCmdSlot(CmdLine(line), false);
}

// Runs a line and waits for its report (id); false when none came.
bool execAndWait(Body &b, const QString &line, int id)
{
    QSignalSpy done(&b, &Body::finishBatchExec);
    exec(b, line);
    return TestUtil::waitFor(
        [&] {
            return std::any_of(done.begin(), done.end(), [id](const QList<QVariant> &a) { return a.first().toInt() == id; });
        },
        180000);
}

// Edge position with one-pixel blocks over the whole image.
void setUpScan(Body &b)
{
    Analyzer &a = *b.analyzer;
    a.Sel2DA->setChecked(true);
    a.Sel2DAMLCFA->setChecked(false);
    a.Sel2DADEdgeA->setChecked(true);
    a.Sel2DAElemA->setChecked(false);
    a.Sel2DARAA->setChecked(false);
    a.Sel2DAFVA->setChecked(false);
    a.selectDEdgeMode(0);
    BodyFixture::selectArea(b, QRect(0, 0, W, H), 0, 0);
}

QByteArray edgeMap(Body &b)
{
    if (!execAndWait(b, QStringLiteral("analyzer_exec_2da"), 116) || !b.analyzer->dEdgeMap.values)
        return {};
    return QByteArray(reinterpret_cast<const char *>(b.analyzer->dEdgeMap.values),
                      qsizetype(sizeof(double)) * b.analyzer->dEdgeMap.cellCount());
}

QStringList panelNames(const Body &b)
{
    QStringList names;
    for (int i = 0; i < b.SelectI1Files->Selected->count(); ++i)
        names << QFileInfo(b.SelectI1Files->Selected->itemText(i)).fileName();
    return names;
}

QString logText(const Body &b)
{
    return b.batchCtrl->BatchLogs->toPlainText();
}

// A main window whose start-up batch has ended, its log empty.
std::unique_ptr<Body> newBody()
{
    auto b = std::make_unique<Body>();
    if (!BodyFixture::startupBatchEnded(*b))
        return nullptr;
    return b;
}

const QString kPutInOrder = QStringLiteral("I1 stack put in rising energy order (its images came in another order)");

} // namespace

class BodyEnergyOrderTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void stackKeptInRisingEnergy_data();
    void stackKeptInRisingEnergy();
    void imageNumberFollowsTheImageOnShow();
    void darkAreaValuesFollowTheirImages();
    void analysesRefusedOverEnergiesThatDoNotRise_data();
    void analysesRefusedOverEnergiesThatDoNotRise();
    void spectrumFilesReadInRisingEnergy_data();
    void spectrumFilesReadInRisingEnergy();
};

void BodyEnergyOrderTest::initTestCase()
{
    initGlobalDefaults();
    buildColorTables();
    for (const char *key : {"USE_STARS", "USE_TCP", "USE_SERVER"})
        configStore.setValue(QLatin1String(key), QStringLiteral("0"));
}

// However its files come (a pattern load in name order, the dialog's list
// after a click on its Name header, a scan downwards, an Add between), the
// stack is put in rising energy as it loads: the edge-position map, the
// spectrum under the pointer, the panel's list and the image number are
// those of the files given in rising order, and the user reads that the
// stack was put in order.
void BodyEnergyOrderTest::stackKeptInRisingEnergy_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("reordered");
    QTest::newRow("files in rising energy") << "rising" << false;
    QTest::newRow("pattern load in name order") << "pattern" << true;
    QTest::newRow("dialog after a click on its Name header") << "dialog" << true;
    QTest::newRow("files in falling energy") << "falling" << true;
    QTest::newRow("an Add between the images") << "add" << true;
}

void BodyEnergyOrderTest::stackKeptInRisingEnergy()
{
    QFETCH(QString, way);
    QFETCH(bool, reordered);
    QTemporaryDir dir;
    const QList<double> energies = znEnergies();
    const QStringList rising = writeStack(dir, energies);

    const std::unique_ptr<Body> body = newBody();
    QVERIFY(body);
    Body &b = *body;
    setUpScan(b);
    exec(b, QStringLiteral("set_i1_energy_pattern ") + kPattern);
    QCOMPARE(BodyFixture::load(b, true, rising, true), 4);
    const QByteArray truth = edgeMap(b);
    QVERIFY(!truth.isEmpty());
    // A ramp: the edge moves up along every row.
    const auto *cell = reinterpret_cast<const double *>(truth.constData());
    for (int y = 0; y < H; ++y)
        for (int x = 1; x < W; ++x)
            QVERIFY2(cell[y * W + x] > cell[y * W + x - 1], qPrintable(QStringLiteral("%1 %2").arg(x).arg(y)));
    const Spectrum spectrum = b.rawXafsAt(3, 2, 0, 0);
    const QStringList risingNames = panelNames(b);

    b.batchCtrl->BatchLogs->clear();
    if (way == QLatin1String("pattern")) {
        QVERIFY(execAndWait(b, QStringLiteral("load_I1_files_of_pattern NEW %1/ *.tif").arg(dir.path()), 4));
    } else if (way == QLatin1String("dialog")) {
        QStringList byName = rising;
        std::sort(byName.begin(), byName.end(), [](const QString &l, const QString &r) { return l > r; });
        QSignalSpy done(&b, &Body::finishBatchExec);
        emit b.SelectI1Files->selectDialog->filesSelected(byName);
        QVERIFY(done.wait(180000));
    } else if (way == QLatin1String("falling")) {
        QStringList falling(rising.crbegin(), rising.crend());
        QCOMPARE(BodyFixture::load(b, true, falling, true), 4);
    } else if (way == QLatin1String("add")) {
        QStringList even, odd;
        for (int k = 0; k < rising.size(); ++k)
            (k % 2 ? odd : even) << rising.at(k);
        QCOMPARE(BodyFixture::load(b, true, even, true), 4);
        QCOMPARE(BodyFixture::load(b, true, odd, false), 4);
    } else {
        QCOMPARE(BodyFixture::load(b, true, rising, true), 4);
    }

    const QString log = logText(b);
    QCOMPARE(edgeMap(b), truth);
    QCOMPARE(b.rawXafsAt(3, 2, 0, 0).points, spectrum.points);
    QCOMPARE(panelNames(b), risingNames);
    for (qsizetype i = 0; i < b.i1Data.size(); ++i)
        QCOMPARE(b.i1Data.at(i)->energy, energies.at(i));
    // The number shown and the panel's item name the image on show.
    const qsizetype shown = b.i1Data.indexOf(b.dispA->data);
    QVERIFY(shown >= 0);
    QCOMPARE(b.ImgNo->text(), QString::number(shown));
    QCOMPARE(b.SelectI1Files->Selected->currentIndex(), int(shown));
    QCOMPARE(b.SeekBar->value(), int(shown));
    QCOMPARE(log.count(kPutInOrder), reordered ? 1 : 0);
}

// Images taken in before the image on show move it on; while a map is on
// show and the panel's Show Latest is off, when the window does not show
// the images arriving, the number field names the image the panel has
// current at its place in energy.
void BodyEnergyOrderTest::imageNumberFollowsTheImageOnShow()
{
    QTemporaryDir dir;
    const QStringList rising = writeStack(dir, znEnergies());
    const std::unique_ptr<Body> body = newBody();
    QVERIFY(body);
    Body &b = *body;
    setUpScan(b);
    exec(b, QStringLiteral("set_i1_energy_pattern ") + kPattern);
    QCOMPARE(BodyFixture::load(b, true, rising.mid(13), true), 4);
    QVERIFY(!edgeMap(b).isEmpty());
    b.ShowResAnalysis->click();
    QVERIFY(b.dispA->showOverLayer);
    const TiffData *shown = b.dispA->data;
    QCOMPARE(b.ImgNo->text(), QStringLiteral("12"));
    b.SelectI1Files->setShowLatest(false);
    QCOMPARE(BodyFixture::load(b, true, rising.mid(0, 13), false), 4);
    QVERIFY(b.dispA->showOverLayer);
    QCOMPARE(b.dispA->data, shown);
    QCOMPARE(b.i1Data.indexOf(b.dispA->data), 25);
    // Under the map the number names the image Data would show: the one
    // the panel has current, the newest image at its place in energy.
    const int current = b.SelectI1Files->Selected->currentIndex();
    QCOMPARE(current, 12);
    QCOMPARE(b.ImgNo->text(), QString::number(current));
    QCOMPARE(b.SeekBar->value(), current);
    QCOMPARE(b.ImgNo->toolTip(), b.i1Data.at(current)->fileName);
}

// An image put before images whose dark-area values were taken moves their
// values on with them: the spectrum read while the load runs, with the I1
// dark area on, is the one the values taken afresh give.
void BodyEnergyOrderTest::darkAreaValuesFollowTheirImages()
{
    const std::unique_ptr<Body> body = newBody();
    QVERIFY(body);
    Body &b = *body;
    // Energies by calculation: 9000 eV + 2 eV per file number.
    SelectDataFiles &panel = *b.SelectI1Files;
    panel.setEngByCalc(true);
    panel.setDispUnit(0);
    panel.setEvenInEng(true);
    panel.setEngCalcStart(9000);
    panel.setEngCalcDelta(2);
    b.dispA->setSelectedArea(0, 0, 1, 1);
    b.setI1DarkArea();
    // A load under way until its end reaches the window; its images come
    // here, each with a dark area of its own.
    b.readI1Files({}, false);
    const auto arrive = [&b](int fNo) {
        QList<double> px;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                px << (x < 2 && y < 2 ? 40 + 30 * fNo : 1000 + 250 * fNo);
        TiffData *d = ImageFixtures::makeRecord(TiffData::ImgU16, 4, 4, px);
        d->fileName = QStringLiteral("i1_%1.tif").arg(fNo);
        b.loadedI1(d, fNo, 3);
    };
    arrive(0);
    arrive(2);
    // The dark-area values of both taken.
    QCOMPARE(b.rawXafsAt(3, 3, 0, 0).points.size(), 2);
    arrive(1);
    QCOMPARE(b.i1Data.at(1)->fileName, QStringLiteral("i1_1.tif"));
    const Spectrum during = b.rawXafsAt(3, 3, 0, 0);
    b.clearUpdateI1DarkArea();
    QCOMPARE(during.points, b.rawXafsAt(3, 3, 0, 0).points);
}

// Where the images cannot be put in strictly rising energy (two at one
// energy, one without energy), no analysis reads them: the spectrum under
// the pointer is empty, its windows naming the first image out of order,
// and a 2D analysis, a calibration and the spectra of an area are refused
// with that line. An I0 stack so is refused only while it divides.
void BodyEnergyOrderTest::analysesRefusedOverEnergiesThatDoNotRise_data()
{
    QTest::addColumn<QString>("fault");   // "twice", "none", "minus one", "I0 twice"
    QTest::addColumn<bool>("useI0");
    QTest::addColumn<QString>("told");    // after "... not started: " or "... not saved: "
    const QString twice = QStringLiteral("the energies of the %1 stack do not rise: image 9 (I1_9982_0000b.tif) at "
                                         "9982 eV does not lie above image 8 at 9982 eV");
    QTest::newRow("two images at one energy") << "twice" << false << twice.arg("I1");
    QTest::newRow("an image without energy")
        << "none" << false << "the energies of the I1 stack do not rise: image 0 (I1_10002_0000.tif) has no energy";
    // Energies calculated from 0 eV down through -1 eV: energies that
    // fall, every one of them, put in rising order, not a stack with an
    // image without energy.
    QTest::newRow("energies calculated down through -1 eV") << "minus one" << false << QString();
    QTest::newRow("two I0 images at one energy") << "I0 twice" << true << twice.arg("I0");
    QTest::newRow("two I0 images at one energy, Use I0 off") << "I0 twice" << false << QString();
}

void BodyEnergyOrderTest::analysesRefusedOverEnergiesThatDoNotRise()
{
    QFETCH(QString, fault);
    QFETCH(bool, useI0);
    QFETCH(QString, told);
    // The stack, and beside it in twice/ the same with a second image at
    // 9982 eV; loaded by pattern, in name order.
    QTemporaryDir dir;
    const QStringList rising = writeStack(dir, znEnergies());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("twice")));
    for (const QString &f : rising)
        QVERIFY(QFile::copy(f, dir.filePath(QStringLiteral("twice/") + QFileInfo(f).fileName())));
    writeImage(dir.filePath(QStringLiteral("twice/") + imageName(9982, QStringLiteral("b"))), 9982);
    const auto loadLine = [&](bool i1, const QString &folder) {
        return QStringLiteral("load_%1_files_of_pattern NEW %2/%3 *.tif")
            .arg(i1 ? QStringLiteral("I1") : QStringLiteral("I0"), dir.path(), folder);
    };

    const std::unique_ptr<Body> body = newBody();
    QVERIFY(body);
    Body &b = *body;
    setUpScan(b);
    b.UseI0->setChecked(useI0);
    exec(b, QStringLiteral("set_i1_energy_pattern ") + kPattern);
    exec(b, QStringLiteral("set_i0_energy_pattern ") + kPattern);
    if (fault == QLatin1String("none")) {
        // Every angle 0 degrees: no energy for any image.
        b.SelectI1Files->setEngByCalc(true);
        b.SelectI1Files->setDispUnit(2);
        b.SelectI1Files->setEvenInEng(true);
        b.SelectI1Files->setEngCalcStart(0);
        b.SelectI1Files->setEngCalcDelta(0);
    } else if (fault == QLatin1String("minus one")) {
        b.SelectI1Files->setEngByCalc(true);
        b.SelectI1Files->setDispUnit(0);
        b.SelectI1Files->setEvenInEng(true);
        b.SelectI1Files->setEngCalcStart(0);
        b.SelectI1Files->setEngCalcDelta(-1);
    }
    const bool i0 = fault.startsWith(QLatin1String("I0"));
    const QString withFault = fault == QLatin1String("twice") || i0 ? QStringLiteral("twice/") : QString();
    QVERIFY(execAndWait(b, loadLine(true, i0 ? QString() : withFault), 4));
    if (i0)
        QVERIFY(execAndWait(b, loadLine(false, withFault), 5));
    b.showXafsSpectrum(3, 2);
    if (told.isEmpty()) {
        QVERIFY(!b.analyzer->currentSpectrum.points.isEmpty());
        QVERIFY(!edgeMap(b).isEmpty());
        QVERIFY2(!logText(b).contains(QLatin1String("do not rise")), qPrintable(logText(b)));
        return;
    }
    QVERIFY(b.analyzer->currentSpectrum.points.isEmpty());
    for (XafsView *view : {b.spectrumView, b.analyzer->spectrumView}) {
        view->grab();  // the read-out is written as the plot is drawn
        QCOMPARE(view->ExtMsg->text(), told);
    }

    b.batchCtrl->BatchLogs->clear();
    QSignalSpy reports(&b, &Body::finishBatchExec);
    QVERIFY(execAndWait(b, QStringLiteral("analyzer_exec_2da"), 116));
    QVERIFY(!b.analyzing);
    exec(b, QStringLiteral("calib_exec"));
    QVERIFY(!b.calibrating);
    const QString area = dir.filePath(QStringLiteral("area.dat"));
    b.saveEachRawXafsSpectrum(area);
    QVERIFY(!QFileInfo::exists(area));
    QCOMPARE(logText(b), QStringLiteral("2D analysis not started: %1\nCalibration not started: %1\nPanel: %2 not "
                                        "saved: %1\n")
                             .arg(told, area));
    QCOMPARE(reports.size(), 2);

    // The stack loaded again in rising energy is analysed again.
    b.SelectI1Files->setEngByName(true);
    QCOMPARE(BodyFixture::load(b, !i0, rising, true), i0 ? 5 : 4);
    b.showXafsSpectrum(3, 2);
    QVERIFY(!b.analyzer->currentSpectrum.points.isEmpty());
    b.spectrumView->grab();
    QVERIFY(b.spectrumView->ExtMsg->text().startsWith(QLatin1String("dMut")));
}

// Spectrum files an analysis reads by their energies (the calibration's
// standard, an LCF reference, the edge comparison): a file in falling (or
// any other) order is read in rising order, the same as the file written
// rising, and a command that names it says so; one with two points at one
// energy is refused like a file that cannot be read.
void BodyEnergyOrderTest::spectrumFilesReadInRisingEnergy_data()
{
    using Probe = std::function<const XafsSpectrum &(Body &)>;
    QTest::addColumn<QString>("command");
    QTest::addColumn<Probe>("spectrum");
    QTest::newRow("calibration standard")
        << "calib_load_std %1" << Probe([](Body &b) -> const XafsSpectrum & { return *b.calibCtrl->stdSpectrum; });
    QTest::newRow("LCF reference") << "analyzer_set_LCF_std 0 1 0 %1 VIC"
                                   << Probe([](Body &b) -> const XafsSpectrum & { return *b.analyzer->references.at(0); });
    QTest::newRow("edge comparison") << "analyzer_dEdge_comp_file_name %1"
                                     << Probe([](Body &b) -> const XafsSpectrum & { return b.analyzer->dEdgeRef; });
}

void BodyEnergyOrderTest::spectrumFilesReadInRisingEnergy()
{
    using Probe = std::function<const XafsSpectrum &(Body &)>;
    QFETCH(QString, command);
    QFETCH(Probe, spectrum);
    QTemporaryDir dir;
    QByteArray rising, falling, twice;
    for (int k = 0; k < 60; ++k) {
        const double e = 9940 + 2.0 * k;
        const QByteArray line =
            QByteArray::number(e) + ' ' + QByteArray::number(0.2 + 1 / (1 + std::exp(-(e - 10000) / 3)), 'g', 17) + '\n';
        rising += line;
        falling.prepend(line);
        twice += line;
        if (k == 30)
            twice += line;
    }
    const QString risingFile = dir.filePath(QStringLiteral("rising.dat"));
    const QString fallingFile = dir.filePath(QStringLiteral("falling.dat"));
    const QString twiceFile = dir.filePath(QStringLiteral("twice.dat"));
    QVERIFY(TestUtil::writeTextFile(risingFile, rising));
    QVERIFY(TestUtil::writeTextFile(fallingFile, falling));
    QVERIFY(TestUtil::writeTextFile(twiceFile, twice));

    const std::unique_ptr<Body> body = newBody();
    QVERIFY(body);
    Body &b = *body;
    exec(b, command.arg(risingFile));
    const XafsSpectrum fromRising = spectrum(b);
    QCOMPARE(fromRising.points.size(), 60);
    QCOMPARE(logText(b), QString());

    exec(b, command.arg(fallingFile));
    const XafsSpectrum &fromFalling = spectrum(b);
    QCOMPARE(fromFalling.points, fromRising.points);
    QVERIFY(TestUtil::sameBits(fromFalling.midx, fromRising.midx));
    QVERIFY(TestUtil::sameBits(fromFalling.dMut, fromRising.dMut));
    QCOMPARE(logText(b), fallingFile + QStringLiteral(": points put in rising energy order\n"));

    b.batchCtrl->BatchLogs->clear();
    exec(b, command.arg(twiceFile));
    QVERIFY(spectrum(b).points.isEmpty());
    QCOMPARE(logText(b), twiceFile + QStringLiteral(" not read: two of its points lie at 10000 eV\n"));
}

QTEST_MAIN(BodyEnergyOrderTest)
#include "BodyEnergyOrderTest.moc"
