/*
 * Checks the demo data set that DemoStack::write produces by reading it back through the program's
 * own readers and command tables rather than through the generator's formulas alone. initTestCase
 * writes the set once into a temporary folder, and every slot reads from it through the folder
 * member. The slots go from the files being present, through energies taken from file names and
 * per-pixel transmission, to the reference edges and a hand-run LCF for each band. They end with
 * the batch's commands and file names and with the folders write must refuse.
 */
#include "analysis/AnalyzeProc.h"
#include "analysis/LCFRefData.h"
#include "automation/CmdActions.h"
#include "automation/CmdLine.h"
#include "common/TestUtil.h"
#include "input/EOFSetup.h"
#include "input/TiffData.h"
#include "spectra/XafsSpectrum.h"
#include "tools/demo/DemoStack.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// The demo data set as the program reads it: images through the image reader
// with their energies from the energy assignment, references through the
// spectrum reader, and a batch file of real commands.
class DemoStackTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void writesEveryFile();
    void stacksReadBackWithTheirEnergies_data();
    void stacksReadBackWithTheirEnergies();
    void transmissionGivesThePhasesWhereTheyWerePut_data();
    void transmissionGivesThePhasesWhereTheyWerePut();
    void referencesHaveTheirEdgesWhereExpected_data();
    void referencesHaveTheirEdgesWhereExpected();
    void pixelSpectraFitThePhasesWhereTheyWerePut_data();
    void pixelSpectraFitThePhasesWhereTheyWerePut();
    void batchHoldsOnlyKnownCommandsAndExistingFiles();
    void refusesFoldersTheBatchWouldMisread_data();
    void refusesFoldersTheBatchWouldMisread();

private:
    // Removed with everything written into it when the test object is destroyed, after the last
    // slot.
    QTemporaryDir tmp;
    QString folder; // absolute, with its closing "/"
};

void DemoStackTest::initTestCase()
{
    // Fills the command tables that CmdLine, ctrlCmdId and exCmdId are used against in
    // batchHoldsOnlyKnownCommandsAndExistingFiles.
    initCmdTables();
    QVERIFY(tmp.isValid());
    // The closing "/" lets sub-paths such as "I1/" be appended directly, and makes folder equal to
    // the value the batch's ":let demo" line holds.
    folder = QDir(tmp.path()).absolutePath() + QLatin1Char('/');
    QString error;
    QVERIFY2(DemoStack::write(tmp.path(), &error), qPrintable(error));
}

void DemoStackTest::writesEveryFile()
{
    const int n = int(DemoStack::energies().size());
    // energies() gives 16 points at 5 eV, 41 at 1 eV and 16 at 5 eV, 73 in all, so more than 60
    // shows the fine edge region is there.
    QVERIFY(n > 60);
    QCOMPARE(filesOfPattern(folder + "I1/", {QStringLiteral("*.tif")}).size(), n);
    QCOMPARE(filesOfPattern(folder + "I0/", {QStringLiteral("*.tif")}).size(), n);
    for (const char *f : {"dark.tif", "refA_Cu.dat", "refB_Cu2O.dat", "demo.bat"})
        QVERIFY2(QFileInfo(folder + QLatin1String(f)).isFile(), f);
    QVERIFY(QFileInfo(folder + "maps").isDir());

    TiffData dark;
    QVERIFY(dark.openImageFile(folder + "dark.tif", nullptr, false));
    QCOMPARE(dark.width, DemoStack::Width);
    QCOMPARE(dark.height, DemoStack::Height);
    // Both extremes equal DarkCounts (100), so the dark image is uniform.
    QCOMPARE(dark.min, double(DemoStack::DarkCounts));
    QCOMPARE(dark.max, double(DemoStack::DarkCounts));
}

void DemoStackTest::stacksReadBackWithTheirEnergies_data()
{
    QTest::addColumn<QString>("stack");
    QTest::newRow("I1") << "I1";
    QTest::newRow("I0") << "I0";
}

// The files in the order the batch's pattern load lists them, with the
// energies the energy assignment gives them under the batch's settings.
void DemoStackTest::stacksReadBackWithTheirEnergies()
{
    QFETCH(QString, stack);
    // File i is compared with energy i below, so the listing must come in ascending energy; every
    // energy has four integer digits, so name order and energy order agree.
    const QStringList files = filesOfPattern(folder + stack + "/", {QStringLiteral("*.tif")});
    const QList<double> energies = DemoStack::energies();
    QCOMPARE(files.size(), energies.size());

    EOFSetup eof;
    eof.FromFileName->setChecked(true);
    eof.Pattern->setText(DemoStack::energyPattern());
    // Factor 1, as the batch sets, so the value read from each name is compared unscaled with
    // energies().
    eof.setEngByNameFactor(1);
    for (int i = 0; i < files.size(); ++i) {
        QCOMPARE(eof.energyOf(files.at(i), i, int(files.size())), energies.at(i));
        if (i > 0)
            QVERIFY(energies.at(i) > energies.at(i - 1));
    }

    TiffData img;
    QVERIFY(img.openImageFile(files.first(), nullptr, false));
    QCOMPARE(img.width, DemoStack::Width);
    QCOMPARE(img.height, DemoStack::Height);
    // Row 0 lies in the shaded band and holds exactly the dark signal; the first unshaded row
    // carries beam counts in the thousands even after absorption.
    QCOMPARE(img.pixelValue(7, 0), double(DemoStack::DarkCounts)); // shaded row
    QVERIFY(img.pixelValue(7, DemoStack::ShadedRows) > 10 * DemoStack::DarkCounts);
}

void DemoStackTest::transmissionGivesThePhasesWhereTheyWerePut_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<double>("energy");

    // Columns 2, 22 and 42 fall in the phase A, mixture and phase B bands; the energies lie below,
    // at each edge, between them and above.
    for (int x : {2, DemoStack::BandWidth + 7, DemoStack::Width - 3}) {
        for (double e : {8880.0, DemoStack::EdgeA, 8982.0, DemoStack::EdgeB, 9080.0})
            QTest::addRow("x %d at %g eV", x, e) << x << e;
    }
}

// ln((I0 - dark) / (I1 - dark)) recovers the mixture of the two phases put in
// the pixel's band, to the rounding of 16-bit counts.
void DemoStackTest::transmissionGivesThePhasesWhereTheyWerePut()
{
    QFETCH(int, x);
    QFETCH(double, energy);
    TiffData i1, i0;
    QVERIFY(i1.openImageFile(folder + "I1/" + DemoStack::imageName("I1", energy), nullptr, false));
    QVERIFY(i0.openImageFile(folder + "I0/" + DemoStack::imageName("I0", energy), nullptr, false));
    // Row 29 is well below the shaded rows and inside the picture.
    const int y = DemoStack::Height - 5;
    // Taking off the dark signal leaves beam and beam times exp(-mu), so the log of their ratio is
    // mu whatever the beam profile is at that pixel.
    const double mu = std::log((i0.pixelValue(x, y) - DemoStack::DarkCounts)
                               / (i1.pixelValue(x, y) - DemoStack::DarkCounts));
    const double f = DemoStack::fractionA(x);
    const double expected = f * DemoStack::muOf(energy, DemoStack::EdgeA)
                            + (1 - f) * DemoStack::muOf(energy, DemoStack::EdgeB);
    QVERIFY2(std::fabs(mu - expected) < 2e-3, qPrintable(QStringLiteral("%1 vs %2").arg(mu).arg(expected)));
}

void DemoStackTest::referencesHaveTheirEdgesWhereExpected_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("edge");
    QTest::newRow("phase A") << "refA_Cu.dat" << DemoStack::EdgeA;
    QTest::newRow("phase B") << "refB_Cu2O.dat" << DemoStack::EdgeB;
}

void DemoStackTest::referencesHaveTheirEdgesWhereExpected()
{
    QFETCH(QString, file);
    QFETCH(double, edge);
    QCOMPARE(XafsSpectrum::fileKindOf(folder + file), 1); // two-column text
    XafsSpectrum s;
    QVERIFY(s.readXafsFile(folder + file));
    // One reference point per image energy, 73.
    QCOMPARE(s.points.size(), DemoStack::energies().size());
    s.analyzeSpectrum(0); // Victoreen background, as the batch asks ("VIC")
    // The edge's mid point must lie within 1 eV of the edge muOf put it at, and the jump near the
    // step of 1 muOf gives.
    QVERIFY2(std::fabs(s.midx - edge) < 1.0, qPrintable(QString::number(s.midx)));
    QVERIFY2(std::fabs(s.dMut - 1.0) < 0.2, qPrintable(QString::number(s.dMut)));
}

void DemoStackTest::pixelSpectraFitThePhasesWhereTheyWerePut_data()
{
    QTest::addColumn<int>("x");
    // Columns 7, 22 and 37 are the centres of the three bands.
    QTest::newRow("phase A band") << DemoStack::BandWidth / 2;
    QTest::newRow("mixture band") << DemoStack::BandWidth + DemoStack::BandWidth / 2;
    QTest::newRow("phase B band") << 2 * DemoStack::BandWidth + DemoStack::BandWidth / 2;
}

// What the batch's 2D analysis does at one scan point, done by hand: the
// dark-corrected 3 x 3 bin spectrum analysed as the references are, its edge, and
// the LCF against the two references over the batch's range. The fractions
// come out where they were put.
void DemoStackTest::pixelSpectraFitThePhasesWhereTheyWerePut()
{
    QFETCH(int, x);
    // Row (4 + 34) / 2 = 19, the middle of the unshaded rows.
    const int y = (DemoStack::ShadedRows + DemoStack::Height) / 2;
    const QStringList f1 = filesOfPattern(folder + "I1/", {QStringLiteral("*.tif")});
    const QStringList f0 = filesOfPattern(folder + "I0/", {QStringLiteral("*.tif")});
    const QList<double> energies = DemoStack::energies();
    // Each of the nine pixels of the bin carries DarkCounts, so the bin's dark signal is 9 x 100 =
    // 900.
    const double dark = 9.0 * DemoStack::DarkCounts;
    Spectrum mu;
    for (int i = 0; i < energies.size(); ++i) {
        TiffData i1, i0;
        QVERIFY(i1.openImageFile(f1.at(i), nullptr, false));
        QVERIFY(i0.openImageFile(f0.at(i), nullptr, false));
        // Columns x - 1 to x + 1 stay inside one band, so every pixel of the bin has the same mu
        // and the ratio of the summed counts still gives it.
        mu.append(QPointF(energies.at(i), std::log((i0.boxSum(x, y, 1, 1) - dark) / (i1.boxSum(x, y, 1, 1) - dark))));
    }
    SuggestElm cu; // Cu K, not steering the edge search: what Suggest_Elm 0 and Suggesting_Elm Cu give
    const XafsSpectrum target(mu, QStringLiteral("bin"), 0, 0, cu);

    QList<LCFRefData> refs;
    for (const char *name : {"refA_Cu.dat", "refB_Cu2O.dat"}) {
        XafsSpectrum r;
        QVERIFY(r.readXafsFile(folder + QLatin1String(name)));
        r.analyzeSpectrum(0);
        refs.append(LCFRefData(true, r));
    }
    AnalyzeProc w;
    // The same 8950 to 9030 eV range the batch sets with analyzer_set_LCF_range.
    w.analyzeSpectrumByLCF(target, refs, nullptr, 8950, 9030, cu);

    const double fA = DemoStack::fractionA(x);
    // One fraction per reference, in the order the references were appended.
    QCOMPARE(w.lcfFractions.size(), 2);
    const QString got = QStringLiteral("A %1, B %2, edge %3").arg(w.lcfFractions[0]).arg(w.lcfFractions[1]).arg(target.midx);
    QVERIFY2(std::fabs(w.lcfFractions[0] - fA) < 0.02, qPrintable(got));
    QVERIFY2(std::fabs(w.lcfFractions[1] - (1 - fA)) < 0.02, qPrintable(got));
    const double edge = fA * DemoStack::EdgeA + (1 - fA) * DemoStack::EdgeB;
    QVERIFY2(std::fabs(target.midx - edge) < 1.0, qPrintable(got));

    // The edge-position map holds the edge less the suggested Cu K energy.
    w.analyzeSpectrumDEdge0(target, cu, true, 0.5, XafsSpectrum(), 0, 0, 0);
    QVERIFY2(std::fabs(w.dEdge - (edge - cu.E0)) < 1.0, qPrintable(QString::number(w.dEdge)));
    // Band A expects roughly 8979 - 8984.36 = -5.4 eV and band B about -0.4 eV, so both fall
    // inside the -8 to 2 eV range the edge TIFF is scaled over.
    QVERIFY(w.dEdge > DemoStack::EdgeShiftMin && w.dEdge < DemoStack::EdgeShiftMax);
}

// Every line of demo.bat is blank, a comment, a control word or a command of
// the command table; every file it names exists after substitution.
void DemoStackTest::batchHoldsOnlyKnownCommandsAndExistingFiles()
{
    QFile f(folder + "demo.bat");
    QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    QString demo;
    QSet<EX_CMD_ID> used;
    for (const QString &line : lines) {
        const CmdLine c(line);
        // Lines CmdLine does not parse are passed over rather than failed.
        if (!c.parsed)
            continue;
        // The only control word allowed is ":let", and it must define demo; its value is kept to
        // substitute "$demo$" in the lines after it, so it must come before them.
        if (ctrlCmdId(c) == ctrl_let) {
            QCOMPARE(c.params.value(0), QStringLiteral("demo"));
            demo = c.params.value(1);
            continue;
        }
        QVERIFY2(ctrlCmdId(c) == ctrl_none, qPrintable(line));
        const EX_CMD_ID id = exCmdId(c);
        QVERIFY2(id != not_ex_cmd, qPrintable(line));
        used.insert(id);
        for (QString p : c.params) {
            if (!p.contains(QLatin1String("$demo$")))
                continue;
            p.replace(QLatin1String("$demo$"), demo);
            const QFileInfo fi(p);
            // Save targets need not exist before the run, only their folder (maps/); every other
            // named file is an input and must exist.
            if (id == save_image || id == save_data)
                QVERIFY2(fi.absoluteDir().exists(), qPrintable(p));
            else
                QVERIFY2(fi.exists(), qPrintable(p));
        }
    }
    // The let value must be the absolute folder with its closing "/", since the batch writes
    // "$demo$I0/" and similar with no separator between them.
    QCOMPARE(demo, folder);
    // The commands the demo cannot work without: both loads, both dark areas, the analysis set-up
    // and run, and the saves in both formats.
    for (EX_CMD_ID id : {load_I1_files_of_pattern, load_I0_files_of_pattern, set_i1_dark_area, set_i0_dark_area,
                         analyzer_sub_mode, analyzer_set_LCF_std, analyzer_exec_2da, save_image, save_data,
                         saveDataCfg_save_as_text, saveDataCfg_save_as_tiff})
        QVERIFY2(used.contains(id), qPrintable(exCmdName(id)));
}

void DemoStackTest::refusesFoldersTheBatchWouldMisread_data()
{
    QTest::addColumn<QString>("sub");
    // This name holds four digits, "_" and four digits, which the energy pattern would match in
    // the path; the next holds a quote that would end the batch's quoted paths.
    QTest::newRow("an energy-like folder name") << "run_2024_0315_0001";
    QTest::newRow("a double quote") << "say\"hi";
}

void DemoStackTest::refusesFoldersTheBatchWouldMisread()
{
    QFETCH(QString, sub);
    QString error;
    // The refusal comes before any folder is created, so the subfolder must still be absent
    // afterwards.
    QVERIFY(!DemoStack::write(tmp.path() + "/" + sub, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFileInfo::exists(tmp.path() + "/" + sub));
}

QTEST_MAIN(DemoStackTest)
#include "DemoStackTest.moc"
