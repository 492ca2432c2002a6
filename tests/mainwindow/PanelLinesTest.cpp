// What a panel was refused is said in that panel too: a panel window may lie
// over the main window's status bar, where the line is said.

#include "mainwindow/Body.h"

#include "analysis/Analyzer.h"
#include "automation/BatchCtrl.h"
#include "automation/CmdLine.h"
#include "calibration/CalibCtrl.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "frame/PanelNote.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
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

QTEST_MAIN(PanelLinesTest)
#include "PanelLinesTest.moc"
