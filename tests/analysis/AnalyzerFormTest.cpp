/*
 * Checks the generated analyzer form, set up once on a bare QFrame, for what it hands to the
 * panel. That includes object names and parents, which buttons start checked, line-edit defaults
 * and alignment, read-only styling, shown texts, grid cells, layout margins, radio grouping, and
 * what retranslateUi does to edited fields. initTestCase builds the form once, every slot shares
 * those widgets, and QtTest runs the slots in declaration order. That order matters: checkStates
 * and fieldDefaults must read the untouched defaults before radioExclusivity changes check states
 * and retranslateResetsFields edits fields.
 */
#include "ui_Analyzer.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

// The analyzer form as the panel receives it, before the panel adds its own
// button groups and start states.
class AnalyzerFormTest : public QObject
{
    Q_OBJECT

    QFrame host;
    // Holds plain pointers to the widgets setupUi creates as children of host; host owns them, and
    // being declared first it is destroyed after ui.
    Ui_Analyzer ui;

    template<typename T>
    T *find(const QString &name)
    {
        // Searches all descendants of host by object name, not only direct children, and gives
        // nullptr when no object of type T has that name.
        return host.findChild<T *>(name);
    }

    // Cell (row, col) of w in its parent frame's grid; (-1, -1) when not in one.
    static QPair<int, int> cellOf(QWidget *w)
    {
        auto *grid = qobject_cast<QGridLayout *>(w->parentWidget()->layout());
        if (!grid)
            return {-1, -1};
        // indexOf looks only at the grid's own items, so a widget nested in a sub-layout of the
        // grid yields -1 here.
        const int i = grid->indexOf(w);
        if (i < 0)
            return {-1, -1};
        int r, c, rs, cs;
        // Row and column spans are read but dropped; only the top-left cell is compared.
        grid->getItemPosition(i, &r, &c, &rs, &cs);
        return {r, c};
    }

private slots:
    void initTestCase()
    {
        // Runs once before the first test slot, so every slot below sees this single form.
        ui.setupUi(&host);
    }

    void namesAndTitle()
    {
        QCOMPARE(host.objectName(), QStringLiteral("Analyzer"));
        QCOMPARE(host.windowTitle(), QStringLiteral("Analyzer"));
        QCOMPARE(ui.label_30->text(), QString());
        // Non-null pointers show setupUi created these widgets, which the parent checks below rely
        // on.
        QVERIFY(ui.DEdgeCWFileSelect && ui.AElemsCds && ui.SumUpC);
        QCOMPARE(ui.AElemsCds->parentWidget(), ui.TwoDA_3_ElemA_Params2);
        QCOMPARE(ui.SumUpC->parentWidget(), ui.ZZ_ImgProc1_Params2);
        QCOMPARE(ui.DEdgeCWFileSelect->parentWidget(), ui.DEdgeCWFileBase);
        // The containers the panel fills.
        QVERIFY(qobject_cast<QGridLayout *>(ui.TwoDA_2_LCF_RefBase->layout()));
        // For a layout, parentWidget() is the widget it is installed on, so this places
        // AElemBaseLayout on AElemBaseFrame.
        QCOMPARE(ui.AElemBaseLayout->parentWidget(), ui.AElemBaseFrame);
        QCOMPARE(ui.AElemBaseLayout->horizontalSpacing(), 6);
    }

    void checkStates_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("on");
        // Only these three start checked; every name in the next loop must start unchecked.
        for (const char *n : {"SelDMut", "ShowRatio", "SortByANo"})
            QTest::newRow(n) << QString(n) << true;
        for (const char *n : {"Sel2DADEdgeA", "Sel2DAMLCFA", "Sel2DAElemA", "Sel2DARAA", "Sel2DAFVA", "Sel2DA",
                              "DispOnTime", "AsOldLCF", "MLCF", "FixedScale", "UseUpperLimit", "SelRatio",
                              "ShowDEdge", "ShowZ", "ShowResElemsA", "ShowDMuT", "ShowRest", "SelFVofJK",
                              "DEdgeMidPoint", "DEdgeCompWith", "DEdgeCWFile", "DEdgeCWStep"})
            QTest::newRow(n) << QString(n) << false;
    }

    void checkStates()
    {
        QFETCH(QString, name);
        QFETCH(bool, on);
        // QAbstractButton covers both the check boxes and the radio buttons listed in the data.
        auto *b = find<QAbstractButton>(name);
        QVERIFY2(b, qPrintable(name));
        QVERIFY(b->isCheckable());
        QCOMPARE(b->isChecked(), on);
    }

    void fieldDefaults_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("right");
        const QList<QPair<const char *, const char *>> rows = {
            {"LCFRange1", "0"},          {"LCFRange2", "30000"},       {"RAAtEV", "8200"},
            {"RAFactor", "1.0"},         {"DEdgeMidRatio", "0.5"},     {"DEdgeCWFullRangeEV", "20"},
            {"DEdgeCWInitDEeV", "1"},    {"DEdgeCWMinDEeV", "0.1"},    {"DEdgeCWStepAt", "9000"},
            {"DEdgeCWStepWeV", "300"},   {"DEdgeCWStepDEeV", "0.01"},  {"FVeStep", "0.01"},
            {"FVElimReg", "1"},          {"CorTh", "0.9"},             {"ElemsCorrelation", "1.0"},
            {"RatioScaleMax", "1.0"},    {"RatioScaleMin", "0.0"},     {"DMutScaleMax", "1.0"},
            {"DMutScaleMin", "0.0"},     {"UpperLimitV", "10"},        {"DispDEdge", "0.0"},
            {"DispZansa", "0.0"},        {"FVdM", "0.0"},              {"FVdE12", "0.0"}};
        for (const auto &r : rows)
            QTest::newRow(r.first) << QString(r.first) << QString(r.second) << true;
        for (const char *n : {"AElemNames", "Map1Name", "Map2Name"})
            QTest::newRow(n) << QString(n) << QString() << false;
    }

    void fieldDefaults()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, right);
        auto *e = find<QLineEdit>(name);
        QVERIFY2(e, qPrintable(name));
        QCOMPARE(e->text(), text);
        // Alignment is a flag set, so the AlignRight bit is tested alone and vertical flags do not
        // matter.
        QCOMPARE(bool(e->alignment() & Qt::AlignRight), right);
    }

    void readOuts()
    {
        for (QLineEdit *e : {ui.DispDEdge, ui.DispZansa, ui.FVdM, ui.FVdE12}) {
            // The four display fields are read-only and share one background style, while an input
            // such as LCFRange1 stays editable.
            QVERIFY(e->isReadOnly());
            QCOMPARE(e->styleSheet(), QStringLiteral("background-color: rgb(255, 254, 210);"));
        }
        QVERIFY(!ui.LCFRange1->isReadOnly());
        QCOMPARE(ui.Map1Name->styleSheet(), QStringLiteral("background-color: rgb(255, 255, 222);"));
        QVERIFY(ui.ShowZ->styleSheet().contains("#ffaa00"));
    }

    // The texts the system shows, odd spellings included.
    void texts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        const QList<QPair<const char *, const char *>> rows = {
            {"Sel2DADEdgeA", "Exec. Gen dEge Map"}, {"SelFVofJK", "J.Kelham.F.V"},
            {"ShowDEdge", "Show dEge Map"},         {"Sel2DAMLCFA", "Exec. LCF / MLCF Analysis"},
            {"label_17", "    dEdge at Cursor"},    {"label_33", "(Mid = ( Post - Pre ) * a + Pre"},
            {"label_21", "(Step Gen Params: "},     {"label_5", " [eV])- dmut x"},
            {"label00", "Elim Reg[eV]."},           {"Progress", "0%"},
            {"TwoDASaveCondsB", "Save Cond."},      {"ShowAnalyzer2", "Show Analyzer2"},
            {"ShowElemsDMutN", "N. dMut of The Elem."}, {"FVE2E1", "E2-E1"}};
        for (const auto &r : rows)
            QTest::newRow(r.first) << QString(r.first) << QString(r.second);
    }

    void texts()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        // Looked up as QObject and read through the text property so labels, buttons and line
        // edits all pass through one check; an object without that property yields an empty string
        // and fails.
        QObject *o = host.findChild<QObject *>(name);
        QVERIFY2(o, qPrintable(name));
        QCOMPARE(o->property("text").toString(), text);
    }

    void cells_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::newRow("TwoDA_0_Top") << "TwoDA_0_Top" << 1 << 0;
        QTest::newRow("TwoDA_1_DEdge") << "TwoDA_1_DEdge" << 3 << 1;
        QTest::newRow("TwoDA_2_LCF") << "TwoDA_2_LCF" << 6 << 1;
        QTest::newRow("TwoDA_3_ElemA") << "TwoDA_3_ElemA" << 10 << 1;
        QTest::newRow("TwoDA_4_ResAbsA_BASE") << "TwoDA_4_ResAbsA_BASE" << 14 << 1;
        QTest::newRow("TwoDA_5_FeatureA_Base") << "TwoDA_5_FeatureA_Base" << 16 << 1;
        QTest::newRow("ZZ_ImgProc2") << "ZZ_ImgProc2" << 2 << 0;
        QTest::newRow("TwoDASaveCondsB") << "TwoDASaveCondsB" << 0 << 9;
        QTest::newRow("ReCalcCor") << "ReCalcCor" << 0 << 17;
        QTest::newRow("ShowElemsNROI") << "ShowElemsNROI" << 0 << 10;
        QTest::newRow("LCFRange2") << "LCFRange2" << 0 << 15;
        QTest::newRow("UpperLimitV") << "UpperLimitV" << 1 << 8;
        QTest::newRow("showFVMap_") << "showFVMap_" << 0 << 11;
        QTest::newRow("AElemsCds") << "AElemsCds" << 2 << 0;
        QTest::newRow("ShowProcessedMap") << "ShowProcessedMap" << 0 << 10;
    }

    void cells()
    {
        QFETCH(QString, name);
        QFETCH(int, row);
        QFETCH(int, col);
        QWidget *w = find<QWidget>(name);
        QVERIFY2(w, qPrintable(name));
        // The expected pair is relative to the grid of the widget's own parent frame; a widget
        // outside any grid gives (-1, -1) and fails.
        QCOMPARE(cellOf(w), qMakePair(row, col));
    }

    void indentation()
    {
        // These three frames indent their contents by 16 pixels on the left only; the LCF params
        // frame uses 20 and the top frame none.
        for (QWidget *w : {static_cast<QWidget *>(ui.TwoDA_1_DEdge_Params2), static_cast<QWidget *>(ui.TwoDA_4_ResAbsA_Params),
                           static_cast<QWidget *>(ui.ZZ_ImgProc2_Params2)})
            QCOMPARE(w->layout()->contentsMargins(), QMargins(16, 0, 0, 0));
        QCOMPARE(ui.TwoDA_2_LCF_Params1->layout()->contentsMargins(), QMargins(20, 0, 0, 0));
        QCOMPARE(ui.TwoDA_0_Top->layout()->contentsMargins(), QMargins());
    }

    // Radio buttons exclude each other only within one parent frame.
    void radioExclusivity()
    {
        ui.SelRatio->setChecked(true);
        // SelDMut starts checked, so checking SelRatio must clear it, and the reverse.
        QVERIFY(!ui.SelDMut->isChecked());
        ui.SelDMut->setChecked(true);
        QVERIFY(!ui.SelRatio->isChecked());

        const QList<QRadioButton *> maps = {ui.ShowElemsDMut0, ui.ShowElemsDMutN,   ui.ShowElemsCorr,
                                            ui.ShowElemsCorrTh, ui.ShowElemsMutPlus, ui.ShowElemsMutMinus,
                                            ui.ShowElemsDE,     ui.ShowElemsROI,     ui.ShowElemsNROI};
        // Checking each map choice in turn must leave exactly that one checked among all nine.
        for (QRadioButton *chosen : maps) {
            chosen->setChecked(true);
            for (QRadioButton *other : maps)
                QCOMPARE(other->isChecked(), other == chosen);
        }

        ui.ShowDEdge->setChecked(true);
        ui.ShowZ->setChecked(true);
        ui.ShowResElemsA->setChecked(true);
        // All three stay checked together, so none of them excludes the others.
        QVERIFY(ui.ShowDEdge->isChecked() && ui.ShowZ->isChecked() && ui.ShowResElemsA->isChecked());

        ui.ShowDMuT->setChecked(true);
        // ShowRatio starts checked and checking ShowDMuT clears it, so these two exclude each
        // other.
        QVERIFY(!ui.ShowRatio->isChecked());
    }

    // Calling retranslateUi again resets the line edits to their defaults.
    void retranslateResetsFields()
    {
        ui.LCFRange2->setText("123");
        ui.RAAtEV->setText("");
        ui.retranslateUi(&host);
        // The edited texts are replaced by the defaults, whether the edit was a new number or an
        // empty string.
        QCOMPARE(ui.LCFRange2->text(), QStringLiteral("30000"));
        QCOMPARE(ui.RAAtEV->text(), QStringLiteral("8200"));
    }
};

// QTEST_MAIN creates the application object that widgets need before any slot runs.
QTEST_MAIN(AnalyzerFormTest)
#include "AnalyzerFormTest.moc"
