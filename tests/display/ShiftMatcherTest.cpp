#include "display/ShiftMatcher.h"
#include "common/TestUtil.h"

#include <QTest>

#include <cmath>

namespace {

// A w x h binary image of a ring of radii 6..8 centred at (cx, cy).
ProcImage ring(int w, int h, double cx, double cy)
{
    ProcImage p;
    p.width = w;
    p.height = h;
    p.values.resize(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double r = std::hypot(x - cx, y - cy);
            p.values[std::size_t(y) * w + x] = r >= 6 && r <= 8 ? 1 : 0;
        }
    p.computeRange();
    return p;
}

// The product summed in doubles straight from the definition.
double directProduct(const ProcImage &ref, const ProcImage &bin, int sx, int sy)
{
    double s = 0, r2 = 0, b2 = 0;
    for (int y = 0; y < ref.height; ++y)
        for (int x = 0; x < ref.width; ++x) {
            const int bx = x - sx, by = y - sy;
            if (bx < 0 || by < 0 || bx >= bin.width || by >= bin.height)
                continue;
            const double r = ref.at(x, y), b = bin.at(bx, by);
            s += r * b;
            r2 += r * r;
            b2 += b * b;
        }
    return r2 * b2 > 0 ? s / std::sqrt(r2 * b2) : 0;
}

} // namespace

class ShiftMatcherTest : public QObject
{
    Q_OBJECT
private slots:
    void productEqualsDefinition_data();
    void productEqualsDefinition();
    void notReady();
    void climbFindsOffset();
    void climbStopsWhenNoNeighbourBeatsBest();
    void climbTiesKeepEarlierNeighbour();
};

void ShiftMatcherTest::productEqualsDefinition_data()
{
    QTest::addColumn<int>("reach");  // shifts -reach .. reach in both axes
    QTest::addColumn<QList<QPoint>>("far");
    QTest::newRow("near shifts") << 6 << QList<QPoint>{};
    QTest::newRow("beyond the image") << 1 << QList<QPoint>{{40, 0}, {0, -30}, {-31, 27}, {30, 26}};
    QTest::newRow("huge") << 0 << QList<QPoint>{{2000000000, -2000000000}, {-2000000000, 2000000000}, {70000, -3},
                                                {-3, 70000}, {3, -70000}};
}

// One matcher asked for many shifts, negative and positive in both axes, in
// turn and then again (from its memo): each product is the definition's,
// bit for bit, whichever shifts were asked before it. A new image or a new
// reference is matched afresh.
void ShiftMatcherTest::productEqualsDefinition()
{
    QFETCH(int, reach);
    QFETCH(QList<QPoint>, far);
    const ProcImage ref = ring(31, 27, 15, 13);
    const ProcImage bin = ring(31, 27, 12, 15);
    const ProcImage moved = ring(31, 27, 17, 10);
    QList<QPoint> shifts;
    for (int sy = -reach; sy <= reach; ++sy)
        for (int sx = -reach; sx <= reach; ++sx)
            shifts << QPoint(sx, sy);
    shifts << far;
    ShiftMatcher m;
    m.setReference(ref);
    m.setImage(bin);
    QVERIFY(m.ready());
    auto expected = [&](const ProcImage &r, const ProcImage &image, QPoint s) {
        return std::abs(s.x()) > 100 || std::abs(s.y()) > 100 ? 0.0 : directProduct(r, image, s.x(), s.y());
    };
    for (int pass = 0; pass < 2; ++pass)
        for (const QPoint s : std::as_const(shifts))
            QVERIFY2(TestUtil::sameBits(m.product(s.x(), s.y()), expected(ref, bin, s)),
                     qPrintable(QStringLiteral("(%1, %2), pass %3").arg(s.x()).arg(s.y()).arg(pass)));
    m.setImage(moved);
    for (const QPoint s : std::as_const(shifts))
        QVERIFY2(TestUtil::sameBits(m.product(s.x(), s.y()), expected(ref, moved, s)),
                 qPrintable(QStringLiteral("(%1, %2), new image").arg(s.x()).arg(s.y())));
    m.setReference(bin);
    for (const QPoint s : std::as_const(shifts))
        QVERIFY2(TestUtil::sameBits(m.product(s.x(), s.y()), expected(bin, moved, s)),
                 qPrintable(QStringLiteral("(%1, %2), new reference").arg(s.x()).arg(s.y())));
}

void ShiftMatcherTest::notReady()
{
    ShiftMatcher m;
    QCOMPARE(m.product(0, 0), 0.0);
    m.setReference(ring(10, 10, 5, 5));
    m.setImage(ring(11, 10, 5, 5));
    QVERIFY(!m.ready());
    QCOMPARE(m.product(0, 0), 0.0);
    m.setImage(ring(10, 10, 5, 5));
    QCOMPARE(m.product(0, 0), 1.0);
}

void ShiftMatcherTest::climbFindsOffset()
{
    ShiftMatcher m;
    m.setReference(ring(40, 40, 20, 20));
    m.setImage(ring(40, 40, 17, 22)); // moved by (-3, 2): found shift (3, -2)
    auto p = [&](QPoint s) { return m.product(s.x(), s.y()); };
    const ClimbResult r = climbShift(QPoint(0, 0), p(QPoint(0, 0)), p);
    QCOMPARE(r.shift, QPoint(3, -2));
    QCOMPARE(r.best, 1.0);
}

void ShiftMatcherTest::climbStopsWhenNoNeighbourBeatsBest()
{
    int calls = 0;
    auto p = [&](QPoint) { ++calls; return 0.5; };
    const ClimbResult r = climbShift(QPoint(4, -1), 0.9, p);
    QCOMPARE(r.shift, QPoint(4, -1));
    QCOMPARE(r.best, 0.9);
    QCOMPARE(calls, 8);
}

void ShiftMatcherTest::climbTiesKeepEarlierNeighbour()
{
    // (1, 0) and (-1, 0) tie at the top; the one met first in the order wins.
    auto p = [](QPoint s) { return s == QPoint(1, 0) || s == QPoint(-1, 0) ? 1.0 : 0.1; };
    const ClimbResult r = climbShift(QPoint(0, 0), 0.1, p);
    QCOMPARE(r.shift, QPoint(1, 0));
}

QTEST_GUILESS_MAIN(ShiftMatcherTest)
#include "ShiftMatcherTest.moc"
