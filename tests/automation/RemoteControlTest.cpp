#include "mainwindow/Body.h"

#include "analysis/Analyzer.h"
#include "automation/BatchCtrl.h"
#include "automation/CmdLine.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "input/TiffData.h"
#include "input/TiffWriter.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A 6 x 6 16-bit TIFF image whose pixel (x, y) is v + 10 x + 30 y.
bool writeRampTiff(const QString &fname, quint16 v)
{
    QList<quint16> samples;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            samples.append(quint16(v + 10 * x + 30 * y));
    return TiffWriter().writeTiff16(fname, 6, 6, samples.constData());
}

} // namespace

// An outside controller, played by a socket of the test, drives the program
// over the command link on loopback: it loads a stack and runs a 2D analysis
// and is told when the program is busy and when it is idle again.
class RemoteControlTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void controllerLoadsAndAnalyses();
    void everyLineTakenIsReported_data();
    void everyLineTakenIsReported();

private:
    QTemporaryDir empty;
};

void RemoteControlTest::initTestCase()
{
    QVERIFY(empty.isValid());
}

void RemoteControlTest::controllerLoadsAndAnalyses()
{
    initGlobalDefaults();
    buildColorTables();
    configStore.setValue(QStringLiteral("USE_STARS"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_TCP"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_SERVER"), QStringLiteral("1"));
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));

    // Eight 6 x 6 images whose names give their energies; every pixel has a
    // spectrum of its own.
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.path() + QLatin1Char('/');
    constexpr int n = 8;
    for (int k = 0; k < n; ++k)
        QVERIFY(writeRampTiff(dir + QStringLiteral("s_%1.tif").arg(8950 + 10 * k), quint16(1000 + 100 * k * k)));

    Body b;
    QVERIFY(b.ctLink.isListening());
    for (const char *line : {"eng_by_name_i1", "set_i1_energy_pattern \\d\\d\\d\\d(?=\\.tif)", "eng_by_name_factor_i1 1",
                             "Use_I0 0", "set_analyze_w 1", "set_analyze_h 1", "set_view_w 0", "set_view_h 0",
                             "select_region 0 0 6 6", "analyzer_select_main_mode_2da",
                             "analyzer_sub_mode 0 0 0 0 1 0", "analyzer_set_ra_energy 8990",
                             "analyzer_set_ra_factor 1"})
        b.execCmdSlot(CmdLine(QLatin1String(line)), false);

    QTcpSocket controller;
    QByteArray heard;
    connect(&controller, &QTcpSocket::readyRead, &controller, [&] { heard += controller.readAll(); });
    controller.connectToHost(QHostAddress::LocalHost, b.ctLink.listenPort());
    QVERIFY(controller.waitForConnected(5000));
    QTRY_COMPARE_WITH_TIMEOUT(b.ctLink.connectionList().size(), 1, 180000);

    // A command the link does not take gets no reply and does nothing.
    controller.write("myName ctrl1\nload_I0_files NEW " + dir.toUtf8() + "s_8950.tif\n");
    QTest::qWait(300);
    QCOMPARE(heard, QByteArray());
    QCOMPARE(b.ctLink.connectionList().first()->name, QStringLiteral("ctrl1"));
    QVERIFY(b.i0Data.isEmpty());

    controller.write("load_I1_files_of_pattern NEW " + dir.toUtf8() + " *.tif\n");
    QTRY_COMPARE_WITH_TIMEOUT(heard, QByteArray("IsBusy 1\nIsBusy 0 load_I1_files_of_pattern\n"), 180000);
    QCOMPARE(b.i1Data.size(), n);
    QCOMPARE(b.i1Data.last()->energy, 8950.0 + 10 * (n - 1));
    QVERIFY(b.ShowData->isChecked());

    // A line that arrives in two pieces is one command.
    heard.clear();
    controller.write("analyzer_exec");
    controller.flush();
    QTest::qWait(100);
    controller.write("_2da tcp\n");
    QTRY_COMPARE_WITH_TIMEOUT(heard, QByteArray("IsBusy 1\nIsBusy 0 analyzer_exec_2da\n"), 180000);
    QVERIFY(!b.analyzing);
    QVERIFY(b.ShowResAnalysis->isChecked());
    QCOMPARE(b.analyzer->twoDASaveAdditionalTag(), QStringLiteral("tcp"));
    // Each block of 3 x 3 pixels analysed on its own spectrum.
    QSet<double> rests;
    for (int x : {1, 4})
        for (int y : {1, 4})
            rests.insert(b.analyzer->raRestMap.valueAt(x, y));
    QCOMPARE(rests.size(), 4);
    QCOMPARE(b.ctLink.pendingCount(), 0);

    // A line that ends in a continuation mark is one command like any other:
    // every report comes and the link is idle again.
    heard.clear();
    controller.write("analyzer_exec_2da tcp2 \\\n");
    QTRY_COMPARE_WITH_TIMEOUT(heard, QByteArray("IsBusy 1\nIsBusy 0 analyzer_exec_2da\n"), 180000);
    QCOMPARE(b.analyzer->twoDASaveAdditionalTag(), QStringLiteral("tcp2"));
    QCOMPARE(b.ctLink.pendingCount(), 0);
}

void RemoteControlTest::everyLineTakenIsReported_data()
{
    QTest::addColumn<QStringList>("before"); // a batch of the batch window run first
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("stop"); // the batch window's Stop once the link is busy
    QTest::addColumn<QByteArray>("idle");

    const QByteArray dir = empty.path().toUtf8() + '/';
    QTest::newRow("load of a missing file")
        << QStringList() << "load_I1_files NEW " + dir + "none.tif\n" << false << QByteArray("load_I1_files");
    QTest::newRow("pattern with a comment") << QStringList() << "load_I1_files_of_pattern new " + dir + " *.tif # c\n"
                                            << false << QByteArray("load_I1_files_of_pattern");
    QTest::newRow("continuation mark")
        << QStringList() << QByteArray("analyzer_exec_2da x \\\n") << false << QByteArray("analyzer_exec_2da");
    // 100,000 keys of 6 characters whose value has 12: 1.2M characters.
    QTest::newRow("substitution over the bound")
        << QStringList{":let Long abcdefghijkl", ":end"}
        << "load_I1_files_of_pattern NEW " + QByteArray("$Long$").repeated(100000) + '\n' << false
        << QByteArray("load_I1_files_of_pattern");
    QTest::newRow("parameter empty after substitution")
        << QStringList{":let Empty", ":end"} << QByteArray("analyzer_exec_2da $Empty$\n") << false
        << QByteArray("analyzer_exec_2da");
    QTest::newRow("after a comment block left open")
        << QStringList{":rem_start", ":end"} << QByteArray("analyzer_exec_2da r\n") << false
        << QByteArray("analyzer_exec_2da");
    QTest::newRow("behind a batch of control lines")
        << QStringList{":for i 1 20000", ":next i", ":end"} << QByteArray("analyzer_exec_2da r\n") << false
        << QByteArray("analyzer_exec_2da");
    QTest::newRow("Stop while waiting behind a batch")
        << QStringList{":for i 1 2000000000", ":next i", ":end"} << QByteArray("analyzer_exec_2da r\n") << true
        << QByteArray("analyzer_exec_2da");
}

// Whatever becomes of a line the link hands on (carried out, refused by the
// interpreter, dropped by Stop), the controller is told when the program is
// idle again, and the next command is served and reported too.
void RemoteControlTest::everyLineTakenIsReported()
{
    QFETCH(QStringList, before);
    QFETCH(QByteArray, line);
    QFETCH(bool, stop);
    QFETCH(QByteArray, idle);

    initGlobalDefaults();
    buildColorTables();
    configStore.setValue(QStringLiteral("USE_STARS"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_TCP"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_SERVER"), QStringLiteral("1"));
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
    Body b;
    QVERIFY(b.ctLink.isListening());
    QTcpSocket controller;
    QByteArray heard;
    connect(&controller, &QTcpSocket::readyRead, &controller, [&] { heard += controller.readAll(); });
    controller.connectToHost(QHostAddress::LocalHost, b.ctLink.listenPort());
    QVERIFY(controller.waitForConnected(5000));
    QTRY_COMPARE_WITH_TIMEOUT(b.ctLink.connectionList().size(), 1, 180000);

    if (!before.isEmpty())
        b.batchCtrl->dispatchCmds(before);
    controller.write(line);
    if (stop) {
        QTRY_COMPARE_WITH_TIMEOUT(heard, QByteArray("IsBusy 1\n"), 180000);
        QTest::qWait(100);
        QCOMPARE(heard, QByteArray("IsBusy 1\n"));
        b.batchCtrl->Stop->click();
    }
    QTRY_COMPARE_WITH_TIMEOUT(heard, "IsBusy 1\nIsBusy 0 " + idle + '\n', 60000);
    QCOMPARE(b.ctLink.pendingCount(), 0);

    heard.clear();
    controller.write("analyzer_exec_2da probe\n");
    QTRY_COMPARE_WITH_TIMEOUT(heard, QByteArray("IsBusy 1\nIsBusy 0 analyzer_exec_2da\n"), 180000);
    QCOMPARE(b.ctLink.pendingCount(), 0);
}

QTEST_MAIN(RemoteControlTest)
#include "RemoteControlTest.moc"
