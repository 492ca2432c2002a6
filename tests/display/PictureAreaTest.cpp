#include "display/PictureArea.h"

#include "common/TestUtil.h"
#include "display/ColorBar.h"
#include "display/CrossSView.h"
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

// The part of the main window's form around the picture: the view's panel
// at (0, 0) of the window's grid, the vertical cross section beside it
// (with a colour bar at its right, in a grid of its own), the horizontal
// one below it (with a row of controls under it), each in a frame without
// margins, as the form has them.
struct Form
{
    QWidget window;
    QGridLayout *top = new QGridLayout(&window);
    Panel *picture = new Panel;
    QFrame *side = new QFrame;
    QGridLayout *sideGrid = new QGridLayout(side);
    CrossSView *beside = new CrossSView(side);
    QFrame *bar = new QFrame(side);
    QFrame *under = new QFrame;
    QGridLayout *underGrid = new QGridLayout(under);
    CrossSView *below = new CrossSView(under);
    QFrame *controls = new QFrame(under);

    explicit Form(bool aligned = true)
    {
        picture->frame.setFrameShape(QFrame::StyledPanel);
        top->addWidget(&picture->frame, 0, 0);
        top->addWidget(side, 0, 1);
        top->addWidget(under, 1, 0);
        top->setRowStretch(0, 1);
        top->setColumnStretch(0, 1);
        for (QGridLayout *g : {sideGrid, underGrid})
            g->setContentsMargins(0, 0, 0, 0);
        beside->setMinimumSize(100, 0);
        beside->vertical = 1;
        bar->setMinimumSize(20, 0);
        sideGrid->addWidget(beside, 0, 0);
        sideGrid->addWidget(bar, 0, 1);
        below->setMinimumSize(0, 100);
        controls->setMinimumSize(900, 30);
        underGrid->addWidget(below, 0, 0);
        underGrid->addWidget(controls, 1, 0);
        if (aligned)
            picture->area->alignSections(below, beside);
    }
    ~Form() { delete picture; }

    // A widget's rectangle on the window.
    QRect onWindow(const QWidget *w) const { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); }
};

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
        // Far thinner than a pixel at the room's scale: still one pixel
        // across, or there is no picture at all.
        QTest::newRow("one row, laptop") << QSize(65535, 1) << QSize(1197, 318) << QSize(1197, 1);
        QTest::newRow("one column, laptop") << QSize(1, 65535) << QSize(1197, 318) << QSize(1, 318);
        QTest::newRow("one row, form minimum") << QSize(65535, 1) << QSize(300, 300) << QSize(300, 1);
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

    // In every room of at least the form's minimum the picture has at least
    // one pixel a side, and the window the view fits holds exactly the
    // image, with Max and without: for these shapes
    // the size is a whole multiple of the image's; for the rest it is the
    // shape to the nearest pixel, and the fit stretches the image by less
    // than a pixel.
    void fitHoldsTheImageExactly_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<bool>("multiple");
        QTest::newRow("square") << QSize(512, 512) << true;
        QTest::newRow("demo") << QSize(45, 34) << true;
        QTest::newRow("upright") << QSize(34, 45) << true;
        QTest::newRow("4 : 3") << QSize(2048, 1536) << true;
        QTest::newRow("coprime 1001 x 1000") << QSize(1001, 1000) << false;
        QTest::newRow("coprime 1021 x 509") << QSize(1021, 509) << false;
        QTest::newRow("one column") << QSize(1, 1024) << false;
        QTest::newRow("one row") << QSize(65535, 1) << false;
        QTest::newRow("two rows") << QSize(4095, 2) << false;
    }

    void fitHoldsTheImageExactly()
    {
        QFETCH(QSize, image);
        QFETCH(bool, multiple);
        const int w = image.width();
        const int h = image.height();
        QList<QSize> rooms{QSize(300, 300)};
        for (int rw = 300; rw <= 1900; rw += 37)
            for (int rh = 300; rh <= 1200; rh += 29)
                rooms << QSize(rw, rh);
        for (const QSize &room : std::as_const(rooms)) {
            const QSize s = pictureSizeFor(w, h, room);
            QVERIFY(s.width() <= room.width() && s.height() <= room.height());
            QVERIFY(s.width() >= 1 && s.height() >= 1);
            if (multiple)
                QCOMPARE(qint64(s.width()) * h, qint64(s.height()) * w);
            for (bool crop : {true, false})
                QVERIFY2(exactly(fittedView(w, h, QSizeF(s), crop), w, h),
                         qPrintable(QStringLiteral("%1 x %2 in %3 x %4%5")
                                        .arg(s.width())
                                        .arg(s.height())
                                        .arg(room.width())
                                        .arg(room.height())
                                        .arg(crop ? QStringLiteral(", Max") : QString())));
        }
    }

    // The view takes the image's shape at the panel's bottom-right corner,
    // before the first image is fitted, and keeps it as the panel changes
    // size.
    void viewTakesTheImagesShape()
    {
        Panel p;
        p.frame.resize(1199, 321);
        p.frame.show();
        QVERIFY(TestUtil::waitForExposed(&p.frame));
        QCOMPARE(p.view->geometry(), QRect(878, 0, 321, 321));
        QCOMPARE(p.view->minimumSize(), QSize(300, 300));

        std::unique_ptr<TiffData> d(makeRecord(45, 34, [](int x, int y) { return quint16(x + y); }));
        p.view->resetMax = true;
        p.view->setImageData(d.get());
        QCOMPARE(p.area->shape(), QSize(45, 34));
        QCOMPARE(p.view->geometry(), QRect(794, 15, 405, 306));
        QVERIFY(exactly(p.view->viewWindow(), 45, 34));
        // The form's minimum in the image's shape: a window at its minimum
        // size still shows the whole image.
        QCOMPARE(p.view->minimumSize(), QSize(270, 204));

        p.frame.resize(1325, 624);
        TU_TRY_COMPARE(p.view->geometry(), QRect(515, 12, 810, 612), 5000);
        QVERIFY(exactly(p.view->viewWindow(), 45, 34));

        // A stack cleared keeps the shape until the next image.
        p.view->clearImage();
        QCOMPARE(p.area->shape(), QSize(45, 34));
        QCOMPARE(p.view->geometry(), QRect(515, 12, 810, 612));
    }

    // The cross sections lie against the picture: the one below spans the
    // picture's columns, the one beside it its rows, on every shape and
    // size of the window; their cells and the window's minimum are those
    // the form gives.
    void sectionsLineUpWithThePicture_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::newRow("square") << QSize(512, 512);
        QTest::newRow("demo") << QSize(45, 34);
        QTest::newRow("strip") << QSize(2048, 64);
        QTest::newRow("upright") << QSize(64, 1024);
    }

    void sectionsLineUpWithThePicture()
    {
        QFETCH(QSize, image);
        Form f;
        f.window.resize(1366, 500);
        f.window.show();
        QVERIFY(TestUtil::waitForExposed(&f.window));
        std::unique_ptr<TiffData> d(makeRecord(image.width(), image.height(), [](int x, int) { return quint16(x); }));
        f.picture->view->setImageData(d.get());
        for (const QSize &size : {QSize(1366, 500), QSize(1600, 1100), QSize(1000, 700), QSize(1366, 500)}) {
            f.window.resize(size);
            QCoreApplication::processEvents();
            const QRect picture = f.onWindow(f.picture->view);
            const QRect below = f.onWindow(f.below);
            const QRect beside = f.onWindow(f.beside);
            const auto text = [](const QRect &r) {
                return QStringLiteral("(%1, %2) %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
            };
            const QString at = QStringLiteral("window %1 x %2: picture %3, below %4, beside %5")
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(text(picture), text(below), text(beside));
            QVERIFY2(below.left() == picture.left() && below.right() == picture.right(), qPrintable(at));
            QVERIFY2(beside.top() == picture.top() && beside.bottom() == picture.bottom(), qPrintable(at));
            // Against the picture, across the whole of their cells.
            QVERIFY2(below.top() > picture.bottom() && below.top() - picture.bottom() <= 12, qPrintable(at));
            QVERIFY2(beside.left() > picture.right() && beside.left() - picture.right() <= 12, qPrintable(at));
            QCOMPARE(below.height(), f.under->height() - f.controls->height() - f.underGrid->verticalSpacing());
            QCOMPARE(beside.width(), f.side->width() - f.bar->width() - f.sideGrid->horizontalSpacing());
            QVERIFY(exactly(f.picture->view->viewWindow(), image.width(), image.height()));
        }
        // The form without its sections lined up has the same minimum.
        Form plain(false);
        plain.picture->view->setImageData(d.get());
        plain.window.resize(1366, 500);
        plain.window.show();
        QVERIFY(TestUtil::waitForExposed(&plain.window));
        QCOMPARE(f.window.minimumSizeHint(), plain.window.minimumSizeHint());
        plain.picture->view->clearImage();
        f.picture->view->clearImage();
    }
};

QTEST_MAIN(PictureAreaTest)
#include "PictureAreaTest.moc"
