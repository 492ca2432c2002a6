/*
 * Tests the image steps behind edge matching: fillPadded calls a pixel function once per pixel to
 * fill a padded buffer, prewittEdges turns that buffer into a ProcImage holding the larger
 * absolute Prewitt gradient per pixel with its range, and binarize sets values above a threshold
 * to 1 and the rest to 0. The cases cover constant images, a bit-exact check against the
 * nine-lookup kernel, the strict threshold, and an empty image reusing an old buffer.
 */
#include "display/ProcImage.h"

#include "common/TestUtil.h"

#include <QTest>

#include <algorithm>
#include <cmath>

class ProcImageTest : public QObject
{
    Q_OBJECT
private slots:
    void constantImageEdges_data();
    void constantImageEdges();
    void edgeMatchesDirectKernel();
    void binarizeIsStrict();
    void emptyImage();
};

void ProcImageTest::constantImageEdges_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::newRow("5x4") << 5 << 4;
    QTest::newRow("3x3") << 3 << 3;
}

// Outside counts as 0: inside 0, borders 3c, corners 2c.
void ProcImageTest::constantImageEdges()
{
    QFETCH(int, w);
    QFETCH(int, h);
    const double c = 7;
    // The 200 stale values of 99 must be overwritten or dropped by fillPadded; any left in place
    // would show up in the edge values.
    std::vector<double> padded(200, 99.0); // left over from a larger image
    int calls = 0;
    fillPadded(padded, w, h, [&](int, int) { ++calls; return c; });
    QCOMPARE(calls, w * h);
    ProcImage e;
    prewittEdges(padded, w, h, e);
    QCOMPARE(e.width, w);
    QCOMPARE(e.height, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool bx = x == 0 || x == w - 1;
            const bool by = y == 0 || y == h - 1;
            // With c = 7, corner (0, 0) has a right column of 0 + c + c, so gx = 14 and gy = 14,
            // giving 2c. A left-border pixel has gx = 3c = 21 and gy = 0.
            const double expect = bx && by ? 2 * c : (bx || by ? 3 * c : 0);
            QCOMPARE(e.at(x, y), expect);
        }
    // For 3x3 the only interior pixel, (1, 1), supplies the minimum 0.
    QCOMPARE(e.min, 0.0);
    QCOMPARE(e.max, 3 * c);
}

// The padded kernel gives the same bits as the nine-lookup definition.
void ProcImageTest::edgeMatchesDirectKernel()
{
    const int w = 9, h = 6;
    auto v = [&](int x, int y) -> double {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return 0;
        return std::sin(x * 1.3 + y * 0.7) * 1000.0 + x * y * 0.1;
    };
    std::vector<double> padded;
    fillPadded(padded, w, h, v);
    ProcImage e;
    prewittEdges(padded, w, h, e);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double gx = (v(x + 1, y - 1) + v(x + 1, y) + v(x + 1, y + 1))
                              - (v(x - 1, y - 1) + v(x - 1, y) + v(x - 1, y + 1));
            const double gy = (v(x - 1, y + 1) + v(x, y + 1) + v(x + 1, y + 1))
                              - (v(x - 1, y - 1) + v(x, y - 1) + v(x + 1, y - 1));
            // sameBits demands identical bits, so the padded kernel must add the same terms in the
            // same order as gx and gy here.
            QVERIFY2(TestUtil::sameBits(e.at(x, y), std::max(std::fabs(gx), std::fabs(gy))),
                     qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
        }
}

void ProcImageTest::binarizeIsStrict()
{
    ProcImage e;
    e.width = 4;
    e.height = 1;
    e.values = {0, 50, 50.5, 500};
    e.computeRange();
    ProcImage b;
    // 50 equals the threshold and gives 0, while 50.5 gives 1.
    binarize(e, 50, b);
    QCOMPARE(b.values, (std::vector<double>{0, 0, 1, 1}));
    QCOMPARE(b.min, 0.0);
    QCOMPARE(b.max, 1.0);
    // A threshold above every value leaves all zeros, so the maximum is 0.
    binarize(e, 1000, b);
    QCOMPARE(b.max, 0.0);
}

void ProcImageTest::emptyImage()
{
    std::vector<double> padded;
    // Zero width with a nonzero height still gives an empty buffer.
    fillPadded(padded, 0, 5, [](int, int) { return 1.0; });
    QVERIFY(padded.empty());
    // A buffer reused from a larger image is emptied, range reset.
    ProcImage e;
    e.width = 2;
    e.height = 1;
    e.values = {1, 2};
    e.computeRange();
    prewittEdges(padded, 0, 5, e);
    QVERIFY(e.values.empty());
    QCOMPARE(e.width, 0);
    QCOMPARE(e.min, DBL_MAX);
    ProcImage b;
    binarize(e, 0, b);
    QVERIFY(b.values.empty());
}

QTEST_GUILESS_MAIN(ProcImageTest)
#include "ProcImageTest.moc"
