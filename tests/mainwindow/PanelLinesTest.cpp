// What a panel was refused is said in that panel too: a panel window may lie
// over the main window's status bar, where the line is said.

#include "mainwindow/Body.h"

#include "analysis/Analyzer.h"
#include "automation/BatchCtrl.h"
#include "automation/CmdLine.h"
#include "calibration/CalibCtrl.h"
#include "calibration/EShiftMapDialog.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "frame/PanelNote.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

enum Asked { AnalyzeInTheAnalyzer, ExecCalibInTheCalibrationPanel, AfterAClickInTheMainWindow, CommandAfterAClick };

} // namespace

class PanelLinesTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void refusalSaidInThePanelClicked_data();
    void refusalSaidInThePanelClicked();
    void refusalAfterAPanelsDialogIsSaidInThePanel();
    void nameTakenFromTheCompletionListIsThePanels();
};

void PanelLinesTest::initTestCase()
{
    initGlobalDefaults();
    buildColorTables();
    configStore.setValue(QStringLiteral("USE_STARS"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_TCP"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
}

void PanelLinesTest::refusalSaidInThePanelClicked_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("inThePanel");
    QTest::newRow("Analyze in the analyzer panel, no image")
        << int(AnalyzeInTheAnalyzer) << "2D analysis not started: no I1 image is loaded" << true;
    QTest::newRow("Exec Calib. in the calibration panel, no image")
        << int(ExecCalibInTheCalibrationPanel) << "Calibration not started: no image" << true;
    QTest::newRow("a panel's start after a click in the main window")
        << int(AfterAClickInTheMainWindow) << "2D analysis not started: no I1 image is loaded" << false;
    QTest::newRow("a command's line after a click in the analyzer panel")
        << int(CommandAfterAClick) << "2D analysis not started: no I1 image is loaded" << false;
}

// The line of a panel's refusal goes to the batch log and the status bar,
// and shows in the panel whose button was clicked; the main window's own
// refusals and a command's show only where they always did.
void PanelLinesTest::refusalSaidInThePanelClicked()
{
    QFETCH(int, asked);
    QFETCH(QString, line);
    QFETCH(bool, inThePanel);
    Body b;
    b.show();
    b.analyzer->show();
    b.calibCtrl->show();
    QWidget *panel = nullptr;
    switch (Asked(asked)) {
    case AnalyzeInTheAnalyzer:
        panel = b.analyzer;
        QTest::mouseClick(b.analyzer->AskAnalyze, Qt::LeftButton);
        break;
    case ExecCalibInTheCalibrationPanel:
        panel = b.calibCtrl;
        QTest::mouseClick(b.calibCtrl->ExecCalib, Qt::LeftButton);
        // The panel's start reaches the window on the next turn.
        TU_TRY_VERIFY(!b.statusBar()->currentMessage().isEmpty(), 10000);
        break;
    case AfterAClickInTheMainWindow:
        // Its status bar is in view.
        panel = &b;
        QTest::mouseClick(b.ResetScale, Qt::LeftButton);
        b.start2DAnalysis0();
        break;
    case CommandAfterAClick:
        panel = b.analyzer;
        QTest::mouseClick(b.analyzer->Sel2DA, Qt::LeftButton);
        b.execCmdSlot(CmdLine(QStringLiteral("analyzer_exec_2da")), false);
        break;
    }
    QCOMPARE(b.statusBar()->currentMessage(), line);
    QVERIFY(b.batchCtrl->BatchLogs->toPlainText().contains(line));
    QCOMPARE(PanelNote::shown(panel), inThePanel ? line : QString());
    for (QWidget *w : {static_cast<QWidget *>(&b), static_cast<QWidget *>(b.analyzer),
                       static_cast<QWidget *>(b.calibCtrl)})
        if (w != panel || !inThePanel)
            QCOMPARE(PanelNote::shown(w), QString());
}

// The calibration panel's note of a refusal lies over its Save row: the
// first click on Save opens the dialog; the refusal of the file then chosen
// is said in the panel, since the dialog has closed and the panel may lie
// over the status bar.
void PanelLinesTest::refusalAfterAPanelsDialogIsSaidInThePanel()
{
    Body b;
    b.show();
    CalibCtrl *panel = b.calibCtrl;
    panel->show();
    QVERIFY(TestUtil::waitForExposed(panel));
    QTest::mouseClick(panel->ExecCalib, Qt::LeftButton);
    TU_TRY_COMPARE(PanelNote::shown(panel), QStringLiteral("Calibration not started: no image"), 10000);

    // Through the panel's window, where the note may lie.
    const QPoint save = panel->SaveMap->mapTo(panel, panel->SaveMap->rect().center());
    QTest::mouseClick(panel->windowHandle(), Qt::LeftButton, Qt::NoModifier, save);
    EShiftMapDialog *dialog = panel->saveDialog.get();
    QVERIFY(dialog->isVisible());
    QCOMPARE(PanelNote::shown(panel), QString());

    // A name typed and taken; nothing has been calibrated.
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(field);
    QTest::keyClicks(field, QStringLiteral("shift.emp"));
    QTest::keyClick(field, Qt::Key_Return);
    TU_TRY_VERIFY(!dialog->isVisible(), 5000);
    const QString line = b.statusBar()->currentMessage();
    QVERIFY2(line.endsWith(QStringLiteral("shift.emp not saved: no energy-shift map")), qPrintable(line));
    QCOMPARE(PanelNote::shown(panel), line);
    QCOMPARE(PanelNote::shown(dialog), QString());
}

// A name typed in a panel's file dialog and taken with Return while the
// list of names that complete it is open (a file beside it begins with the
// name typed): the key is the list's, and the refusal that follows the choice is
// still said in the panel, which may lie over the status bar.
void PanelLinesTest::nameTakenFromTheCompletionListIsThePanels()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(TestUtil::writeTextFile(dir.filePath(QStringLiteral("shift-old.emp")), "0\n"));
    Body b;
    b.show();
    CalibCtrl *panel = b.calibCtrl;
    panel->show();
    QVERIFY(TestUtil::waitForExposed(panel));
    EShiftMapDialog *dialog = panel->saveDialog.get();
    dialog->setDirectory(dir.path());
    QTest::mouseClick(panel->SaveMap, Qt::LeftButton);
    QVERIFY(dialog->isVisible());
    QVERIFY(TestUtil::waitForExposed(dialog));

    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(field && field->completer());
    dialog->activateWindow();
    field->setFocus();
    // The folder is listed off the window's thread.
    auto *files = dialog->findChild<QFileSystemModel *>();
    QVERIFY(files);
    TU_TRY_VERIFY(files->rowCount(files->index(dir.path())) == 1, 10000);
    QTest::keyClicks(field, QStringLiteral("shift"));
    QAbstractItemView *list = field->completer()->popup();
    TU_TRY_VERIFY(list->isVisible(), 5000);
    // As the window system hands it over: to the list that holds the keys.
    QTest::keyClick(list, Qt::Key_Return);
    TU_TRY_VERIFY(!dialog->isVisible(), 5000);
    const QString line = b.statusBar()->currentMessage();
    QCOMPARE(line, dir.filePath(QStringLiteral("shift.emp")) + QStringLiteral(" not saved: no energy-shift map"));
    QCOMPARE(PanelNote::shown(panel), line);
    QVERIFY(b.batchCtrl->BatchLogs->toPlainText().contains(QStringLiteral("Panel: ") + line));
}

QTEST_MAIN(PanelLinesTest)
#include "PanelLinesTest.moc"
