#include "display/CrossSView.h"

#include <QtTest>

namespace {

QImage grab(QWidget &w)
{
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Bounding box of the pixels of one colour.
QRect pixelsOf(const QImage &img, QRgb colour)
{
    QRect box;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xffffff) == (colour & 0xffffff))
                box |= QRect(x, y, 1, 1);
    return box;
}

Spectrum profileOf(int n, double (*f)(int))
{
    Spectrum s;
    for (int k = 0; k < n; ++k)
        s.append(QPointF(k, f(k)));
    return s;
}

bool darkIn(const QImage &img, const QRect &r)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qGray(img.pixel(x, y)) < 128)
                return true;
    return false;
}

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kMarker = qRgb(192, 192, 0);

} // namespace

class CrossSViewTest : public QObject
{
    Q_OBJECT
private slots:
    void hasNoZoom()
    {
        CrossSView v;
        QVERIFY(!v.wheelZoom);
        QVERIFY(!v.dragPan);
        QCOMPARE(v.vertical, 0);
    }

    void emptyProfileDrawsOnlyTheGround()
    {
        CrossSView v;
        v.resize(50, 30);
        v.markerPos = 10;
        const QImage g = grab(v);
        QVERIFY(pixelsOf(g, kBlack).isEmpty());
        QVERIFY(pixelsOf(g, kMarker).isEmpty());
    }

    void horizontalProfileFillsTheWidget()
    {
        CrossSView v;
        v.resize(101, 51);
        v.profile = profileOf(11, [](int k) { return double(k); }); // rising line
        v.markerPos = 5;
        v.setFrameShape(QFrame::NoFrame);
        const QImage g = grab(v);
        QCOMPARE(v.cc2.realToScreenX(0), 0.0);
        QCOMPARE(v.cc2.realToScreenX(10), 101.0);
        QCOMPARE(v.cc2.realToScreenY(0), 51.0); // smallest value at the bottom
        QCOMPARE(v.cc2.realToScreenY(10), 0.0);
        const QRect marker = pixelsOf(g, kMarker);
        QVERIFY(!marker.isEmpty());
        QCOMPARE(marker.left(), 50);
        QCOMPARE(marker.right(), 50);
        // The polyline reaches from the bottom-left towards the top-right.
        QVERIFY(darkIn(g, QRect(0, 46, 5, 5)));
        QVERIFY(darkIn(g, QRect(96, 0, 5, 5)));
        QVERIFY(!darkIn(g, QRect(90, 40, 5, 5)));
    }

    void verticalProfileRunsUp()
    {
        CrossSView v;
        v.resize(40, 100);
        v.vertical = 1;
        v.setFrameShape(QFrame::NoFrame);
        v.profile = profileOf(100, [](int k) { return k < 50 ? 0.0 : 1.0; });
        v.markerPos = 0;
        const QImage g = grab(v);
        QCOMPARE(v.cc2.realToScreenY(0), 100.0); // position 0 at the bottom
        QCOMPARE(v.cc2.realToScreenY(99), 0.0);
        // Low values (positions below 50, lower half) lie at the left edge;
        // the step to the highest value lies at the middle height.
        QVERIFY(darkIn(g, QRect(0, 75, 1, 10)));
        QVERIFY(!darkIn(g, QRect(0, 15, 1, 10)));
        QVERIFY(darkIn(g, QRect(10, 49, 20, 3)));
    }

    void offsetShiftsPositionsButNotTheMarker()
    {
        CrossSView v;
        v.resize(100, 20);
        v.profile = profileOf(11, [](int k) { return double(k); });
        v.profile.useOffset = true;
        v.profile.offset = 5;
        v.markerPos = -5;
        v.setFrameShape(QFrame::NoFrame);
        const QImage g = grab(v);
        QCOMPARE(v.cc2.realX0, -5.0);
        QCOMPARE(v.cc2.realX1, 5.0);
        QCOMPARE(pixelsOf(g, kMarker).left(), 0);
    }

    // Given the span a picture beside it shows, each point lies beside its
    // pixel and the marker on the picture's cross-hair; an empty or
    // non-finite span falls back to the profile's own positions.
    void spanLinesUpWithAPicture_data()
    {
        QTest::addColumn<int>("vertical");
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<double>("origin"); // screen place of position lo
        QTest::addColumn<double>("end");    // and of hi
        QTest::addColumn<int>("marker");    // screen place of position 5
        QTest::newRow("horizontal, image 0 .. 10") << 0 << 0.0 << 10.0 << 0.0 << 100.0 << 50;
        QTest::newRow("horizontal, zoomed to 2 .. 7") << 0 << 2.0 << 7.0 << 0.0 << 100.0 << 60;
        QTest::newRow("horizontal, no span") << 0 << 0.0 << 0.0 << 0.0 << 100.0 << 55;
        QTest::newRow("horizontal, span not finite") << 0 << 0.0 << qInf() << 0.0 << 100.0 << 55;
        // Positions run up the widget: lo at the bottom.
        QTest::newRow("vertical, zoomed to 2 .. 7") << 1 << 2.0 << 7.0 << 100.0 << 0.0 << 40;
    }

    void spanLinesUpWithAPicture()
    {
        QFETCH(int, vertical);
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(double, origin);
        QFETCH(double, end);
        QFETCH(int, marker);
        CrossSView v;
        v.resize(100, 100);
        v.setFrameShape(QFrame::NoFrame);
        v.vertical = vertical;
        v.profile = profileOf(10, [](int k) { return double(k % 3); }); // positions 0 .. 9
        v.markerPos = 5;
        v.setSpan(lo, hi);
        const QImage g = grab(v);
        const bool spanned = lo != hi && std::isfinite(hi - lo);
        const double p0 = spanned ? lo : 0;
        const double p1 = spanned ? hi : 9;
        if (vertical == 0) {
            QCOMPARE(v.cc2.realToScreenX(p0), origin);
            QCOMPARE(v.cc2.realToScreenX(p1), end);
            QCOMPARE(pixelsOf(g, kMarker).left(), marker);
        } else {
            QCOMPARE(v.cc2.realToScreenY(p0), origin);
            QCOMPARE(v.cc2.realToScreenY(p1), end);
            QCOMPARE(pixelsOf(g, kMarker).top(), marker);
        }
    }

    void degenerateProfilesDrawFinitely_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("vertical");
        QTest::newRow("single point") << 1 << 0;
        QTest::newRow("single point, vertical") << 1 << 1;
        QTest::newRow("flat values") << 5 << 0;
    }

    void degenerateProfilesDrawFinitely()
    {
        QFETCH(int, points);
        QFETCH(int, vertical);
        CrossSView v;
        v.resize(60, 40);
        v.vertical = vertical;
        v.profile = profileOf(points, [](int) { return 3.0; });
        v.markerPos = 1000000; // outside: drawn off the widget, not clamped
        const QImage g = grab(v);
        QVERIFY(std::isfinite(v.cc2.realToScreenX(0)));
        QVERIFY(std::isfinite(v.cc2.realToScreenY(0)));
        QVERIFY(!pixelsOf(g, kBlack).isEmpty()); // a line through the middle
        QVERIFY(pixelsOf(g, kMarker).isEmpty());
    }
};

QTEST_MAIN(CrossSViewTest)
#include "CrossSViewTest.moc"
