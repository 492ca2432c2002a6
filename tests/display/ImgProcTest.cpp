/*
 * Tests the ImgProc panel and its ProcDispA view by building small TiffData records (constant,
 * single spike, ring) and driving the panel through its widgets and slots. The Panel helper
 * answers ImgProc's askGiveData signal with the record it holds, so checking EdgeDetect pulls the
 * image in, while setImageData alone fills nothing. Each test then reads the edge, bin and picture
 * images, the threshold and shift fields, sp, and the imgShift signal. Comparison needs setRefBin
 * before Compare is checked; otherwise only a "no ref bin image" message appears and no picture is
 * made.
 */
#include "display/ImgProc.h"

#include "common/TestUtil.h"
#include "display/ColorBar.h"
#include "display/ProcDispA.h"
#include "input/ImageFixtures.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

using Record = std::unique_ptr<TiffData>;

Record constantImage(int w, int h, double c)
{
    // The fixture's pointer goes into a unique_ptr, so each test frees its record when the test's
    // scope ends.
    return Record(ImageFixtures::makeRecord(TiffData::ImgU16, w, h, QList<double>(w * h, c)));
}

// Zeros with one bright pixel: edges from 0 to v.
Record spikeImage(int w, int h, int sx, int sy, double v)
{
    QList<double> values(w * h, 0.0);
    // Values are row-major: pixel (4, 4) of a 9-wide image is index 4 * 9 + 4 = 40.
    values[sy * w + sx] = v;
    return Record(ImageFixtures::makeRecord(TiffData::ImgU16, w, h, values));
}

// A bright ring of radii 6..9 around (cx, cy) on a dark ground.
Record ringImage(int w, int h, double cx, double cy)
{
    QList<double> values;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A pixel is bright when its distance from the centre is between 6 and 9. Two rings
            // centred at (17, 22) and (20, 20) therefore match after a shift of (3, -2).
            const double r = std::hypot(x - cx, y - cy);
            values.append(r >= 6 && r <= 9 ? 1000 : 0);
        }
    return Record(ImageFixtures::makeRecord(TiffData::ImgU16, w, h, values));
}

// A panel that answers askGiveData with *current, as the main window does.
struct Panel
{
    ImgProc p;
    // This is what the askGiveData handler hands back. Both show and start set it, and a test sets
    // it to null to stop refills.
    TiffData *current = nullptr;
    Panel()
    {
        // The panel asks, and the answer comes back synchronously through this direct
        // self-connection.
        QObject::connect(&p, &ImgProc::askGiveData, &p, [this] { p.setImageData(current); });
    }
    void show(TiffData *d)
    {
        current = d;
        p.setImageData(d);
    }
    void start(TiffData *d)
    {
        current = d;
        // No setImageData call here: the image arrives only through askGiveData, because
        // setImageData before edge detection leaves data empty.
        p.EdgeDetect->setChecked(true); // asks for the image
    }
    // A QVERIFY failure here leaves only this helper; the failure is still recorded against the
    // running test.
    void call(const char *slot) { QVERIFY(QMetaObject::invokeMethod(&p, slot)); }
};

QRgb pixel(const QImage *img, int x, int y)
{
    // Drops the alpha byte so pixels compare with rgb() whatever alpha the picture stores.
    return img->pixel(x, y) & 0xffffff;
}

constexpr QRgb rgb(int r, int g, int b)
{
    // Packs to 0xRRGGBB; for example, rgb(255, 255, 0) is 0xffff00.
    return QRgb((r << 16) | (g << 8) | b);
}

} // namespace

class ImgProcTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before every test, so kHeatFormat and the colour bar have their tables.
    void initTestCase() { buildColorTables(); }
    void initialState();
    void nothingUntilEdgeDetect();
    void constantImageEdges();
    void sliderToThreshold();
    void typedThresholdMovesSlider_data();
    void typedThresholdMovesSlider();
    void compareBeforeSetRef();
    void setRefThenCompareIsYellow();
    void shiftedComparisonHasBlueColumns();
    void arrowButtonsMoveShift();
    void autoShiftFindsRingOffset();
    void revisitedAlignedImageKeepsShift();
    void droppedImageIsForgotten();
    void heatPictureThroughBar();
    void procViewZoomKeepsPointedPixel_data();
    void procViewZoomKeepsPointedPixel();
    void procViewFitsFirstPicture();
    void procViewReportsImagePoint();
};

void ImgProcTest::initialState()
{
    ImgProc p;
    QCOMPARE(p.windowTitle(), QString("Image Processor"));
    QVERIFY(!p.EdgeDetect->isChecked());
    QVERIFY(p.BinaryImage->isChecked());
    QVERIFY(p.Compare->isChecked());
    QVERIFY(p.AAutoShift->isChecked());
    QVERIFY(p.ASetShift->isChecked());
    QCOMPARE(p.BinThVSlider->value(), 100);
    QCOMPARE(p.BinThVSlider->maximum(), 999);
    QCOMPARE(p.MaxEdgeV->text(), QString("1"));
    QCOMPARE(p.CBar->format(), kHeatFormat);
    QCOMPARE(p.sp, 0.0);
    QVERIFY(!p.picture);
}

void ImgProcTest::nothingUntilEdgeDetect()
{
    ImgProc p;
    Record d = constantImage(4, 4, 5);
    p.setImageData(d.get());
    QVERIFY(!p.data);
    QVERIFY(!p.edge);
}

// Outside counts 0: inside 0, borders 3c, corners 2c.
void ImgProcTest::constantImageEdges()
{
    Panel t;
    t.p.Compare->setChecked(false);
    Record d = constantImage(6, 5, 10);
    t.start(d.get());
    QVERIFY(t.p.edge);
    const ProcImage &e = *t.p.edge;
    QCOMPARE(e.at(2, 2), 0.0);
    QCOMPARE(e.at(3, 0), 30.0);
    QCOMPARE(e.at(0, 2), 30.0);
    QCOMPARE(e.at(5, 4), 20.0);
    QCOMPARE(t.p.MinEdgeV->text(), QString("0"));
    // A constant 6 x 5 image of 10 gives edges from 0 inside to 30 on the borders. Corners get 20.
    QCOMPARE(t.p.MaxEdgeV->text(), QString("30"));
    QCOMPARE(t.p.BinThV->text(), QString("3")); // slider 100 of 0..30
    QVERIFY(t.p.picture);
    QCOMPARE(t.p.picture->size(), QSize(6, 5));
}

void ImgProcTest::sliderToThreshold()
{
    Panel t;
    t.p.Compare->setChecked(false);
    Record d = spikeImage(9, 9, 4, 4, 500); // edges 0..500
    t.start(d.get());
    QCOMPARE(t.p.MaxEdgeV->text(), QString("500"));
    QCOMPARE(t.p.BinThV->text(), QString("50"));
    // The binary image is 1 only where the edge is strictly above the threshold of 50, so the
    // spike's neighbours give 1 and everything else gives 0.
    for (std::size_t i = 0; i < t.p.edge->values.size(); ++i)
        QCOMPARE(t.p.bin->values[i], t.p.edge->values[i] > 50 ? 1.0 : 0.0);
    // Slider 600 yields 300 of 0..500, six times the 50 at slider 100, so the threshold scales
    // with the slider.
    QVERIFY(QMetaObject::invokeMethod(&t.p, "movedBinThVSlider", Q_ARG(int, 600)));
    QCOMPARE(t.p.BinThV->text(), QString("300"));
}

void ImgProcTest::typedThresholdMovesSlider_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("slider");
    QTest::addColumn<double>("binMax");
    QTest::addColumn<double>("binMin");
    QTest::newRow("inside") << "250" << 500 << 1.0 << 0.0;
    // Typed 1000 is above every edge, so bin is all 0 while the slider clamps at 999. Typed -5 is
    // below every edge, so bin is all 1 and the slider sits at 0.
    QTest::newRow("above range") << "1000" << 999 << 0.0 << 0.0;
    QTest::newRow("far above") << "1e300" << 999 << 0.0 << 0.0;
    QTest::newRow("below range") << "-5" << 0 << 1.0 << 1.0;
    QTest::newRow("not a number") << "x" << 0 << 1.0 << 0.0;
}

// The binary image follows the typed value, not the slider.
void ImgProcTest::typedThresholdMovesSlider()
{
    QFETCH(QString, typed);
    QFETCH(int, slider);
    QFETCH(double, binMax);
    QFETCH(double, binMin);
    Panel t;
    t.p.Compare->setChecked(false);
    Record d = spikeImage(9, 9, 4, 4, 500);
    t.start(d.get());
    t.p.BinThV->setText(typed);
    // Setting the text alone changes nothing here; the slot reads BinThV and sets both the slider
    // and bin.
    t.call("setBinThV");
    QCOMPARE(t.p.BinThVSlider->value(), slider);
    QCOMPARE(t.p.bin->max, binMax);
    QCOMPARE(t.p.bin->min, binMin);
}

void ImgProcTest::compareBeforeSetRef()
{
    // Collects logged messages so the warning can be counted after start.
    TestUtil::MessageCapture log;
    Panel t;
    Record d = constantImage(6, 5, 10);
    // Compare is on by default, and there is no reference yet, so picture stays null.
    t.start(d.get()); // "Comp." is checked
    QVERIFY(log.count("no ref bin image") >= 1);
    QVERIFY(!t.p.picture);
}

void ImgProcTest::setRefThenCompareIsYellow()
{
    Panel t;
    t.p.AAutoShift->setChecked(false);
    t.p.Compare->setChecked(false);
    Record d = constantImage(6, 5, 10);
    t.start(d.get());
    // Stores the current binary image as reference. Checking Compare afterwards builds the
    // comparison picture from the same image, hence sp of 1.
    t.call("setRefBin");
    t.p.Compare->setChecked(true);
    QCOMPARE(t.p.NormScolarP->text(), QString("1"));
    QCOMPARE(t.p.sp, 1.0);
    // Yellow is red plus green: the reference edge and the current edge coincide.
    QCOMPARE(pixel(t.p.picture, 0, 0), rgb(255, 255, 0)); // border: both edges
    QCOMPARE(pixel(t.p.picture, 2, 2), rgb(0, 0, 0));     // inside: neither
    QCOMPARE(t.p.DispA->image, t.p.picture);
}

void ImgProcTest::shiftedComparisonHasBlueColumns()
{
    Panel t;
    t.p.AAutoShift->setChecked(false);
    t.p.Compare->setChecked(false);
    Record d = constantImage(8, 6, 10);
    t.start(d.get());
    t.call("setRefBin");
    // With a shift of 2, columns 0 and 1 get no shifted pixel and show blue. The shifted image's
    // left border lands on column 2 (green), while the reference's right border at 7 stays red.
    t.p.ShiftX->setText("2");
    t.p.Compare->setChecked(true);
    for (int y = 0; y < 6; ++y) {
        QCOMPARE(pixel(t.p.picture, 0, y), rgb(0, 0, 255));
        QCOMPARE(pixel(t.p.picture, 1, y), rgb(0, 0, 255));
    }
    QCOMPARE(pixel(t.p.picture, 2, 3), rgb(0, 255, 0));   // shifted image's border only
    QCOMPARE(pixel(t.p.picture, 7, 3), rgb(255, 0, 0));   // reference only
    QVERIFY(t.p.sp < 1.0);
    QCOMPARE(t.p.NormScolarP->text().size() <= 6, true);
}

void ImgProcTest::arrowButtonsMoveShift()
{
    ImgProc p;
    // Two R and one L give X = 1; two U and one D give Y = -1, so each U lowers Y by one.
    p.ShiftR->click();
    p.ShiftR->click();
    p.ShiftL->click();
    p.ShiftU->click();
    p.ShiftU->click();
    p.ShiftD->click();
    QCOMPARE(p.ShiftX->text(), QString("1"));
    QCOMPARE(p.ShiftY->text(), QString("-1"));
}

void ImgProcTest::autoShiftFindsRingOffset()
{
    Panel t;
    t.p.AAutoShift->setChecked(false);
    Record ref = ringImage(40, 40, 20, 20);
    // This ring is offset (-3, +2) from the reference; the found shift (3, -2) moves it back: 17 +
    // 3 = 20, 22 - 2 = 20.
    Record moved = ringImage(40, 40, 17, 22);
    t.start(ref.get());
    t.call("setRefBin");
    t.show(moved.get());
    QSignalSpy spy(&t.p, &ImgProc::imgShift);
    t.p.ShiftAuto->click();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<TiffData *>(), moved.get());
    QCOMPARE(spy.at(0).at(1).toInt(), 3);
    QCOMPARE(spy.at(0).at(2).toInt(), -2);
    QCOMPARE(t.p.ShiftX->text(), QString("3"));
    QCOMPARE(t.p.ShiftY->text(), QString("-2"));
    // An sp of 1 means the shifted edges overlap the reference exactly.
    QCOMPARE(t.p.sp, 1.0);
}

// Once the main window has applied the shift, showing the image again finds
// it aligned: the same absolute shift goes out, never a flip back to 0.
void ImgProcTest::revisitedAlignedImageKeepsShift()
{
    Panel t;
    Record ref = ringImage(40, 40, 20, 20);
    Record moved = ringImage(40, 40, 17, 22);
    // Stands in for the main window, writing each emitted shift into the record.
    QObject::connect(&t.p, &ImgProc::imgShift, &t.p, [](TiffData *d, int sx, int sy) {
        d->shiftX = sx;
        d->shiftY = sy;
    });
    t.p.AAutoShift->setChecked(false);
    t.start(ref.get());
    t.call("setRefBin");
    t.p.AAutoShift->setChecked(true);
    // With AAutoShift checked, showing an image runs the search and emits imgShift immediately.
    t.show(moved.get()); // searched and applied at once
    QCOMPARE(moved->shiftX, 3);
    QCOMPARE(moved->shiftY, -2);

    QSignalSpy spy(&t.p, &ImgProc::imgShift);
    t.show(ref.get());
    t.show(moved.get());
    QCOMPARE(moved->shiftX, 3);
    QCOMPARE(moved->shiftY, -2);
    // The fields show the remaining offset of 0, while the signal below still carries the record's
    // absolute (3, -2).
    QCOMPARE(t.p.ShiftX->text(), QString("0"));
    QCOMPARE(t.p.ShiftY->text(), QString("0"));
    QCOMPARE(spy.last().at(1).toInt(), 3);
    QCOMPARE(spy.last().at(2).toInt(), -2);
    // Set Shift again hands over the same absolute shift.
    t.p.SetShift->click();
    QCOMPARE(spy.last().at(1).toInt(), 3);
    QCOMPARE(spy.last().at(2).toInt(), -2);
}

void ImgProcTest::droppedImageIsForgotten()
{
    Panel t;
    t.p.AAutoShift->setChecked(false);
    Record d = constantImage(6, 5, 10);
    t.start(d.get());
    // EdgeDetect goes off and current becomes null first, so nothing refills data after the null
    // is set.
    t.p.EdgeDetect->setChecked(false);
    t.current = nullptr;
    t.p.setImageData(nullptr); // the stack is being cleared
    QVERIFY(!t.p.data);
    QSignalSpy spy(&t.p, &ImgProc::imgShift);
    // Without data, SetShift emits nothing.
    t.p.SetShift->click();
    QCOMPARE(spy.count(), 0);
}

void ImgProcTest::heatPictureThroughBar()
{
    Panel t;
    t.p.Compare->setChecked(false);
    t.p.BinaryImage->setChecked(false);
    Record d = constantImage(6, 5, 10);
    t.start(d.get());
    // The bar's range is taken from the edge image's 0..30.
    QCOMPARE(t.p.CBar->min, 0.0);
    QCOMPARE(t.p.CBar->max, 30.0);
    QCOMPARE(pixel(t.p.picture, 2, 2), rgb(0, 0, 0));       // 0: first heat entry
    QCOMPARE(pixel(t.p.picture, 3, 0), rgb(255, 255, 255)); // 30: last
    // The corner's edge of 20 sits at fraction 20 / 30 of the bar.
    const QColor corner = t.p.CBar->colorOf(20.0 / 30.0);
    QCOMPARE(pixel(t.p.picture, 0, 0), corner.rgb() & 0xffffff);
}

void ImgProcTest::procViewZoomKeepsPointedPixel_data()
{
    QTest::addColumn<double>("fx");
    QTest::addColumn<double>("fy");
    QTest::addColumn<double>("f");
    // A factor below 1 zooms in. For the centre, the new width is 100 / 1.1 ≈ 90.9, and x = 60 -
    // 45.45 keeps x = 60 under the point.
    QTest::newRow("centre in") << 0.5 << 0.5 << 1 / 1.1;
    QTest::newRow("corner out") << 0.0 << 0.0 << 1.1;
    QTest::newRow("edge band") << 0.05 << 0.5 << 1.1; // no bands: both extents change
}

void ImgProcTest::procViewZoomKeepsPointedPixel()
{
    QFETCH(double, fx);
    QFETCH(double, fy);
    QFETCH(double, f);
    const QRectF v(10, 20, 100, 50);
    const QRectF z = zoomedViewAbout(v, fx, fy, f);
    QVERIFY(TestUtil::near(z.width(), 100 * f));
    QVERIFY(TestUtil::near(z.height(), 50 * f));
    QVERIFY(TestUtil::near(z.x() + fx * z.width(), v.x() + fx * v.width()));
    QVERIFY(TestUtil::near(z.y() + fy * z.height(), v.y() + fy * v.height()));
}

void ImgProcTest::procViewFitsFirstPicture()
{
    ProcDispA v;
    QImage a(30, 20, QImage::Format_RGB888);
    QImage b(60, 10, QImage::Format_RGB888);
    // The first image sets the window to its whole size.
    v.setImage(&a);
    QCOMPARE(QRectF(v.viewX, v.viewY, v.viewW, v.viewH), QRectF(0, 0, 30, 20));
    v.setImage(&b); // later pictures keep the window
    QCOMPARE(v.viewW, 30.0);
    v.resetViewWindow();
    // resetViewWindow refits to the image now shown, here b.
    QCOMPARE(QRectF(v.viewX, v.viewY, v.viewW, v.viewH), QRectF(0, 0, 60, 10));
    // Clears the view's image by address before the local QImages are destroyed.
    v.setImage(nullptr);
}

void ImgProcTest::procViewReportsImagePoint()
{
    ProcDispA v;
    v.resize(200, 100);
    QImage a(40, 20, QImage::Format_RGB888);
    // A 40 x 20 image in a 200 x 100 view is scaled by 5.
    v.setImage(&a);
    QSignalSpy spy(&v, &ProcDispA::mouseMoved);
    QMouseEvent e(QEvent::MouseMove, QPointF(50, 25), QPointF(50, 25), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&v, &e);
    QCOMPARE(spy.count(), 1);
    // Widget point (50, 25) divided by 5 gives image point (10, 5).
    QCOMPARE(spy.at(0).at(0).toDouble(), 10.0);
    QCOMPARE(spy.at(0).at(1).toDouble(), 5.0);
    v.setImage(nullptr);
}

QTEST_MAIN(ImgProcTest)
#include "ImgProcTest.moc"
