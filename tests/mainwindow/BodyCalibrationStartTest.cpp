#include "mainwindow/Body.h"

#include "automation/BatchCtrl.h"
#include "automation/CmdLine.h"
#include "common/BodyFixture.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "frame/MemoryBudget.h"
#include "input/TiffData.h"
#include "input/TiffWriter.h"
#include "mainwindow/BodyCalibrationFixtures.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace BodyCalibrationFixtures;

namespace {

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

// Whether and when an energy calibration begins: not without a standard or
// images, and only once the loads into its stacks have ended.
class BodyCalibrationStartTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void calibrationWaitsForTheLoadOfItsStack_data();
    void calibrationWaitsForTheLoadOfItsStack();
    void calibrationWaitsForEveryLoadOfItsStacks_data();
    void calibrationWaitsForEveryLoadOfItsStacks();
    void withoutStandardRefused();
};

void BodyCalibrationStartTest::init()
{
    initGlobalDefaults();
    buildColorTables();
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
}

void BodyCalibrationStartTest::calibrationWaitsForTheLoadOfItsStack_data()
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
void BodyCalibrationStartTest::calibrationWaitsForTheLoadOfItsStack()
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

void BodyCalibrationStartTest::calibrationWaitsForEveryLoadOfItsStacks_data()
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
void BodyCalibrationStartTest::calibrationWaitsForEveryLoadOfItsStacks()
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

void BodyCalibrationStartTest::withoutStandardRefused()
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

QTEST_MAIN(BodyCalibrationStartTest)
#include "BodyCalibrationStartTest.moc"
