#include "mainwindow/Body.h"

#include "automation/BatchCtrl.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "input/SelectDataFiles.h"

#include <QTemporaryDir>
#include <QtTest>

// The settings' "batch" lines run as one batch once the window is built,
// included files in place. The settings store is global, so this program
// reads its own settings file.
class BodyStartupBatchTest : public QObject
{
    Q_OBJECT

private slots:
    void batchLinesRunInFileOrder();
};

void BodyStartupBatchTest::batchLinesRunInFileOrder()
{
    initGlobalDefaults();
    buildColorTables();
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.path() + QLatin1Char('/');
    QVERIFY(TestUtil::writeTextFile(dir + "inner.cfg", "BATCH set_view_w 5\nbatch cut_f_i1 7\n"));
    QVERIFY(TestUtil::writeTextFile(dir + "outer.cfg",
                                    QStringLiteral("USE_STARS 0\nUSE_TCP 0\nUSE_SERVER 0\n"
                                                   "batch set_view_w 4\nINCLUDE \"%1inner.cfg\"\n"
                                                   "Batch skip_i1 3\nbatch no_such_command\n")
                                        .arg(dir)
                                        .toUtf8()));
    QVERIFY(configStore.readConfigFile(dir + "outer.cfg"));

    Body b;
    TU_TRY_VERIFY(b.batchCtrl->BatchLogs->toPlainText().endsWith(QLatin1String("end\n")), 180000);
    // The word that names no command is passed over, and said.
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(),
             QStringLiteral("set_view_w : 4\nset_view_w : 5\ncut_f_i1 : 7\nskip_i1 : 3\nErr: no_such_command\nend\n"));
    QCOMPARE(b.vHWidth_->text(), QStringLiteral("5"));
    QCOMPARE(b.SelectI1Files->CutFirst->text(), QStringLiteral("7"));
    QCOMPARE(b.SelectI1Files->Skip->text(), QStringLiteral("3"));
}

QTEST_MAIN(BodyStartupBatchTest)
#include "BodyStartupBatchTest.moc"
