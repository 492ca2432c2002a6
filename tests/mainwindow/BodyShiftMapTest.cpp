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
#include "frame/PanelNote.h"
#include "mainwindow/BodyCalibrationFixtures.h"
#include "spectra/SpectrumFixtures.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace BodyCalibrationFixtures;

namespace {

// A whole calibration of the stack by the window, its map saved under name.
bool calibratedAndSaved(Body &b, const QString &name)
{
    fillStack(b);
    setStandard(b);
    b.execCalibration();
    if (!ranToItsEnd(b))
        return false;
    b.saveEMap(name);
    return true;
}

} // namespace

// The energy-shift map's files and memory: saved and read back, read into
// another map, named for its standard, and claimed before it is laid.
class BodyShiftMapTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void mapSavedAndLoadedBack();
    void loadIntoOtherMapLeavesCalibrationAlone();
    void savedMapNamesTheChosenStandard();
    void shiftMapClaimsItsMemory_data();
    void shiftMapClaimsItsMemory();
    void refusedLoadsAreSaid_data();
    void refusedLoadsAreSaid();
    void mapCutShortIsSaid();

private:
    QTemporaryDir dir;
};

void BodyShiftMapTest::init()
{
    initGlobalDefaults();
    buildColorTables();
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
}

void BodyShiftMapTest::mapSavedAndLoadedBack()
{
    Body b;
    const QString name = dir.filePath(QStringLiteral("shift"));
    QVERIFY(calibratedAndSaved(b, name));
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

void BodyShiftMapTest::loadIntoOtherMapLeavesCalibrationAlone()
{
    Body b;
    const QString name = dir.filePath(QStringLiteral("other.emp"));
    QVERIFY(calibratedAndSaved(b, name));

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

// The header names the standard's file as chosen in the panel.
void BodyShiftMapTest::savedMapNamesTheChosenStandard()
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
    QVERIFY(ranToItsEnd(b));
    const QString name = dir.filePath(QStringLiteral("named.emp"));
    b.saveEMap(name);
    QFile f(name);
    QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(14), QStringLiteral("Std File Name           : ") + stdFile);
}

void BodyShiftMapTest::shiftMapClaimsItsMemory_data()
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
void BodyShiftMapTest::shiftMapClaimsItsMemory()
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
        QVERIFY(ranToItsEnd(b));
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
        QVERIFY(ranToItsEnd(b));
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


void BodyShiftMapTest::refusedLoadsAreSaid_data()
{
    QTest::addColumn<QString>("asker");  // "calibration" or "analyzer" panel, or "command"
    QTest::addColumn<QString>("file");   // "missing", "spectrum" or "other size"
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file, from the calibration panel")
        << "calibration" << "missing" << "cannot be opened (No such file or directory)";
    QTest::newRow("a spectrum file, from the analyzer's map 1")
        << "analyzer" << "spectrum" << "not an energy-shift map file";
    QTest::newRow("another size with Chk. Size, from the calibration panel")
        << "calibration" << "other size" << "the map is 8 x 3, the images 5 x 3 (Chk. Size)";
    QTest::newRow("a spectrum file, by a command") << "command" << "spectrum" << "not an energy-shift map file";
    QTest::newRow("missing file, by a command")
        << "command" << "missing" << "cannot be opened (No such file or directory)";
    // Neither may hold the window: a FIFO's open waits for a writer, a
    // device never ends.
    QTest::newRow("a FIFO, by a command") << "command" << "fifo" << "not a regular file";
    QTest::newRow("a device, from the calibration panel") << "calibration" << "device" << "not a regular file";
}

// A map file the window does not load is said, with its name and why: in
// the batch log and on the status bar, and in the panel whose dialog chose
// it; a command's line in the log as the command's. Nothing is loaded.
void BodyShiftMapTest::refusedLoadsAreSaid()
{
    QFETCH(QString, asker);
    QFETCH(QString, file);
    QFETCH(QString, reason);
    QString name = dir.filePath(QStringLiteral("missing.emp"));
    if (file == QLatin1String("fifo")) {
        name = dir.filePath(QStringLiteral("fifo.emp"));
        QFile::remove(name);
        QCOMPARE(::mkfifo(QFile::encodeName(name).constData(), 0600), 0);
    } else if (file == QLatin1String("device")) {
        name = QStringLiteral("/dev/zero");
    } else if (file == QLatin1String("spectrum")) {
        name = dir.filePath(QStringLiteral("cu-foil.dat"));
        QVERIFY(TestUtil::writeTextFile(name, "8900 0.1\n8950 0.5\n9000 1.2\n"));
    } else if (file == QLatin1String("other size")) {
        name = dir.filePath(QStringLiteral("whole.emp"));
        Body w;
        QVERIFY(calibratedAndSaved(w, name));
    }
    Body b;
    if (file == QLatin1String("other size")) {
        fillStack(b);
        b.imageWidth = 5;
        b.calibCtrl->CheckSize->setChecked(true);
    }
    b.show();
    QSignalSpy reports(&b, &Body::finishBatchExec);
    QWidget *panel = nullptr;
    // The start-up batch's end first: the log holds the load's line alone.
    QVERIFY(BodyFixture::startupBatchEnded(b));
    if (asker == QLatin1String("command")) {
        b.execCmdSlot(CmdLine(QStringLiteral("calib_load_map %1").arg(name)), false);
    } else if (asker == QLatin1String("calibration")) {
        panel = b.calibCtrl;
        panel->show();
        QVERIFY(TestUtil::waitForExposed(panel));
        QTest::mouseClick(b.calibCtrl->LoadMap, Qt::LeftButton);
        QVERIFY(b.calibCtrl->loadDialog->isVisible());
        b.calibCtrl->loadDialog->hide();
        emit b.calibCtrl->loadDialog->fileSelected(name);
    } else {
        panel = b.analyzer;
        b.analyzer->show();
        QVERIFY(TestUtil::waitForExposed(panel));
        QTest::mouseClick(b.analyzer->SelMap1, Qt::LeftButton);
        QVERIFY(b.analyzer->map1Dialog.isVisible());
        b.analyzer->map1Dialog.hide();
        emit b.analyzer->map1Dialog.fileSelected(name);
    }
    const QString line = QStringLiteral("%1 not loaded: %2").arg(name, reason);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), (panel ? QStringLiteral("Panel: ") : QString()) + line + "\n");
    QCOMPARE(b.statusBar()->currentMessage(), line);
    if (panel)
        QCOMPARE(PanelNote::shown(panel), line);
    QCOMPARE(PanelNote::shown(b.calibCtrl), panel == b.calibCtrl ? line : QString());
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first().first().toInt(), 142);
    QVERIFY(!b.eShiftMap.holdsValues());
    QCOMPARE(b.calibCtrl->EMPFileName->text(), QString());
    QCOMPARE(b.analyzer->Map1Name->text(), QString());
}

// A map file cut short (a copy that did not finish) loads with a shift of
// 0 where its values are missing, and the user is told how many, naming
// the file: as the panel's line from its dialog, as the command's from a
// command.
void BodyShiftMapTest::mapCutShortIsSaid()
{
    const QString whole = dir.filePath(QStringLiteral("whole-for-cut.emp"));
    {
        Body w;
        QVERIFY(calibratedAndSaved(w, whole));
    }
    QByteArray text = TestUtil::readAll(whole);
    // The header, and the first row of values.
    const qsizetype end = text.indexOf("##-----------------\n") + 20;
    text.truncate(text.indexOf('\n', end) + 1);
    const QString cut = dir.filePath(QStringLiteral("cut.emp"));
    QVERIFY(TestUtil::writeTextFile(cut, text));
    for (const bool byCommand : {true, false}) {
        Body b;
        QVERIFY(BodyFixture::startupBatchEnded(b));
        if (byCommand)
            b.execCmdSlot(CmdLine(QStringLiteral("calib_load_map %1").arg(cut)), false);
        else
            b.calibCtrl->loadEShiftMap(cut);
        QCOMPARE(b.eShiftMap.cond.width, kW);
        QCOMPARE(b.calibCtrl->EMPFileName->text(), cut);
        const QString line = QStringLiteral("%1: %2 of its %3 values are missing (the file ends before them); their "
                                            "pixels take a shift of 0")
                                 .arg(cut)
                                 .arg(kW * (kH - 1))
                                 .arg(kW * kH);
        QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), (byCommand ? QString() : QStringLiteral("Panel: ")) + line + "\n");
        QCOMPARE(b.statusBar()->currentMessage(), line);
    }
}

QTEST_MAIN(BodyShiftMapTest)
#include "BodyShiftMapTest.moc"
