#include "display/ColorBar.h"
#include "display/MouseEvents.h"

#include <QApplication>
#include <QFontDatabase>
#include <QSignalSpy>
#include <QtTest>

#include <QThread>

#include <cmath>

using MouseEvents::send;

namespace {

// Rows of `img` between `from` and `to` (not included) that carry label ink:
// the labels are drawn in (0, 255, 192) over a grey ramp, whose pixels have
// equal red and green; the limit lines are bluer than green.
QList<int> labelRows(const QImage &img, int from, int to)
{
    QList<int> rows;
    for (int y = from; y < to; ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.green() - c.red() > 60 && c.green() >= c.blue()) {
                rows << y;
                break;
            }
        }
    return rows;
}

} // namespace

class ColorBarTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { buildColorTables(); }

    void defaults()
    {
        ColorBar bar;
        QCOMPARE(bar.format(), 24);
        QCOMPARE(bar.bar.size(), QSize(20, 600));
        QCOMPARE(bar.lowerLimit(), 0.0);
        QCOMPARE(bar.upperLimit(), 1.0);
        QCOMPARE(bar.min, 0.0);
        QCOMPARE(bar.max, 1.0);
        QVERIFY(!bar.dragging);
        QVERIFY(!bar.draggingUpper());
    }

    void colorsThroughLimits()
    {
        ColorBar bar;
        bar.setLimits(0.2, 0.7);
        uchar out[3];
        QCOMPARE(bar.colorBytesOf(0.45, out), out + 1);
        QCOMPARE(int(out[0]), 128);
        QCOMPARE(bar.colorOf(0.45), QColor(128, 128, 128));
        bar.setImageFormat(13);
        QCOMPARE(bar.colorBytesOf(0.45, out), out + 3);
        QCOMPARE(QColor(out[0], out[1], out[2]), QColor(255, 128, 0));
        QCOMPARE(bar.colorOf(0.45), QColor(255, 128, 0));
        bar.setImageFormat(5);
        QVERIFY(!bar.colorOf(0.45).isValid());
        QCOMPARE(bar.colorOfH(10), QColor(0, 0, 0));
    }

    void snapshotCopiesState()
    {
        ColorBar bar;
        bar.setLimits(0.25, 0.5);
        bar.setImageFormat(13);
        const ColorBarSnapshot s = bar.snapshot();
        QCOMPARE(s.lower, 0.25);
        QCOMPARE(s.upper, 0.5);
        QCOMPARE(s.format, 13);
        bar.setLimits(0, 1);
        QCOMPARE(s.lower, 0.25);

        const ColorBarSnapshot none = ColorBar::snapshotOf(nullptr);
        QCOMPARE(none.lower, 0.0);
        QCOMPARE(none.upper, 1.0);
        QCOMPARE(none.format, displayImageFormat);
        QCOMPARE(ColorBar::snapshotOf(&bar).upper, 1.0);
    }

    // A worker takes snapshots while the GUI thread drags; under the
    // sanitizers a missing lock would show as a race, and every snapshot
    // must be one of the written pairs.
    void snapshotFromAnotherThread()
    {
        ColorBar bar;
        bool consistent = true;
        QThread *worker = QThread::create([&] {
            for (int i = 0; i < 20000; ++i) {
                const ColorBarSnapshot s = bar.snapshot();
                if (s.upper != s.lower + 0.5)
                    consistent = false;
            }
        });
        bar.setLimits(0, 0.5);
        worker->start();
        for (int i = 0; i < 20000; ++i)
            bar.setLimits(i * 1e-5, i * 1e-5 + 0.5);
        worker->wait();
        delete worker;
        QVERIFY(consistent);
    }

    void colorOfHeight_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("grey");
        QTest::newRow("bottom") << 0 << 0;
        QTest::newRow("at lower limit") << 60 << 0;
        QTest::newRow("half-way between the limits") << 135 << 128;
        QTest::newRow("at upper limit") << 210 << 255;
        QTest::newRow("top") << 300 << 255;
        QTest::newRow("below the widget") << -20 << 0;
        QTest::newRow("above the widget") << 1000 << 255;
    }
    // Widget 300 high: the ramp runs exactly between the limits, whatever
    // the pixmap's own height.
    void colorOfHeight()
    {
        QFETCH(int, h);
        QFETCH(int, grey);
        ColorBar bar;
        bar.resize(20, 300);
        bar.setLimits(0.2, 0.7);
        QCOMPARE(bar.colorOfH(h), QColor(grey, grey, grey));
    }

    void renderedRamp()
    {
        ColorBar bar;
        bar.setLimits(0.2, 0.7);
        bar.min = 10;
        bar.max = 5000;
        bar.paintCBar();
        const QImage img = bar.bar.toImage();
        QCOMPARE(img.size(), QSize(20, 600));
        // Row r shows the fraction d / 600 with d = 599 - r (rows clear of the labels).
        QCOMPARE(img.pixelColor(0, 599), QColor(0, 0, 0));
        QCOMPARE(img.pixelColor(0, 599 - 270), QColor(128, 128, 128));
        QCOMPARE(img.pixelColor(0, 100), QColor(255, 255, 255));
        // Limit lines at rows trunc((1 - limit) x 600).
        QCOMPARE(img.pixelColor(0, 180), QColor(0, 192, 255));
        QCOMPARE(img.pixelColor(0, 480), QColor(0, 192, 255));

        bar.resize(20, 300);
        const QImage shown = bar.grab().toImage();
        QCOMPARE(shown.size(), QSize(20, 300));
        QCOMPARE(shown.pixelColor(0, 299 - 135), QColor(128, 128, 128));
    }

    // The labels are drawn at the widget's own scale, whole and inside it: on
    // a bar shorter than the 600-pixel picture the lowest label keeps the
    // length it has on the picture instead of being squeezed (and losing
    // rows of its glyphs), in every font the windows use.
    void labelsWholeAtTheWidgetsScale_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QSize>("size");
        QStringList families{QString()};
        for (const QString &f : QFontDatabase::families(QFontDatabase::Japanese))
            if (!QFontDatabase::isPrivateFamily(f))
                families << f;
        for (const QString &f : families)
            for (const QSize &size : {QSize(20, 300), QSize(26, 600), QSize(20, 220), QSize(20, 520)})
                QTest::addRow("%s %dx%d", qPrintable(f.isEmpty() ? QStringLiteral("default") : f), size.width(),
                              size.height())
                    << f << size;
    }
    void labelsWholeAtTheWidgetsScale()
    {
        QFETCH(QString, family);
        QFETCH(QSize, size);
        const QFont saved = QApplication::font();
        if (!family.isEmpty()) {
            QFont f = saved;
            f.setFamily(family);
            QApplication::setFont(f);
        }
        ColorBar bar;
        bar.min = -5.26379;
        bar.max = -0.213351;
        bar.paintCBar();
        const QImage picture = bar.bar.toImage();
        const QList<int> onPicture = labelRows(picture, 300, 600);
        bar.resize(size);
        const QImage shown = bar.grab().toImage();
        QApplication::setFont(saved);
        QCOMPARE(shown.size(), size);
        const int h = size.height();
        const QList<int> low = labelRows(shown, h / 2, h);
        const QList<int> high = labelRows(shown, 0, h / 2);
        QVERIFY(!onPicture.isEmpty());
        QVERIFY(!low.isEmpty());
        QVERIFY(!high.isEmpty());
        // Clear of both ends of the widget.
        QVERIFY2(low.last() < h - 1, qPrintable(QString::number(low.last())));
        QVERIFY(high.first() > 0);
        // Where the bar has room for the picture's boxes, the label is as
        // long as on the picture.
        if (h >= 300)
            QVERIFY2(low.last() - low.first() >= onPicture.last() - onPicture.first() - 1,
                     qPrintable(QStringLiteral("rows %1..%2 on the widget, %3..%4 on the picture")
                                    .arg(low.first()).arg(low.last()).arg(onPicture.first()).arg(onPicture.last())));
    }

    void pressPicksNearerLimit_data()
    {
        QTest::addColumn<int>("y");
        QTest::addColumn<bool>("dragging");
        QTest::addColumn<bool>("upperDragged");
        // Widget height 100, limits 0.25 and 0.75.
        QTest::newRow("near upper") << 20 << true << true;   // fraction 0.8
        QTest::newRow("near lower") << 90 << true << false;  // fraction 0.1
        QTest::newRow("above both") << 0 << true << true;    // fraction 1
        QTest::newRow("exact tie") << 50 << false << false;  // fraction 0.5
    }
    void pressPicksNearerLimit()
    {
        QFETCH(int, y);
        QFETCH(bool, dragging);
        QFETCH(bool, upperDragged);
        ColorBar bar;
        bar.resize(20, 100);
        bar.setLimits(0.25, 0.75);
        send(&bar, QEvent::MouseButtonPress, QPointF(5, y), Qt::RightButton);
        QCOMPARE(bar.dragging, dragging);
        if (dragging)
            QCOMPARE(bar.draggingUpper(), upperDragged);
    }

    void dragMovesLimit()
    {
        ColorBar bar;
        bar.resize(20, 100);
        bar.setLimits(0.2, 0.6);
        QSignalSpy updating(&bar, &ColorBar::cBarUpdating);
        QSignalSpy updated(&bar, &ColorBar::cBarUpdated);

        send(&bar, QEvent::MouseMove, QPointF(5, 50)); // no button held
        QCOMPARE(updating.count(), 0);

        send(&bar, QEvent::MouseButtonPress, QPointF(5, 30), Qt::LeftButton);
        QVERIFY(bar.dragging);
        send(&bar, QEvent::MouseMove, QPointF(5, 25), Qt::NoButton);
        QCOMPARE(updating.count(), 1);
        QCOMPARE(bar.upperLimit(), 0.75);
        QCOMPARE(bar.snapshot().upper, 0.75);
        send(&bar, QEvent::MouseMove, QPointF(5, -50), Qt::NoButton); // beyond the bar
        QCOMPARE(bar.upperLimit(), 1.5);
        QCOMPARE(bar.lowerLimit(), 0.2);
        QCOMPARE(updating.count(), 2);
        QCOMPARE(updated.count(), 0);

        send(&bar, QEvent::MouseButtonRelease, QPointF(5, -50), Qt::LeftButton);
        QCOMPARE(updated.count(), 1);
        QVERIFY(!bar.dragging);
        send(&bar, QEvent::MouseMove, QPointF(5, 90));
        QCOMPARE(bar.upperLimit(), 1.5);
        QCOMPARE(updating.count(), 2);
    }

    void tieStartsNoDrag()
    {
        ColorBar bar;
        bar.resize(20, 100);
        bar.setLimits(0.25, 0.75);
        QSignalSpy updating(&bar, &ColorBar::cBarUpdating);
        QSignalSpy updated(&bar, &ColorBar::cBarUpdated);
        send(&bar, QEvent::MouseButtonPress, QPointF(5, 50), Qt::LeftButton);
        QVERIFY(!bar.dragging);
        send(&bar, QEvent::MouseMove, QPointF(5, 10));
        QCOMPARE(updating.count(), 1);
        QCOMPARE(bar.lowerLimit(), 0.25);
        QCOMPARE(bar.upperLimit(), 0.75);
        send(&bar, QEvent::MouseButtonRelease, QPointF(5, 10), Qt::LeftButton);
        QCOMPARE(updated.count(), 1);
    }

    // The bar for a given range is the one paintCBar leaves for that range,
    // with the mapping in force now, whatever was painted last; a bound that
    // is not a number gets no label.
    void pictureForARange()
    {
        ColorBar bar;
        bar.min = -5.26379;
        bar.max = -0.213351;
        bar.paintCBar();
        bar.setLimits(0.2, 0.7);
        const QImage other = bar.picture(-0.213299, 4.5).toImage();
        bar.min = -0.213299;
        bar.max = 4.5;
        bar.paintCBar();
        QCOMPARE(other, bar.bar.toImage());

        const QImage unlabelled = bar.picture(qQNaN(), qQNaN()).toImage();
        QVERIFY(labelRows(unlabelled, 0, 600).isEmpty());
        QVERIFY(!labelRows(other, 0, 300).isEmpty());
        QVERIFY(!labelRows(other, 300, 600).isEmpty());
        // The ramp and the limit lines are there all the same.
        QCOMPARE(unlabelled.pixelColor(0, 180), QColor(0, 192, 255));
        QCOMPARE(unlabelled.pixelColor(0, 599 - 270), QColor(128, 128, 128));
    }

    // The two labels of a narrow range (a near-constant map) read
    // differently, with as many digits beyond six as that takes; a range
    // that six digits tell apart keeps six.
    void labelsOfANarrowRangeReadDifferently()
    {
        ColorBar bar;
        const auto top = [](const QImage &i) { return i.copy(0, 0, i.width(), i.height() / 2); };
        const auto bottom = [](const QImage &i) { return i.copy(0, i.height() / 2, i.width(), i.height() / 2); };
        // At six digits every bound here reads "-5.26379": the upper labels
        // read "-5.263789" and "-5.26379", the lower ones "-5.263791".
        const QImage narrow = bar.picture(-5.263791, -5.263789).toImage();
        const QImage roundHi = bar.picture(-5.263791, -5.26379).toImage();
        QVERIFY(!labelRows(narrow, 0, 300).isEmpty());
        QVERIFY(top(narrow) != top(roundHi));
        QCOMPARE(bottom(narrow), bottom(roundHi));
        // Six digits tell 0 from 1.23457: more would not be drawn.
        QCOMPARE(bar.picture(0, 1.23456789).toImage(), bar.picture(0, 1.23457).toImage());
        // 0.1 and the next double differ in the 17th digit only: with 16
        // both labels would read "0.1", as the bounds of 0 .. 0.1 and
        // 0.1 .. 1 read.
        const QImage adjacent = bar.picture(0.1, std::nextafter(0.1, 1.0)).toImage();
        QVERIFY(top(adjacent) != top(bar.picture(0, 0.1).toImage()));
        QVERIFY(bottom(adjacent) != bottom(bar.picture(0.1, 1).toImage()));
    }

    void zeroHeightBarIsHarmless()
    {
        ColorBar bar;
        bar.resize(20, 0);
        send(&bar, QEvent::MouseButtonPress, QPointF(5, 3), Qt::LeftButton);
        send(&bar, QEvent::MouseMove, QPointF(5, 4));
        QCOMPARE(bar.lowerLimit(), 0.0);
        QCOMPARE(bar.upperLimit(), 1.0);
        QCOMPARE(bar.colorOfH(5), QColor(255, 255, 255));
        bar.paintCBar();
    }
};

QTEST_MAIN(ColorBarTest)
#include "ColorBarTest.moc"
