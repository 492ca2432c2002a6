#include "mainwindow/Body.h"

#include "automation/BatchCtrl.h"
#include "automation/CmdLine.h"
#include "calibration/CalibCtrl.h"
#include "common/BodyFixture.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "input/ImageFixtures.h"
#include "mainwindow/BodyCalibrationFixtures.h"
#include "spectra/SpectrumFixtures.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace BodyCalibrationFixtures;

namespace {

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

// A window with the stack and the standard whose run's turns the test
// takes; for a stop by a map file ("file"), that file, written from a whole
// run first. False when the file was not written.
bool readyToStop(Body &b, const QString &stop, const QString &mapFile)
{
    fillStack(b);
    setStandard(b);
    takeTheTurns(b);
    if (stop != QLatin1String("file"))
        return true;
    b.execCalibration();
    turns(b, kW * kH);
    b.saveEMap(mapFile);
    return QFileInfo::exists(mapFile);
}

// Stops the run under way: by a second start ("start"), the map cleared
// ("clear"), or the map file read into the map ("file").
void stopTheRun(Body &b, const QString &stop, const QString &mapFile)
{
    if (stop == QLatin1String("start"))
        b.execCalibration();
    else if (stop == QLatin1String("clear"))
        b.clearShiftMap();
    else
        b.loadEMap(mapFile);
}

} // namespace

// An energy calibration's run: its blocks, what it reads, what stops it, and
// the saves of the map it still fills or a stop left.
class BodyCalibrationRunsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void runGivesTheShiftPerBlock();
    void secondStartStopsTheRun();
    void doubleClickOnExecCalibKeepsTheRun_data();
    void doubleClickOnExecCalibKeepsTheRun();
    void calibrationReadsWhatItBeganWith_data();
    void calibrationReadsWhatItBeganWith();
    void stopsAreSaid_data();
    void stopsAreSaid();
    void savesOfTheMapStillFilledWriteNothing_data();
    void savesOfTheMapStillFilledWriteNothing();
    void mapAStopLeftIsNotSavedAsWhole_data();
    void mapAStopLeftIsNotSavedAsWhole();
    void runAndNormalizeLogOnce();

private:
    QTemporaryDir dir;
};

void BodyCalibrationRunsTest::init()
{
    initGlobalDefaults();
    buildColorTables();
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
}

void BodyCalibrationRunsTest::runGivesTheShiftPerBlock()
{
    Body b;
    fillStack(b);
    setStandard(b);
    QSignalSpy progress(&b, &Body::calibProgress);
    b.execCalibration();
    QVERIFY(b.calibrating);
    // One block per event-loop turn: nothing is calibrated before the loop runs.
    QCOMPARE(b.calibration.calibCount, 0);
    QVERIFY(ranToItsEnd(b));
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

void BodyCalibrationRunsTest::secondStartStopsTheRun()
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
    // The panel's button reaches the window through a queued connection:
    // the stop is said when it comes.
    emit b.calibCtrl->execCalibration();
    TU_TRY_VERIFY(b.batchCtrl->BatchLogs->toPlainText().contains(QLatin1String("Calibration stopped after")), 180000);
    QVERIFY(!b.calibrating);
    for (int k = 0; k < 5; ++k)
        QCoreApplication::processEvents();
    QVERIFY(b.calibration.calibCount < kW * kH);
    QVERIFY(!b.calibration.running());
    QCOMPARE(b.calibCtrl->DEAvr->text(), QStringLiteral("untouched"));
}

void BodyCalibrationRunsTest::doubleClickOnExecCalibKeepsTheRun_data()
{
    TestUtil::addClickStepRows(QStringLiteral("run"),
                               QStringLiteral("Panel: Calibration stopped after 0 of %1 blocks: a second start")
                                   .arg(kW * kH));
}

// Exec Calib. double-clicked starts one run and leaves it running to a
// whole shift map, timed by the clicks' own input events however long the
// window was held between them, and also where both clicks were handled
// before the run began (it begins on the next turn); a click after the
// double-click interval still stops the run.
void BodyCalibrationRunsTest::doubleClickOnExecCalibKeepsTheRun()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, told);
    QApplication::setDoubleClickInterval(400);
    Body b;
    fillStack(b);
    setStandard(b);
    takeTheTurns(b);
    QPushButton *exec = b.calibCtrl->ExecCalib;
    // The start-up batch ends ("end" in the log) before the log is read.
    TU_TRY_VERIFY(b.batchCtrl->BatchLogs->toPlainText().contains(QLatin1String("end")), 180000);
    b.batchCtrl->BatchLogs->clear();
    for (const QString &step : std::as_const(steps))
        TestUtil::postStep(*exec, step);
    QVERIFY(TestUtil::drained(*exec));
    if (!told.isEmpty()) {
        QVERIFY(!b.calibrationUnderWay());
        QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), told + QLatin1Char('\n'));
        return;
    }
    QVERIFY(b.calibrating);
    turns(b, kW * kH);
    QVERIFY(!b.calibrationUnderWay());
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), QString());
    QCOMPARE(b.calibration.calibCount, kW * kH);
    QVERIFY(!b.eShiftMap.leftPartial());
    QVERIFY(std::abs(b.eShiftMap.valueAt(kW - 1, kH - 1) - 0.5 * (kW - 1)) < 0.1);
}

void BodyCalibrationRunsTest::calibrationReadsWhatItBeganWith_data()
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
void BodyCalibrationRunsTest::calibrationReadsWhatItBeganWith()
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

void BodyCalibrationRunsTest::stopsAreSaid_data()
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
void BodyCalibrationRunsTest::stopsAreSaid()
{
    QFETCH(QString, stop);
    QFETCH(bool, byCommand);
    QFETCH(QString, cause);
    Body b;
    const QString mapFile = dir.filePath(QStringLiteral("stop.emp"));
    QVERIFY(readyToStop(b, stop, mapFile));
    QStringList logAtReport;
    connect(&b, &Body::finishBatchExec, &b, [&](int id, quint64 job) {
        if (id == 141 && job == 7)
            logAtReport << b.batchCtrl->BatchLogs->toPlainText();
    });
    b.batchCtrl->BatchLogs->clear();
    startCalibration(b, byCommand);
    QVERIFY(b.calibrating);
    turns(b, 3);
    stopTheRun(b, stop, mapFile);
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

void BodyCalibrationRunsTest::savesOfTheMapStillFilledWriteNothing_data()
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
void BodyCalibrationRunsTest::savesOfTheMapStillFilledWriteNothing()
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

void BodyCalibrationRunsTest::mapAStopLeftIsNotSavedAsWhole_data()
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
void BodyCalibrationRunsTest::mapAStopLeftIsNotSavedAsWhole()
{
    QFETCH(QString, stop);
    QFETCH(QString, told);
    QTemporaryDir out;
    const QString shift = out.filePath(QStringLiteral("shift"));
    const QString saved = shift + QStringLiteral(".emp");
    told.replace(QLatin1String("$F"), saved);
    Body b;
    const QString mapFile = dir.filePath(QStringLiteral("whole.emp"));
    QVERIFY(readyToStop(b, stop, mapFile));
    b.execCalibration();
    turns(b, 3);
    QVERIFY(b.calibrating);
    stopTheRun(b, stop, mapFile);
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

void BodyCalibrationRunsTest::runAndNormalizeLogOnce()
{
    Body b;
    fillStack(b);
    setStandard(b);
    TestUtil::MessageCapture log;
    b.execCalibration();
    QVERIFY(ranToItsEnd(b));
    b.NormalizeEShift->click();
    QCOMPARE(log.count(QStringLiteral("Start Calibration")), 1);
    QCOMPARE(log.count(QStringLiteral("End Calibration   ")), 1);
    QCOMPARE(log.count(QStringLiteral("Start Normalize E Shift")), 1);
    QCOMPARE(log.count(QStringLiteral("End Normalize E Shift  ")), 1);
}

QTEST_MAIN(BodyCalibrationRunsTest)
#include "BodyCalibrationRunsTest.moc"
