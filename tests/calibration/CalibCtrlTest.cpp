/*
 * Drives a CalibCtrl widget through its public child widgets and accessors. It checks the widget's
 * defaults, the crystal-spacing table, and the text formats of the progress and numeric fields. It
 * also checks how loading a standard spectrum, by a direct call or through the file dialog's
 * fileSelected signal, sets the edge field and emits newStdFileLoaded or stdFileSaid. One
 * QTemporaryDir, shared by all slots, holds the standard files that writeStandard produces, while
 * each slot builds its own CalibCtrl so no widget state carries between cases. The map dialogs are
 * checked for their setup and for passing their choices on as loadEMap and saveEMap.
 */
#include "calibration/CalibCtrl.h"

#include "calibration/EShiftMapDialog.h"
#include "common/TestUtil.h"
#include "frame/Globals.h"
#include "spectra/SpectrumFixtures.h"
#include "spectra/XafsSpectrum.h"

#include <QButtonGroup>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

// A two-column standard with its edge at `edge` eV.
QString writeStandard(const QTemporaryDir &dir, const QString &name, double edge)
{
    SpectrumFixtures::Shape shape;
    shape.edge = edge;
    const Spectrum s = SpectrumFixtures::edgeSeries(shape, edge - 150, 1.0, 400);
    QByteArray text;
    for (const QPointF &p : s.points)
        text += QByteArray::number(p.x(), 'g', 17) + ' ' + QByteArray::number(p.y(), 'g', 17) + '\n';
    const QString path = dir.filePath(name);
    // An empty path means the write failed; callers check it with isEmpty before loading.
    return TestUtil::writeTextFile(path, text) ? path : QString();
}

} // namespace

class CalibCtrlTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Runs once before any slot, so every CalibCtrl built later sees the same global settings;
        // the shared directory must also be usable before writeStandard writes into it.
        initGlobalDefaults();
        QVERIFY(dir.isValid());
    }

    void startState()
    {
        CalibCtrl w;
        QCOMPARE(w.objectName(), QStringLiteral("CalibCtrl"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Calibration"));
        QVERIFY(!w.stdSpectrum);
        QVERIFY(w.CalibTypeDMidX->isChecked());
        QVERIFY(!w.CalibTypeInnerP->isChecked());
        QVERIFY(w.StdBGSimple->isChecked() && w.TargetBGSimple->isChecked());
        QVERIFY(!w.StdBGVictreen->isEnabled() && !w.TargetBGVictreen->isEnabled());
        // The simple background button gives type 1, while backgroundToggleReanalysesQuietly shows
        // that the Victreen button gives 0.
        QCOMPARE(w.stdBGType(), 1);
        QVERIFY(!w.CheckSize->isChecked());
        QCOMPARE(w.Progress->text(), QStringLiteral("0"));
        QVERIFY(w.EdgeEeV->text().isEmpty());
        QCOMPARE(w.edgeEnergy(), 0.0);
        QCOMPARE(w.initialERange(), 20.0);
        QCOMPARE(w.eStep(), 1.0);
        QCOMPARE(w.minEStep(), 0.1);
        // Every statistics and geometry field starts as the text "0" and is read-only, because the
        // control fills these values itself.
        for (QLineEdit *e : {w.DEMin, w.DEMax, w.DEAvr, w.DESigma, w.Width, w.Height, w.XOffset, w.YOffset}) {
            QCOMPARE(e->text(), QStringLiteral("0"));
            QVERIFY(e->isReadOnly());
        }
        QCOMPARE(w.SelectStd->Select->text(), QStringLiteral("Select Std."));

        // The two calibration-type buttons are exclusive through calibTypeGroup, so checking one
        // unchecks the other.
        w.CalibTypeInnerP->setChecked(true);
        QVERIFY(!w.CalibTypeDMidX->isChecked());
        QCOMPARE(w.calibTypeGroup->buttons().size(), 2);
    }

    void crystalSpacings_data()
    {
        QTest::addColumn<QString>("crystal");
        QTest::addColumn<double>("d");
        QTest::newRow("Si(111)") << "Si(111)" << 3.1355316;
        QTest::newRow("Si(311)") << "Si(311)" << 1.637478;
        QTest::newRow("Si(333)") << "Si(333)" << 1.0451772;
        QTest::newRow("Ge(111)") << "Ge(111)" << 3.2663822;
        QTest::newRow("Ge(333)") << "Ge(333)" << 1.0887941;
    }
    void crystalSpacings()
    {
        QFETCH(QString, crystal);
        QFETCH(double, d);
        CalibCtrl w;
        // The combo holds five crystals with the first selected; each row picks its entry by text,
        // so a renamed entry makes findText return -1 and the text comparison fail.
        QCOMPARE(w.SelCrystal->count(), 5);
        QCOMPARE(w.SelCrystal->currentIndex(), 0);
        w.SelCrystal->setCurrentIndex(w.SelCrystal->findText(crystal));
        QCOMPARE(w.SelCrystal->currentText(), crystal);
        QCOMPARE(w.crystalSpacing(), d);
    }

    void progressFormats_data()
    {
        QTest::addColumn<double>("p");
        QTest::addColumn<QString>("shown");
        // Each value is shown with one decimal, right-aligned to five characters; 99.96 rounds to
        // 100.0, which fills the whole field.
        QTest::newRow("0") << 0.0 << "  0.0";
        QTest::newRow("33.333") << 33.333 << " 33.3";
        QTest::newRow("100") << 100.0 << "100.0";
        QTest::newRow("rounds up") << 99.96 << "100.0";
    }
    void progressFormats()
    {
        QFETCH(double, p);
        QFETCH(QString, shown);
        CalibCtrl w;
        w.progress(p);
        QCOMPARE(w.Progress->text(), shown);
    }

    void fieldAccessors()
    {
        CalibCtrl w;
        w.setWidth(640);
        w.setHeight(-1);
        w.setXOffset(12);
        w.setYOffset(-3);
        QCOMPARE(w.Width->text(), QStringLiteral("640"));
        QCOMPARE(w.Height->text(), QStringLiteral("-1"));
        QCOMPARE(w.xOffset(), 12);
        QCOMPARE(w.yOffset(), -3);
        // Text that is not a whole number fitting an int, such as 1.5 or 99999999999, reads back
        // as 0 rather than a truncated or wrapped value.
        w.XOffset->setText("1.5");
        w.YOffset->setText("99999999999");
        QCOMPARE(w.xOffset(), 0);
        QCOMPARE(w.yOffset(), 0);

        // The shift statistics use six significant digits in the shortest form: -1.23456789
        // becomes -1.23457, and 123456789 switches to exponent form as 1.23457e+08.
        w.setDEMin(-1.23456789);
        w.setDEMax(1e-7);
        w.setDEAvr(0);
        w.setDESigma(123456789.0);
        QCOMPARE(w.DEMin->text(), QStringLiteral("-1.23457"));
        QCOMPARE(w.DEMax->text(), QStringLiteral("1e-07"));
        QCOMPARE(w.DEAvr->text(), QStringLiteral("0"));
        QCOMPARE(w.DESigma->text(), QStringLiteral("1.23457e+08"));

        w.setEdgeEV("8979.5");
        QCOMPARE(w.edgeEnergy(), 8979.5);
        // A range or step text that won't parse, an empty one, and a non-numeric edge each read as
        // 0.0.
        w.DEw->setText("wide");
        w.DEs->setText("");
        w.setEdgeEV("abc");
        QCOMPARE(w.initialERange(), 0.0);
        QCOMPARE(w.eStep(), 0.0);
        QCOMPARE(w.edgeEnergy(), 0.0);
    }

    void loadsAndAnalysesTheStandard()
    {
        const QString first = writeStandard(dir, "std1.dat", 8980);
        const QString second = writeStandard(dir, "std2.dat", 9000);
        QVERIFY(!first.isEmpty() && !second.isEmpty());

        CalibCtrl w;
        QSignalSpy loaded(&w, &CalibCtrl::newStdFileLoaded);
        w.loadStd(first);
        QCOMPARE(loaded.size(), 1);
        QVERIFY(w.stdSpectrum);
        // The analysed midpoint falls within 1 eV of the edge the fixture was built with.
        QVERIFY(std::fabs(w.stdSpectrum->midx - 8980) < 1.0);
        // The edge field keeps six significant digits, so edgeEnergy afterwards returns that
        // rounded value rather than midx itself.
        QCOMPARE(w.EdgeEeV->text(), QString::number(w.stdSpectrum->midx, 'g', 6));
        QCOMPARE(w.SelectStd->Selected->text(), first);

        // The file dialog's choice takes the same road.
        emit w.SelectStd->dialog->fileSelected(second);
        QCOMPARE(loaded.size(), 2);
        QVERIFY(std::fabs(w.stdSpectrum->midx - 9000) < 1.0);
        QCOMPARE(w.edgeEnergy(), QString::number(w.stdSpectrum->midx, 'g', 6).toDouble());
    }

    void unreadableStandard()
    {
        const QString good = writeStandard(dir, "std3.dat", 8980);
        const QString empty = dir.filePath("empty.dat");
        QVERIFY(TestUtil::writeTextFile(empty, "# nothing here\n"));

        // A path with no file behind it and a file holding only a comment line both fail to read.
        for (const QString &bad : {dir.filePath("missing.dat"), empty}) {
            CalibCtrl w;
            w.loadStd(good);
            const QString edge = w.EdgeEeV->text();
            QSignalSpy loaded(&w, &CalibCtrl::newStdFileLoaded);
            QSignalSpy refused(&w, &CalibCtrl::stdFileSaid);
            // After a good load, a bad one must not emit newStdFileLoaded, must clear the selected
            // name and must keep the earlier edge text; stdSpectrum stays allocated but holds no
            // points.
            w.loadStd(bad);
            QCOMPARE(loaded.size(), 0);
            // The reader's line, for the window to say.
            QCOMPARE(refused.size(), 1);
            QCOMPARE(refused.first().first().toString(), w.stdSpectrum->readRefusal);
            QVERIFY(refused.first().first().toString().startsWith(bad + " not read: "));
            QVERIFY(w.SelectStd->Selected->text().isEmpty());
            QCOMPARE(w.EdgeEeV->text(), edge);
            QVERIFY(w.stdSpectrum);
            QVERIFY(w.stdSpectrum->points.isEmpty());
        }
    }

    void backgroundToggleReanalysesQuietly()
    {
        CalibCtrl w;
        // The Victreen button starts disabled, so it is enabled by hand before it is toggled.
        w.StdBGVictreen->setEnabled(true);
        w.StdBGVictreen->setChecked(true); // no standard yet: nothing happens
        QCOMPARE(w.stdBGType(), 0);
        w.StdBGSimple->setChecked(true);

        w.loadStd(writeStandard(dir, "std4.dat", 8980));
        QCOMPARE(w.stdSpectrum->bgType, 1);
        // A marker edge text: the toggle must change bgType on the loaded standard without
        // emitting newStdFileLoaded or rewriting this field.
        w.EdgeEeV->setText("1");
        QSignalSpy loaded(&w, &CalibCtrl::newStdFileLoaded);
        w.StdBGVictreen->setChecked(true);
        QCOMPARE(w.stdSpectrum->bgType, 0);
        QCOMPARE(loaded.size(), 0);
        QCOMPARE(w.EdgeEeV->text(), QStringLiteral("1"));
    }

    void mapDialogsAndSignals()
    {
        CalibCtrl w;
        const QStringList filters{"Energy Shift Map File (*.emp)", "Any Files (* *.*)"};
        // Both map dialogs share the same filters and differ only in file mode and accept mode.
        QCOMPARE(w.loadDialog->nameFilters(), filters);
        QCOMPARE(w.loadDialog->fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(w.loadDialog->acceptMode(), QFileDialog::AcceptOpen);
        QCOMPARE(w.saveDialog->nameFilters(), filters);
        QCOMPARE(w.saveDialog->fileMode(), QFileDialog::AnyFile);
        QCOMPARE(w.saveDialog->acceptMode(), QFileDialog::AcceptSave);

        QSignalSpy load(&w, &CalibCtrl::loadEMap);
        QSignalSpy save(&w, &CalibCtrl::saveEMap);
        QSignalSpy exec(&w, &CalibCtrl::execCalibration);
        QSignalSpy clear(&w, &CalibCtrl::clearMap);
        // The load dialog's choice and a direct loadEShiftMap call each emit loadEMap with the
        // path as given, and the save dialog's path is passed on without a suffix being added.
        emit w.loadDialog->fileSelected("/maps/a.emp");
        w.loadEShiftMap("/maps/b.emp");
        emit w.saveDialog->fileSelected("/maps/c");
        w.ExecCalib->click();
        w.ClearMap->click();
        QCOMPARE(load.size(), 2);
        QCOMPARE(load[0][0].toString(), QStringLiteral("/maps/a.emp"));
        QCOMPARE(load[1][0].toString(), QStringLiteral("/maps/b.emp"));
        QCOMPARE(save.size(), 1);
        QCOMPARE(save[0][0].toString(), QStringLiteral("/maps/c"));
        QCOMPARE(exec.size(), 1);
        QCOMPARE(clear.size(), 1);
    }

    void eShiftMapDialogAlone()
    {
        EShiftMapDialog d("Map 1");
        QCOMPARE(d.windowTitle(), QStringLiteral("Map 1"));
        QCOMPARE(d.fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(d.acceptMode(), QFileDialog::AcceptOpen);
        // The dialog is forced to use Qt's own widget dialog instead of the platform one.
        QVERIFY(d.testOption(QFileDialog::DontUseNativeDialog));
    }

    void japaneseTexts()
    {
        QTranslator tr;
        // The leading ':' loads the translation from the compiled-in Qt resources; each listed
        // source text must then have a non-empty entry in the CalibCtrl context.
        QVERIFY(tr.load(":Lumetra_ja_JP"));
        for (const char *source : {"Calibration", "Exec Calib.", "Select Std.", "Statistic & Properties"})
            QVERIFY2(!tr.translate("CalibCtrl", source).isEmpty(), source);
    }

private:
    // Created with the test object and removed with it; each slot writes its standard files here
    // under a distinct name, so no slot overwrites another's file.
    QTemporaryDir dir;
};

// QTEST_MAIN creates the application object that the widgets under test require.
QTEST_MAIN(CalibCtrlTest)
#include "CalibCtrlTest.moc"
