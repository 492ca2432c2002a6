/*
 * Checks the SaveDataCfg dialog: its texts and starting choices, then that each setter slot
 * changes the radio buttons, check boxes and scale fields it names, and enables the TIFF or the
 * text option frame to match the chosen output kind.
 */
#include "mainwindow/SaveDataCfg.h"

#include <QtTest>

class SaveDataCfgTest : public QObject
{
    Q_OBJECT
private slots:
    void formTextsAndDefaults()
    {
        SaveDataCfg p;
        QCOMPARE(p.windowTitle(), QStringLiteral("Save Data Configuration"));
        // At least the size its layout asks for (the form's own is smaller).
        QCOMPARE(p.size(), p.sizeHint().expandedTo(QSize(509, 127)));
        QCOMPARE(p.SaveAsTiff->text(), QStringLiteral("Save as Tiff"));
        QCOMPARE(p.SaveAsTextData->text(), QStringLiteral("Save as Text data"));
        QCOMPARE(p.DataCommaSeparated->text(), QStringLiteral("Comma Separated"));
        QCOMPARE(p.DataSpaceSeparated->text(), QStringLiteral("Space Separated"));
        QCOMPARE(p.DataXYVal->text(), QStringLiteral("X Y Val : 1point/1line"));
        QCOMPARE(p.DataValValVal->text(), QStringLiteral("Val1 Val2 Val3... : each Y line"));
        QCOMPARE(p.TiffFixedScale->text(), QStringLiteral("Fixed Scale"));
        QCOMPARE(p.TiffAsAnalyzed->text(), QStringLiteral("Save as Analyzed Area Size and Resolution"));

        // By default the dialog saves a TIFF with a fixed 0 to 10 scale at analysed size; text
        // output starts as comma separated X Y Val lines, though its frame is disabled.
        QVERIFY(p.SaveAsTiff->isChecked());
        QVERIFY(!p.SaveAsTextData->isChecked());
        QVERIFY(p.DataCommaSeparated->isChecked());
        QVERIFY(!p.DataSpaceSeparated->isChecked());
        QVERIFY(p.DataXYVal->isChecked());
        QVERIFY(!p.DataValValVal->isChecked());
        QVERIFY(p.TiffFixedScale->isChecked());
        QVERIFY(p.TiffAsAnalyzed->isChecked());
        QCOMPARE(p.TiffScaleMin->text(), QStringLiteral("0"));
        QCOMPARE(p.TiffScaleMax->text(), QStringLiteral("10"));
        QVERIFY(p.TiffScaleMin->alignment() & Qt::AlignRight);
        QVERIFY(p.TiffCfg->isEnabled());
        QVERIFY(!p.TextCfg->isEnabled());
    }

    // Each pair of layout buttons is exclusive on its own; the kinds switch
    // which option frame is enabled.
    void slotsSetTheWidgets()
    {
        SaveDataCfg p;
        p.setSaveAsText();
        QVERIFY(p.SaveAsTextData->isChecked());
        QVERIFY(!p.SaveAsTiff->isChecked());
        QVERIFY(!p.TiffCfg->isEnabled());
        QVERIFY(p.TextCfg->isEnabled());

        // Switching the separator leaves the line layout alone, and switching the layout below
        // leaves the separator, so the two groups do not share one exclusive set.
        p.setSaveTextAsSSV();
        QVERIFY(p.DataSpaceSeparated->isChecked());
        QVERIFY(!p.DataCommaSeparated->isChecked());
        QVERIFY(p.DataXYVal->isChecked());
        p.setSaveTextAsValValVal();
        QVERIFY(p.DataValValVal->isChecked());
        QVERIFY(!p.DataXYVal->isChecked());
        QVERIFY(p.DataSpaceSeparated->isChecked());
        p.setSaveTextAsCSV();
        p.setSaveTextAsXYVal();
        QVERIFY(p.DataCommaSeparated->isChecked());
        QVERIFY(p.DataXYVal->isChecked());

        p.setSaveAsTiff();
        QVERIFY(p.TiffCfg->isEnabled());
        QVERIFY(!p.TextCfg->isEnabled());

        p.setSaveTiffScaleFixed(false);
        QVERIFY(!p.TiffFixedScale->isChecked());
        p.setSaveTiffAsAnalyzed(false);
        QVERIFY(!p.TiffAsAnalyzed->isChecked());
        // The scale fields show six significant digits in %g style, so -1.23456789 reads -1.23457
        // and 1234567 turns to exponent form.
        p.setSaveTiffScaleMin(-1.23456789);
        p.setSaveTiffScaleMax(1234567.0);
        QCOMPARE(p.TiffScaleMin->text(), QStringLiteral("-1.23457"));
        QCOMPARE(p.TiffScaleMax->text(), QStringLiteral("1.23457e+06"));
        // The getter parses the field's text, so it returns the rounded value rather than the one
        // set.
        QCOMPARE(p.tiffScaleMin(), -1.23457);
        // Text that is not a number reads as 0.
        p.TiffScaleMax->setText(QStringLiteral("abc"));
        QCOMPARE(p.tiffScaleMax(), 0.0);
    }
};

// QTEST_MAIN rather than the guiless form, since the dialog's widgets need a QApplication.
QTEST_MAIN(SaveDataCfgTest)
#include "SaveDataCfgTest.moc"
