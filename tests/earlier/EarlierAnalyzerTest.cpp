#include "analysis/Analyzer.h"
#include "analysis/Analyzer2.h"
#include "analysis/LCFReference.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "earlier/Edition.h"
#include "frame/FieldWidth.h"
#include "frame/Globals.h"
#include "frame/ScreenScrollArea.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QtTest>

namespace {

// The widget of the panel's own form with that name: one whose containers up
// to the panel are the form's plain frames (not a reference or element
// panel, nor the holder of the main form's left-overs) and the scroll area
// that holds the form; null when none.
QWidget *formWidget(Analyzer &a, const QString &name)
{
    const auto *area = a.findChild<ScreenScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *w : a.findChildren<QWidget *>(name)) {
        bool inForm = true;
        for (QWidget *p = w->parentWidget(); p && p != &a; p = p->parentWidget()) {
            if (area && (p == area || p == area->viewport() || p == area->widget()))
                continue;
            inForm = inForm && qstrcmp(p->metaObject()->className(), "QFrame") == 0
                && p->objectName() != QLatin1String("mainFormHolder");
        }
        if (inForm)
            return w;
    }
    return nullptr;
}

} // namespace

// The analyzer panel of the earlier edition: its own form over the same
// panel logic.
class EarlierAnalyzerTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void formSizeAndOpenSections();
    void formWidgets_data();
    void formWidgets();
    void sumUpIsAnExclusiveDisplayChoice();
    void renamedControlsKeepTheirRoles();
    void auxiliaryPanelSize();
};

void EarlierAnalyzerTest::initTestCase()
{
    initGlobalDefaults();
    buildColorTables();
    Edition::set(Edition::Earlier);
}

void EarlierAnalyzerTest::cleanupTestCase()
{
    Edition::set(Edition::Main);
}

// Every parameter section is on screen from the start and stays there
// whatever its check box says.
void EarlierAnalyzerTest::formSizeAndOpenSections()
{
    Analyzer a;
    // The form's size, grown only as far as its fields need; CMake gives
    // this test a desktop's screen, which has room for it.
    const QSize form = QSize(1446, 663).expandedTo(a.minimumSizeHint());
    const QSize room = FieldWidth::screenRoom(&a);
    QVERIFY(form.width() <= room.width() && form.height() <= room.height());
    QCOMPARE(a.size(), form);
    QCOMPARE(a.objectName(), QStringLiteral("Analyzer"));
    QCOMPARE(a.windowTitle(), QStringLiteral("Analyzer"));
    QSignalSpy shrink(&a, &Analyzer::minimizeMe);
    a.show();
    QVERIFY(TestUtil::waitForExposed(&a));
    const QList<QWidget *> params{a.DEdgeMidRatio, a.DEdgeCWFullRangeEV, a.ShowZ,      a.LCFRange1, a.AddRef,
                                  a.AElemNames,    a.AElemsCds,          a.CorTh,      a.ShowElemsROI,
                                  a.RAAtEV,        a.FVeStep,            a.AskSumUp,   a.SumUpC,
                                  a.AskProcessMaps, a.Map1Name,          a.ShowAnalyzer2};
    for (QWidget *w : params)
        QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
    for (QAbstractButton *box : {static_cast<QAbstractButton *>(a.Sel2DADEdgeA), static_cast<QAbstractButton *>(a.Sel2DAMLCFA),
                                 static_cast<QAbstractButton *>(a.Sel2DAElemA), static_cast<QAbstractButton *>(a.Sel2DARAA),
                                 static_cast<QAbstractButton *>(a.Sel2DAFVA)}) {
        box->setChecked(!box->isChecked());
        box->setChecked(!box->isChecked());
    }
    a.sumUpButton->setChecked(true);
    a.SelZZImgProc2_ProcMaps->setChecked(true);
    QCoreApplication::processEvents();
    for (QWidget *w : params)
        QVERIFY2(w->isVisible(), qPrintable(w->objectName()));
    QCOMPARE(shrink.size(), 0);
    QCOMPARE(a.size(), form);
    // The reference panels sit in the reference list of the form.
    QCOMPARE(a.references.size(), 4);
    QCOMPARE(a.references.first()->parentWidget()->objectName(), QStringLiteral("RefBase"));
    QVERIFY(a.references.first()->isVisible());
}

void EarlierAnalyzerTest::formWidgets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");  // of a label or button; "-" not checked
    QTest::newRow("comparison range") << "label_24" << "QLabel" << "Seek Min. Params: Comp. Range";
    QTest::newRow("dEdge at cursor") << "label_17" << "QLabel" << "dEdge at Cursor";
    QTest::newRow("target element names") << "label_11" << "QLabel" << "Target Element Names";
    QTest::newRow("second [eV]") << "label_19" << "QLabel" << "[eV]";
    QTest::newRow("sum up") << "SelSumUp" << "QCheckBox" << "Sum Up";
    QTest::newRow("feature values") << "Sel2DFVA" << "QCheckBox" << "Feature Val. Analysis";
    QTest::newRow("process maps") << "SelProcMaps" << "QRadioButton" << "Process Maps";
    QTest::newRow("reference list") << "RefBase" << "QFrame" << "-";
    QTest::newRow("2D-analysis frame") << "frame_21" << "QFrame" << "-";
    QTest::newRow("empty frame") << "frame_9" << "QFrame" << "-";
    QTest::newRow("empty label") << "label_31" << "QLabel" << "";
    QTest::newRow("save-conditions button") << "TwoDASaveCondsB" << "" << "-";
    QTest::newRow("seek label") << "label_39" << "" << "-";
    QTest::newRow("main sum-up choice") << "SelZZImgProc1_SumUp" << "" << "-";
    QTest::newRow("section frame") << "TwoDA_1_DEdge_Params1" << "" << "-";
}

// The form's widgets by name among what is shown; an empty class: no
// such widget on the panel.
void EarlierAnalyzerTest::formWidgets()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, text);
    Analyzer a;
    a.show();
    QVERIFY(TestUtil::waitForExposed(&a));
    QWidget *shown = formWidget(a, name);
    if (className.isEmpty()) {
        QVERIFY(!shown);
        for (QWidget *w : a.findChildren<QWidget *>(name))
            QVERIFY(!w->isVisible());
        return;
    }
    QVERIFY(shown);
    QVERIFY(shown->isVisible());
    QCOMPARE(QString::fromLatin1(shown->metaObject()->className()), className);
    if (text == QLatin1String("-"))
        return;
    if (auto *l = qobject_cast<QLabel *>(shown))
        QCOMPARE(l->text(), text);
    else
        QCOMPARE(qobject_cast<QAbstractButton *>(shown)->text(), text);
}

// SelSumUp is one of the result-map buttons: choosing it drops the button
// that was chosen, and a click on it while chosen keeps it chosen.
void EarlierAnalyzerTest::sumUpIsAnExclusiveDisplayChoice()
{
    Analyzer a;
    auto *sumUp = a.findChild<QCheckBox *>(QStringLiteral("SelSumUp"));
    QVERIFY(sumUp);
    QCOMPARE(a.sumUpButton, sumUp);
    QCOMPARE(a.displayGroup->id(sumUp), 10);  // after the four reference buttons and six others
    QVERIFY(a.ShowDEdge->isChecked());
    QCOMPARE(a.currentMap(), &a.dEdgeMap);

    QSignalSpy changed(&a, &Analyzer::changedSelection);
    sumUp->click();
    QVERIFY(sumUp->isChecked());
    QVERIFY(!a.ShowDEdge->isChecked());
    QCOMPARE(a.currentMap(), &a.sumUpMap);
    QCOMPARE(changed.size(), 1);
    sumUp->click();
    QVERIFY(sumUp->isChecked());
    QCOMPARE(a.currentMap(), &a.sumUpMap);

    a.ShowZ->click();
    QVERIFY(!sumUp->isChecked());
    QCOMPARE(a.currentMap(), &a.zansaMap);
    // The command operation picks the same box.
    a.selectAnalysisMode(3);
    QVERIFY(sumUp->isChecked());
}

void EarlierAnalyzerTest::renamedControlsKeepTheirRoles()
{
    Analyzer a;
    auto *fv = a.findChild<QCheckBox *>(QStringLiteral("Sel2DFVA"));
    auto *procMaps = a.findChild<QRadioButton *>(QStringLiteral("SelProcMaps"));
    QVERIFY(fv && procMaps);
    // The feature-value box is the one the analyses are read from.
    a.Sel2DA->setChecked(true);
    a.Sel2DAMLCFA->setChecked(false);
    fv->setChecked(true);
    a.initAnalyzeSpectrum();
    QVERIFY(a.scanSelection().fv);
    fv->setChecked(false);
    a.initAnalyzeSpectrum();
    QVERIFY(!a.scanSelection().fv);
    // Process Maps and 2D Analysis exclude each other.
    a.selectMainMode(1);
    QVERIFY(procMaps->isChecked());
    QVERIFY(!a.Sel2DA->isChecked());
    a.ShowMap2->setChecked(true);
    QCOMPARE(a.currentMap(), &a.map2);
    // The comparison target box is enabled and disabled as one.
    auto *box = formWidget(a, QStringLiteral("DEdgeCWSelectBox"));
    QCOMPARE(static_cast<QWidget *>(a.DEdgeCWSelectBox), box);
    QVERIFY(box->isVisibleTo(&a));
}

void EarlierAnalyzerTest::auxiliaryPanelSize()
{
    Analyzer2 a2;
    // The form's size, grown only where its layout needs more.
    QCOMPARE(a2.size(), QSize(325, 229).expandedTo(a2.minimumSizeHint()));
    QVERIFY(a2.minimumSizeHint().width() < 325);
}

QTEST_MAIN(EarlierAnalyzerTest)
#include "EarlierAnalyzerTest.moc"
