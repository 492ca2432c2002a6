// The end of the program with its main window, set up as main sets it up
// (Body::endProgramAtFinishing), in the event loop of the application
// itself: closing the window ends the loop whatever runs or waits, and the
// command server's port is free the moment the window closes, for another
// program to listen on.

#include "mainwindow/Body.h"

#include "analysis/Analyzer.h"
#include "automation/BatchCtrl.h"
#include "automation/CmdLine.h"
#include "common/BodyFixture.h"
#include "common/RemoteFixture.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "input/SelectDataFiles.h"
#include "input/TiffData.h"
#include "input/TiffWriter.h"
#include "spectra/SpectrumFixtures.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

using RemoteFixture::writeRampTiff;

enum Work {
    PanelLoad,               // a New I1 stack from the panel, its reader held
    ScanWaitingForPanelLoad, // and a controller's scan waiting for it
    BatchLoad,               // a batch line's load, its reader held
    ScanInRuns,              // a scan under way
    Calibration,             // a calibration under way
    PanelShownLate           // a panel shown by an event queued before the quit
};

} // namespace

class ProgramEndTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void closingEndsTheProgram_data();
    void closingEndsTheProgram();
};

void ProgramEndTest::initTestCase()
{
    RemoteFixture::defaultsWithServerOn();
}

void ProgramEndTest::closingEndsTheProgram_data()
{
    QTest::addColumn<int>("work");
    QTest::newRow("a New stack loading from the panel") << int(PanelLoad);
    QTest::newRow("a controller's scan waiting for the panel's load") << int(ScanWaitingForPanelLoad);
    QTest::newRow("a batch line's load") << int(BatchLoad);
    QTest::newRow("a scan in runs") << int(ScanInRuns);
    QTest::newRow("a calibration") << int(Calibration);
    QTest::newRow("a panel shown by an event queued before the quit") << int(PanelShownLate);
}

void ProgramEndTest::closingEndsTheProgram()
{
    QFETCH(int, work);
    constexpr int Wait = 120000;
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QStringList files;
    for (int k = 0; k < 8; ++k) {
        files << tmp.filePath(QStringLiteral("s_%1.tif").arg(8950 + 10 * k));
        QVERIFY(writeRampTiff(files.last(), quint16(1000 + 30 * k * k)));
    }
    // A load's fourth file holds its reader until the test lets it go.
    const QStringList held = files.mid(0, 3) << tmp.filePath(QStringLiteral("hold.tif")) << files.mid(3);
    TestUtil::LineGate gate(QStringLiteral("hold.tif"));
    auto body = std::make_unique<Body>();
    Body &b = *body;
    // Before the window goes, whatever the row's end: its loader waits for
    // the held reader.
    auto letGo = qScopeGuard([&gate] { gate.release.release(); });
    b.endProgramAtFinishing();
    for (const char *line : {"eng_by_name_i1", "set_i1_energy_pattern \\d\\d\\d\\d(?=\\.tif)", "eng_by_name_factor_i1 1",
                             "Use_I0 0", "set_analyze_w 0", "set_analyze_h 0", "set_view_w 0", "set_view_h 0",
                             "analyzer_select_main_mode_2da", "analyzer_sub_mode 0 0 0 0 1 0",
                             "analyzer_set_ra_energy 8990"})
        b.execCmdSlot(CmdLine(QLatin1String(line)), false);
    const quint16 port = b.ctLink.listenPort();
    QVERIFY(port != 0);
    QTcpSocket peer;
    QByteArray heard;
    connect(&peer, &QTcpSocket::readyRead, &peer, [&] { heard += peer.readAll(); });
    peer.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(peer.waitForConnected(5000));
    TU_TRY_COMPARE(b.ctLink.connectionList().size(), 1, Wait);
    b.show();

    const auto readerHeld = [&] {
        return TestUtil::waitFor([&gate] { return gate.entered.tryAcquire(); }, Wait)
               && TestUtil::waitFor([&b] { return b.i1Data.size() == 3; }, Wait);
    };
    switch (Work(work)) {
    case PanelLoad:
    case ScanWaitingForPanelLoad:
        emit b.SelectI1Files->filesSelected(held, true);
        QVERIFY(readerHeld());
        if (work == ScanWaitingForPanelLoad) {
            peer.write("analyzer_exec_2da pe\n");
            TU_TRY_COMPARE(heard, QByteArray("IsBusy 1\n"), Wait);
            TU_TRY_VERIFY(b.batchCtrl->BatchLogs->toPlainText().contains(QLatin1String("analyzer_exec_2da : pe")),
                          Wait);
        }
        break;
    case BatchLoad:
        b.batchCtrl->BatchCmds->setPlainText(QStringLiteral("load_I1_files NEW ") + held.join(QLatin1Char(' ')));
        b.batchCtrl->Exec->click();
        QVERIFY(readerHeld());
        break;
    case ScanInRuns:
    case PanelShownLate:
    {
        // (Waited for without an event loop of its own: the exit of the
        // application's loop in an earlier row ends every loop begun after it.)
        QSignalSpy loaded(&b, &Body::finishBatchExec);
        b.readI1Files(files, true);
        TU_TRY_VERIFY(loaded.size() == 1 && !b.analyzer->isPending(), Wait);
        QCOMPARE(b.i1Data.size(), files.size());
    }
        if (work == ScanInRuns) {
            b.start2DAnalysis0();
            QVERIFY(b.analyzing);
        }
        break;
    case Calibration: {
        BodyFixture::addEdgeStack(b, 8980);
        b.FluoType->setChecked(true);
        SpectrumFixtures::Shape shape;
        b.stdSpectrum = XafsSpectrum(SpectrumFixtures::edgeSeries(shape, shape.edge - 60, 1.0, 140), "std", 1, 0,
                                     SuggestElm());
        b.execCalibration();
        QVERIFY(b.calibrating);
        break;
    }
    }

    // The close as the window manager asks for it, on the loop's first turn;
    // another program takes the port as it returns.
    bool listeningAfterClose = true;
    bool portTaken = false;
    QTcpServer other;
    QMetaObject::invokeMethod(
        &b,
        [&] {
            b.close();
            listeningAfterClose = b.ctLink.isListening();
            portTaken = other.listen(QHostAddress::LocalHost, port);
        },
        Qt::QueuedConnection);
    if (work == PanelShownLate)
        QMetaObject::invokeMethod(b.analyzer, [&b] { b.analyzer->show(); }, Qt::QueuedConnection);
    // A loop the program does not end fails the row.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    watchdog.start(Wait);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!listeningAfterClose);
    QVERIFY(portTaken);
    TU_TRY_COMPARE(peer.state(), QAbstractSocket::UnconnectedState, Wait);

    // The window goes with what still runs, the held reader let go first.
    letGo.dismiss();
    gate.release.release();
    body.reset();
}

QTEST_MAIN(ProgramEndTest)
#include "ProgramEndTest.moc"
