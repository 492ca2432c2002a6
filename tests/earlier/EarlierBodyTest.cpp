#include "mainwindow/Body.h"

#include "analysis/Analyzer.h"
#include "automation/BatchCtrl.h"
#include "automation/BatchDispatcher.h"
#include "automation/CmdLine.h"
#include "common/BodyFixture.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "earlier/Edition.h"
#include "frame/ConfigStore.h"
#include "frame/FieldWidth.h"
#include "frame/Globals.h"
#include "input/ImageFixtures.h"
#include "input/TiffData.h"

#include <QMutex>
#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr int W = 6;
constexpr int H = 6;

// Debug lines of every thread, kept under a lock.
class Lines
{
public:
    Lines()
    {
        active = this;
        previous = qInstallMessageHandler(&Lines::handler);
    }
    ~Lines()
    {
        qInstallMessageHandler(previous);
        active = nullptr;
    }
    QStringList all() const
    {
        QMutexLocker lock(&mutex);
        return lines;
    }
    int count(const QString &start) const
    {
        int n = 0;
        for (const QString &l : all())
            n += l.startsWith(start);
        return n;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg)
    {
        if (!active)
            return;
        QMutexLocker lock(&active->mutex);
        active->lines.append(msg);
    }
    static inline Lines *active = nullptr;
    QtMessageHandler previous = nullptr;
    mutable QMutex mutex;
    QStringList lines;
};

// Four 6 x 6 images at 100 .. 400 eV, each pixel with a spectrum of its own;
// the whole image in blocks of 3 x 3, spectra of the centre pixel.
void addStack(Body &b)
{
    BodyFixture::addStack(b, W, H);
    BodyFixture::selectArea(b, QRect(0, 0, W, H), 1, 1);
}

void enableOnly(Analyzer &a, bool lcf)
{
    a.Sel2DA->setChecked(true);
    a.Sel2DAMLCFA->setChecked(lcf);
    a.Sel2DADEdgeA->setChecked(false);
    a.Sel2DAElemA->setChecked(false);
    a.Sel2DAFVA->setChecked(false);
    a.Sel2DARAA->setChecked(true);
    a.RAAtEV->setText(QStringLiteral("250"));
}

// Everything posted to the batch thread before has been handled.
void syncBatchThread(Body &b)
{
    QMetaObject::invokeMethod(b.batchDispatcher, [] {}, Qt::BlockingQueuedConnection);
    QCoreApplication::processEvents();
}

const QString banner = QStringLiteral("\" =========== Batchs in Config ==============\"");

} // namespace

class EarlierBodyTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    // Runs before any "batch" setting exists.
    void startupBatchWithoutSettings();
    void form();
    void noCommandServer_data();
    void noCommandServer();
    void startupBatchWithoutEnd();
    void scanStartLine_data();
    void scanStartLine();
    void scanEndKeepsTheResultMap();
    void commandDebugLines();
    void analysisCommandTakesNoTag();
    void resultReadoutUnderThePointer();
};

void EarlierBodyTest::initTestCase()
{
    initGlobalDefaults();
    buildColorTables();
    configStore.setValue(QStringLiteral("USE_STARS"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
    Edition::set(Edition::Earlier);
}

void EarlierBodyTest::cleanupTestCase()
{
    Edition::set(Edition::Main);
}

// The banner twice with nothing between; the empty batch ends at once and a
// batch from the batch window then runs.
void EarlierBodyTest::startupBatchWithoutSettings()
{
    Lines lines;
    Body b;
    TU_TRY_VERIFY(b.batchCtrl->BatchLogs->toPlainText().contains(QStringLiteral("end")), 180000);
    syncBatchThread(b);
    const QStringList all = lines.all();
    const qsizetype first = all.indexOf(banner);
    QVERIFY2(first >= 0, qPrintable(all.join('\n')));
    QCOMPARE(all.value(first + 1), banner);
    QVERIFY(all.contains(QStringLiteral("dispacher :: do dispach cmds 0 false")));

    b.batchCtrl->dispatchCmds({QStringLiteral(":echo later")});
    TU_TRY_VERIFY(b.batchCtrl->BatchLogs->toPlainText().contains(QStringLiteral("echo later")), 180000);
    syncBatchThread(b);
}

void EarlierBodyTest::form()
{
    Body b;
    // The form's size, grown only where its fields need it, within the room
    // of the screen.
    const QSize room = FieldWidth::screenRoom(&b);
    QCOMPARE(b.size(), QSize(1011, 1025).expandedTo(b.minimumSizeHint()).boundedTo(room));
    QCOMPARE(b.SelAreaFull->text(), QStringLiteral("Full"));
    for (const char *name : {"frame_16", "DMut", "SigmaPre", "SigmaPost", "SigmaPreLabel", "label_26"})
        QVERIFY2(!b.findChild<QWidget *>(QLatin1String(name)), name);
    QVERIFY(!b.DMut && !b.SigmaPre && !b.SigmaPost);
    // The analyzer panel keeps its form size (as far as the screen has room).
    QCOMPARE(b.analyzer->size(), QSize(1446, 663).expandedTo(b.analyzer->minimumSizeHint()).boundedTo(room));
    // The spectrum at a point is shown without the read-outs.
    addStack(b);
    b.curX = 2;
    b.curY = 3;
    QSignalSpy position(&b, &Body::currentPosition);
    b.showXafsSpectrum();
    QCOMPARE(position.size(), 1);
    QCOMPARE(b.PosX->text(), QStringLiteral("   2"));
}

void EarlierBodyTest::noCommandServer_data()
{
    QTest::addColumn<bool>("earlier");
    QTest::newRow("earlier") << true;
    QTest::newRow("main") << false;
}

// Whatever the settings say, the earlier edition listens for no controller.
void EarlierBodyTest::noCommandServer()
{
    QFETCH(bool, earlier);
    configStore.setValue(QStringLiteral("USE_SERVER"), QStringLiteral("1"));
    Edition::set(earlier ? Edition::Earlier : Edition::Main);
    Body b;
    Edition::set(Edition::Earlier);
    QCOMPARE(b.ctLink.isListening(), !earlier);
}

// The configured lines, listed between the banners, run without ":end" and
// end after the last.
void EarlierBodyTest::startupBatchWithoutEnd()
{
    configStore.setValue(QStringLiteral("batch"), QStringLiteral(":echo"), QStringLiteral(":echo first"));
    configStore.setValue(QStringLiteral("batch"), QStringLiteral(":echo"), QStringLiteral(":echo second"));
    Lines lines;
    Body b;
    TU_TRY_VERIFY(b.batchCtrl->BatchLogs->toPlainText().contains(QStringLiteral("end")), 180000);
    syncBatchThread(b);
    const QStringList all = lines.all();
    const qsizetype first = all.indexOf(banner);
    QVERIFY2(first >= 0, qPrintable(all.join('\n')));
    QCOMPARE(all.mid(first, 4),
             (QStringList{banner, "\":echo first\"", "\":echo second\"", banner}));
    QVERIFY(all.contains(QStringLiteral("dispacher :: do dispach cmds 2 false")));
    const QString log = b.batchCtrl->BatchLogs->toPlainText();
    QVERIFY(log.indexOf(QStringLiteral("echo second")) < log.indexOf(QStringLiteral("end")));
}

void EarlierBodyTest::scanStartLine_data()
{
    QTest::addColumn<bool>("lcf");
    QTest::newRow("with LCF") << true;
    QTest::newRow("without LCF") << false;
}

// One line with the scan condition when the linear-combination analysis is
// on, none otherwise.
void EarlierBodyTest::scanStartLine()
{
    QFETCH(bool, lcf);
    Body b;
    addStack(b);
    enableOnly(*b.analyzer, lcf);
    Lines lines;
    QSignalSpy reports(&b, &Body::finishBatchExec);
    b.start2DAnalysis0();
    QVERIFY(b.analyzing);
    TU_TRY_COMPARE(reports.size(), 1, 180000);
    const QString expected =
        QStringLiteral("setup for LCF/MLCF \"Area(6,6), Bin(1,1), x(0,6,3), y(0,6,3), idx(1,1)\"");
    QCOMPARE(lines.all().count(expected), lcf ? 1 : 0);
    QCOMPARE(lines.count(QStringLiteral("setup for")), lcf ? 1 : 0);
}

// The report of the end is the step's last act: the display keeps the
// result map the regeneration put there, also over a chosen shift map.
void EarlierBodyTest::scanEndKeepsTheResultMap()
{
    Body b;
    addStack(b);
    enableOnly(*b.analyzer, false);
    b.analyzer->ShowDMuT->click();
    b.ShowShiftMap->setChecked(true);
    QCOMPARE(b.dispA->overlay, &b.eShiftMap);
    Analyzed2DRes *atReport = nullptr;
    connect(&b, &Body::finishBatchExec, this, [&](int id) {
        if (id == 116)
            atReport = b.dispA->overlay;
    });
    b.start2DAnalysis0();
    QVERIFY(b.analyzing);
    TU_TRY_VERIFY(atReport, 180000);
    QVERIFY(!b.analyzing);
    QTest::qWait(50);
    QCOMPARE(atReport, &b.analyzer->raDMutMap);
    QCOMPARE(b.dispA->overlay, &b.analyzer->raDMutMap);
    QCOMPARE(b.analyzer->Progress->text().trimmed(), QStringLiteral("100.00"));
}

// Each command acts, writes its line and reports once.
void EarlierBodyTest::commandDebugLines()
{
    const QList<QPair<QString, QString>> cases{{"cbar_set_range 10 200", "setting cbar 10 200"},
                                               {"cbar_set_range x", "setting cbar 0 0"},
                                               {"cbar_set_all", "cbar set all"},
                                               {"select_qs_fitted_eShift 1", "QS Eshift"}};
    Body b;
    for (const auto &[line, debugLine] : cases) {
        QSignalSpy reports(&b, &Body::finishBatchExec);
        Lines lines;
        b.execCmdSlot(CmdLine(line), false);
        QVERIFY2(lines.all().count(debugLine) == 1, qPrintable(line));
        QCOMPARE(reports.size(), 1);
        if (line == QLatin1String("cbar_set_range 10 200")) {
            QCOMPARE(b.CBar->min, 10.0);
            QCOMPARE(b.CBar->max, 200.0);
        }
    }
    QVERIFY(b.QuadSurfFittedEShift->isChecked());
}

// A parameter of the analysis commands is ignored: nothing stores it.
void EarlierBodyTest::analysisCommandTakesNoTag()
{
    Body b;
    addStack(b);
    enableOnly(*b.analyzer, false);
    QSignalSpy reports(&b, &Body::finishBatchExec);
    b.execCmdSlot(CmdLine(QStringLiteral("analyzer_exec_2da tagA")), false);
    QVERIFY(b.analyzing);
    TU_TRY_VERIFY(!b.analyzing, 180000);
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first().first().toInt(), 116);
    QVERIFY(b.analyzer->twoDASaveAdditionalTag().isEmpty());
}

// Four significant digits, thousands separated; the cursor of Value stays
// where setting the text left it.
void EarlierBodyTest::resultReadoutUnderThePointer()
{
    Body b;
    addStack(b);
    b.ShowResAnalysis->setChecked(true);
    b.analyzer->ShowDEdge->setChecked(true);
    Analyzed2DRes &m = b.analyzer->dEdgeMap;
    AnalyzeCond ac;
    ac.init(W, H, 0, 0, QRectF(0, 0, W, H), -1, -1);
    m.setCond(ac);
    do
        m.setData(ac.ix, ac.iy, 0, 0, 8984.36029);
    while (ac.step());
    for (double &c : m.surfaceFit.c)
        c = 0;
    m.surfaceFit.c[5] = 30000;  // the fitted surface is 30000 everywhere
    // Ten screen pixels to an image pixel; the pointer over pixel (3, 2).
    b.dispA->cc.setScreen(0, 0, 10 * W, 10 * H);
    b.dispA->cc.setReal(0, 0, W, H);
    b.dispA->mc.x = 35;
    b.dispA->mc.y = 25;
    b.onMouseMovedInDispA();
    QCOMPARE(b.Value->text(), QStringLiteral("8,984"));
    QCOMPARE(b.Value->cursorPosition(), int(b.Value->text().size()));
    QCOMPARE(b.Value2->text(), QStringLiteral("3e+04"));
}

QTEST_MAIN(EarlierBodyTest)
#include "EarlierBodyTest.moc"
