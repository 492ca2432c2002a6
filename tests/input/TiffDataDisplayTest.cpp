/*
 * Checks TiffData::makeDisplayImage against a per-pixel reference. Each display byte must equal
 * the colour that the global colour bar's snapshot gives for the pixel value scaled into the
 * record's min..max range, for three pixel kinds and several shifts. Further cases cover a flat
 * image, records without pixels, and setColorBarRange. buildColorTables runs once before all
 * cases. globalColorBar is reset after each case because it may point at a bar that is local to
 * that case.
 */
#include "display/ColorBar.h"
#include "display/ColorTables.h"
#include "input/ImageFixtures.h"
#include "input/TiffData.h"

#include <QImage>
#include <QtTest>

#include <memory>

using ImageFixtures::makeRecord;

namespace {

// The display bytes the per-pixel path gives: pixel (j, i) through the
// snapshot, value pixelValue(j, i) normalised to the record's range.
QByteArray expectedRow(const TiffData &d, const ColorBarSnapshot &snap, int i)
{
    // Scaling into 100..1500, a pixel of 300 becomes (300-100)/1400 = 1/7 before the colour
    // lookup.
    QByteArray row;
    for (int j = 0; j < d.width; ++j) {
        uchar c[3];
        // colorBytesOf fills c and returns the end of what it wrote, so only those bytes join the
        // row.
        const uchar *end = snap.colorBytesOf((d.pixelValue(j, i) - d.min) / (d.max - d.min), c);
        row.append(reinterpret_cast<const char *>(c), int(end - c));
    }
    return row;
}

// Takes width bytes of a scan line, one per Grayscale8 pixel, leaving out the row's padding.
QByteArray imageRow(const QImage &img, int i)
{
    return QByteArray(reinterpret_cast<const char *>(img.constScanLine(i)), img.width());
}

} // namespace

class TiffDataDisplayTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { buildColorTables(); }
    void cleanup() { globalColorBar = nullptr; }

    void matchesPerPixelPath_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("shiftX");
        QTest::addColumn<int>("shiftY");
        QTest::addColumn<bool>("withBar");
        QTest::newRow("16-bit, no bar") << int(TiffData::ImgU16) << 0 << 0 << false;
        QTest::newRow("16-bit, bar limits") << int(TiffData::ImgU16) << 0 << 0 << true;
        QTest::newRow("16-bit, shifted right and down") << int(TiffData::ImgU16) << 2 << 1 << true;
        QTest::newRow("16-bit, shifted left and up") << int(TiffData::ImgU16) << -1 << -1 << true;
        // A shift of 9 moves every column out of the 5-wide image. The reference reads the same
        // positions through pixelValue.
        QTest::newRow("16-bit, shifted out") << int(TiffData::ImgU16) << 9 << 0 << true;
        QTest::newRow("32-bit, shifted") << int(TiffData::ImgU32) << 1 << -1 << true;
        QTest::newRow("float, bar limits") << int(TiffData::TextF32) << 0 << 0 << true;
    }
    void matchesPerPixelPath()
    {
        QFETCH(int, kind);
        QFETCH(int, shiftX);
        QFETCH(int, shiftY);
        QFETCH(bool, withBar);
        ColorBar bar;
        if (withBar) {
            bar.setLimits(0.2, 0.7);
            globalColorBar = &bar;
        }
        std::unique_ptr<TiffData> d(makeRecord(kind, 5, 3, {100, 200, 300, 400, 500,
                                                            600, 700, 800, 900, 1000,
                                                            1100, 1200, 1300, 1400, 1500}));
        d->min = 100;
        d->max = 1500;
        d->shiftX = shiftX;
        d->shiftY = shiftY;
        QImage *img = d->makeDisplayImage();
        QVERIFY(img);
        // The returned pointer is the one the record keeps in image.
        QCOMPARE(img, d->image);
        QCOMPARE(img->format(), QImage::Format_Grayscale8);
        QCOMPARE(img->size(), QSize(5, 3));
        QCOMPARE(img->bytesPerLine(), 8);  // rows padded to 32-bit words
        // The snapshot of globalColorBar, which is null in rows without a bar, gives the reference
        // the same limits the image was drawn with.
        const ColorBarSnapshot snap = ColorBar::snapshotOf(globalColorBar);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(imageRow(*img, i), expectedRow(*d, snap, i));
        QVERIFY(d->makeDisplayImage());  // again: the old picture is replaced
    }

    // With min equal to max, every pixel is drawn in greyTable[0], not in the colour the bar would
    // give for the value 0.
    void flatImageInFirstColour()
    {
        ColorBar bar;
        bar.setLimits(-0.5, 0.7);  // the value 0 would not map to the first entry
        globalColorBar = &bar;
        std::unique_ptr<TiffData> d(makeRecord(TiffData::ImgU16, 3, 1, {7, 7, 7}));
        d->min = 7;
        d->max = 7;
        d->shiftX = 1;
        QImage *img = d->makeDisplayImage();
        QVERIFY(img);
        QCOMPARE(imageRow(*img, 0), QByteArray(3, char(greyTable[0])));
    }

    // A width of 0, or a default record, gives no image and leaves image null.
    void emptyRecordHasNoImage()
    {
        std::unique_ptr<TiffData> d(makeRecord(TiffData::ImgU16, 0, 4, {}));
        QVERIFY(!d->makeDisplayImage());
        QVERIFY(!d->image);
        TiffData none;
        QVERIFY(!none.makeDisplayImage());
    }

    void setColorBarRange()
    {
        ColorBar bar;
        std::unique_ptr<TiffData> d(makeRecord(TiffData::ImgU16, 1, 1, {3}));
        d->min = -2;
        d->max = 9;
        d->setColorBarRange();  // no bar: nothing happens
        d->colorBar = &bar;
        // Once colorBar is set, the record's min and max are copied onto the bar.
        d->setColorBarRange();
        QCOMPARE(bar.min, -2.0);
        QCOMPARE(bar.max, 9.0);
    }
};

QTEST_MAIN(TiffDataDisplayTest)
#include "TiffDataDisplayTest.moc"
