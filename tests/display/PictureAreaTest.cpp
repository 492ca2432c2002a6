#include "display/PictureArea.h"

#include "display/ColorBar.h"
#include "display/ColorTables.h"
#include "display/ImgDispA.h"
#include "display/ViewTestHelpers.h"

#include <QGridLayout>
#include <QtTest>

#include <memory>

using namespace ViewTest;

namespace {

// A panel as the main window's form has it: a frame whose grid holds the
// view alone, with the form's minimum of 300 x 300.
struct Panel
{
    QFrame frame;
    QGridLayout *grid = new QGridLayout(&frame);
    ImgDispA *view = new ImgDispA(&frame);
    PictureArea *area = nullptr;

    Panel()
    {
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        view->setMinimumSize(300, 300);
        grid->addWidget(view, 0, 0);
        area = new PictureArea(view, grid);
    }
};

// The window is the w x h image itself, to the bit.
bool exactly(const QRectF &r, int w, int h)
{
    return r.x() == 0 && r.y() == 0 && r.width() == w && r.height() == h;
}

} // namespace

class PictureAreaTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { buildColorTables(); }
    void cleanup() { globalColorBar = nullptr; }

    void sizes_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<QSize>("room");
        QTest::addColumn<QSize>("size");
        QTest::newRow("square, laptop") << QSize(512, 512) << QSize(1197, 318) << QSize(318, 318);
        QTest::newRow("demo, laptop") << QSize(45, 34) << QSize(1197, 318) << QSize(405, 306);
        QTest::newRow("demo, desktop") << QSize(45, 34) << QSize(1323, 622) << QSize(810, 612);
        QTest::newRow("demo upright") << QSize(34, 45) << QSize(1197, 318) << QSize(238, 315);
        QTest::newRow("demo, form minimum") << QSize(45, 34) << QSize(300, 300) << QSize(270, 204);
        QTest::newRow("tall room") << QSize(4, 3) << QSize(300, 900) << QSize(300, 225);
        QTest::newRow("image larger than the room") << QSize(2048, 1536) << QSize(401, 401) << QSize(400, 300);
        // 128 : 125 in lowest terms: 256 x 250 is more than three quarters
        // of the 326 x 318 the shape could fill.
        QTest::newRow("large terms") << QSize(2048, 2000) << QSize(1197, 318) << QSize(256, 250);
        // No whole multiple fits: the shape to the nearest pixel.
        QTest::newRow("coprime") << QSize(1001, 1000) << QSize(1197, 318) << QSize(318, 318);
        QTest::newRow("strip") << QSize(2048, 2) << QSize(1197, 318) << QSize(1024, 1);
        QTest::newRow("no image") << QSize(0, 0) << QSize(1197, 318) << QSize(318, 318);
        QTest::newRow("empty room") << QSize(45, 34) << QSize(0, 318) << QSize(0, 0);
    }

    void sizes()
    {
        QFETCH(QSize, image);
        QFETCH(QSize, room);
        QFETCH(QSize, size);
        QCOMPARE(pictureSizeFor(image.width(), image.height(), room), size);
    }

    // In every room of at least the form's minimum, the size for these
    // shapes is a whole multiple of the image's, and the window the view
    // fits there holds exactly the image, with Max and without.
    void fitHoldsTheImageExactly_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::newRow("square") << QSize(512, 512);
        QTest::newRow("demo") << QSize(45, 34);
        QTest::newRow("upright") << QSize(34, 45);
        QTest::newRow("4 : 3") << QSize(2048, 1536);
    }

    void fitHoldsTheImageExactly()
    {
        QFETCH(QSize, image);
        const int w = image.width();
        const int h = image.height();
        for (int rw = 300; rw <= 1400; rw += 37) {
            for (int rh = 300; rh <= 1000; rh += 29) {
                const QSize s = pictureSizeFor(w, h, QSize(rw, rh));
                QVERIFY(s.width() <= rw && s.height() <= rh);
                QCOMPARE(qint64(s.width()) * h, qint64(s.height()) * w);
                for (bool crop : {true, false})
                    QVERIFY(exactly(fittedView(w, h, QSizeF(s), crop), w, h));
            }
        }
    }

    // The view takes the image's shape at the panel's top-left corner, before
    // the first image is fitted, and keeps it as the panel changes size.
    void viewTakesTheImagesShape()
    {
        Panel p;
        p.frame.resize(1199, 321);
        p.frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&p.frame));
        QCOMPARE(p.view->geometry(), QRect(0, 0, 321, 321));
        QCOMPARE(p.view->minimumSize(), QSize(300, 300));

        std::unique_ptr<TiffData> d(makeRecord(45, 34, [](int x, int y) { return quint16(x + y); }));
        p.view->resetMax = true;
        p.view->setImageData(d.get());
        QCOMPARE(p.area->shape(), QSize(45, 34));
        QCOMPARE(p.view->geometry(), QRect(0, 0, 405, 306));
        QVERIFY(exactly(p.view->viewWindow(), 45, 34));
        // The form's minimum in the image's shape: a window at its minimum
        // size still shows the whole image.
        QCOMPARE(p.view->minimumSize(), QSize(270, 204));

        p.frame.resize(1325, 624);
        QTRY_COMPARE(p.view->geometry(), QRect(0, 0, 810, 612));
        QVERIFY(exactly(p.view->viewWindow(), 45, 34));

        // A stack cleared keeps the shape until the next image.
        p.view->clearImage();
        QCOMPARE(p.area->shape(), QSize(45, 34));
        QCOMPARE(p.view->geometry(), QRect(0, 0, 810, 612));
    }
};

QTEST_MAIN(PictureAreaTest)
#include "PictureAreaTest.moc"
