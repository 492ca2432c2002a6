#include "automation/CmdExecutor.h"

#include "analysis/Analyzer.h"
#include "automation/BatchCtrl.h"
#include "automation/CmdExecutorFixtures.h"
#include "common/TestUtil.h"

#include <QDirIterator>
#include <QStatusBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

using namespace CmdExecutorFixtures;

namespace {

// The stack of addStack on show, and the edge-position map the result map
// shown.
void showStackAndEdgeMap(Body &b)
{
    addStack(b);
    b.showData(0);
    b.analyzer->ShowDEdge->setChecked(true);
}

} // namespace

// Save lines: a save with nothing to save writes nothing and says so, a
// save that cannot write says why, and a numbered save stays in the folder
// its name chose.
class CmdExecutorSavesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void numberedSavesStayInTheChosenFolder();
    void savesWithNothingToSaveWriteNothing_data();
    void savesWithNothingToSaveWriteNothing();
    void savesAfterAScanThatRecordedNothingWriteNothing();
    void saveThatCannotWriteSaysWhy();
};

void CmdExecutorSavesTest::initTestCase()
{
    defaultsWithLinksOff();
}

// A number that arrives with save_image_w_num becomes part of the file name
// only when it cannot lead out of the folder the file name chose.
void CmdExecutorSavesTest::numberedSavesStayInTheChosenFolder()
{
    Body b;
    addStack(b);
    b.showData(0);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString shots = out.path() + QStringLiteral("/shots/");
    QVERIFY(QDir().mkpath(shots));
    auto everyFile = [&out] {
        QStringList files;
        QDirIterator it(out.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    };
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, QStringLiteral("save_image_w_num %1img.png 7").arg(shots));
    QVERIFY2(QFileInfo::exists(shots + QStringLiteral("img-7.png")), qPrintable(everyFile().join(' ')));
    const QStringList before = everyFile();
    for (const char *num : {"../7", "..", "a/b", "c:x", "d\\e"})
        exec(b, QStringLiteral("save_image_w_num %1img.png %2").arg(shots, QLatin1String(num)));
    QCOMPARE(everyFile(), before);
    QCOMPARE(idsOf(spy), QList<int>({65, 65, 65, 65, 65, 65}));
}

void CmdExecutorSavesTest::savesWithNothingToSaveWriteNothing_data()
{
    QTest::addColumn<QStringList>("setup");
    QTest::addColumn<QString>("save");
    QTest::addColumn<QString>("told");
    const QStringList elements{"analyzer_target_elements Cu", "select_disp_image_analyzed"};
    QTest::newRow("image after new target elements")
        << elements << "save_image $Dpic.png" << "$Dpic.png not saved: the display shows no picture";
    QTest::newRow("text data after new target elements")
        << (QStringList(elements) << "saveDataCfg_save_as_text") << "save_data $Dmap"
        << "$Dmap-0.dat not saved: the selected map holds no values";
    QTest::newRow("tiff data after new target elements")
        << (QStringList(elements) << "saveDataCfg_save_as_tiff") << "save_data $Dmap"
        << "$Dmap-0.tif not saved: the selected map holds no values";
    // An element analysis leaves the edge-position map, shown, empty.
    const QStringList elementRun{"select_region 0 0 6 6", "set_analyze_w 2", "set_analyze_h 2",
                                 "analyzer_select_main_mode_2da", "analyzer_sub_mode 0 0 0 1 0 0",
                                 "analyzer_target_elements Cu", "analyzer_exec_elems",
                                 "select_disp_image_analyzed"};
    QTest::newRow("image of the edge map after an element run")
        << elementRun << "save_image $Dpic.png" << "$Dpic.png not saved: the display shows no picture";
    QTest::newRow("data of the edge map after an element run")
        << (QStringList(elementRun) << "saveDataCfg_save_as_text") << "save_data $Dmap"
        << "$Dmap-0.dat not saved: the selected map holds no values";
    QTest::newRow("spectra without images")
        << QStringList{"clear_I1_files"} << "save_spectra $Dsp"
        << "$Dsp not saved: no spectrum at the position";
}

// After a scan whose area lies wholly off the image the maps hold no value:
// the picture and data saves refuse as they do for a map never filled.
void CmdExecutorSavesTest::savesAfterAScanThatRecordedNothingWriteNothing()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString d = out.path() + QLatin1Char('/');
    Body b;
    showStackAndEdgeMap(b);
    for (const char *line : {"select_region 20 20 26 26", "set_analyze_w 1", "set_analyze_h 1",
                             "analyzer_select_main_mode_2da", "analyzer_sub_mode 0 1 0 0 0 0", "analyzer_exec_2da",
                             "select_disp_image_analyzed"}) {
        QSignalSpy done(&b, &Body::finishBatchExec);
        exec(b, QLatin1String(line));
        TU_TRY_COMPARE(done.size(), 1, 180000);
    }
    QTest::qWait(50);
    QVERIFY(b.batchCtrl->BatchLogs->toPlainText().contains(
        QLatin1String("2D analysis: no block of the area lies on the image; the maps hold no value")));
    const QList<QPair<QString, QString>> saves{
        {"save_image $Dpic.png", "$Dpic.png"},
        {"saveDataCfg_save_as_text", QString()},
        {"save_data $Dmap", "$Dmap-0.dat"},
        {"saveDataCfg_save_as_tiff", QString()},
        {"save_data $Dmap", "$Dmap-0.tif"},
    };
    for (const auto &[line, refused] : saves) {
        b.batchCtrl->BatchLogs->clear();
        QSignalSpy spy(&b, &Body::finishBatchExec);
        exec(b, QString(line).replace(QLatin1String("$D"), d));
        QCOMPARE(spy.size(), 1);
        const QString told = refused.isEmpty() ? QString()
                                               : QString(refused).replace(QLatin1String("$D"), d)
                                                     + QStringLiteral(" not saved: the selected map holds no values\n");
        QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), told);
        if (!told.isEmpty())
            QCOMPARE(b.statusBar()->currentMessage(), told.trimmed());
    }
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

// A save with nothing to save writes no file (no colour bar, no information
// file) and says so in the batch window's log; the command reports at once.
void CmdExecutorSavesTest::savesWithNothingToSaveWriteNothing()
{
    QFETCH(QStringList, setup);
    QFETCH(QString, save);
    QFETCH(QString, told);
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString d = out.path() + QLatin1Char('/');
    Body b;
    showStackAndEdgeMap(b);
    for (const QString &line : std::as_const(setup)) {
        QSignalSpy done(&b, &Body::finishBatchExec);
        exec(b, QString(line).replace(QLatin1String("$D"), d));
        TU_TRY_COMPARE(done.size(), 1, 180000);
    }
    QTest::qWait(50);
    b.batchCtrl->BatchLogs->clear();
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, QString(save).replace(QLatin1String("$D"), d));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    told.replace(QLatin1String("$D"), d);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), told + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), told);
}

// A picture saved below a regular file: each of its files (the picture, its
// colour bar, its information) is said as not written, with the system's
// reason, in the command's own lines; the command reports at once.
void CmdExecutorSavesTest::saveThatCannotWriteSaysWhy()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString d = out.path() + QLatin1Char('/');
    QVERIFY(TestUtil::writeTextFile(d + QStringLiteral("block"), "a file"));
    Body b;
    addStack(b);
    b.showData(0);
    QTest::qWait(50);
    b.batchCtrl->BatchLogs->clear();
    QSignalSpy spy(&b, &Body::finishBatchExec);
    exec(b, QStringLiteral("save_image %1block/pic.png").arg(d));
    QCOMPARE(idsOf(spy), QList<int>{64});
    const QString why = qt_error_string(ENOTDIR);
    QStringList told;
    for (const char *name : {"pic.png", "pic-cBar.png", "pic.info"})
        told << QStringLiteral("Can't write %1block/%2: %3").arg(d, QLatin1String(name), why);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), told.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), told.last());
    QCOMPARE(TestUtil::readAll(d + QStringLiteral("block")), QByteArray("a file"));
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"block"});
}

QTEST_MAIN(CmdExecutorSavesTest)
#include "CmdExecutorSavesTest.moc"
