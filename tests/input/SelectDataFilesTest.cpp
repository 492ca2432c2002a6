/*
 * Qt Test cases that drive a SelectDataFiles panel through its public widgets and setters, then
 * check the texts, check states and signals that result. Each slot builds its own panel, so no
 * state carries from one case to the next except the configStore entry that errorPointsFile writes
 * before building its panels. A _data slot fills a table of rows, and QTest runs the slot of the
 * same name once per row, fetching each column by name. QSignalSpy records each emission's
 * arguments as a list of QVariants, so counts and argument values can be checked after the calls.
 */
#include "input/SelectDataFiles.h"

#include "common/TestUtil.h"
#include "frame/ConfigStore.h"
#include "frame/SelectImgDialog.h"
#include "input/EOFSetup.h"

#include <QSignalSpy>
#include <QtTest>

#include <limits>

class SelectDataFilesTest : public QObject
{
    Q_OBJECT
private slots:
    // A freshly built panel, before any call: the field texts, LoadNewFiles checked, an empty
    // Selected list, and the readers skip() and expTimeMS() agreeing with the field defaults 1 and
    // 50.
    void newPanelDefaults()
    {
        SelectDataFiles p;
        QCOMPARE(p.Skip->text(), QStringLiteral("1"));
        QCOMPARE(p.CutFirst->text(), QStringLiteral("0"));
        QCOMPARE(p.CutLast->text(), QStringLiteral("0"));
        QCOMPARE(p.ExpTime->text(), QStringLiteral("50"));
        QCOMPARE(p.Count->text(), QStringLiteral("0"));
        QVERIFY(p.LoadNewFiles->isChecked());
        QCOMPARE(p.Selected->count(), 0);
        QVERIFY(p.showLatest());
        QVERIFY(p.ignoreLiveFiles());
        QVERIFY(p.additionalSetup.UseErrPs->isChecked());
        QCOMPARE(p.additionalSetup.DarkArea->text(), QStringLiteral("(-,-)-(-,-)"));
        QCOMPARE(p.additionalSetup.IgnoreLiveFiles->text(), QStringLiteral("Ignore  'Live' file"));
        QCOMPARE(p.skip(), 1);
        QCOMPARE(p.expTimeMS(), 50.0);
    }

    // Each row holds one text for Skip, CutFirst and CutLast, and what the readers must return.
    // For zero, negative, fractional, non-numeric, empty or too-large text, skip() gives 1 and
    // both cut readers give 0. A whole number of at least 1 passes through unchanged.
    void clampedReaders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("skip");
        QTest::addColumn<int>("cut");
        QTest::newRow("zero") << "0" << 1 << 0;
        QTest::newRow("negative") << "-3" << 1 << 0;
        QTest::newRow("fraction") << "2.5" << 1 << 0;
        QTest::newRow("not a number") << "abc" << 1 << 0;
        QTest::newRow("empty") << "" << 1 << 0;
        // 99999999999 is above the int maximum 2147483647, and the readers give the fallbacks 1
        // and 0, not a wrapped value.
        QTest::newRow("beyond int") << "99999999999" << 1 << 0;
        QTest::newRow("one") << "1" << 1 << 1;
        QTest::newRow("four") << "4" << 4 << 4;
    }
    // The same text goes into all three fields, so one row checks each reader against its own
    // fallback.
    void clampedReaders()
    {
        QFETCH(QString, text);
        QFETCH(int, skip);
        QFETCH(int, cut);
        SelectDataFiles p;
        p.Skip->setText(text);
        p.CutFirst->setText(text);
        p.CutLast->setText(text);
        QCOMPARE(p.skip(), skip);
        QCOMPARE(p.cutFirst(), cut);
        QCOMPARE(p.cutLast(), cut);
    }

    // The setters write numbers as field text. setCutL(-1) reads back as 0 through cutLast(). The
    // second argument of setExpTimeMS picks the ExpTime background: pink rgb(255,192,192) for
    // false and white for true.
    void numberSetters()
    {
        SelectDataFiles p;
        p.setSkip(3);
        p.setCutF(2);
        p.setCutL(-1);
        QCOMPARE(p.Skip->text(), QStringLiteral("3"));
        QCOMPARE(p.CutFirst->text(), QStringLiteral("2"));
        QCOMPARE(p.cutLast(), 0);
        p.setExpTimeMS(100, false);
        QCOMPARE(p.ExpTime->text(), QStringLiteral("100"));
        QCOMPARE(p.ExpTime->styleSheet(), QStringLiteral("background-color: rgb(255, 192, 192);"));
        p.setExpTimeMS(12.3456789, true);
        // 12.3456789 is shown with six significant digits.
        QCOMPARE(p.ExpTime->text(), QStringLiteral("12.3457"));
        QCOMPARE(p.ExpTime->styleSheet(), QStringLiteral("background-color: rgb(255, 255, 255);"));
        // Text that is not a number reads as 0.0, not as the default 50.
        p.ExpTime->setText("fast");
        QCOMPARE(p.expTimeMS(), 0.0);
    }

    // The label shows (left,top)-(right,bottom) with each coordinate cut toward zero. For example,
    // the right edge 10.7+5.5 = 16.2 shows 16 and the bottom 20.2+4.9 = 25.1 shows 25.
    void darkAreaLabel_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QString>("text");
        QTest::newRow("truncated") << QRectF(10.7, 20.2, 5.5, 4.9) << "(10,20)-(16,25)";
        // -0.5 truncates to 0, not -1, and the right edge -0.5+1 = 0.5 also shows 0.
        QTest::newRow("toward zero") << QRectF(-0.5, 0, 1, 1) << "(0,0)-(0,1)";
        // A NaN left edge, and the right edge computed from it, both show 0. The top 1 and the
        // bottom 1+3 = 4 are unaffected.
        QTest::newRow("not a number") << QRectF(std::numeric_limits<double>::quiet_NaN(), 1, 2, 3)
                                      << "(0,1)-(0,4)";
    }
    void darkAreaLabel()
    {
        QFETCH(QRectF, rect);
        QFETCH(QString, text);
        SelectDataFiles p;
        p.darkArea(rect);
        QCOMPARE(p.additionalSetup.DarkArea->text(), text);
    }

    // With showLatest off, neither adding files nor moving the list's index emits
    // currentIndexChanged. With it on, next() at the last item and select() outside 0..count-1
    // emit nothing. Each step that moves the index emits once, carrying the new index.
    void listNavigationAndShowLatest()
    {
        SelectDataFiles p;
        // The spy exists before any change, so it records every emission that follows.
        QSignalSpy changed(&p, &SelectDataFiles::currentIndexChanged);
        p.setShowLatest(false);
        p.addLoadedFile("/d/a.tif", 0, 3);
        p.addLoadedFile("/d/b.tif", 1, 3);
        p.Selected->setCurrentIndex(1);
        QVERIFY(changed.isEmpty());

        p.setShowLatest(true);
        QCOMPARE(p.Count->text(), QStringLiteral("2"));
        p.next();  // at the last item
        p.select(2);  // equal to the count
        p.select(-1);
        QVERIFY(changed.isEmpty());
        // prev() from index 1 moves to 0 and gives the first recorded emission.
        p.prev();
        QCOMPARE(p.Selected->currentIndex(), 0);
        // prev() at index 0 emits nothing, so the two recordings come from the first prev() and
        // from select(1), whose argument is 1.
        p.prev();
        p.select(1);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.at(1).at(0).toInt(), 1);

        // clearFiles() empties the list and sets the Count text back to 0.
        p.clearFiles();
        QCOMPARE(p.Selected->count(), 0);
        QCOMPARE(p.Count->text(), QStringLiteral("0"));
    }

    // With calculated energies, addLoadedFile returns start plus position times delta, scaled by
    // 1000 for display unit 1. Position 2 gives 8 + 2 x 0.01 = 8.02, returned as 8020.
    void loadedFilesGetEnergiesByPosition()
    {
        SelectDataFiles p;
        p.setEngByCalc(true);
        p.setEvenInEng(true);
        p.setDispUnit(1);
        p.setEngCalcStart(8);
        p.setEngCalcDelta(0.01);
        QCOMPARE(p.addLoadedFile("/d/x.tif", 2, 5), 8020.0);
        // An added request counts its positions from 0 again.
        QCOMPARE(p.addLoadedFile("/d/y.tif", 0, 2), 8000.0);
        // The returned energy is kept as the entry's item data, and adding more entries leaves the
        // current index on the first.
        QCOMPARE(p.Selected->itemData(0).toDouble(), 8020.0);
        QCOMPARE(p.Selected->itemText(1), QStringLiteral("/d/y.tif"));
        QCOMPARE(p.Selected->currentIndex(), 0);
    }

    // The setters act on the EOFSetup widgets. The energy-source buttons and the even-spacing
    // buttons each behave as an exclusive pair. DisplayUnit keeps 2 when given 3, but -1 clears
    // the selection. Setting the pattern leaves Factor as it was.
    void energySetupSetters()
    {
        SelectDataFiles p;
        EOFSetup *e = p.eofSetup;
        p.setEngByName(false);  // the checked button of an exclusive group stays
        QVERIFY(e->FromFileName->isChecked());
        p.setEngByCalc(true);
        QVERIFY(e->FromFileNum->isChecked() && !e->FromFileName->isChecked());
        p.setEvenInEng(true);
        QVERIFY(e->EvenInEnergy->isChecked() && !e->EvenInAngle->isChecked());
        p.setEvenInDeg(true);
        QVERIFY(e->EvenInAngle->isChecked());

        p.setDispUnit(2);
        QCOMPARE(e->DisplayUnit->currentIndex(), 2);
        p.setDispUnit(3);
        QCOMPARE(e->DisplayUnit->currentIndex(), 2);
        p.setDispUnit(-1);
        QCOMPARE(e->DisplayUnit->currentIndex(), -1);

        e->Factor->setText("5");
        p.setEngByNameRegExp("\\d\\d\\d\\dkeV");
        QCOMPARE(e->Pattern->text(), QStringLiteral("\\d\\d\\d\\dkeV"));
        QCOMPARE(e->Factor->text(), QStringLiteral("5"));
        p.setEngByNameFactor(1000);
        QCOMPARE(e->Factor->text(), QStringLiteral("1000"));
        // After the number and the end are set, Delta shows 1, computed from them and the start
        // value the dialog already holds.
        p.setEngCalcNum(10);
        p.setEngCalcEnd(8010);
        QCOMPARE(e->Delta->text(), QStringLiteral("1"));
    }

    // An emission of the dialog's filesSelected is passed on as the panel's filesSelected, with
    // the paths in the order given and a flag that is true while LoadNewFiles is checked and false
    // once AddFiles is. Each of the four buttons emits its own signal once per click. setTitle
    // puts one string on the Select button and on the three dialogs' window titles.
    void signalsAndTitle()
    {
        SelectDataFiles p;
        QSignalSpy files(&p, &SelectDataFiles::filesSelected);
        QSignalSpy cleared(&p, &SelectDataFiles::clear);
        QSignalSpy setDA(&p, &SelectDataFiles::setDarkArea);
        QSignalSpy updDA(&p, &SelectDataFiles::updateDarkArea);
        QSignalSpy clrDA(&p, &SelectDataFiles::clearDarkArea);

        emit p.selectDialog->filesSelected({"/d/b.tif", "/d/a.tif"});
        // Checking AddFiles unchecks LoadNewFiles.
        p.AddFiles->setChecked(true);
        QVERIFY(!p.LoadNewFiles->isChecked());
        emit p.selectDialog->filesSelected({"/d/c.tif"});
        QCOMPARE(files.size(), 2);
        // The paths keep the order they were given in, b before a.
        QCOMPARE(files.at(0).at(0).toStringList(), (QStringList{"/d/b.tif", "/d/a.tif"}));
        QCOMPARE(files.at(0).at(1).toBool(), true);
        QCOMPARE(files.at(1).at(1).toBool(), false);

        p.Clear->click();
        p.additionalSetup.SetDA->click();
        p.additionalSetup.UpDateDA->click();
        p.additionalSetup.ClearDA->click();
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(setDA.size(), 1);
        QCOMPARE(updDA.size(), 1);
        QCOMPARE(clrDA.size(), 1);

        p.setTitle("I1 Data");
        QCOMPARE(p.Select->text(), QStringLiteral("I1 Data"));
        QCOMPARE(p.eofSetup->windowTitle(), QStringLiteral("I1 Data"));
        QCOMPARE(p.selectDialog->windowTitle(), QStringLiteral("I1 Data"));
        QCOMPARE(p.additionalSetup.windowTitle(), QStringLiteral("I1 Data"));
    }

    // A panel loads the error-points file named by the ErrPoints entry when it is built. A
    // readable file shows in ErrPsFile, its two coordinate lines give two points, and the use flag
    // follows UseErrPs. A missing file leaves the field empty and use false even though UseErrPs
    // is checked. Toggling the box then sets use, with no points.
    void errorPointsFile()
    {
        QTemporaryDir dir;
        const QString good = dir.filePath("err.txt");
        QVERIFY(TestUtil::writeTextFile(good, "# Size 4 4\n1 2\n3 0\n"));
        configStore.setValue("ErrPoints", good, good, QString());
        {
            // This panel lives only in the inner block, so it is destroyed before the entry is
            // pointed at a missing file.
            SelectDataFiles p;
            QCOMPARE(p.additionalSetup.ErrPsFile->text(), good);
            QVERIFY(p.errPoints()->use);
            QCOMPARE(p.errPoints()->points().size(), 2);
            p.additionalSetup.UseErrPs->setChecked(false);
            QVERIFY(!p.errPoints()->use);
        }
        configStore.setValue("ErrPoints", dir.filePath("missing.txt"), QString(), QString());
        SelectDataFiles p;
        QCOMPARE(p.additionalSetup.ErrPsFile->text(), QString());
        QVERIFY(p.additionalSetup.UseErrPs->isChecked());
        QVERIFY(!p.errPoints()->use);
        // Unchecking and rechecking is what turns use on; the box being checked at construction
        // did not.
        p.additionalSetup.UseErrPs->setChecked(false);
        p.additionalSetup.UseErrPs->setChecked(true);
        QVERIFY(p.errPoints()->use);
        QVERIFY(p.errPoints()->points().isEmpty());
    }
};

// QTEST_MAIN creates a QApplication, which the widgets need, and runs every private slot.
QTEST_MAIN(SelectDataFilesTest)
#include "SelectDataFilesTest.moc"
