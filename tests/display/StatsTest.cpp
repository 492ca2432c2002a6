#include "display/Stats.h"

#include "analysis/Analyzed2DRes.h"
#include "common/TestUtil.h"
#include "display/ChCoord.h"
#include "display/ColorTables.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include <memory>

namespace {

void mouse(QWidget &w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, pos, w.mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

void press(QWidget &w, QPointF pos)
{
    mouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
}

void moveTo(QWidget &w, QPointF pos, Qt::MouseButtons held = Qt::NoButton)
{
    mouse(w, QEvent::MouseMove, pos, Qt::NoButton, held);
}

void release(QWidget &w, QPointF pos)
{
    mouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

// A w x h map written pixel by pixel from f, walked block by block.
struct Map
{
    Analyzed2DRes res{"test"};
    AnalyzeCond cond;
    Map(int w, int h, const std::function<double(int, int)> &f)
    {
        cond.init(w, h, 0, 0, QRectF(0, 0, w, h), 1, 1);
        res.setCond(cond);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                res.setData(x, y, 0, 0, f(x, y));
    }
};

// 1 .. 12 over 4 x 3.
std::unique_ptr<Map> smallMap()
{
    return std::make_unique<Map>(4, 3, [](int x, int y) { return 1.0 + x + 4 * y; });
}

// A shown window whose canvas has painted once, so the mapping is set.
struct Window
{
    Stats s;
    Window()
    {
        s.resize(926, 872);
        s.show();
        QVERIFY(TestUtil::waitForExposed(&s));
        paint();
    }
    void paint() { s.DA->repaint(); }
    int screenX(double v) const { return int(s.coord->realToScreenX(v)); }
    QPointF at(double v) const { return QPointF(screenX(v), s.DA->height() / 2); }
};

} // namespace

class StatsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { buildColorTables(); }
    void initialState();
    void statisticsOfSmallMap();
    void equalValues();
    void binsField_data();
    void binsField();
    void setBinsChangesFieldOnly();
    void fiveBinsPaintAndFinish();
    void recomputedWhenMapChanges();
    void noMapNoStatistics();
    void repaintEmitsNothing();
    void dragLoMarker();
    void pressBetweenNearMarkersDragsHi();
    void dragLoAboveHiEmptiesRange();
    void japaneseTexts();
    void labelBox_data();
    void labelBox();
    void canvasTakesTheSpareHeight();
    void labelsStayOnTheCanvas();
    void oneValueOneLabel();
};

void StatsTest::initialState()
{
    Stats s;
    QCOMPARE(s.windowTitle(), QString("Statistics"));
    QCOMPARE(s.label_6->text(), QString("Sigam"));
    QCOMPARE(s.Bins->text(), QString("100"));
    QCOMPARE(s.bins, 100);
    QCOMPARE(s.binWidth, 0.01);
    QCOMPARE(s.counts.size(), 100);
    QCOMPARE(s.maxCount, 1);
    QCOMPARE(s.lo, 1e300);
    QCOMPARE(s.hi, -1e300);
    QVERIFY(!s.data);
    QVERIFY(!s.dragged);
    QVERIFY(s.Num->isReadOnly());
    QVERIFY(!s.Bins->isReadOnly());
    QCOMPARE(s.pen.dashPattern(), (QList<qreal>{8, 2}));
}

void StatsTest::statisticsOfSmallMap()
{
    auto m = smallMap();
    Stats s;
    s.Bins->setText("4");
    s.calcStatistics(&m->res, m->cond);
    QCOMPARE(s.data, &m->res);
    QCOMPARE(s.n, 12);
    QCOMPARE(s.min, 1.0);
    QCOMPARE(s.max, 12.0);
    QCOMPARE(s.mean, 6.5);
    QCOMPARE(s.sigma, std::sqrt(650.0 / 12 - 6.5 * 6.5));
    QCOMPARE(s.binWidth, 2.75);
    QCOMPARE(s.counts, (QList<int>{3, 3, 3, 3}));
    QCOMPARE(s.maxCount, 3);
    // The first statistics take the whole range, and all bins are in it.
    QCOMPARE(s.lo, 1.0);
    QCOMPARE(s.hi, 12.0);
    QCOMPARE(s.committedLo, 1.0);
    QCOMPARE(s.committedHi, 12.0);
    QCOMPARE(s.rangeN, 12);
    QCOMPARE(s.rangeMean, (3 * 1 + 3 * 3.75 + 3 * 6.5 + 3 * 9.25) / 12);
    s.pointedAt(2.7, 1.2); // block (2, 1)
    QCOMPARE(s.pointed, 7.0);
}

void StatsTest::equalValues()
{
    Map m(5, 4, [](int, int) { return 2.5; });
    Stats s;
    s.calcStatistics(&m.res, m.cond);
    QCOMPARE(s.binWidth, 0.0);
    QCOMPARE(s.counts[0], 20);
    QCOMPARE(s.maxCount, 20);
    QCOMPARE(s.rangeN, 20);
    QCOMPARE(s.rangeMean, 2.5);
    QCOMPARE(s.rangeSigma, 0.0);
}

void StatsTest::binsField_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bins");
    QTest::newRow("abc") << "abc" << 100;
    QTest::newRow("0") << "0" << 100;
    QTest::newRow("-3") << "-3" << 100;
    QTest::newRow("7") << "7" << 7;
}

void StatsTest::binsField()
{
    QFETCH(QString, text);
    QFETCH(int, bins);
    auto m = smallMap();
    Stats s;
    s.Bins->setText(text);
    QCOMPARE(s.binCount(), bins);
    s.calcStatistics(&m->res, m->cond);
    QCOMPARE(s.bins, bins);
    QCOMPARE(s.counts.size(), bins);
}

void StatsTest::setBinsChangesFieldOnly()
{
    auto m = smallMap();
    Stats s;
    s.calcStatistics(&m->res, m->cond);
    s.setBins(25);
    QCOMPARE(s.Bins->text(), QString("25"));
    QCOMPARE(s.counts.size(), 100);
    s.calcStatistics(&m->res, m->cond);
    QCOMPARE(s.counts.size(), 25);
}

// Fewer than ten bins: the label step is still at least one boundary.
void StatsTest::fiveBinsPaintAndFinish()
{
    auto m = smallMap();
    Window w;
    w.s.Bins->setText("5");
    w.s.ShowStatsInSelectedArea->setChecked(true);
    w.s.calcStatistics(&m->res, m->cond);
    w.paint();
    QCOMPARE(w.s.Num->text(), QString("12"));
    QCOMPARE(w.s.Mean->text(), QString("6.5"));
    QCOMPARE(w.s.SelMin->text(), QString("1"));
    QCOMPARE(w.s.SelMax->text(), QString("12"));
    // An empty window (no statistics yet) paints as well.
    Window empty;
    QCOMPARE(empty.s.Num->text(), QString("0"));
}

void StatsTest::recomputedWhenMapChanges()
{
    auto m = smallMap();
    Stats s;
    s.calcStatistics(&m->res, m->cond);
    QCOMPARE(s.max, 12.0);
    m->res.setData(3, 2, 0, 0, 40);
    s.calcStatistics(&m->res, m->cond);
    QCOMPARE(s.max, 40.0);
    AnalyzeCond half;
    half.init(4, 3, 0, 0, QRectF(0, 0, 2, 3), 1, 1);
    s.calcStatistics(&m->res, half);
    QCOMPARE(s.n, 6);
}

void StatsTest::noMapNoStatistics()
{
    Stats s;
    s.calcStatistics(nullptr, AnalyzeCond());
    s.pointedAt(1, 1);
    QVERIFY(!s.data);
    QCOMPARE(s.pointed, 0.0);
    QCOMPARE(s.n, 0);
}

// Statistics and repaints come from the main window's repaint; answering them
// with rangeSelected would repaint again without end.
void StatsTest::repaintEmitsNothing()
{
    auto m = smallMap();
    Window w;
    QSignalSpy spy(&w.s, &Stats::rangeSelected);
    w.s.calcStatistics(&m->res, m->cond);
    w.paint();
    w.s.calcStatistics(&m->res, m->cond);
    QCOMPARE(spy.count(), 0);
    w.s.setOverImage(true);
    QCOMPARE(spy.count(), 1);
}

void StatsTest::dragLoMarker()
{
    auto m = smallMap();
    Window w;
    w.s.Bins->setText("11"); // bin edges 1, 2, ..., 11
    w.s.calcStatistics(&m->res, m->cond);
    w.paint();
    QSignalSpy spy(&w.s, &Stats::rangeSelected);
    press(*w.s.DA, w.at(1));
    QCOMPARE(w.s.dragged, &w.s.lo);
    moveTo(*w.s.DA, w.at(5.5), Qt::LeftButton);
    QVERIFY(std::fabs(w.s.lo - 5.5) < 0.1);
    QCOMPARE(w.s.committedLo, w.s.lo);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(w.s.rangeN, 12 - 5); // edges 6 .. 11; 11 holds 11 and 12
    release(*w.s.DA, w.at(5.5));
    QVERIFY(!w.s.dragged);
    // A move without a drag changes nothing.
    moveTo(*w.s.DA, w.at(8));
    QCOMPARE(spy.count(), 1);
}

void StatsTest::pressBetweenNearMarkersDragsHi()
{
    auto m = smallMap();
    Window w;
    w.s.calcStatistics(&m->res, m->cond);
    w.s.lo = 6;
    w.s.hi = 6.2;
    w.paint();
    press(*w.s.DA, w.at(6.1));
    QCOMPARE(w.s.dragged, &w.s.hi);
    release(*w.s.DA, w.at(6.1));
    // Far from both: no drag.
    press(*w.s.DA, w.at(11));
    QVERIFY(!w.s.dragged);
}

void StatsTest::dragLoAboveHiEmptiesRange()
{
    auto m = smallMap();
    Window w;
    w.s.calcStatistics(&m->res, m->cond);
    w.s.hi = 6;
    w.s.calcSelectedStatistics();
    w.paint();
    press(*w.s.DA, w.at(1));
    moveTo(*w.s.DA, w.at(9), Qt::LeftButton);
    QCOMPARE(w.s.rangeN, 0);
    QCOMPARE(w.s.rangeMean, 0.0);
    QCOMPARE(w.s.rangeSigma, 0.0);
    release(*w.s.DA, w.at(9));
    QVERIFY(w.s.lo < w.s.hi); // exchanged
    QCOMPARE(w.s.hi, w.s.committedLo);
    QCOMPARE(w.s.rangeN, 0); // until a marker moves again
}

void StatsTest::japaneseTexts()
{
    QTranslator tr;
    QVERIFY(tr.load(":Lumetra_ja_JP"));
    QCOMPARE(tr.translate("Stats", "Sigam"), QString::fromUtf8("標準偏差"));
    QCOMPARE(tr.translate("ImgProc", "Auto Shift"), QString::fromUtf8("自動シフト"));
}

void StatsTest::labelBox_data()
{
    QTest::addColumn<QRectF>("preferred");
    QTest::addColumn<QRectF>("room");
    QTest::addColumn<QRectF>("placed");
    // The room of a 450 x 280 canvas under its axis (y 252) and ticks.
    const QRectF room(0, 262, 450, 18);
    QTest::newRow("inside stays") << QRectF(100, 263, 9, 15) << room << QRectF(100, 263, 9, 15);
    QTest::newRow("below the canvas: moved up") << QRectF(100, 270, 9, 15) << room << QRectF(100, 265, 9, 15);
    // 1.5 m under the axis with m a tenth of the width, 2 m long.
    QTest::newRow("longer than the room: cut to it") << QRectF(95.5, 265.5, 9, 90) << room << QRectF(95.5, 262, 9, 18);
    QTest::newRow("above the room: moved down") << QRectF(20, 250, 9, 10) << room << QRectF(20, 262, 9, 10);
    QTest::newRow("past the right edge") << QRectF(446, 263, 9, 15) << room << QRectF(441, 263, 9, 15);
    QTest::newRow("past the left edge") << QRectF(-4, 263, 9, 15) << room << QRectF(0, 263, 9, 15);
    QTest::newRow("wider than the room") << QRectF(-10, 263, 500, 15) << room << QRectF(0, 263, 450, 15);
    QTest::newRow("no room") << QRectF(100, 270, 9, 15) << QRectF(0, 290, 450, 0) << QRectF();
}

void StatsTest::labelBox()
{
    QFETCH(QRectF, preferred);
    QFETCH(QRectF, room);
    QTEST(histogramLabelBox(preferred, room), "placed");
}

void StatsTest::canvasTakesTheSpareHeight()
{
    Window w;
    // The two rows of fields keep the height they ask for; the rest is the
    // histogram's.
    QCOMPARE(w.s.frame_2->height(), w.s.frame_2->sizeHint().height());
    QCOMPARE(w.s.frame->height(), w.s.frame->sizeHint().height());
    QVERIFY(w.s.DA->height() > w.s.height() - 2 * (w.s.frame->height() + w.s.frame_2->height()) - 60);
}

void StatsTest::labelsStayOnTheCanvas()
{
    // Values from -5.26379 to -0.213351, as a map of edge shifts gives them.
    Map m(10, 10, [](int x, int y) { return -5.26379 + 0.0510 * (x + 10 * y); });
    Window w;
    w.s.calcStatistics(&m.res, m.cond);
    // The canvas's drawing on a picture that reaches 300 pixels below it,
    // so what would fall off its bottom edge shows.
    const int width = w.s.DA->width();
    const int h = w.s.DA->height();
    QImage picture(width, h + 300, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        w.s.DA->cc.setScreen(0, h, width, 0);
        emit w.s.DA->drawImage2(&p);
    }
    auto inkInRows = [&picture](int from, int to) {
        int ink = 0;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < picture.width(); ++x)
                ink += picture.pixel(x, y) != qRgb(255, 255, 255);
        return ink;
    };
    // Below the tick marks only the labels are drawn.
    const int below = int(w.s.coord->innerY0) + 11;
    QVERIFY(below < h);
    QVERIFY(inkInRows(below, h) > 0);
    QCOMPARE(inkInRows(h, picture.height()), 0);
}

// A map of one value (after a calibration every block may hold the same
// shift) has one bar and one readable label, both at that value in the
// middle of the axis; no label piles up at an end of it.
void StatsTest::oneValueOneLabel()
{
    Map m(10, 10, [](int, int) { return -5.26362; });
    Window w;
    w.s.calcStatistics(&m.res, m.cond);
    w.paint();
    const QImage canvas = w.s.DA->grab().toImage();
    // The middle of the axis: the value is given a range of one about it.
    const int centre = w.screenX(-5.26362);
    QCOMPARE(centre, w.screenX(-5.76362) / 2 + w.screenX(-4.76362) / 2);
    const int axis = int(w.s.coord->innerY0);
    // Below the tick marks only the label is drawn.
    int left = canvas.width();
    int right = -1;
    for (int y = axis + 11; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (canvas.pixel(x, y) != qRgb(255, 255, 255)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    QVERIFY(right >= 0);
    QVERIFY2(left > centre - 30 && right < centre + 30,
             qPrintable(QStringLiteral("label ink from x %1 to %2, the value at %3").arg(left).arg(right).arg(centre)));
    // The bar, 3 pixels wide over the axis, beside the mean and range lines
    // drawn on the value itself.
    QCOMPARE(canvas.pixelColor(centre + 1, axis - 5), QColor(Qt::black));
}

QTEST_MAIN(StatsTest)
#include "StatsTest.moc"
