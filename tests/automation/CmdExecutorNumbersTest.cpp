// Every command of the command table, sent extreme numbers after a small
// load, with a result map on show: each reports once, costs the GUI thread
// less than a second with the repaint that follows, and leaves the window
// usable. Run under the sanitizers, an overflow or an out-of-range
// conversion anywhere on the way ends the test.

#include "analysis/Analyzer.h"
#include "automation/CmdLine.h"
#include "automation/CmdTables.h"
#include "common/BodyFixture.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "display/DispA.h"
#include "display/ImgDispA.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "input/TiffData.h"
#include "mainwindow/Body.h"
#include "spectra/XafsView.h"

#include <QDir>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <ctime>
#include <memory>

namespace {

constexpr int W = 6;
constexpr int H = 6;
// More parameters than any command reads.
constexpr int kSlots = 6;

// CPU time of the calling thread in ms: what a command costs the GUI thread,
// however busy the machine is.
qint64 threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void exec(Body &b, const QString &line)
{
    b.execCmdSlot(CmdLine(line), false);
}

// The images of the small load, shown, as after a load.
void reload(Body &b)
{
    BodyFixture::addStack(b, W, H);
    b.showData(0);
}

} // namespace

class CmdExecutorNumbersTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void extremeNumbers_data();
    void extremeNumbers();
    void windowStillWorks();

private:
    std::unique_ptr<Body> body;
    QTemporaryDir tmp;
    QString cwd;
};

void CmdExecutorNumbersTest::initTestCase()
{
    initGlobalDefaults();
    buildColorTables();
    initCmdTables();
    for (const char *key : {"USE_STARS", "USE_TCP", "USE_SERVER"})
        configStore.setValue(QLatin1String(key), QStringLiteral("0"));
    // Saves land here; a pattern load of the working directory finds nothing.
    QVERIFY(tmp.isValid());
    cwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(tmp.path()));

    body = std::make_unique<Body>();
    Body &b = *body;
    b.resize(900, 700);
    b.show();
    QVERIFY(TestUtil::waitForExposed(&b));
    reload(b);
    // A residual-absorption map of every pixel, so that each repaint walks
    // the scan area for the statistics.
    QSignalSpy spy(&b, &Body::finishBatchExec);
    for (const char *line : {"select_region 0 0 6 6", "set_analyze_w 0", "set_analyze_h 0", "set_view_w 0",
                             "set_view_h 0", "analyzer_select_main_mode_2da", "analyzer_sub_mode 0 0 0 0 1 0",
                             "analyzer_set_ra_energy 250", "analyzer_set_ra_factor 1", "analyzer_exec_2da",
                             "select_disp_image_analyzed", "stats_show_window 1"})
        exec(b, QLatin1String(line));
    TU_TRY_VERIFY(std::any_of(spy.cbegin(), spy.cend(),
                              [](const QList<QVariant> &r) { return r.first().toInt() == 116; }),
                  180000);
    QVERIFY(b.analyzer->currentMap());
}

void CmdExecutorNumbersTest::cleanupTestCase()
{
    body.reset();
    QDir::setCurrent(cwd);
}

void CmdExecutorNumbersTest::extremeNumbers_data()
{
    QTest::addColumn<QString>("line");

    // Every command of the table but quit, which ends the program without a
    // report; a new command is sent these values without being listed here.
    const QStringList values{"-2147483648", "-1", "0", "2147483647", "1e300", "nan", ""};
    QSet<QString> seen;
    // Value after value, so that each command meets what the earlier ones
    // left (a huge region, then zoom_in; huge half sizes, then a scan).
    for (const QString &v : values) {
        // The value in every place, and after two zeros (one corner at the
        // origin, the other far out).
        const QStringList all(kSlots, v);
        QStringList corner(kSlots, v);
        corner[0] = corner[1] = QStringLiteral("0");
        for (const QStringList &params : {all, corner}) {
            for (const ExCmdName &cmd : std::as_const(exCmdTable)) {
                if (cmd.id == quit || cmd.id == not_ex_cmd)
                    continue;
                const QString line = (cmd.name + QLatin1Char(' ') + params.join(QLatin1Char(' '))).trimmed();
                if (seen.contains(line))
                    continue;
                seen.insert(line);
                QTest::newRow(qPrintable(line)) << line;
            }
        }
    }
}

// The GUI thread's CPU for one line and its repaint. The faults this guards
// against cost 11 s to minutes; instrumented code runs a few times slower
// than the program and a loaded machine slows it further.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 lineCpuLimitMs = 4000;
#else
constexpr qint64 lineCpuLimitMs = 1000;
#endif

void CmdExecutorNumbersTest::extremeNumbers()
{
    QFETCH(QString, line);
    Body &b = *body;
    QSignalSpy spy(&b, &Body::finishBatchExec);
    const qint64 start = threadCpuMs();
    exec(b, line);
    // A report that waits for a loader or the analysis worker may take
    // longer on a loaded machine; the GUI thread's own share may not.
    TU_TRY_VERIFY(!spy.isEmpty(), 10000);
    // The window is drawn with what the command left: the cursor, the
    // selection, the statistics of the scan area.
    b.dispA->grab();
    b.stats.grab();
    const qint64 ms = threadCpuMs() - start;
    QVERIFY2(ms < lineCpuLimitMs, qPrintable(QStringLiteral("%1 ms of CPU").arg(ms)));
    QTest::qWait(5);
    QCOMPARE(spy.size(), 1);

    // A command still works after it; a cleared stack is loaded again.
    if (b.i1Data.isEmpty())
        reload(b);
    spy.clear();
    exec(b, QStringLiteral("move_position 2 3"));
    QCOMPARE(spy.size(), 1);
}

// After all of that, sane commands give sane results.
void CmdExecutorNumbersTest::windowStillWorks()
{
    Body &b = *body;
    if (b.i1Data.isEmpty())
        reload(b);
    QSignalSpy spy(&b, &Body::finishBatchExec);
    for (const char *line : {"select_disp_image_i1", "seek_image 0", "select_region 0 0 6 6", "set_view_w 0",
                             "set_view_h 0", "set_analyze_w 0", "set_analyze_h 0", "scale_reset"})
        exec(b, QLatin1String(line));
    // The pointer is placed through the mapping of the last paint.
    b.dispA->repaint();
    exec(b, QStringLiteral("move_position 2 3"));
    QCOMPARE(spy.size(), 9);
    QCOMPARE(b.curX, 2);
    QCOMPARE(b.curY, 3);
    QCOMPARE(b.spectrumView->target.points.size(), 4);
    b.dispA->grab();
}

QTEST_MAIN(CmdExecutorNumbersTest)
#include "CmdExecutorNumbersTest.moc"
