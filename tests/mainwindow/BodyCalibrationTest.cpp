#include "mainwindow/Body.h"

#include "analysis/Analyzer.h"
#include "automation/BatchCtrl.h"
#include "automation/CmdLine.h"
#include "calibration/CalibCtrl.h"
#include "common/BodyFixture.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "frame/MemoryBudget.h"
#include "input/ImageFixtures.h"
#include "input/TiffData.h"
#include "input/TiffWriter.h"
#include "spectra/SpectrumFixtures.h"

#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr double kE0 = 8980;
// The image size of BodyFixture::addEdgeStack.
constexpr int kW = 8;
constexpr int kH = 3;

// A fluorescence stack (no I0: the signal is the pixel value itself) whose
// edge at column x lies at kE0 + 0.5 x; pixel values are 10000 mu.
void fillStack(Body &b)
{
    BodyFixture::addEdgeStack(b, kE0, 3, 2);
    b.FluoType->setChecked(true);
    b.UseSuggestElm->setChecked(false);
    b.aHWidth_->setText(QStringLiteral("0"));
    b.aVWidth_->setText(QStringLiteral("0"));
    b.vHWidth_->setText(QStringLiteral("0"));
    b.vVWidth_->setText(QStringLiteral("0"));
    b.dispA->areaSet = true;
    b.dispA->areaX = 0;
    b.dispA->areaY = 0;
    b.dispA->areaW = kW;
    b.dispA->areaH = kH;
}

void setStandard(Body &b)
{
    SpectrumFixtures::Shape shape;
    shape.edge = kE0;
    b.stdSpectrum = XafsSpectrum(SpectrumFixtures::edgeSeries(shape, kE0 - 60, 1.0, 140), "std", 1, 0,
                                 SuggestElm());
}

// Runs the event loop until the run ends or the time is up.
bool waitIdle(Body &b)
{
    return TestUtil::waitFor([&b] { return !b.calibrating; }, 180000);
}

// The test takes the run's turns itself (turns), so that what it does
// between two blocks, event loop and all, lands exactly there.
void takeTheTurns(Body &b)
{
    QObject::disconnect(&b, &Body::doCalibNextPoint, &b, &Body::calibNextPoint);
}

void turns(Body &b, int blocks)
{
    for (int k = 0; k < blocks && b.calibrating; ++k)
        b.calibNextPoint();
}

// A calibration started by a controller's calib_exec (job 7), or from the
// panel.
void startCalibration(Body &b, bool byCommand)
{
    if (!byCommand) {
        b.execCalibration();
        return;
    }
    CmdLine line(QStringLiteral("calib_exec"));
    line.job = 7;
    b.execCmdSlot(line, false);
}

// The map's values and the run's statistics, as bytes.
QByteArray calibrationResult(const Body &b)
{
    QByteArray out(reinterpret_cast<const char *>(b.eShiftMap.values),
                   qsizetype(sizeof(double)) * b.eShiftMap.cellCount());
    const EnergyCalibration &c = b.calibration;
    for (double v : {c.calibMin, c.calibMax, c.calibSum, c.calibRms, double(c.calibCount)})
        out += QByteArray(reinterpret_cast<const char *>(&v), sizeof v);
    return out;
}

// n IMG images of w x h whose pixels differ from those of the edge stack.
QStringList writeImages(const QTemporaryDir &dir, const QString &stem, int n, int w, int h)
{
    QStringList names;
    for (int k = 0; k < n; ++k) {
        QList<quint32> px;
        for (int i = 0; i < w * h; ++i)
            px.append(quint32(2000 + 300 * k + 7 * i));
        names << dir.filePath(QStringLiteral("%1%2.img").arg(stem).arg(k));
        TestUtil::writeTextFile(names.last(), ImageFixtures::imgBytes(w, h, 0, 0, "ExposureTime=50 ms", 2, px));
    }
    return names;
}

enum CalibrationChange { StackCleared, NewStackSameSize, NewStackOtherSize, I0OtherSize, SettingsAndStandard };

// The images of fillStack as 16-bit TIFF files c_<eV>.tif, for loads.
QStringList writeEdgeStack(const QTemporaryDir &dir)
{
    Body b;
    BodyFixture::addEdgeStack(b, kE0);
    QStringList names;
    for (const TiffData *d : std::as_const(b.i1Data)) {
        QList<quint16> px;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                px.append(quint16(d->boxSum(x, y, 0, 0)));
        names << dir.filePath(QStringLiteral("c_%1.tif").arg(qRound(d->energy)));
        if (!TiffWriter().writeTiff16(names.last(), kW, kH, px.constData()))
            return {};
    }
    return names;
}

enum WhileItWaits { RunsWhenTheLoadEnds, SecondStart, MapCleared, NoMemoryAtTheLoadsEnd, BatchWindowStop };

// I0 images z_<eV>.tif at the energies of the I1 files given (their names'
// last number), all kW x kH, for loads.
QStringList writeI0Stack(const QTemporaryDir &dir, const QStringList &i1Files)
{
    QStringList names;
    for (qsizetype k = 0; k < i1Files.size(); ++k) {
        const QString energy = QFileInfo(i1Files.at(k)).completeBaseName().section(QLatin1Char('_'), -1);
        QList<quint16> px;
        for (int i = 0; i < kW * kH; ++i)
            px.append(quint16(3000 + 5 * k + 11 * i));
        names << dir.filePath(QStringLiteral("z_%1.tif").arg(energy));
        if (!TiffWriter().writeTiff16(names.last(), kW, kH, px.constData()))
            return {};
    }
    return names;
}

// The other load under way while the calibration waits.
enum OtherLoad { I1LoadBesideTheI0Load, NewStackAfterACutLoad };

} // namespace

class BodyCalibrationTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void runGivesTheShiftPerBlock();
    void secondStartStopsTheRun();
    void calibrationReadsWhatItBeganWith_data();
    void calibrationReadsWhatItBeganWith();
    void stopsAreSaid_data();
    void stopsAreSaid();
    void calibrationWaitsForTheLoadOfItsStack_data();
    void calibrationWaitsForTheLoadOfItsStack();
    void calibrationWaitsForEveryLoadOfItsStacks_data();
    void calibrationWaitsForEveryLoadOfItsStacks();
    void savesOfTheMapStillFilledWriteNothing_data();
    void savesOfTheMapStillFilledWriteNothing();
    void mapAStopLeftIsNotSavedAsWhole_data();
    void mapAStopLeftIsNotSavedAsWhole();
    void withoutStandardRefused();
    void mapSavedAndLoadedBack();
    void loadIntoOtherMapLeavesCalibrationAlone();
    void runAndNormalizeLogOnce();
    void savedMapNamesTheChosenStandard();
    void shiftMapClaimsItsMemory_data();
    void shiftMapClaimsItsMemory();

private:
    QTemporaryDir dir;
};

void BodyCalibrationTest::init()
{
    initGlobalDefaults();
    buildColorTables();
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
}

void BodyCalibrationTest::runGivesTheShiftPerBlock()
{
    Body b;
    fillStack(b);
    setStandard(b);
    QSignalSpy progress(&b, &Body::calibProgress);
    b.execCalibration();
    QVERIFY(b.calibrating);
    // One block per event-loop turn: nothing is calibrated before the loop runs.
    QCOMPARE(b.calibration.calibCount, 0);
    QVERIFY(waitIdle(b));
    QCOMPARE(b.calibration.calibCount, kW * kH);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().first().toDouble(), 100.0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            QVERIFY2(std::abs(b.eShiftMap.valueAt(x, y) - 0.5 * x) < 0.1,
                     qPrintable(QStringLiteral("%1,%2: %3").arg(x).arg(y).arg(b.eShiftMap.valueAt(x, y))));
    QCOMPARE(b.calibCtrl->XOffset->text(), QStringLiteral("3"));
    QCOMPARE(b.eShiftMapX0, 3);
    QCOMPARE(b.eShiftMapY0, 2);
    QVERIFY(std::abs(b.calibCtrl->DEAvr->text().toDouble() - 0.25 * (kW - 1)) < 0.1);
    QCOMPARE(b.calibCtrl->Progress->text().trimmed(), QStringLiteral("100.0"));
}

void BodyCalibrationTest::secondStartStopsTheRun()
{
    Body b;
    fillStack(b);
    setStandard(b);
    b.calibCtrl->DEAvr->setText(QStringLiteral("untouched"));
    b.execCalibration();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const int done = b.calibration.calibCount;
    QVERIFY(done > 0 && done < kW * kH);
    // The panel's button reaches the window through a queued connection.
    emit b.calibCtrl->execCalibration();
    QVERIFY(waitIdle(b));
    for (int k = 0; k < 5; ++k)
        QCoreApplication::processEvents();
    QVERIFY(b.calibration.calibCount < kW * kH);
    QVERIFY(!b.calibration.running());
    QCOMPARE(b.calibCtrl->DEAvr->text(), QStringLiteral("untouched"));
}

void BodyCalibrationTest::calibrationReadsWhatItBeganWith_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("I1 stack cleared") << int(StackCleared);
    QTest::newRow("New stack of the same size") << int(NewStackSameSize);
    QTest::newRow("New stack of another size") << int(NewStackOtherSize);
    QTest::newRow("I0 images of another size") << int(I0OtherSize);
    QTest::newRow("settings and standard") << int(SettingsAndStandard);
}

// A calibration reads the images, the view bin, its settings and the
// standard it began with to its end: whatever is loaded, cleared or set
// meanwhile, the map and the statistics are bit for bit those of the
// calibration alone.
void BodyCalibrationTest::calibrationReadsWhatItBeganWith()
{
    QFETCH(int, change);
    QTemporaryDir files;
    Body b;
    fillStack(b);
    setStandard(b);
    b.UseI0->setChecked(true);
    takeTheTurns(b);
    b.execCalibration();
    turns(b, kW * kH);
    QVERIFY(!b.calibrating);
    QCOMPARE(b.calibration.calibCount, kW * kH);
    const QByteArray alone = calibrationResult(b);

    b.batchCtrl->BatchLogs->clear();
    b.execCalibration();
    turns(b, 5);
    QVERIFY(b.calibrating);
    switch (change) {
    case StackCleared:
        b.clearI1Files();
        break;
    case NewStackSameSize:
        QCOMPARE(BodyFixture::load(b, true, writeImages(files, QStringLiteral("s"), 6, kW, kH), true), 4);
        QCOMPARE(b.i1Data.size(), 6);
        break;
    case NewStackOtherSize:
        QCOMPARE(BodyFixture::load(b, true, writeImages(files, QStringLiteral("t"), 6, 5, 4), true), 4);
        QCOMPARE(b.imageWidth, 5);
        break;
    case I0OtherSize:
        QCOMPARE(BodyFixture::load(b, false, writeImages(files, QStringLiteral("i0_"), 3, 5, 4), true), 5);
        QVERIFY(!b.i0SizeMismatch().isEmpty());
        break;
    case SettingsAndStandard: {
        b.calibCtrl->CalibTypeInnerP->setChecked(true);
        b.calibCtrl->TargetBGVictreen->setChecked(true);
        // Both sides of the view bin: a run that read either live fails.
        b.vHWidth_->setText(QStringLiteral("1"));
        b.vVWidth_->setText(QStringLiteral("1"));
        b.UseSuggestElm->setChecked(true);
        SpectrumFixtures::Shape shape;
        shape.edge = kE0 + 4;
        b.stdSpectrum = XafsSpectrum(SpectrumFixtures::edgeSeries(shape, kE0 - 60, 1.0, 140), "std", 1, 0,
                                     SuggestElm());
        break;
    }
    }
    QVERIFY(b.calibrating);
    turns(b, kW * kH);
    QVERIFY(!b.calibrating);
    QVERIFY(calibrationResult(b) == alone);
    QVERIFY(!b.batchCtrl->BatchLogs->toPlainText().contains(QStringLiteral("Calibration stopped")));
}

void BodyCalibrationTest::stopsAreSaid_data()
{
    QTest::addColumn<QString>("stop");
    QTest::addColumn<bool>("byCommand");
    QTest::addColumn<QString>("cause");
    QTest::newRow("second start, the panel's run") << "start" << false << "a second start";
    QTest::newRow("second start, a command's run") << "start" << true << "a second start";
    QTest::newRow("map cleared, a command's run") << "clear" << true << "the energy-shift map was cleared";
    QTest::newRow("map file read, the panel's run")
        << "file" << false << "a map file was read into the energy-shift map";
}

// What still stops a calibration before its end says how far it came and
// why, in the batch window's log (before the report of the calib_exec that
// started it) and on the status bar.
void BodyCalibrationTest::stopsAreSaid()
{
    QFETCH(QString, stop);
    QFETCH(bool, byCommand);
    QFETCH(QString, cause);
    Body b;
    fillStack(b);
    setStandard(b);
    takeTheTurns(b);
    const QString mapFile = dir.filePath(QStringLiteral("stop.emp"));
    if (stop == QLatin1String("file")) {
        b.execCalibration();
        turns(b, kW * kH);
        b.saveEMap(mapFile);
        QVERIFY(QFileInfo::exists(mapFile));
    }
    QStringList logAtReport;
    connect(&b, &Body::finishBatchExec, &b, [&](int id, quint64 job) {
        if (id == 141 && job == 7)
            logAtReport << b.batchCtrl->BatchLogs->toPlainText();
    });
    b.batchCtrl->BatchLogs->clear();
    startCalibration(b, byCommand);
    QVERIFY(b.calibrating);
    turns(b, 3);
    if (stop == QLatin1String("start"))
        b.execCalibration();
    else if (stop == QLatin1String("clear"))
        b.clearShiftMap();
    else
        b.loadEMap(mapFile);
    QVERIFY(!b.calibrating);
    const QString said = QStringLiteral("Calibration stopped after 3 of %1 blocks: %2").arg(kW * kH).arg(cause);
    // The panel's run is said as the panel's.
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             QStringList{byCommand ? said : "Panel: " + said});
    QCOMPARE(b.statusBar()->currentMessage(), said);
    QCOMPARE(logAtReport.size(), byCommand ? 1 : 0);
    if (byCommand)
        QVERIFY(logAtReport.first().contains(said));
}

void BodyCalibrationTest::calibrationWaitsForTheLoadOfItsStack_data()
{
    QTest::addColumn<bool>("byCommand");      // calib_exec, else the panel's start
    QTest::addColumn<bool>("panelLoads");     // the panel's New stack, else a command's load
    QTest::addColumn<bool>("emptyStack");     // the load goes into an empty stack
    QTest::addColumn<int>("meanwhile");
    QTest::addColumn<QString>("said");
    QTest::newRow("a command's start during a New stack from the panel")
        << true << true << false << int(RunsWhenTheLoadEnds) << QString();
    QTest::newRow("the panel's start during a command's load into the empty stack")
        << false << false << true << int(RunsWhenTheLoadEnds) << QString();
    QTest::newRow("a second start while it waits")
        << true << true << false << int(SecondStart)
        << "Calibration stopped before its first block: a second start";
    QTest::newRow("the map cleared while it waits")
        << false << true << false << int(MapCleared)
        << "Calibration stopped before its first block: the energy-shift map was cleared";
    QTest::newRow("a command's start refused the map's memory at the load's end")
        << true << true << false << int(NoMemoryAtTheLoadsEnd)
        << "Calibration not started: not enough memory (the energy-shift map needs 1 MB, 0 MB left)";
    // Stop drops the batches, not the line's work under way.
    QTest::newRow("Stop in the batch window while a command's start waits")
        << true << true << false << int(BatchWindowStop)
        << "Stop: the calibration of the line under way waits, as the I1 stack is still loading, and runs when the "
           "load has ended; Exec Calib. in the calibration panel stops it";
}

// A calibration started while a load into its stack is under way, whoever
// asked for either, waits for the load's end and then reads the whole
// stack: the map and statistics are bit for bit those of the whole stack
// calibrated alone, and its calib_exec reports once, at the run's end.
// What stops a run stops it while it waits, and says so; a start refused
// at the load's end says why, and its line reports.
void BodyCalibrationTest::calibrationWaitsForTheLoadOfItsStack()
{
    QFETCH(bool, byCommand);
    QFETCH(bool, panelLoads);
    QFETCH(bool, emptyStack);
    QFETCH(int, meanwhile);
    QFETCH(QString, said);
    QTemporaryDir files;
    const QStringList stack = writeEdgeStack(files);
    QCOMPARE(stack.size(), 140);
    // The load under way: its fourth file holds its reader until the test
    // lets it go, with three images in the stack. The window goes first.
    QStringList held = stack.mid(0, 3);
    held << files.filePath(QStringLiteral("hold.tif")) << stack.mid(3);
    TestUtil::LineGate gate(QStringLiteral("hold.tif"));
    Body b;
    auto letGo = qScopeGuard([&gate] { gate.release.release(); });
    for (const char *line : {"eng_by_name_i1", "set_i1_energy_pattern \\d\\d\\d\\d(?=\\.tif)",
                             "eng_by_name_factor_i1 1"})
        b.execCmdSlot(CmdLine(QLatin1String(line)), false);
    fillStack(b);
    b.clearI1Files();
    setStandard(b);
    takeTheTurns(b);
    QCOMPARE(BodyFixture::load(b, true, stack, true), 4);
    b.execCalibration();
    turns(b, kW * kH);
    QVERIFY(!b.calibrating);
    QCOMPARE(b.calibration.calibCount, kW * kH);
    const QByteArray alone = calibrationResult(b);
    if (emptyStack)
        b.clearI1Files();
    auto noBudget = qScopeGuard([] { MemoryBudget::setTestBudget(-1); });
    if (meanwhile == NoMemoryAtTheLoadsEnd) {
        // The map is laid anew at the start, and the memory is gone by the
        // time the load has ended (its report comes first).
        b.clearShiftMap();
        connect(&b, &Body::finishBatchExec, &b, [](int id) {
            if (id == 4)
                MemoryBudget::setTestBudget(100);
        });
    }

    QSignalSpy reports(&b, &Body::finishBatchExec);
    QSignalSpy begun(&b, &Body::doCalibNextPoint);
    if (panelLoads) {
        emit b.SelectI1Files->filesSelected(held, true);
    } else {
        CmdLine load(QStringLiteral("load_I1_files NEW ") + held.join(QLatin1Char(' ')));
        load.job = 5;
        b.execCmdSlot(load, false);
    }
    QVERIFY(TestUtil::waitFor([&gate] { return gate.entered.tryAcquire(); }, 180000));
    TU_TRY_COMPARE(b.i1Data.size(), qsizetype(3), 180000);
    b.batchCtrl->BatchLogs->clear();
    startCalibration(b, byCommand);
    QVERIFY(b.calibrationUnderWay());
    // It waits: nothing begun, no turn walks a block.
    turns(b, kW * kH);
    QVERIFY(b.calibrationUnderWay());
    QVERIFY(begun.isEmpty());
    QVERIFY(reports.isEmpty());
    if (meanwhile == SecondStart)
        b.execCalibration();
    else if (meanwhile == MapCleared)
        b.clearShiftMap();
    else if (meanwhile == BatchWindowStop)
        b.batchCtrl->Stop->click();
    if (meanwhile == BatchWindowStop) {
        QVERIFY(b.calibrationUnderWay());
        QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), said + QLatin1Char('\n'));
        QCOMPARE(b.statusBar()->currentMessage(), said);
        QVERIFY(reports.isEmpty());
    }
    if (meanwhile == SecondStart || meanwhile == MapCleared) {
        QVERIFY(!b.calibrationUnderWay());
        QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), (byCommand ? said : "Panel: " + said) + QLatin1Char('\n'));
        QCOMPARE(b.statusBar()->currentMessage(), said);
        QCOMPARE(reports.size(), byCommand ? 1 : 0);
    }
    letGo.dismiss();
    gate.release.release();
    TU_TRY_VERIFY(std::any_of(reports.cbegin(), reports.cend(),
                              [](const QList<QVariant> &r) { return r.first().toInt() == 4; }),
                  180000);
    QCOMPARE(b.i1Data.size(), qsizetype(140));
    turns(b, kW * kH);
    QVERIFY(!b.calibrationUnderWay());
    // One report for the calibration's line, with its token, and one for the load.
    QCOMPARE(reports.size(), byCommand ? 2 : 1);
    if (byCommand) {
        const auto calib = std::find_if(reports.cbegin(), reports.cend(),
                                        [](const QList<QVariant> &r) { return r.first().toInt() == 141; });
        QVERIFY(calib != reports.cend() && calib->at(1).toULongLong() == 7);
    }
    if (meanwhile == RunsWhenTheLoadEnds || meanwhile == BatchWindowStop) {
        QVERIFY(calibrationResult(b) == alone);
    } else {
        // Nothing began after the load's end.
        QCOMPARE(b.batchCtrl->BatchLogs->toPlainText().split(QLatin1Char('\n')).filter(QLatin1String("Calibration ")),
                 QStringList{byCommand ? said : "Panel: " + said});
        QVERIFY(begun.isEmpty());
    }
}

void BodyCalibrationTest::calibrationWaitsForEveryLoadOfItsStacks_data()
{
    QTest::addColumn<int>("other");
    QTest::addColumn<bool>("byCommand");  // calib_exec, else the panel's start
    QTest::newRow("an I1 load ends while the I0 load runs, the panel's start")
        << int(I1LoadBesideTheI0Load) << false;
    QTest::newRow("a load cut by a New stack ends before the New stack, a command's start")
        << int(NewStackAfterACutLoad) << true;
}

// A calibration that waits for the loads of its stacks begins only once
// none of them is under way: the end of one load while another still runs
// (an I1 load beside the I0 load it waits for; a load cut by a New stack,
// whose end comes before the New stack's) leaves it waiting, and it reads
// the stacks whole after the last, bit for bit as calibrated alone.
void BodyCalibrationTest::calibrationWaitsForEveryLoadOfItsStacks()
{
    QFETCH(int, other);
    QFETCH(bool, byCommand);
    const bool i0 = other == I1LoadBesideTheI0Load;
    QTemporaryDir files;
    const QStringList stack = writeEdgeStack(files);
    QCOMPARE(stack.size(), 140);
    const QStringList i0Stack = writeI0Stack(files, stack);
    QCOMPARE(i0Stack.size(), 140);
    // The load the calibration waits for holds its fourth file's reader
    // until the test lets it go. The window goes first.
    const QStringList &waitedFor = i0 ? i0Stack : stack;
    QStringList held = waitedFor.mid(0, 3);
    held << files.filePath(QStringLiteral("hold.tif")) << waitedFor.mid(3);
    TestUtil::LineGate gate(QStringLiteral("hold.tif"));
    Body b;
    auto letGo = qScopeGuard([&gate] { gate.release.release(); });
    for (const char *line : {"eng_by_name_i1", "set_i1_energy_pattern \\d\\d\\d\\d(?=\\.tif)", "eng_by_name_factor_i1 1",
                             "eng_by_name_i0", "set_i0_energy_pattern \\d\\d\\d\\d(?=\\.tif)", "eng_by_name_factor_i0 1"})
        b.execCmdSlot(CmdLine(QLatin1String(line)), false);
    fillStack(b);
    b.clearI1Files();
    setStandard(b);
    takeTheTurns(b);
    if (i0) {
        b.UseI0->setChecked(true);
        QCOMPARE(BodyFixture::load(b, false, i0Stack, true), 5);
    }
    QCOMPARE(BodyFixture::load(b, true, stack, true), 4);
    b.execCalibration();
    turns(b, kW * kH);
    QCOMPARE(b.calibration.calibCount, kW * kH);
    const QByteArray alone = calibrationResult(b);

    QSignalSpy reports(&b, &Body::finishBatchExec);
    QSignalSpy begun(&b, &Body::doCalibNextPoint);
    emit (i0 ? b.SelectI0Files : b.SelectI1Files)->filesSelected(held, true);
    QVERIFY(TestUtil::waitFor([&gate] { return gate.entered.tryAcquire(); }, 180000));
    TU_TRY_COMPARE((i0 ? b.i0Data : b.i1Data).size(), qsizetype(3), 180000);
    startCalibration(b, byCommand);
    QVERIFY(b.calibrationUnderWay());
    // The other load, which ends first: the New I1 stack beside the held I0
    // load, or the New stack that cuts the held load off (the cut load's end
    // comes at once; the New stack's images wait behind the held reader).
    emit b.SelectI1Files->filesSelected(stack, true);
    const auto loadEnds = [&reports](int id) {
        return std::count_if(reports.cbegin(), reports.cend(),
                             [id](const QList<QVariant> &r) { return r.first().toInt() == id; });
    };
    QVERIFY(TestUtil::waitFor([&] { return loadEnds(4) == 1; }, 180000));
    turns(b, kW * kH);
    QVERIFY(b.calibrationUnderWay());
    QVERIFY(begun.isEmpty());

    letGo.dismiss();
    gate.release.release();
    QVERIFY(TestUtil::waitFor([&] { return i0 ? loadEnds(5) == 1 : loadEnds(4) == 2; }, 180000));
    QCOMPARE(b.i1Data.size(), qsizetype(140));
    QCOMPARE(b.i0Data.size(), qsizetype(i0 ? 140 : 0));
    turns(b, kW * kH);
    QVERIFY(!b.calibrationUnderWay());
    QVERIFY(calibrationResult(b) == alone);
    QCOMPARE(loadEnds(141), byCommand ? 1 : 0);
}

void BodyCalibrationTest::savesOfTheMapStillFilledWriteNothing_data()
{
    QTest::addColumn<QString>("save");  // a command, or "area": the panel's spectra of an area
    QTest::addColumn<QString>("told");  // $D: the folder written into
    const QString filling = QStringLiteral(" not saved: the calibration under way is still filling the energy-shift map");
    QTest::newRow("map file") << "calib_save_map $Dshift" << "$Dshift.emp" + filling;
    QTest::newRow("picture of the map shown") << "save_image $Dpic.png" << "$Dpic.png" + filling;
    QTest::newRow("XAFS spectra of an area, shifted by the map") << "area" << "$Darea.dat" + filling;
}

// While a calibration runs (here the panel's), what saves the energy-shift
// map or reads it writes nothing (the blocks not yet reached would be
// written as shifts of 0 under a header of the whole area) and says so in
// the batch window's log and on the status bar, also when a command asked;
// after the run's end the same save writes.
void BodyCalibrationTest::savesOfTheMapStillFilledWriteNothing()
{
    QFETCH(QString, save);
    QFETCH(QString, told);
    QTemporaryDir out;
    const QString d = out.path() + QLatin1Char('/');
    told.replace(QLatin1String("$D"), d);
    Body b;
    fillStack(b);
    // The view fits the stack, as a load's first image fits it.
    b.showData(0);
    setStandard(b);
    b.execCmdSlot(CmdLine(QStringLiteral("select_disp_image_eShift")), false);
    takeTheTurns(b);
    b.execCalibration();
    turns(b, 5);
    QVERIFY(b.calibrating);
    const auto saveNow = [&] {
        if (save == QLatin1String("area"))
            b.saveEachRawXafsSpectrum(d + QStringLiteral("area"));
        else
            b.execCmdSlot(CmdLine(QString(save).replace(QLatin1String("$D"), d)), false);
    };
    b.batchCtrl->BatchLogs->clear();
    saveNow();
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList());
    const QString mark = save == QLatin1String("area") ? QStringLiteral("Panel: ") : QString();
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), mark + told + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), told);

    turns(b, kW * kH);
    QVERIFY(!b.calibrating);
    b.batchCtrl->BatchLogs->clear();
    saveNow();
    QVERIFY(!QDir(out.path()).entryList(QDir::Files).isEmpty());
    QVERIFY(!b.batchCtrl->BatchLogs->toPlainText().contains(QLatin1String("not saved")));
}

void BodyCalibrationTest::mapAStopLeftIsNotSavedAsWhole_data()
{
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("told");  // $F: the map file; empty: it is written
    QTest::newRow("a second start")
        << "start"
        << "$F not saved: the calibration was stopped after 3 of 24 blocks; the energy-shift map holds no shift for "
           "the others";
    QTest::newRow("a map file read into the map") << "file" << QString();
    // (Saved as the empty map it is.)
    QTest::newRow("the map cleared") << "clear" << QString();
}

// The energy-shift map a stopped calibration left holds shifts for the
// blocks it walked only, and 0 for the others, which a map file would hold
// as shifts: calib_save_map writes nothing and says how far the run had
// come. A map read from a file in its place, or the map cleared, is saved;
// so is a whole calibration after the stop.
void BodyCalibrationTest::mapAStopLeftIsNotSavedAsWhole()
{
    QFETCH(QString, stop);
    QFETCH(QString, told);
    QTemporaryDir out;
    const QString shift = out.filePath(QStringLiteral("shift"));
    const QString saved = shift + QStringLiteral(".emp");
    told.replace(QLatin1String("$F"), saved);
    Body b;
    fillStack(b);
    setStandard(b);
    takeTheTurns(b);
    const QString mapFile = dir.filePath(QStringLiteral("whole.emp"));
    if (stop == QLatin1String("file")) {
        b.execCalibration();
        turns(b, kW * kH);
        b.saveEMap(mapFile);
        QVERIFY(QFileInfo::exists(mapFile));
    }
    b.execCalibration();
    turns(b, 3);
    QVERIFY(b.calibrating);
    if (stop == QLatin1String("start"))
        b.execCalibration();
    else if (stop == QLatin1String("clear"))
        b.clearShiftMap();
    else
        b.loadEMap(mapFile);
    QVERIFY(!b.calibrationUnderWay());
    b.batchCtrl->BatchLogs->clear();
    b.execCmdSlot(CmdLine(QStringLiteral("calib_save_map ") + shift), false);
    QCOMPARE(QFileInfo::exists(saved), told.isEmpty());
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), told.isEmpty() ? QString() : told + QLatin1Char('\n'));

    QFile::remove(saved);
    b.execCalibration();
    turns(b, kW * kH);
    QVERIFY(!b.calibrating);
    b.batchCtrl->BatchLogs->clear();
    b.execCmdSlot(CmdLine(QStringLiteral("calib_save_map ") + shift), false);
    QVERIFY(QFileInfo::exists(saved));
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), QString());
}

void BodyCalibrationTest::withoutStandardRefused()
{
    Body b;
    fillStack(b);
    QSignalSpy next(&b, &Body::doCalibNextPoint);
    b.execCalibration();
    QVERIFY(!b.calibrating);
    QVERIFY(next.isEmpty());
    QCOMPARE(b.eShiftMapX0, 0);
    // No images: nothing happens either.
    Body empty;
    setStandard(empty);
    empty.execCalibration();
    QVERIFY(!empty.calibrating);
}

void BodyCalibrationTest::mapSavedAndLoadedBack()
{
    Body b;
    fillStack(b);
    setStandard(b);
    b.execCalibration();
    QVERIFY(waitIdle(b));
    const QString name = dir.filePath(QStringLiteral("shift"));
    b.saveEMap(name);
    QVERIFY(QFileInfo::exists(name + QStringLiteral(".emp")));
    QCOMPARE(b.calibCtrl->EMPFileName->text(), name);

    Body c;
    QSignalSpy done(&c, &Body::finishBatchExec);
    c.calibCtrl->loadEShiftMap(name + QStringLiteral(".emp"));
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().first().toInt(), 142);
    QCOMPARE(c.eShiftMap.cond.width, kW);
    QCOMPARE(c.eShiftMap.cond.height, kH);
    for (int x = 0; x < kW; ++x)
        QVERIFY(std::abs(c.eShiftMap.valueAt(x, 1) - b.eShiftMap.valueAt(x, 1)) < 1e-3);
    QCOMPARE(c.eShiftMapX0, 3);
    QCOMPARE(c.eShiftMapY0, 2);
    QCOMPARE(c.calibCtrl->Width->text(), QStringLiteral("8"));
    QCOMPARE(c.calibWalker.width, kW);

    // A missing file: reported once, nothing moved.
    done.clear();
    c.calibCtrl->loadEShiftMap(dir.filePath(QStringLiteral("missing.emp")));
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().first().toInt(), 142);
    QCOMPARE(c.eShiftMap.cond.width, kW);
    QCOMPARE(c.eShiftMapX0, 3);

    // A size that does not fit the images, with the size check on: refused,
    // panel and origin as they were.
    Body d;
    fillStack(d);
    d.imageWidth = 5;
    d.calibCtrl->CheckSize->setChecked(true);
    QSignalSpy doneD(&d, &Body::finishBatchExec);
    d.calibCtrl->loadEShiftMap(name + QStringLiteral(".emp"));
    QCOMPARE(doneD.size(), 1);
    QCOMPARE(doneD.first().first().toInt(), 142);
    QCOMPARE(d.calibCtrl->Width->text(), QStringLiteral("0"));
    QCOMPARE(d.eShiftMapX0, 0);
}

void BodyCalibrationTest::loadIntoOtherMapLeavesCalibrationAlone()
{
    Body b;
    fillStack(b);
    setStandard(b);
    b.execCalibration();
    QVERIFY(waitIdle(b));
    const QString name = dir.filePath(QStringLiteral("other.emp"));
    b.saveEMap(name);

    Body c;
    Analyzed2DRes other(QStringLiteral("map 1"));
    EMPHeader h;
    QSignalSpy done(&c, &Body::finishBatchExec);
    // The analyzer's map-processing page asks through its signal.
    emit c.analyzer->loadMap(name, other, h);
    QCOMPARE(done.size(), 1);
    QVERIFY(h.valid);
    QCOMPARE(other.cond.width, kW);
    QCOMPARE(c.eShiftMapX0, 0);
    QCOMPARE(c.calibCtrl->Width->text(), QStringLiteral("0"));
    QVERIFY(c.eShiftMap.cond.width != kW);
}

void BodyCalibrationTest::runAndNormalizeLogOnce()
{
    Body b;
    fillStack(b);
    setStandard(b);
    TestUtil::MessageCapture log;
    b.execCalibration();
    QVERIFY(waitIdle(b));
    b.NormalizeEShift->click();
    QCOMPARE(log.count(QStringLiteral("Start Calibration")), 1);
    QCOMPARE(log.count(QStringLiteral("End Calibration   ")), 1);
    QCOMPARE(log.count(QStringLiteral("Start Normalize E Shift")), 1);
    QCOMPARE(log.count(QStringLiteral("End Normalize E Shift  ")), 1);
}

// The header names the standard's file as chosen in the panel.
void BodyCalibrationTest::savedMapNamesTheChosenStandard()
{
    SpectrumFixtures::Shape shape;
    shape.edge = kE0;
    QByteArray text;
    for (const QPointF &p : SpectrumFixtures::edgeSeries(shape, kE0 - 60, 1.0, 140).points)
        text += QByteArray::number(p.x(), 'g', 17) + ' ' + QByteArray::number(p.y(), 'g', 17) + '\n';
    const QString stdFile = dir.filePath(QStringLiteral("fe-foil std.dat"));
    QVERIFY(TestUtil::writeTextFile(stdFile, text));

    Body b;
    fillStack(b);
    b.calibCtrl->loadStd(stdFile);
    QVERIFY(!b.stdSpectrum.points.isEmpty());
    b.execCalibration();
    QVERIFY(waitIdle(b));
    const QString name = dir.filePath(QStringLiteral("named.emp"));
    b.saveEMap(name);
    QFile f(name);
    QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(14), QStringLiteral("Std File Name           : ") + stdFile);
}


void BodyCalibrationTest::shiftMapClaimsItsMemory_data()
{
    QTest::addColumn<QString>("work");  // "file": a map file of 256 x 256 read; else a calibration
    QTest::addColumn<bool>("calibratedBefore");
    QTest::addColumn<bool>("byCommand");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<QString>("said");  // empty: the work is done; %1: the file
    QTest::addColumn<qint64>("leftAfter");
    constexpr qint64 KiB = 1024;
    // A map of 256 x 256: 1.0625 MiB; the calibration's of 8 x 3: 408 bytes.
    QTest::newRow("map file refused, from the panel; the map kept")
        << "file" << true << false << 1024 * KiB << "%1 not loaded: not enough memory (the map needs 2 MB, 1 MB left)"
        << 1024 * KiB;
    QTest::newRow("map file read, by a command") << "file" << false << true << 1536 * KiB << QString() << 448 * KiB;
    QTest::newRow("calibration refused, by a command")
        << "calibration" << false << true << qint64(100)
        << "Calibration not started: not enough memory (the energy-shift map needs 1 MB, 0 MB left)" << qint64(100);
    QTest::newRow("calibration over the map it made before, from the panel")
        << "calibration" << true << false << qint64(100) << QString() << qint64(0);
}

// The energy-shift map claims its memory before a map file is read into it
// or a calibration lays it, what it holds counting as left; refused, the
// work is not done, the map stays as it was, and the line says what was
// wanted and what was left (on the status bar too when no command asked).
void BodyCalibrationTest::shiftMapClaimsItsMemory()
{
    QFETCH(QString, work);
    QFETCH(bool, calibratedBefore);
    QFETCH(bool, byCommand);
    QFETCH(qint64, budget);
    QFETCH(QString, said);
    QFETCH(qint64, leftAfter);
    const QString mapFile = dir.filePath(QStringLiteral("large.emp"));
    if (!QFileInfo::exists(mapFile)) {
        Body w;
        w.calibCtrl->setEdgeEV(QStringLiteral("9000"));
        AnalyzeCond cells;
        cells.init(256, 256, 0, 0, QRectF(0, 0, 256, 256), -1, -1);
        w.eShiftMap.setCond(cells);
        w.eShiftMap.setData(7, 9, 0, 0, -2.0);
        w.saveEMap(mapFile);
        QVERIFY(QFileInfo::exists(mapFile));
    }
    Body b;
    fillStack(b);
    setStandard(b);
    if (calibratedBefore) {
        b.execCalibration();
        QVERIFY(waitIdle(b));
    }
    const QByteArray before = calibrationResult(b);
    QSignalSpy reports(&b, &Body::finishBatchExec);
    b.batchCtrl->BatchLogs->clear();
    b.statusBar()->clearMessage();
    MemoryBudget::setTestBudget(budget);
    auto noBudget = qScopeGuard([] { MemoryBudget::setTestBudget(-1); });
    const bool file = work == QLatin1String("file");
    if (byCommand) {
        CmdLine line(file ? QStringLiteral("calib_load_map %1").arg(mapFile) : QStringLiteral("calib_exec"));
        line.job = 5;
        b.execCmdSlot(line, false);
    } else if (file) {
        b.loadEMap(mapFile);
    } else {
        b.execCalibration();
    }
    if (!file && said.isEmpty()) {
        QVERIFY(b.calibrating);
        QVERIFY(waitIdle(b));
        QCOMPARE(b.calibration.calibCount, kW * kH);
    }
    QVERIFY(!b.calibrating);
    QCOMPARE(MemoryBudget::available(), leftAfter);
    const QString log = b.batchCtrl->BatchLogs->toPlainText();
    if (said.isEmpty()) {
        QVERIFY(!log.contains(QStringLiteral("memory")));
        if (file)
            QCOMPARE(b.eShiftMap.cellCount(), qsizetype(256 * 256));
        return;
    }
    const QString line = said.arg(mapFile);
    QCOMPARE(log.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             QStringList{byCommand ? line : "Panel: " + line});
    QCOMPARE(b.statusBar()->currentMessage(), line);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first().first().toInt(), file ? 142 : 141);
    QVERIFY(calibrationResult(b) == before);
    QCOMPARE(b.eShiftMap.cellCount(), calibratedBefore ? qsizetype(kW * kH) : qsizetype(0));
    QCOMPARE(b.eShiftMapX0, calibratedBefore ? 3 : 0);
}

QTEST_MAIN(BodyCalibrationTest)
#include "BodyCalibrationTest.moc"
