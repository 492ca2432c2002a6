/*
 * Tests the element control form and the background-value form of the analysis. It checks their
 * defaults after construction and how setElement fills the name, number, edge energy and map
 * names. It checks how each numeric setter formats its field, and how the standard ratio is parsed
 * and reshown when editing finishes. It checks that takeSettingsOf copies settings but not the
 * name, read-outs or maps, and that text which does not parse reads back as zero.
 */
#include "analysis/AElemsConds.h"
#include "analysis/ElemCtrl.h"

#include "frame/VictoreenTable.h"
#include "tests/analysis/ElemCtrlFixtures.h"

#include <QTest>

class ElemCtrlTest : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls initTestCase once before the first case, so the table is loaded before
    // setElement needs an edge energy such as the 8984.36 that setElementCopperK expects.
    void initTestCase() { loadVictoreenTable(); }

    void construction()
    {
        ElemCtrl e;
        QCOMPARE(e.objectName(), QStringLiteral("ElemCtrl"));
        QCOMPARE(e.Name->text(), QStringLiteral("H"));
        QCOMPARE(e.No->text(), QStringLiteral("1"));
        // The edge energy reads 0 until an element is chosen.
        QCOMPARE(e.edgeEnergy(), 0.0);
        QCOMPARE(e.atomicNumber, 0);
        QCOMPARE(e.ratio, 1.0);
        QCOMPARE(e.stdRatio, 1.0);
        QCOMPARE(e.DMuT->text(), QStringLiteral("0.0"));
        QCOMPARE(e.Ratio->text(), QStringLiteral("1.0"));
        QVERIFY(e.NoNeg->isChecked());
        QVERIFY(e.Use->isChecked());
        QVERIFY(!e.MainTarget->isChecked() && !e.Show->isChecked());
        // Map indices 0 to 6 are valid; an index outside that range gives a null map rather than
        // failing.
        QCOMPARE(e.map(0)->name, QStringLiteral("Elem Ctrl 0"));
        QCOMPARE(e.map(6)->name, QStringLiteral("Elem Ctrl NROI"));
        QVERIFY(!e.map(7) && !e.map(-1));
        // The parameters a request carries, from the form's defaults.
        const ElemData d = e.data();
        QCOMPARE(d.prePostDE, 20.0);
        QCOMPARE(d.roiStart, 7000.0);
        QCOMPARE(d.roiEnd, 7005.0);
        QCOMPARE(d.thDMut, 0.1);
        QVERIFY(d.noNeg);
        QVERIFY(e.Eng->toolTip().contains("Expected Absorption Edge."));
        QVERIFY(e.Ratio->toolTip().contains("selecte element as Target"));
    }

    void setElementCopperK()
    {
        ElemCtrl e;
        // The name is shown exactly as passed; the number and the energy come from z and the edge
        // index.
        e.setElement(29, 0, "Cu-K");
        QCOMPARE(e.atomicNumber, 29);
        QCOMPARE(e.edge, 0);
        QCOMPARE(e.Name->text(), QStringLiteral("Cu-K"));
        QCOMPARE(e.No->text(), QStringLiteral("29"));
        QCOMPARE(e.Eng->text(), QStringLiteral("8984.36"));
        QCOMPARE(e.edgeEnergy(), 8984.36);
        // Each map name is the element name followed by the default name that construction showed.
        const QStringList names = {"Cu-K Elem Ctrl 0",  "Cu-K Elem Ctrl N",   "Cu-K Elem Ctrl MP",
                                   "Cu-K Elem Ctrl MM", "Cu-K Elem Ctrl DE",  "Cu-K Elem Ctrl ROI",
                                   "Cu-K Elem Ctrl NROI"};
        for (int k = 0; k < ElemCtrl::MapKinds; ++k)
            QCOMPARE(e.map(k)->name, names[k]);
    }

    void setElementWithoutTableEnergy_data()
    {
        QTest::addColumn<int>("z");
        QTest::addColumn<int>("edge");
        // Every row is a case where no energy is found, whether z is beyond the table, negative,
        // given an edge index of 7, or H with an empty K entry.
        QTest::newRow("beyond the table") << 105 << 0;
        QTest::newRow("negative z") << -3 << 0;
        QTest::newRow("edge index 7") << 29 << 7;
        QTest::newRow("H has no K energy") << 1 << 0;
    }

    void setElementWithoutTableEnergy()
    {
        QFETCH(int, z);
        QFETCH(int, edge);
        ElemCtrl e;
        e.setElement(z, edge, "X");
        // The text is "0" here, while a new control's DMuT shows "0.0".
        QCOMPARE(e.Eng->text(), QStringLiteral("0"));
        QCOMPARE(e.edgeEnergy(), 0.0);
    }

    // ROI and NROI show the first five characters of the 6-digit text.
    void roiReadOuts_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<QString>("shown");
        QTest::newRow("0.0123457") << 0.0123457 << "0.012";
        QTest::newRow("0.000123456") << 0.000123456 << "0.000";
        QTest::newRow("1.5e-07") << 1.5e-07 << "1.5e-";
        QTest::newRow("-1") << -1.0 << "-1";
        // 12345678 in six significant digits is "1.23457e+07", cut to "1.234"; "-1" is shorter
        // than five characters and stays whole.
        QTest::newRow("12345678") << 12345678.0 << "1.234";
    }

    void roiReadOuts()
    {
        QFETCH(double, v);
        QFETCH(QString, shown);
        ElemCtrl e;
        e.setROI(v);
        e.setNROI(v);
        QCOMPARE(e.ROI->text(), shown);
        QCOMPARE(e.NROI->text(), shown);
    }

    void resultSetters()
    {
        ElemCtrl e;
        e.setDE(0.0123457);
        // Unlike ROI, the DE field keeps all six significant digits.
        QCOMPARE(e.DE->text(), QStringLiteral("0.0123457"));
        e.setDMuT(0.25);
        e.setRatio(1.0);
        e.setPostMean(2.5);
        e.setPreMean(1.5);
        QCOMPARE(e.dMuT, 0.25);
        QCOMPARE(e.DMuT->text(), QStringLiteral("0.25"));
        // setRatio shows "1", while construction shows "1.0", so the default text is not made by
        // this setter.
        QCOMPARE(e.Ratio->text(), QStringLiteral("1"));
        QCOMPARE(e.postMean, 2.5);
        QCOMPARE(e.preMean, 1.5);
        e.setPrePostDE(8984.36029);
        e.setROIs(-2);
        e.setROIe(1e-7);
        e.setThDMut(0.05);
        // With six significant digits, 8984.36029 shows as "8984.36" and 1e-7 as "1e-07"; roiStart
        // reads -2 back from the field.
        QCOMPARE(e.PrePostDE->text(), QStringLiteral("8984.36"));
        QCOMPARE(e.roiStart(), -2.0);
        QCOMPARE(e.ROIe->text(), QStringLiteral("1e-07"));
        QCOMPARE(e.thDMut(), 0.05);
    }

    void stdRatioEditing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("value");
        QTest::newRow("2.50") << "2.50" << "2.5" << 2.5;
        // Text that does not parse sets the ratio to 0 and reshows it as "0".
        QTest::newRow("not a number") << "abc" << "0" << 0.0;
        // The ratio keeps the value typed; only the text is shortened.
        QTest::newRow("many digits") << "1.23456789" << "1.23457" << 1.23456789;
    }

    void stdRatioEditing()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(double, value);
        ElemCtrl e;
        e.StdRatio->setText(typed);
        // Emitting the signal directly runs the parse-and-reformat step without a focused edit.
        emit e.StdRatio->editingFinished();
        QCOMPARE(e.StdRatio->text(), shown);
        QCOMPARE(e.stdRatio, value);
    }

    // A control of an element takes every setting of the one it replaces,
    // but not its name, read-outs or maps.
    void takeSettingsOfCarriesEverySetting()
    {
        ElemCtrl before;
        before.setElement(29, 0, "Cu-K");
        // Every carried setting is changed, and a read-out and a map value are added, so that
        // anything wrongly carried shows up below.
        ElemCtrlFixtures::setEverySetting(before, 1);
        before.setDMuT(0.75);
        AnalyzeCond cells;
        cells.init(2, 2, 0, 0, QRectF(0, 0, 2, 2), -1, -1);
        before.map(0)->setCond(cells);
        before.map(0)->setData(0, 0, 0, 0, 0.5);
        ElemCtrl after;
        // The lower-case "Cu-k" differs from the source's name, so the check on Name shows whether
        // the name was copied.
        after.setElement(29, 0, "Cu-k");
        // This guards against the final comparison passing only because both controls already
        // matched.
        QVERIFY(ElemCtrlFixtures::carriedSettings(after) != ElemCtrlFixtures::carriedSettings(before));
        after.takeSettingsOf(before);
        QCOMPARE(ElemCtrlFixtures::carriedSettings(after), ElemCtrlFixtures::carriedSettings(before));
        QCOMPARE(after.Name->text(), QStringLiteral("Cu-k"));
        // The read-out stays at the construction default "0.0", although the source showed 0.75.
        QCOMPARE(after.DMuT->text(), QStringLiteral("0.0"));
        QVERIFY(!after.map(0)->holdsValues());
    }

    void unparsableParametersGiveZero()
    {
        ElemCtrl e;
        e.PrePostDE->setText("x");
        e.ROIs->clear();
        QCOMPARE(e.prePostDE(), 0.0);
        // Unparsable text and an empty field both read as 0.
        QCOMPARE(e.roiStart(), 0.0);
    }

    void backgroundValues()
    {
        AElemsConds c;
        QCOMPARE(c.objectName(), QStringLiteral("AElemsConds"));
        QCOMPARE(c.windowTitle(), QStringLiteral("Analyze Elems Conditions"));
        QCOMPARE(c.bgvDMut(), 0.0);
        QCOMPARE(c.bgvDE(), 0.0);
        // ROI and NROI default to -1, while DMut and DE default to 0.
        QCOMPARE(c.bgvROI(), -1.0);
        QCOMPARE(c.bgvNROI(), -1.0);
        c.setBGVDMut(8984.36029);
        c.setBGVDMutR(1.0);
        c.setBGVDE(-0.5);
        c.setBGVROI(2);
        c.setBGVNROI(1e-9);
        QCOMPARE(c.BGVDMut->text(), QStringLiteral("8984.36"));
        QCOMPARE(c.BGVDMutR->text(), QStringLiteral("1"));
        const ElemBGValues v = c.bgValues();
        // bgValues reads the fields' text, so 8984.36029 comes back as the shown 8984.36; 1e-9
        // survives the round trip exactly.
        QCOMPARE(v.bgvDMut, 8984.36);
        QCOMPARE(v.bgvDE, -0.5);
        QCOMPARE(v.bgvROI, 2.0);
        QCOMPARE(v.bgvNROI, 1e-9);
        c.BGVDE->setText("none");
        // Text that does not parse gives 0, as in the element control.
        QCOMPARE(c.bgvDE(), 0.0);
    }
};

// QTEST_MAIN rather than the GUI-less form, since the forms under test are widgets.
QTEST_MAIN(ElemCtrlTest)
#include "ElemCtrlTest.moc"
