/*
 * Drives an EOFSetup widget through its public fields and setters and checks how it gives each
 * image of a stack an energy: from a number in the file name, from a Start/Delta/End/NumOfPoints
 * scan, or from a reference file of angles. The reference cases write small files into a
 * QTemporaryDir and compare the widget's energies with Units::angleToEnergy, or bit for bit with
 * what XafsSpectrum reads from the same file. Refused reference files must be reported once
 * through referenceSaid and must clear the energies read before. The flag that energyOf fills, not
 * the returned value, tells a real energy from EOFSetup::NoEnergy.
 */
#include "input/EOFSetup.h"

#include "common/TestUtil.h"
#include "spectra/XafsSpectrum.h"

#include <QtTest>

#include <cmath>

#include <sys/stat.h>

namespace {

// Ten angles from 14.0 to 14.9 degrees, one per data line.
QList<double> tenAngles()
{
    QList<double> a;
    for (int k = 0; k < 10; ++k)
        a.append(14.0 + 0.1 * k);
    return a;
}

// Writes a header line and then one "angle 1234" line per angle; the plain-format case below shows
// that the first line is never read as data.
QByteArray plainRefFile(const QList<double> &angles)
{
    QByteArray b = "angle counts\n";
    for (double a : angles)
        b += QByteArray::number(a, 'g', 10) + " 1234\n";
    return b;
}

} // namespace

class EOFSetupTest : public QObject
{
    Q_OBJECT
private slots:
    // Pins the state of a freshly built widget, which the other tests rely on, such as
    // evenInAngleStepsGrowWithEnergy using the 8000 to 9000 eV scan of 1000 points as it stands.
    void newWindowDefaults()
    {
        EOFSetup w;
        QCOMPARE(w.Pattern->text(), QStringLiteral("(\\d|)\\d\\d\\d\\d_\\d\\d\\d\\d"));
        QCOMPARE(w.PatternList->count(), 10);
        QCOMPARE(w.PatternList->currentIndex(), 0);
        QCOMPARE(w.PatternList->itemText(9), QStringLiteral("\\d_\\d\\d\\d\\d\\d\\dKeV"));
        QCOMPARE(w.Factor->text(), QStringLiteral("1"));
        QCOMPARE(w.Start->text(), QStringLiteral("8000"));
        QCOMPARE(w.Delta->text(), QStringLiteral("1"));
        QCOMPARE(w.End->text(), QStringLiteral("9000"));
        QCOMPARE(w.NumOfPoints->text(), QStringLiteral("1000"));
        QCOMPARE(w.DisplayUnit->currentText(), QStringLiteral("eV"));
        QVERIFY(w.EvenInAngle->isChecked());
        QVERIFY(w.FromFileName->isChecked());
        QVERIFY(w.CorrespondFromEnd->isChecked());
        QCOMPARE(w.objectName(), QStringLiteral("EngOfFilesSetup"));
    }

    // Setting End or NumOfPoints recomputes Delta, and setting Start or Delta recomputes End. From
    // 8000 with 1000 points: End 9500 gives Delta (9500-8000)/1000 = 1.5. Start 8500 gives End
    // 8500+1.5*1000 = 10000. Delta 0.25 gives End 8750. Num 500 gives Delta (8750-8500)/500 = 0.5.
    void recomputesDependentField()
    {
        EOFSetup w;
        w.setEngCalcEnd(9500);
        QCOMPARE(w.Delta->text(), QStringLiteral("1.5"));
        w.setEngCalcStart(8500);
        QCOMPARE(w.End->text(), QStringLiteral("10000"));
        w.setEngCalcDelta(0.25);
        QCOMPARE(w.End->text(), QStringLiteral("8750"));
        w.setEngCalcNum(500);
        QCOMPARE(w.Delta->text(), QStringLiteral("0.5"));
        // No step can be derived from 0 points: Delta keeps its value.
        w.setEngCalcNum(0);
        QCOMPARE(w.Delta->text(), QStringLiteral("0.5"));
        w.setEngCalcStart(8000);
        // With 0 points End falls back to Start: 8000 + 0.5*0 = 8000.
        QCOMPARE(w.End->text(), QStringLiteral("8000"));
        // A hand edit runs the same recomputation.
        w.NumOfPoints->setText("100");
        emit w.NumOfPoints->editingFinished();
        // (8000-8000)/100 = 0, so a zero step is taken as it comes.
        QCOMPARE(w.Delta->text(), QStringLiteral("0"));
    }

    // A pattern not yet in the list is appended and made current, and its factor is set from the
    // text: one ending in "kev" gets 1000 even in lower case, others get 1.
    void patternEditing()
    {
        EOFSetup w;
        w.Pattern->setText("\\d\\d_\\d\\d\\d\\dkev");
        emit w.Pattern->editingFinished();
        QCOMPARE(w.PatternList->count(), 11);
        QCOMPARE(w.PatternList->currentIndex(), 10);
        QCOMPARE(w.Factor->text(), QStringLiteral("1000"));

        w.Pattern->setText("img(\\d+)");
        emit w.Pattern->editingFinished();
        QCOMPARE(w.PatternList->count(), 12);
        QCOMPARE(w.PatternList->currentIndex(), 11);
        QCOMPARE(w.Factor->text(), QStringLiteral("1"));

        // A stored pattern is only made current; choosing it again resets a
        // hand-typed factor.
        w.Factor->setText("3");
        // Item 8 is one of the ten built-in patterns, so the count stays 12.
        w.Pattern->setText(w.PatternList->itemText(8));
        emit w.Pattern->editingFinished();
        QCOMPARE(w.PatternList->count(), 12);
        QCOMPARE(w.PatternList->currentIndex(), 8);
        QCOMPARE(w.Factor->text(), QStringLiteral("1000"));

        // Picking a list entry copies it into Pattern and sets that entry's factor, which here is
        // 1.
        w.PatternList->setCurrentIndex(2);
        QCOMPARE(w.Pattern->text(), w.PatternList->itemText(2));
        QCOMPARE(w.Factor->text(), QStringLiteral("1"));

        // The command setter leaves the factor alone.
        w.Factor->setText("7");
        w.setEngByNameFactor(2.5);
        QCOMPARE(w.Factor->text(), QStringLiteral("2.5"));
    }

    // Each row sets up one method and asks for the energy of image i of 1001 in file fname. Empty
    // strings belong to the other method's fields and are not set.
    void energyOf_data()
    {
        QTest::addColumn<QString>("method");  // "name" or "num"
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("factor");
        QTest::addColumn<int>("unit");        // DisplayUnit index, -1 none
        QTest::addColumn<bool>("evenInEnergy");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("delta");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("num");
        QTest::addColumn<QString>("fname");
        QTest::addColumn<int>("i");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("assigned"); // false: the mark of no energy

        const QString p2 = "\\d\\d\\d\\d_\\d\\d\\d\\d";
        const QString p4 = "\\d\\d\\d\\d_\\d\\deV";
        const QString p9 = "\\d\\d_\\d\\d\\d\\d\\d\\dKeV";
        const double none = EOFSetup::NoEnergy;
        // Both the folder and the file name match; the first match in the whole path wins, with
        // the underscore read as a decimal point: 1234_5678 gives 1234.5678.
        QTest::newRow("name: folder matches first")
            << "name" << p2 << "1" << 0 << false << "" << "" << "" << "" << "/d/1234_5678/8979_0000.tif" << 3 << 1234.5678 << true;
        QTest::newRow("name: eV with decimals")
            << "name" << p4 << "1" << 0 << false << "" << "" << "" << "" << "/d/scan_8979_50eV.tif" << 0 << 8979.5 << true;
        // 08_979000 reads as 8.979, which times the factor 1000 gives 8979 eV.
        QTest::newRow("name: keV times factor")
            << "name" << p9 << "1000" << 0 << false << "" << "" << "" << "" << "/d/a_08_979000KeV.tif" << 0 << 8979.0 << true;
        // "kev" does not match "KeV", so the image index is used instead: 7 * 2 = 14.
        QTest::newRow("name: case-sensitive, no match gives i * factor")
            << "name" << p9 << "2" << 0 << false << "" << "" << "" << "" << "/d/a_08_979000kev.tif" << 7 << 14.0 << true;
        QTest::newRow("name: factor 0 leaves the value")
            << "name" << p2 << "0" << 0 << false << "" << "" << "" << "" << "x1234_5678" << 0 << 1234.5678 << true;
        // A factor of 0 or below acts as 1: no match gives the index 4 unchanged.
        QTest::newRow("name: negative factor leaves the value")
            << "name" << p2 << "-3" << 0 << false << "" << "" << "" << "" << "none.tif" << 4 << 4.0 << true;
        // "(\d" fails to compile, so the index 9 is returned.
        QTest::newRow("name: invalid pattern never matches")
            << "name" << "(\\d" << "1" << 0 << false << "" << "" << "" << "" << "1234_5678" << 9 << 9.0 << true;
        // The letter D in the match is dropped before reading, leaving 8979.
        QTest::newRow("name: D removed")
            << "name" << "D\\d+" << "1" << 0 << false << "" << "" << "" << "" << "scanD8979" << 0 << 8979.0 << true;
        QTest::newRow("num: eV even in energy")
            << "num" << "" << "" << 0 << true << "8000" << "1" << "9000" << "1000" << "" << 5 << 8005.0 << true;
        // Start 8 keV plus 5 * 0.001 keV is 8.005 keV, returned in eV as 8005.
        QTest::newRow("num: keV even in energy")
            << "num" << "" << "" << 1 << true << "8" << "0.001" << "9" << "1000" << "" << 5 << 8005.0 << true;
        // In degrees the step is always in angle: 14 + 3*0.1 = 14.3 degrees, converted to eV.
        QTest::newRow("num: deg ignores even-in")
            << "num" << "" << "" << 2 << false << "14" << "0.1" << "15" << "10" << "" << 3 << 8004.428387160135 << true;
        QTest::newRow("num: deg angle 0 has no energy")
            << "num" << "" << "" << 2 << true << "0" << "1" << "10" << "10" << "" << 0 << none << false;
        // Index -1 leaves DisplayUnit without a unit, so 14 + 2*0.5 = 15 is returned unconverted.
        QTest::newRow("num: no unit takes the value as it is")
            << "num" << "" << "" << -1 << false << "14" << "0.5" << "15" << "2" << "" << 2 << 15.0 << true;
        QTest::newRow("num: even in angle, first point is Start")
            << "num" << "" << "" << 0 << false << "8000" << "1" << "9000" << "1000" << "" << 0 << 8000.0 << true;
        // Even in angle, point 0 is Start and point NumOfPoints is End; the points between are
        // spaced evenly in angle.
        QTest::newRow("num: even in angle, point Num is End")
            << "num" << "" << "" << 0 << false << "8000" << "1" << "9000" << "1000" << "" << 1000 << 9000.0 << true;
        QTest::newRow("num: even in angle in keV")
            << "num" << "" << "" << 1 << false << "8" << "1" << "9" << "10" << "" << 10 << 9000.0 << true;
        // 1000 eV is below the lowest energy the crystal angle can give, so no angle exists and no
        // energy is returned.
        QTest::newRow("num: even in angle below hc/2D")
            << "num" << "" << "" << 0 << false << "1000" << "1" << "9000" << "10" << "" << 3 << none << false;
        QTest::newRow("num: even in angle with 0 points")
            << "num" << "" << "" << 0 << false << "8000" << "1" << "9000" << "0" << "" << 0 << none << false;
        // The value of the mark, calculated: an energy all the same.
        QTest::newRow("num: eV calculated down through -1 eV")
            << "num" << "" << "" << 0 << true << "0" << "-1" << "-10" << "10" << "" << 1 << -1.0 << true;
        // The pattern "-1" matches literally, so a real -1 read from the name counts as assigned.
        QTest::newRow("name: -1 read from the name")
            << "name" << "-1" << "1" << 0 << false << "" << "" << "" << "" << "e-1_000.img" << 0 << -1.0 << true;
    }
    void energyOf()
    {
        QFETCH(QString, method);
        QFETCH(QString, pattern);
        QFETCH(QString, factor);
        QFETCH(int, unit);
        QFETCH(bool, evenInEnergy);
        QFETCH(QString, start);
        QFETCH(QString, delta);
        QFETCH(QString, end);
        QFETCH(QString, num);
        QFETCH(QString, fname);
        QFETCH(int, i);
        QFETCH(double, expected);
        QFETCH(bool, assigned);

        EOFSetup w;
        if (method == "name") {
            w.FromFileName->setChecked(true);
            w.Pattern->setText(pattern);
            w.Factor->setText(factor);
        } else {
            w.FromFileNum->setChecked(true);
            w.DisplayUnit->setCurrentIndex(unit);
            (evenInEnergy ? w.EvenInEnergy : w.EvenInAngle)->setChecked(true);
            w.Start->setText(start);
            w.Delta->setText(delta);
            w.End->setText(end);
            w.NumOfPoints->setText(num);
        }
        // Starting the flag at the opposite of the expected value shows that energyOf writes it in
        // every case.
        bool given = !assigned;
        const double e = w.energyOf(fname, i, 1001, &given);
        QVERIFY2(std::isfinite(e), "energies are always finite");
        QVERIFY2(TestUtil::near(e, expected, 1e-9), qPrintable(QString::number(e, 'g', 17)));
        QCOMPARE(given, assigned);
    }

    // With equal angle steps the energy grows as 1/sin of the angle, so the eV gap between
    // neighbours widens towards the high-energy end.
    void evenInAngleStepsGrowWithEnergy()
    {
        EOFSetup w;
        w.FromFileNum->setChecked(true);
        const double e0 = w.energyOf("a", 0, 1001);
        const double e1 = w.energyOf("a", 1, 1001);
        const double e999 = w.energyOf("a", 999, 1001);
        const double e1000 = w.energyOf("a", 1000, 1001);
        QVERIFY(e1 - e0 > 0.0);
        QVERIFY(e1000 - e999 > e1 - e0);
    }

    void referenceList_data()
    {
        QTest::addColumn<bool>("fromEnd");
        QTest::addColumn<int>("n");
        QTest::addColumn<QList<int>>("entries");
        // Counting from the end aligns the last image with the last line: with 10 lines and 4
        // images the offset is 10-4 = 6.
        QTest::newRow("4 files from end") << true << 4 << QList<int>{6, 7, 8, 9};
        QTest::newRow("4 files from start") << false << 4 << QList<int>{0, 1, 2, 3};
        QTest::newRow("12 files from start clamp at the last")
            << false << 12 << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9};
        QTest::newRow("12 files from end clamp at the first")
            << true << 12 << QList<int>{0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    }
    void referenceList()
    {
        QFETCH(bool, fromEnd);
        QFETCH(int, n);
        QFETCH(QList<int>, entries);

        QTemporaryDir dir;
        const QString ref = dir.filePath("ref.dat");
        QVERIFY(TestUtil::writeTextFile(ref, plainRefFile(tenAngles())));
        EOFSetup w;
        w.CorrespondFromEnd->setChecked(fromEnd);
        // Giving a path also checks FromRefFile and shows the path in RefFilePath.
        w.setEngByRef(ref);
        QVERIFY(w.FromRefFile->isChecked());
        QCOMPARE(w.RefFilePath->text(), ref);
        QCOMPARE(w.referenceEnergies().size(), 10);
        Units u;
        for (int i = 0; i < n; ++i) {
            const double want = u.angleToEnergy(tenAngles().at(entries.at(i)));
            QVERIFY2(TestUtil::near(w.energyOf("f", i, n), want, 1e-12), qPrintable(QString::number(i)));
        }
    }

    void referenceFileFormats_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QList<double>>("angles");
        // After the line holding "Offset" the angle is the second column. "14.0" has no second
        // column and keeps a slot without energy, while "# 1 2" is skipped.
        QTest::newRow("9809: second column after Offset, a line without it kept without energy")
            << QByteArray("9809 KEK-PF BL-9C\nheader\n  Offset  1 2 3\n14.0 14.5 1\n14.0\n# 1 2\n14.0 14.6 1\n")
            << QList<double>{14.5, 0, 14.6};
        QTest::newRow("9809 without Offset gives nothing")
            << QByteArray("9809\n14.0 14.5\n14.0 14.6\n") << QList<double>{};
        // The plain format reads the first column after the first line. Lines starting with '#',
        // even after spaces, and blank lines are skipped. A zero angle or a word keeps a slot
        // without energy.
        QTest::newRow("plain: first column; comments and blanks skipped, zero angles and words kept without energy")
            << QByteArray("9810 header is never data\n14.1 5\n#14.2\n # 14.25\n\n0 7\nabc 1\n 14.3\n")
            << QList<double>{14.1, 0, 0, 14.3};
    }
    // An angle of 0 stands for a line without energy (NoEnergy).
    void referenceFileFormats()
    {
        QFETCH(QByteArray, content);
        QFETCH(QList<double>, angles);
        QTemporaryDir dir;
        const QString ref = dir.filePath("ref.dat");
        QVERIFY(TestUtil::writeTextFile(ref, content));
        EOFSetup w;
        w.setEngByRef(ref);
        Units u;
        QCOMPARE(w.referenceEnergies().size(), angles.size());
        for (int k = 0; k < angles.size(); ++k) {
            // A 0 in the expected list marks a slot that must hold NoEnergy.
            const double want = angles.at(k) == 0 ? EOFSetup::NoEnergy : u.angleToEnergy(angles.at(k));
            QVERIFY(TestUtil::near(w.referenceEnergies().at(k), want, 1e-12));
        }
    }

    // A data line whose angle gives no energy (0 degrees, negative, one of
    // no finite energy, not a number, no angle at all) keeps its place: its
    // image gets no energy, and every later image the energy of its own
    // line, counted from the start or from the end of the list alike; the
    // reading says which line gives none.
    void referenceLinesWithoutEnergyKeepTheirPlace_data()
    {
        QTest::addColumn<QByteArray>("middle");  // the third data line
        QTest::newRow("0 degrees") << QByteArray("1 0 1 2 3");
        QTest::newRow("negative") << QByteArray("1 -14.2 1 2 3");
        QTest::newRow("no finite energy") << QByteArray("1 1e308 1 2 3");
        QTest::newRow("a sine that underflows") << QByteArray("1 1e-320 1 2 3");
        QTest::newRow("not a number") << QByteArray("1 x 1 2 3");
        QTest::newRow("no angle") << QByteArray("6");
    }
    void referenceLinesWithoutEnergyKeepTheirPlace()
    {
        QFETCH(QByteArray, middle);
        QTemporaryDir dir;
        const QString ref = dir.filePath("ref.9809");
        const QList<double> angles{14.0, 14.1, 14.2, 14.3, 14.4};
        QByteArray text = "9809 KEK-PF BL-9C\nOffset\n";
        for (int k = 0; k < angles.size(); ++k)
            text += (k == 2 ? middle : "1 " + QByteArray::number(angles.at(k), 'g', 10) + " 1 2 3") + "\n";
        QVERIFY(TestUtil::writeTextFile(ref, text));
        Units u;
        // The odd line must keep its slot whichever end the images are counted from; with 5 images
        // and 5 lines both directions map image i to line i.
        for (const bool fromEnd : {false, true}) {
            EOFSetup w;
            w.CorrespondFromEnd->setChecked(fromEnd);
            QSignalSpy said(&w, &EOFSetup::referenceSaid);
            w.setEngByRef(ref);
            QCOMPARE(said.size(), 1);
            QCOMPARE(said.first().first().toString(),
                     ref + ": 1 of its 5 data lines give their images no energy (the first: line 5)");
            QCOMPARE(w.referenceEnergies().size(), angles.size());
            for (int i = 0; i < angles.size(); ++i) {
                bool assigned = false;
                const double e = w.energyOf("f", i, angles.size(), &assigned);
                QCOMPARE(assigned, i != 2);
                QVERIFY2(TestUtil::near(e, i == 2 ? EOFSetup::NoEnergy : u.angleToEnergy(angles.at(i)), 1e-12),
                         qPrintable(QString::number(i)));
            }
        }
    }

    void emptyOrUnreadableReference()
    {
        QTemporaryDir dir;
        const QString ref = dir.filePath("ref.dat");
        QVERIFY(TestUtil::writeTextFile(ref, plainRefFile(tenAngles())));
        EOFSetup w;
        {
            TestUtil::MessageCapture log;
            // Opening a missing file logs the message once, followed by the bare path.
            w.setEngByRef(dir.filePath("missing.dat"));
            QCOMPARE(log.count("Can't open ref file"), 1);
            // The file name as it is, without quotes.
            QVERIFY(log.messages().contains("Can't open ref file " + dir.filePath("missing.dat")));
        }
        // No reference data: a debug line and no invented energy.
        {
            TestUtil::MessageCapture log;
            bool assigned = true;
            // With no reference energies read, energyOf gives the mark with the flag cleared
            // rather than falling back to another method.
            QCOMPARE(w.energyOf("f", 3, 5, &assigned), EOFSetup::NoEnergy);
            QVERIFY(!assigned);
            QVERIFY(log.messages().size() >= 1);
        }
        // Unchecking the method while it is the checked one leaves it.
        w.setEngByRef(QString());
        QVERIFY(w.FromRefFile->isChecked());
        QCOMPARE(w.RefFilePath->text(), QString());
    }

    // A reference file that is not read is said, naming it, and leaves no
    // energies of the file read before in force: a typo in a batch must not
    // give the next stack another file's energies. Nothing blocks or fills
    // the memory: a FIFO, a device, a line longer than any file has.
    void referenceRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("missing") << "missing" << "not read: No such file or directory";
        QTest::newRow("fifo") << "fifo" << "not read: not a regular file";
        QTest::newRow("device") << "device" << "not read: not a regular file";
        QTest::newRow("folder") << "folder" << "not read: not a regular file";
        QTest::newRow("a line over the bound") << "line" << "not read: a line longer than 65536 bytes";
        QTest::newRow("no data line") << "empty" << "not read: it holds no data line";
    }
    void referenceRefusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString good = dir.filePath("good.dat");
        QVERIFY(TestUtil::writeTextFile(good, plainRefFile(tenAngles())));
        // notAFile builds a FIFO, device or folder for those kinds and an empty string otherwise.
        // The plain path is then left unwritten for "missing", or filled for the "line" and
        // "empty" kinds.
        QString bad = TestUtil::notAFile(dir.path(), kind);
        if (bad.isEmpty())
            bad = dir.filePath("bad.dat");
        if (kind == "line")
            QVERIFY(TestUtil::writeTextFile(bad, "header\n14.1\n" + QByteArray(65537, '1') + "\n"));
        else if (kind == "empty")
            QVERIFY(TestUtil::writeTextFile(bad, "header\n\n# none\n"));
        EOFSetup w;
        w.FromRefFile->setChecked(true);
        w.setEngByRef(good);
        QCOMPARE(w.referenceEnergies().size(), 10);
        QSignalSpy said(&w, &EOFSetup::referenceSaid);
        TestUtil::MessageCapture log;
        w.setEngByRef(bad);
        QCOMPARE(said.size(), 1);
        // The message is the path, a space, then the reason.
        QCOMPARE(said.first().first().toString(), bad + ' ' + why);
        QVERIFY(w.referenceEnergies().isEmpty());
        QCOMPARE(w.RefFilePath->text(), bad);
        // A refused path stays shown but gets the pale background style; a good read takes it off
        // again.
        QVERIFY(w.RefFilePath->styleSheet().contains("255, 240, 240"));
        bool assigned = true;
        QCOMPARE(w.energyOf("f", 0, 10, &assigned), EOFSetup::NoEnergy);
        QVERIFY(!assigned);
        // A good file again is read and shown as such.
        w.setEngByRef(good);
        QCOMPARE(w.referenceEnergies().size(), 10);
        QVERIFY(!w.RefFilePath->styleSheet().contains("255, 240, 240"));
    }

    // One rule decides which angle gives which energy, or none: the energy
    // assignment and the spectrum reader give the same bits for the same
    // file, line by line, and none for the same lines.
    void readersAgree()
    {
        // Angles of 0, negative, 1e308, 1e-320 and a word, mixed with ordinary ones, are read by
        // both code paths.
        QTemporaryDir dir;
        const QString ref = dir.filePath("agree.9809");
        QVERIFY(TestUtil::writeTextFile(ref, "9809 KEK-PF\nOffset 0 0 0\n"
                                             "1 14.5 0 100 50\n2 0 0 100 50\n3 14.4 0 100 50\n4 -3 0 100 50\n"
                                             "5 1e308 0 100 50\n6 1e-320 0 100 50\n7 200 0 100 50\n8 x 0 100 50\n"
                                             "9 14.3 0 100 50\n10 179.9 0 100 50\n"));
        EOFSetup w;
        w.setEngByRef(ref);
        XafsSpectrum s;
        QVERIFY(s.readByIndex(ref));
        QCOMPARE(w.referenceEnergies().size(), s.points.size());
        for (qsizetype k = 0; k < s.points.size(); ++k) {
            const double byIndex = s.points.at(k).x();
            const double assigned = w.referenceEnergies().at(k);
            // The spectrum reader marks a line without energy with NaN, where the widget stores
            // NoEnergy.
            if (std::isnan(byIndex))
                QCOMPARE(assigned, EOFSetup::NoEnergy);
            else
                QVERIFY2(TestUtil::sameBits(assigned, byIndex), qPrintable(QString::number(k)));
        }
    }
};

// QTEST_MAIN with a QApplication, since EOFSetup is a widget.
QTEST_MAIN(EOFSetupTest)
#include "EOFSetupTest.moc"
