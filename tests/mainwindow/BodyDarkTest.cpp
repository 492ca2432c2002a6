#include "mainwindow/Body.h"

#include "automation/BatchCtrl.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "input/ImageFixtures.h"
#include "input/SelectDataFiles.h"
#include "input/TiffData.h"
#include "mainwindow/BodyWindowFixtures.h"

#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace BodyWindowFixtures;

namespace {

// Two images in the I1 stack (as addImages lays them), taken at 100 ms and
// read without I0, and a dark image of 3 per pixel.
void withDarkImage(Body &b)
{
    addImages(b, b.i1Data, 2, 100);
    b.UseI0->setChecked(false);
    QList<double> dv(25, 3.0);
    b.darkData = ImageFixtures::makeRecord(TiffData::ImgU16, 5, 5, dv);
    b.SelectI1Files->setExpTimeMS(100, true);
}

} // namespace

// The dark image and the dark areas: how they are read, taken off the
// spectra, and refused with their exposure times.
class BodyDarkTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void darkAreaValues();
    void darkImageRead();
    void zeroDarkExposureIsRefused();
    void typedDarkExposureRefusedKeepsTheTimeInForce_data();
    void typedDarkExposureRefusedKeepsTheTimeInForce();
    void darkImageWithARefusedExposureIsNotTaken();
    void darkExposureScalingPastTheNumbersIsRefused();

private:
    QTemporaryDir dir;
};

void BodyDarkTest::initTestCase()
{
    BodyWindowFixtures::networkOnLoopback();
}

void BodyDarkTest::init()
{
    initGlobalDefaults();
    buildColorTables();
    // The command server takes a port of the system's choice.
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
}

void BodyDarkTest::darkAreaValues()
{
    Body b;
    addImages(b, b.i1Data, 3, 100);
    addImages(b, b.i0Data, 2, 1000);
    b.dispA->setSelectedArea(1, 1, 2, 3);  // columns 1..2, rows 1..3 with their ends
    b.setI1DarkArea();
    QVERIFY(b.i1DarkAreaOn);
    QCOMPARE(b.i1DarkArea, QRectF(1, 1, 1, 2));
    QCOMPARE(b.i1DarkValues.size(), 3);
    for (int k = 0; k < 3; ++k)
        QCOMPARE(b.i1DarkValues.at(k), b.i1Data.at(k)->rectMean(b.i1DarkArea));

    // A dark image changes every value.
    QList<double> dv(25, 4.0);
    b.darkData = ImageFixtures::makeRecord(TiffData::ImgU16, 5, 5, dv);
    b.clearUpdateI1DarkArea();
    QCOMPARE(b.i1DarkValues.at(0), b.i1Data.at(0)->rectMean(b.i1DarkArea) - 4.0);
    b.clearDark();
    QCOMPARE(b.i1DarkValues.at(0), b.i1Data.at(0)->rectMean(b.i1DarkArea));

    // The values follow the stack: extended lazily, emptied with it.
    addImages(b, b.i1Data, 1, 500);
    b.updateI1DarkArea();
    QCOMPARE(b.i1DarkValues.size(), 4);
    b.clearI1Files();
    QVERIFY(b.i1DarkValues.isEmpty());
    addImages(b, b.i1Data, 2, 300);
    const Spectrum mu = b.rawXafsAt(2, 2, 0, 0);  // brings the values up to date
    QCOMPARE(mu.points.size(), 2);
    QCOMPARE(b.i1DarkValues.size(), 2);
    QCOMPARE(b.i1DarkValues.at(0), b.i1Data.at(0)->rectMean(b.i1DarkArea));

    b.clearI1DarkArea();
    QVERIFY(!b.i1DarkAreaOn);
    QVERIFY(b.i1DarkValues.isEmpty());
    b.clearUpdateI1DarkArea();
    QVERIFY(b.i1DarkValues.isEmpty());

    // The I0 area: a stack shorter than I1 is never read past its end.
    b.setI0DarkArea();
    QCOMPARE(b.i0DarkValues.size(), 2);
    addImages(b, b.i1Data, 2, 700);
    QCOMPARE(b.rawXafsAt(2, 2, 1, 1).points.size(), 4);
}

void BodyDarkTest::darkImageRead()
{
    Body b;
    const QStringList files = writeStack(dir, QStringLiteral("d"), 1, 4, 4, {125});
    b.selectedDark(files.first());
    QVERIFY(b.darkData);
    QCOMPARE(b.DarkFileName->text(), QFileInfo(files.first()).fileName());
    QCOMPARE(b.DarkExpTime->text(), QStringLiteral("125"));
    b.selectedDark(dir.filePath(QStringLiteral("missing.img")));
    QVERIFY(!b.darkData);
    QVERIFY(b.DarkFileName->text().isEmpty());
    QCOMPARE(b.DarkExpTime->text(), QStringLiteral("125"));

    // A dark is one image: the dialog takes one file, and its choice is read.
    QCOMPARE(b.darkDialog.fileMode(), QFileDialog::ExistingFile);
    b.darkDialog.selectFile(files.first());
    static_cast<QDialog &>(b.darkDialog).accept();
    QVERIFY(b.darkData);
    QCOMPARE(b.DarkFileName->text(), QFileInfo(files.first()).fileName());
}

void BodyDarkTest::zeroDarkExposureIsRefused()
{
    Body b;
    withDarkImage(b);
    b.DarkExpTime->setText(QStringLiteral("50"));
    // Dark 3 per pixel scaled from 50 ms to 100 ms.
    QCOMPARE(b.rawXafsAt(2, 2, 0, 0).points.at(0).y(), std::log(1.0 / (112 - 6)));
    for (const QString &t : {QStringLiteral("0"), QStringLiteral("abc"), QStringLiteral("-5")}) {
        b.DarkExpTime->setText(t);
        TestUtil::MessageCapture capture;
        const Spectrum mu = b.rawXafsAt(2, 2, 0, 0);
        QCOMPARE(mu.points.at(0).y(), std::log(1.0 / 112));
        QCOMPARE(capture.count(QStringLiteral("not a positive number")), 1);
        b.rawXafsAt(2, 2, 0, 0);
        QCOMPARE(capture.count(QStringLiteral("not a positive number")), 1);  // once per value
    }

    // The dark-area values leave a refused dark image out as well, and take
    // it back with a usable time. The area's mean of image 0 is 103.
    TestUtil::MessageCapture quiet;
    b.i1DarkAreaOn = true;
    b.i1DarkArea = QRectF(0, 0, 1, 1);
    b.i1DarkValues.clear();
    QCOMPARE(b.i1Data.at(0)->rectMean(b.i1DarkArea), 103.0);
    QCOMPARE(b.rawXafsAt(2, 2, 0, 0).points.at(0).y(), std::log(1.0 / (112 - 103)));
    b.DarkExpTime->setText(QStringLiteral("50"));
    QCOMPARE(b.rawXafsAt(2, 2, 0, 0).points.at(0).y(), std::log(1.0 / (112 - (103 - 3) - 6)));
    b.DarkExpTime->setText(QStringLiteral("0"));
    QCOMPARE(b.rawXafsAt(2, 2, 0, 0).points.at(0).y(), std::log(1.0 / (112 - 103)));
}

void BodyDarkTest::typedDarkExposureRefusedKeepsTheTimeInForce_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("why");
    QTest::newRow("zero") << "0" << "not a positive number";
    QTest::newRow("not a number") << "abc" << "not a positive number";
    QTest::newRow("too small to scale by") << "1e-310" << "it scales the dark image beyond the range of numbers";
}

// A typed dark exposure time the dark image can't be used with is refused:
// the panel shows again the time in force, the dark image stays in use, and
// the user is told.
void BodyDarkTest::typedDarkExposureRefusedKeepsTheTimeInForce()
{
    QFETCH(QString, typed);
    QFETCH(QString, why);
    Body b;
    addImages(b, b.i1Data, 2, 100);
    b.UseI0->setChecked(false);
    b.SelectI1Files->setExpTimeMS(100, true);
    const QStringList files = writeStack(dir, QStringLiteral("dk"), 1, 5, 5, {125});
    b.selectedDark(files.first());
    QVERIFY(b.darkData);
    const QString name = QFileInfo(files.first()).fileName();
    const double withDark = b.rawXafsAt(2, 2, 0, 0).points.at(0).y();
    b.batchCtrl->BatchLogs->clear();

    b.DarkExpTime->setText(typed);
    emit b.DarkExpTime->editingFinished();
    QCOMPARE(b.DarkExpTime->text(), QStringLiteral("125"));
    QCOMPARE(b.DarkFileName->text(), name);
    QVERIFY(b.darkData);
    QVERIFY(TestUtil::sameBits(b.rawXafsAt(2, 2, 0, 0).points.at(0).y(), withDark));
    const QString told = QStringLiteral("Dark exposure time %1 refused: %2; 125 ms kept").arg(typed, why);
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), "Panel: " + told + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), told);

    // A usable time is taken, and kept from then on.
    b.DarkExpTime->setText(QStringLiteral("250"));
    emit b.DarkExpTime->editingFinished();
    b.DarkExpTime->setText(typed);
    emit b.DarkExpTime->editingFinished();
    QCOMPARE(b.DarkExpTime->text(), QStringLiteral("250"));
}

// A dark image whose own exposure time is refused is not taken: the panel
// names no dark image and keeps the time it showed, and the user is told.
void BodyDarkTest::darkImageWithARefusedExposureIsNotTaken()
{
    Body b;
    const QStringList files = writeStack(dir, QStringLiteral("dz"), 1, 4, 4, {0});
    b.DarkExpTime->setText(QStringLiteral("80"));
    emit b.DarkExpTime->editingFinished();
    b.selectedDark(files.first());
    QVERIFY(!b.darkData);
    QVERIFY(b.DarkFileName->text().isEmpty());
    QCOMPARE(b.DarkExpTime->text(), QStringLiteral("80"));
    const QString told = QStringLiteral("Dark image %1 not used: its exposure time 0 ms is refused: not a positive number")
                             .arg(files.first());
    QCOMPARE(b.batchCtrl->BatchLogs->toPlainText(), "Panel: " + told + QLatin1Char('\n'));
    QCOMPARE(b.statusBar()->currentMessage(), told);
}

void BodyDarkTest::darkExposureScalingPastTheNumbersIsRefused()
{
    Body b;
    withDarkImage(b);
    // A positive time so small that 3 / t overflows: refused like 0, the
    // spectrum taken without the dark image.
    b.DarkExpTime->setText(QStringLiteral("1e-310"));
    TestUtil::MessageCapture capture;
    QCOMPARE(b.rawXafsAt(2, 2, 0, 0).points.at(0).y(), std::log(1.0 / 112));
    b.rawXafsAt(2, 2, 0, 0);
    QCOMPARE(capture.count(QStringLiteral("scales the dark image beyond the range of numbers")), 1);
    // The dark-area values leave it out too (the area's mean of image 0 is
    // 103, the dark image's 3).
    b.i1DarkAreaOn = true;
    b.i1DarkArea = QRectF(0, 0, 1, 1);
    b.i1DarkValues.clear();
    QCOMPARE(b.rawXafsAt(2, 2, 0, 0).points.at(0).y(), std::log(1.0 / (112 - 103)));
    // An exposure of the stack that scales past the numbers is refused the
    // same way; a small time that scales finitely is used.
    b.DarkExpTime->setText(QStringLiteral("1e-200"));
    QCOMPARE(b.rawXafsAt(2, 2, 0, 0).points.at(0).y(), 1.0);  // 112 - 100 - 3e202 < 0
    b.SelectI1Files->setExpTimeMS(1e200, true);
    QCOMPARE(b.rawXafsAt(2, 2, 0, 0).points.at(0).y(), std::log(1.0 / (112 - 103)));
    QCOMPARE(capture.count(QStringLiteral("scales the dark image beyond the range of numbers")), 2);
}

QTEST_MAIN(BodyDarkTest)
#include "BodyDarkTest.moc"
