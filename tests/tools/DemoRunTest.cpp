#include "mainwindow/Body.h"

#include "analysis/Analyzer.h"
#include "automation/BatchCtrl.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "input/TiffData.h"
#include "tools/demo/DemoStack.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// The demo as a new user runs it: the generated data set, demo.bat loaded
// into the batch window and executed, headless. The result maps hold the
// phase fractions and edges where the generator put them.
class DemoRunTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void batchRunsToItsEnd();
    void phasesAndEdgesWhereTheyWerePut_data();
    void phasesAndEdgesWhereTheyWerePut();
    void savedMapsHoldThem_data();
    void savedMapsHoldThem();

private:
    QTemporaryDir tmp;
    QString folder; // absolute, with its closing "/"
    std::unique_ptr<Body> body;
};

void DemoRunTest::initTestCase()
{
    initGlobalDefaults();
    buildColorTables();
    for (const char *key : {"USE_STARS", "USE_TCP", "USE_SERVER"})
        configStore.setValue(QLatin1String(key), QStringLiteral("0"));
    QVERIFY(tmp.isValid());
    folder = QDir(tmp.path()).absolutePath() + QLatin1Char('/');
    QString error;
    QVERIFY2(DemoStack::write(tmp.path(), &error), qPrintable(error));
    body = std::make_unique<Body>();
}

void DemoRunTest::cleanupTestCase()
{
    body.reset();
}

void DemoRunTest::batchRunsToItsEnd()
{
    Body &b = *body;
    BatchCtrl *batch = b.batchCtrl;
    // The start-up batch first.
    TU_TRY_COMPARE(batch->BatchLogs->toPlainText(), QStringLiteral("end\n"), 180000);
    batch->clearLog();
    batch->setBatchFile(folder + QStringLiteral("demo.bat"));
    batch->execCmdsSlot();
    TU_TRY_VERIFY(batch->BatchLogs->toPlainText().endsWith(QLatin1String("\nend\n")), 240000);
    const QString log = batch->BatchLogs->toPlainText();
    QVERIFY2(!log.contains(QLatin1String("Err:")), qPrintable(log));
    QVERIFY(!b.analyzing);
    const qsizetype n = DemoStack::energies().size();
    QCOMPARE(b.i1Data.size(), n);
    QCOMPARE(b.i0Data.size(), n);
    QVERIFY(b.ShowResAnalysis->isChecked());
}

void DemoRunTest::phasesAndEdgesWhereTheyWerePut_data()
{
    QTest::addColumn<int>("band");
    QTest::newRow("phase A") << 0;
    QTest::newRow("half and half") << 1;
    QTest::newRow("phase B") << 2;
}

// Every 3 x 3 block of a band: the LCF fractions of the two references and
// the edge position (the edge less the Cu K energy of the edge table).
void DemoRunTest::phasesAndEdgesWhereTheyWerePut()
{
    QFETCH(int, band);
    Body &b = *body;
    Analyzed2DRes *fracA = b.analyzer->lcfRefMap(0, 1);
    Analyzed2DRes *fracB = b.analyzer->lcfRefMap(1, 1);
    QVERIFY(fracA && fracB);
    const double e0 = b.suggestedEdgeEnergy();
    QVERIFY(std::fabs(e0 - 8984.36) < 0.01);
    const int x0 = band * DemoStack::BandWidth;
    const double fA = DemoStack::fractionA(x0);
    const double edge = fA * DemoStack::EdgeA + (1 - fA) * DemoStack::EdgeB;
    for (int x = x0 + 1; x < x0 + DemoStack::BandWidth; x += 3) {
        for (int y = DemoStack::ShadedRows + 1; y < DemoStack::Height - 3; y += 3) {
            const QString at = QStringLiteral("(%1, %2): A %3, B %4, edge %5")
                                   .arg(x)
                                   .arg(y)
                                   .arg(fracA->valueAt(x, y))
                                   .arg(fracB->valueAt(x, y))
                                   .arg(b.analyzer->dEdgeMap.valueAt(x, y));
            QVERIFY2(std::fabs(fracA->valueAt(x, y) - fA) < 0.03, qPrintable(at));
            QVERIFY2(std::fabs(fracB->valueAt(x, y) - (1 - fA)) < 0.03, qPrintable(at));
            QVERIFY2(std::fabs(b.analyzer->dEdgeMap.valueAt(x, y) - (edge - e0)) < 1.0, qPrintable(at));
        }
    }
}

void DemoRunTest::savedMapsHoldThem_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<int>("kind"); // 0 fraction of phase A, 1 of phase B, 2 edge position
    QTest::newRow("phase A") << "phaseA-0" << 0;
    QTest::newRow("phase B") << "phaseB-1" << 1;
    QTest::newRow("edge") << "edge-0" << 2;
}

// The picture, the text and the 16-bit TIFF of each map are written; the
// TIFF, scaled over the batch's fixed range, holds the values by band.
void DemoRunTest::savedMapsHoldThem()
{
    QFETCH(QString, base);
    QFETCH(int, kind);
    const QString maps = folder + QStringLiteral("maps/");
    const QString png = maps + base.left(base.indexOf(QLatin1Char('-'))) + QStringLiteral(".png");
    QVERIFY2(!QImage(png).isNull(), qPrintable(png));
    QVERIFY2(QFileInfo(maps + base + ".dat").size() > 0, qPrintable(base));

    TiffData tif;
    QVERIFY(tif.openImageFile(maps + base + ".tif", nullptr, false));
    QCOMPARE(tif.width, DemoStack::Width);
    QCOMPARE(tif.height, DemoStack::Height);
    const double e0 = body->suggestedEdgeEnergy();
    for (int band = 0; band < 3; ++band) {
        const int x = band * DemoStack::BandWidth + DemoStack::BandWidth / 2;
        const int y = (DemoStack::ShadedRows + DemoStack::Height) / 2;
        const double fA = DemoStack::fractionA(x);
        const double edge = fA * DemoStack::EdgeA + (1 - fA) * DemoStack::EdgeB;
        double expected = 0; // scaled to 0 .. 1
        double tolerance = 0.03;
        if (kind == 0)
            expected = fA;
        else if (kind == 1)
            expected = 1 - fA;
        else {
            expected = (edge - e0 - DemoStack::EdgeShiftMin) / (DemoStack::EdgeShiftMax - DemoStack::EdgeShiftMin);
            tolerance = 0.1; // 1 eV
        }
        const double got = tif.pixelValue(x, y) / 65535;
        QVERIFY2(std::fabs(got - expected) < tolerance,
                 qPrintable(QStringLiteral("band %1: %2 vs %3").arg(band).arg(got).arg(expected)));
    }
}

QTEST_MAIN(DemoRunTest)
#include "DemoRunTest.moc"
