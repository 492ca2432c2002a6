#include "analysis/Analyzed2DRes.h"
#include "display/ColorBar.h"
#include "display/ColorBarSnapshot.h"
#include "display/ColorTables.h"
#include "frame/MemoryBudget.h"

#include <QImage>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

AnalyzeCond condOf(int w, int h, int xw, int yw, QRectF area)
{
    AnalyzeCond ac;
    ac.init(w, h, xw, yw, area, -1, -1);
    return ac;
}

// Walks the map's scan record and writes f(ix, iy) into every block.
void fill(Analyzed2DRes &m, const std::function<double(int, int)> &f)
{
    AnalyzeCond c = m.cond;
    c.restart();
    do
        m.setData(c.ix, c.iy, c.xw, c.yw, f(c.ix, c.iy));
    while (c.step());
}

QStringList bodyLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    return lines;
}

uchar pixel(const QImage *img, int x, int y)
{
    return img->constScanLine(y)[x];
}

} // namespace

class Analyzed2DResTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        buildColorTables();
    }

    void cleanup()
    {
        globalColorBar = nullptr;
        MemoryBudget::setTestBudget(-1);
    }

    // A map claims its buffers and picture before it takes them (16 bytes a
    // cell and a byte a pixel in rows of whole words) and holds the claim
    // while they live: a size that does not fit gets no buffers, a map laid
    // again in its own size fits where it was, and a copy that does not fit
    // leaves the map as it was.
    void mapClaimsItsMemory()
    {
        const qint64 bytes = 16 * 50 * 30 + 52 * 30;
        QCOMPARE(Analyzed2DRes::bytesFor(50, 30), bytes);
        QCOMPARE(Analyzed2DRes::bytesFor(0, 30), qint64(0));
        Analyzed2DRes larger("larger");
        larger.setCond(condOf(51, 30, 0, 0, QRectF(0, 0, 51, 30)));
        MemoryBudget::setTestBudget(bytes);
        Analyzed2DRes m("m");
        m.setCond(condOf(50, 30, 0, 0, QRectF(0, 0, 50, 30)));
        QCOMPARE(m.cellCount(), qsizetype(50 * 30));
        QCOMPARE(m.heldBytes(), bytes);
        QCOMPARE(MemoryBudget::available(), qint64(0));
        m.setData(3, 4, 0, 0, 2.5);
        m.genImg();
        QVERIFY(m.img() && !m.img()->isNull());
        QCOMPARE(MemoryBudget::available(), qint64(0));

        m.copyFrom(&larger);
        QCOMPARE(m.cellCount(), qsizetype(50 * 30));
        QCOMPARE(m.valueAt(3, 4), 2.5);
        QCOMPARE(m.name, QStringLiteral("m"));
        QVERIFY(m.imgValid);

        m.setCond(condOf(50, 30, 0, 0, QRectF(0, 0, 50, 30)));
        QCOMPARE(m.cellCount(), qsizetype(50 * 30));
        QCOMPARE(m.valueAt(3, 4), 0.0);
        QCOMPARE(MemoryBudget::available(), qint64(0));

        m.setCond(condOf(51, 30, 0, 0, QRectF(0, 0, 51, 30)));
        QVERIFY(!m.values && !m.proc);
        QCOMPARE(m.heldBytes(), qint64(0));
        QCOMPARE(MemoryBudget::available(), bytes);
        m.setData(1, 1, 0, 0, 1.0);
        m.genImg();
        QVERIFY(m.img() && m.img()->isNull());
        m.setCond(condOf(25, 30, 0, 0, QRectF(0, 0, 25, 30)));
        QCOMPARE(MemoryBudget::available(), bytes - Analyzed2DRes::bytesFor(25, 30));
        m.release();
        QVERIFY(!m.values && !m.imgValid);
        QCOMPARE(MemoryBudget::available(), bytes);
    }

    void constructionAndAllocation()
    {
        Analyzed2DRes m("a2d DMut");
        QCOMPARE(m.name, QStringLiteral("a2d DMut"));
        QCOMPARE(m.imageFormat, 24);
        QVERIFY(!m.values && !m.proc && !m.image && !m.imgValid);
        QCOMPARE(m.min, 1e300);
        QCOMPARE(m.max, -1e300);
        QCOMPARE(m.procMax, 1.0);
        QCOMPARE(m.deglitchFactor, 2.0);
        QCOMPARE(m.deglitchRatio, 0.9);
        QCOMPARE(m.upperLimit, std::numeric_limits<double>::max());

        m.setCond(condOf(7, 3, 0, 0, QRectF(0, 0, 7, 3)));
        QVERIFY(m.values && m.proc);
        QCOMPARE(m.cellCount(), qsizetype(21));
        for (int i = 0; i < 21; ++i)
            QCOMPARE(m.values[i], 0.0);
        m.clear();
        QVERIFY(!m.values && !m.proc);
        QCOMPARE(m.cond.width, 0);
    }

    // Every value is zeroed, in this thread or shared out over threads
    // (from 2^20 values in all, in pieces of 2^17), whatever the buffers
    // held, one buffer or several at once; a stop seen before the first
    // piece writes nothing and says so; a map laid anew holds zeros.
    void zeroDoublesWritesEveryValue_data()
    {
        QTest::addColumn<QList<qsizetype>>("sizes");
        QTest::addColumn<bool>("stop");
        QTest::newRow("one thread") << QList<qsizetype>{(1 << 20) - 1} << false;
        QTest::newRow("shared out") << QList<qsizetype>{1 << 20} << false;
        QTest::newRow("shared out, odd") << QList<qsizetype>{(1 << 20) + 12345} << false;
        QTest::newRow("buffers shared out together, pieces across their ends")
            << QList<qsizetype>{(1 << 19) + 3, 0, 1, (1 << 17) - 1, (1 << 19) + (1 << 17) + 7} << false;
        QTest::newRow("small buffers, one thread") << QList<qsizetype>{5, (1 << 17) + 1, 2} << false;
        QTest::newRow("stopped") << QList<qsizetype>{1 << 20, 9} << true;
    }
    void zeroDoublesWritesEveryValue()
    {
        QFETCH(QList<qsizetype>, sizes);
        QFETCH(bool, stop);
        std::vector<std::vector<double>> buffers;
        std::vector<std::pair<double *, qsizetype>> parts;
        for (qsizetype n : std::as_const(sizes)) {
            buffers.emplace_back(size_t(n) + 1, std::nan(""));
            parts.emplace_back(buffers.back().data(), n);
        }
        const std::atomic<bool> stopping{stop};
        if (sizes.size() == 1 && !stop)
            zeroDoubles(parts.front().first, parts.front().second);
        else
            QCOMPARE(zeroDoubles(parts, &stopping), !stop);
        for (size_t k = 0; k < buffers.size(); ++k) {
            const std::vector<double> &v = buffers[k];
            QCOMPARE(std::count(v.cbegin(), v.cend() - 1, 0.0), stop ? 0 : std::ptrdiff_t(sizes.at(qsizetype(k))));
            QVERIFY(std::isnan(v.back()));
        }

        Analyzed2DRes m("a2d DMut");
        m.setCond(condOf(1024, 1025, 0, 0, QRectF(0, 0, 1024, 1025)));
        QVERIFY(m.values && m.proc);
        QCOMPARE(std::count(m.values, m.values + m.cellCount(), 0.0), std::ptrdiff_t(m.cellCount()));
        QCOMPARE(std::count(m.proc, m.proc + m.cellCount(), 0.0), std::ptrdiff_t(m.cellCount()));
    }

    // A scan's maps are laid unwritten in one thread and written in another,
    // and the window's maps hand their buffers out and take the recorded
    // content back: each step keeps the memory claimed as the buffers stand
    // (unwritten, held, freed), and the content taken is the whole of what
    // was recorded, the taker keeping how it shows its picture.
    void contentHandedOverWhole()
    {
        const AnalyzeCond cond = condOf(6, 4, 0, 0, QRectF(0, 0, 6, 4));
        const qint64 bytes = Analyzed2DRes::bytesFor(6, 4);
        MemoryBudget::setTestBudget(3 * bytes);
        Analyzed2DRes window("window");
        window.setNo(3);
        window.setCond(cond);
        window.setData(1, 1, 0, 0, 4.0);
        window.genImg();
        window.setFixedScale(true);
        QCOMPARE(MemoryBudget::available(), 2 * bytes);
        // Handed out: the window's map holds nothing, the memory stays
        // claimed until what it held goes.
        std::unique_ptr<Analyzed2DRes::HeldBuffers> old = window.emptiedFor(cond);
        QVERIFY(!window.values && !window.proc && !window.image && !window.imgValid);
        QVERIFY(!window.holdsValues());
        QCOMPARE(window.surfaceFit.n, 0.0);
        QCOMPARE(window.heldBytes(), qint64(0));
        QCOMPARE(MemoryBudget::available(), 2 * bytes);
        old.reset();
        QCOMPARE(MemoryBudget::available(), 3 * bytes);

        Analyzed2DRes own("own");
        own.setPictureSettings(window.pictureSettings());
        QVERIFY(own.fixedScale);
        MemoryClaim claim(bytes);
        own.setCondUnzeroed(cond, &claim);
        QVERIFY(own.values && own.proc);
        QCOMPARE(MemoryBudget::available(), 2 * bytes);
        zeroDoubles({{own.values, own.cellCount()}, {own.proc, own.cellCount()}});
        own.buffersZeroed();
        own.setPictureSettings(Analyzed2DRes::PictureSettings());
        fill(own, [](int x, int y) { return 1.5 * x - y * y; });
        own.procMin = -2;
        own.genImg();
        const double *values = own.values;
        const QImage picture = own.img()->copy();
        const QuadSurfaceFit fit = own.surfaceFit;
        const double min = own.min;
        const QPoint maxAt = own.maxAt;

        window.takeContentOf(own);
        QCOMPARE(window.values, values);
        QCOMPARE(window.min, min);
        QCOMPARE(window.max, 5 * 1.5);
        QCOMPARE(window.maxAt, maxAt);
        QCOMPARE(window.procMin, -2.0);
        QCOMPARE(std::memcmp(&window.surfaceFit, &fit, sizeof fit), 0);
        QVERIFY(window.imgValid);
        QCOMPARE(*window.img(), picture);
        QCOMPARE(window.heldBytes(), bytes);
        QCOMPARE(window.name, QStringLiteral("window"));
        QCOMPARE(window.no, 3);
        QVERIFY(window.fixedScale);
        QVERIFY(!own.values && !own.image && !own.holdsValues());
        QCOMPARE(own.surfaceFit.n, 0.0);

        // A picture handed over alone.
        Analyzed2DRes other("other");
        other.setCond(cond);
        other.genImg();
        std::unique_ptr<Analyzed2DRes::HeldBuffers> shown = other.takePictureOut();
        QVERIFY(shown && !other.image && !other.imgValid);
        window.takePicture(*shown);
        QVERIFY(window.imgValid && window.img() != nullptr);
        QCOMPARE(window.valueAt(5, 0), 7.5);
    }

    void refusedSizes_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::newRow("zero width") << 0 << 10;
        QTest::newRow("negative height") << 10 << -5;
        QTest::newRow("absurd") << 100000 << 100000;
        QTest::newRow("overflows int") << 70000 << 70000;
    }

    void refusedSizes()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        Analyzed2DRes m("m");
        AnalyzeCond ac;
        ac.width = w;
        ac.height = h;
        ac.x1 = 3;
        ac.y1 = 3;
        m.setCond(ac);
        QVERIFY(!m.values && !m.proc);
        // Everything stays safe without buffers.
        m.setData(1, 1, 1, 1, 5.0);
        QCOMPARE(m.max, 5.0);
        m.deglitch();
        m.deglitch2(40);
        m.copyProc2Data();
        QCOMPARE(m.blockSum(1, 1, 1, 1), 0.0);
        QVERIFY(!m.tiffDataForSave(false, 0, 1, true));
        m.genImg();
        QVERIFY(m.img() && m.img()->isNull());
    }

    void setDataAtTheBorder()
    {
        Analyzed2DRes m("m");
        m.setCond(condOf(4, 3, 1, 1, QRectF(0, 0, 4, 3)));
        m.setData(0, 0, 1, -1, 2.5);
        const double expect[12] = {2.5, 2.5, 0, 0, 2.5, 2.5, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < 12; ++i)
            QCOMPARE(m.values[i], expect[i]);
        QCOMPARE(m.surfaceFit.n, 1.0);
        // A block wholly outside still moves min/max and feeds the fit.
        m.setData(-10, -10, 1, 1, -7.0);
        QCOMPARE(m.min, -7.0);
        QCOMPARE(m.minAt, QPoint(-10, -10));
        QCOMPARE(m.surfaceFit.n, 2.0);
        // Ties keep the first position; NaN changes neither.
        m.setData(3, 2, 0, 0, 2.5);
        QCOMPARE(m.maxAt, QPoint(0, 0));
        m.setData(2, 2, 0, 0, qQNaN());
        QCOMPARE(m.max, 2.5);
        QCOMPARE(m.min, -7.0);
        QVERIFY(std::isnan(m.valueAt(2, 2)));
        QCOMPARE(m.valueAt(-1, 0), 0.0);
    }

    void blockSumCountsOutsideAsZero()
    {
        Analyzed2DRes m("m");
        m.setCond(condOf(3, 3, 0, 0, QRectF(0, 0, 3, 3)));
        fill(m, [](int x, int y) { return 1 + x + 3 * y; });
        QCOMPARE(m.blockSum(1, 1, 1, 1), 45.0);
        QCOMPARE(m.blockSum(0, 0, -1, -1), 1.0 + 2 + 4 + 5);
        QCOMPARE(m.blockSum(10, 10, 2, 2), 0.0);
    }

    void genImgRendersThroughTheBar()
    {
        Analyzed2DRes m("m");
        m.setCond(condOf(5, 3, 0, 0, QRectF(0, 0, 5, 3)));
        fill(m, [](int x, int) { return x * 2.5; }); // 0 .. 10
        m.genImg();
        QVERIFY(m.imgValid);
        QImage *img = m.img();
        QVERIFY(img);
        QCOMPARE(img->size(), QSize(5, 3));
        QCOMPARE(img->format(), QImage::Format_Grayscale8);
        const uchar expect[5] = {0, 64, 128, 192, 255};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                QCOMPARE(pixel(img, x, y), expect[x]);
        // The surface fit was solved: a plane z = 2.5 x.
        QVERIFY(std::fabs(m.surfaceAt(3, 1) - 7.5) < 1e-6);
    }

    // Over seeded random maps of doubles, shown with their own range and
    // with random fixed scales (some reversed), every pixel is the bar's
    // colour of (v - lo) / (hi - lo) as written; every other value of a map
    // lies where the bar changes colour.
    void genImgIsTheQuotientAsWritten()
    {
        QRandomGenerator g(2024);
        Analyzed2DRes m("m");
        m.setCond(condOf(8, 6, 0, 0, QRectF(0, 0, 8, 6)));
        const ColorBarSnapshot bar; // no colour bar: the default mapping
        for (int round = 0; round < 40; ++round) {
            const double centre = 40 * g.generateDouble() - 20;
            const double spread = std::ldexp(g.generateDouble() + 0.05, g.bounded(-8, 8));
            const double lo = centre - spread * g.generateDouble();
            const double hi = centre + (round % 4 == 3 ? -1 : 1) * spread * (g.generateDouble() + 0.01);
            m.fixedScale = round % 2 == 1;
            m.setCond(m.cond); // min and max anew
            fill(m, [&](int x, int y) {
                if ((x + y) % 2)
                    return centre + spread * (2 * g.generateDouble() - 1);
                return lo + (hi - lo) * (g.bounded(257) / 256.0);
            });
            if (m.fixedScale) {
                m.setScale(lo, hi);
            } else {
                m.genImg();
                QVERIFY(m.min <= m.max);
            }
            const double shownLo = m.fixedScale ? lo : m.min;
            const double shownHi = m.fixedScale ? hi : m.max;
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 8; ++x) {
                    uchar want = 0;
                    bar.colorBytesOf((m.valueAt(x, y) - shownLo) / (shownHi - shownLo), &want);
                    QVERIFY2(pixel(m.img(), x, y) == want,
                             qPrintable(QStringLiteral("round %1 (%2, %3): %4 against %5")
                                            .arg(round).arg(x).arg(y).arg(pixel(m.img(), x, y)).arg(want)));
                }
        }
    }

    void genImgFlatRangeAndNaN()
    {
        Analyzed2DRes m("m");
        m.setCond(condOf(3, 1, 0, 0, QRectF(0, 0, 3, 1)));
        m.setData(0, 0, 0, 0, 4.0);
        m.setData(1, 0, 0, 0, qQNaN());
        m.setData(2, 0, 0, 0, 4.0);
        m.genImg(); // min == max == 4
        for (int x = 0; x < 3; ++x)
            QCOMPARE(pixel(m.img(), x, 0), uchar(0));
        // A fixed scale whose ends are equal: values at or below it (and NaN)
        // in the lowest colour, values above it in the highest.
        m.setData(0, 0, 0, 0, 3.0);
        m.setData(2, 0, 0, 0, 9.0);
        m.fixedScale = true;
        m.setScale(4.0, 4.0);
        QCOMPARE(pixel(m.img(), 0, 0), uchar(0));
        QCOMPARE(pixel(m.img(), 1, 0), uchar(0));
        QCOMPARE(pixel(m.img(), 2, 0), uchar(255));
        m.setScale(9.0, 9.0);
        QCOMPARE(pixel(m.img(), 2, 0), uchar(0));
        // NaN in a normal range also gets the lowest colour.
        m.setScale(0.0, 10.0);
        QCOMPARE(pixel(m.img(), 1, 0), uchar(0));
        QCOMPARE(pixel(m.img(), 2, 0), uchar(230));
    }

    void scaleModesUpdateTheColourBar()
    {
        ColorBar bar;
        globalColorBar = &bar;
        Analyzed2DRes m("m");
        m.setCond(condOf(2, 1, 0, 0, QRectF(0, 0, 2, 1)));
        m.setData(0, 0, 0, 0, 1.0);
        m.setData(1, 0, 0, 0, 3.0);
        m.setScale(0.0, 6.0); // stored, not yet used
        QCOMPARE(bar.min, 1.0);
        QCOMPARE(bar.max, 3.0);
        m.setFixedScale(true);
        QCOMPARE(bar.min, 0.0);
        QCOMPARE(bar.max, 6.0);
        QCOMPARE(pixel(m.img(), 1, 0), uchar(128));
        m.setFixedScale(false);
        QCOMPARE(bar.min, 1.0);
        QCOMPARE(bar.max, 3.0);
        QCOMPARE(pixel(m.img(), 1, 0), uchar(255));
        // The processed buffer's range when it is shown.
        m.procMin = -1;
        m.procMax = 2;
        m.useProc = true;
        m.setFixedScale(false);
        QCOMPARE(bar.min, -1.0);
        QCOMPARE(bar.max, 2.0);
    }

    void copyFromCopiesEverythingItShould_data()
    {
        QTest::addColumn<int>("w");
        QTest::newRow("width 5") << 5;
        QTest::newRow("width 8") << 8;
        QTest::newRow("width 1") << 1;
    }

    void copyFromCopiesEverythingItShould()
    {
        QFETCH(int, w);
        Analyzed2DRes src("src");
        src.setNo(4);
        src.setCond(condOf(w, 3, 0, 0, QRectF(0, 0, w, 3)));
        fill(src, [](int x, int y) { return x * 7 + y; });
        src.procMin = -2;
        src.procMax = 5;
        src.genImg();
        Analyzed2DRes dst("dst");
        dst.copyFrom(&src);
        // The ranges come with the values; where the extremes lie and the
        // fit belong to the walk that wrote them.
        QCOMPARE(dst.min, src.min);
        QCOMPARE(dst.max, src.max);
        QCOMPARE(dst.procMin, -2.0);
        QCOMPARE(dst.procMax, 5.0);
        QCOMPARE(dst.maxAt, QPoint());
        QCOMPARE(dst.name, QStringLiteral("src"));
        QCOMPARE(dst.no, 4);
        QVERIFY(dst.imgValid);
        QVERIFY(dst.image && dst.image != src.image);
        QCOMPARE(*dst.img(), *src.img());
        QVERIFY(dst.values != src.values);
        for (int i = 0; i < w * 3; ++i)
            QCOMPARE(dst.values[i], src.values[i]);
        QCOMPARE(dst.surfaceFit.n, 0.0); // the fit is not copied
        // The copy survives its source.
        Analyzed2DRes *tmp = new Analyzed2DRes("tmp");
        tmp->copyFrom(&src);
        dst.copyFrom(tmp);
        delete tmp;
        QCOMPARE(dst.values[w * 3 - 1], src.values[w * 3 - 1]);
        QCOMPARE(*dst.img(), *src.img());
    }

    void copyFromWithoutPicture()
    {
        Analyzed2DRes src("captured");
        src.setCond(condOf(3, 2, 0, 0, QRectF(0, 0, 3, 2)));
        src.setData(2, 1, 0, 0, 9.0);
        Analyzed2DRes dst("dst");
        dst.copyFrom(&src);
        QVERIFY(!dst.imgValid);
        QVERIFY(!dst.image);
        QVERIFY(dst.values && dst.proc);
        QCOMPARE(dst.valueAt(2, 1), 9.0);
        QCOMPARE(dst.max, 9.0);

        dst.copyFrom(nullptr);
        QCOMPARE(dst.valueAt(2, 1), 9.0);
        dst.copyFrom(&dst);
        QCOMPARE(dst.valueAt(2, 1), 9.0);
    }

    void tiffDataForSaveScaling_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<int>("expected");
        QTest::newRow("above") << 12.0 << 65535;
        QTest::newRow("below") << -1.0 << 0;
        QTest::newRow("middle") << 5.0 << 32767;
        QTest::newRow("top") << 10.0 << 65535;
        QTest::newRow("NaN") << qQNaN() << 0;
        QTest::newRow("infinity") << qInf() << 65535;
    }

    void tiffDataForSaveScaling()
    {
        QFETCH(double, v);
        QFETCH(int, expected);
        Analyzed2DRes m("m");
        m.setCond(condOf(2, 1, 0, 0, QRectF(0, 0, 2, 1)));
        m.setData(0, 0, 0, 0, v);
        std::unique_ptr<quint16[]> out(m.tiffDataForSave(true, 0, 10, false));
        QVERIFY(out);
        QCOMPARE(int(out[0]), expected);
        QCOMPARE(int(out[1]), 0);
        // An empty scale: above it 65535, at or below it (and NaN) 0.
        std::unique_ptr<quint16[]> flat(m.tiffDataForSave(true, 3, 3, false));
        QCOMPARE(int(flat[0]), v > 3 ? 65535 : 0);
        QCOMPARE(int(flat[1]), 0);
        std::unique_ptr<quint16[]> atTop(m.tiffDataForSave(true, v, v, false));
        QCOMPARE(int(atTop[0]), 0);
    }

    void tiffDataForSaveAsAnalyzed()
    {
        Analyzed2DRes m("m");
        // 9 x 2 image, blocks of 3 x 1 side by side: centres 1, 4, 7.
        m.setCond(condOf(9, 2, 1, 0, QRectF(0, 0, 9, 2)));
        fill(m, [](int x, int y) { return x + 10 * y; });
        std::unique_ptr<quint16[]> out(m.tiffDataForSave(true, 0, 17, true));
        const int centres[6] = {1, 4, 7, 11, 14, 17};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(int(out[i]), int(centres[i] / 17.0 * 65535));
        // The rest of the buffer is left as allocated (zero).
        for (int i = 6; i < 18; ++i)
            QCOMPARE(int(out[i]), 0);
    }

    void deglitchOfOneSpike()
    {
        Analyzed2DRes m("m");
        m.setCond(condOf(5, 5, 0, 0, QRectF(0, 0, 5, 5)));
        fill(m, [](int x, int y) { return (x == 2 && y == 2) ? 100.0 : 1.0; });
        m.deglitch();
        // Centre measure 198, its four neighbours 49.5, all others 0: the
        // threshold is 2 x 396 / 25; both the spike and its neighbours
        // exceed it and every value lies in the band of ratio 0.9.
        QCOMPARE(m.proc[2 * 5 + 2], 1.0);
        QCOMPARE(m.proc[2 * 5 + 1], 25.75);
        QCOMPARE(m.proc[1 * 5 + 2], 25.75);
        QCOMPARE(m.proc[0], 1.0);
        QCOMPARE(m.procMin, 1.0);
        QCOMPARE(m.procMax, 25.75);
        QCOMPARE(m.values[2 * 5 + 2], 100.0); // values untouched

        // A higher factor spares the neighbours.
        m.setDeglitchConds(4.0, 0.9);
        m.deglitch();
        QCOMPARE(m.proc[2 * 5 + 2], 1.0);
        QCOMPARE(m.proc[2 * 5 + 1], 1.0);
        QCOMPARE(m.procMax, 1.0);
    }

    void deglitchAtTheBorderUsesOnlyTheVerticalTerm()
    {
        Analyzed2DRes m("m");
        m.setCond(condOf(3, 3, 0, 0, QRectF(0, 0, 3, 3)));
        fill(m, [](int x, int y) { return (x == 0 && y == 1) ? 10.0 : 0.0; });
        m.setDeglitchConds(1e9, 0.9); // replace nothing: proc holds the values
        m.deglitch();
        QCOMPARE(m.proc[3], 10.0);
        m.deglitchFactor = 0;
        m.deglitch();
        // (0, 1): only the vertical term |20 - 0 - 0| = 20; replaced by the
        // mean of its in-image neighbours (1, 1), (0, 0), (0, 2).
        QCOMPARE(m.proc[3], 0.0);
    }

    void deglitch2AndCopyProc2Data()
    {
        Analyzed2DRes m("m");
        m.setCond(condOf(5, 5, 0, 0, QRectF(0, 0, 5, 5)));
        fill(m, [](int x, int y) { return (x == 2 && y == 2) ? 100.0 : 1.0; });
        m.deglitch2(40);
        QCOMPARE(m.proc[12], 1.0);
        QCOMPARE(m.procMin, 1.0);
        QCOMPARE(m.procMax, 1.0);
        m.copyProc2Data();
        QCOMPARE(m.values[12], 1.0);
        QCOMPARE(m.max, 1.0);
        std::unique_ptr<quint16[]> out(m.tiffDataForSave(true, 0, 1, false));
        QCOMPARE(int(out[12]), 65535);

        // Every value beyond the limit: mean 0, every block replaced by 0.
        Analyzed2DRes far("far");
        far.setCond(condOf(2, 2, 0, 0, QRectF(0, 0, 2, 2)));
        fill(far, [](int x, int) { return x ? 50.0 : -60.0; });
        far.deglitch2(40);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(far.proc[i], 0.0);
    }

    void areaReachingOutsideTheImage()
    {
        Analyzed2DRes m("m");
        m.setCond(condOf(6, 5, 1, 1, QRectF(-4.5, -3, 20, 15)));
        fill(m, [](int x, int y) { return x - y; });
        m.deglitch();
        m.deglitch2(3);
        m.copyProc2Data();
        m.genImg();
        std::unique_ptr<quint16[]> a(m.tiffDataForSave(false, 0, 0, true));
        std::unique_ptr<quint16[]> b(m.tiffDataForSave(false, 0, 0, false));
        QVERIFY(a && b);
        QTemporaryDir dir;
        QVERIFY(!m.saveAsText(QFileInfo(dir.filePath("out.dat")), false, true, true).isEmpty());
        QVERIFY(m.blockSum(-100, -100, 3, 3) == 0.0);
    }

    // Blocks centred off the map hold no value: deglitching leaves them out
    // of its means and ranges, and the per-block TIFF writes them as 0.
    void blocksCentredOffTheMapHoldNoValue()
    {
        Analyzed2DRes m("m");
        // 6 x 5 map, centres x, y = -2, 1, 4, 7: four blocks on the map.
        m.setCond(condOf(6, 5, 1, 1, QRectF(-3, -3, 12, 11)));
        m.setData(1, 1, 1, 1, 5);
        m.setData(4, 1, 1, 1, 6);
        m.setData(1, 4, 1, 1, 7);
        m.setData(4, 4, 1, 1, 8);
        m.deglitch2(40);
        QCOMPARE(m.procMin, 5.0);
        QCOMPARE(m.procMax, 8.0);
        m.deglitch();
        QCOMPARE(m.procMin, 5.0);
        QCOMPARE(m.procMax, 8.0);
        // Scaled over 5 .. 8 (the range, not 0): 0, 21845, 43690, 65535.
        std::unique_ptr<quint16[]> out(m.tiffDataForSave(false, 0, 0, true));
        QVERIFY(out);
        for (int k = 0; k < 16; ++k) {
            const int row = k / 4;
            const int col = k % 4;
            const bool on = (row == 1 || row == 2) && (col == 1 || col == 2);
            const int want = on ? int((5 + (col - 1) + 2 * (row - 1) - 5) / 3.0 * 65535) : 0;
            QCOMPARE(int(out[k]), want);
        }
        // Against a fixed scale whose top lies below 0 as well.
        std::unique_ptr<quint16[]> low(m.tiffDataForSave(true, -10, -1, true));
        QCOMPARE(int(low[0]), 0);
        QCOMPARE(int(low[5]), 65535);
    }

    void saveAsTextFormats_data()
    {
        QTest::addColumn<bool>("csv");
        QTest::addColumn<bool>("xyz");
        QTest::addColumn<QStringList>("expected");
        const QStringList head = {"## 240301", "## Lumetra Analyzed 2D Result"};
        QTest::newRow("VVV CSV")
            << true << false
            << (head + QStringList{"## Energy : ", "# Format1 : VVV", "# Format2 : CSV",
                                   "# X-NUM 3", "# Y-NUM 2", "## End of Header ##", "",
                                   "0.1,3,6", "10.1,13,16", ""});
        QTest::newRow("VVV space")
            << false << false
            << (head + QStringList{"## Energy : ", "# Format1 : VVV",
                                   "# Format2 : SPACE-Separated", "# X-NUM 3", "# Y-NUM 2",
                                   "## End of Header ##", "", "0.1 3 6", "10.1 13 16", ""});
        QTest::newRow("XYZ CSV")
            << true << true
            << (head + QStringList{"## Energy : ", "# Format1 : XYZ", "# Format2 : CSV",
                                   "# X-NUM 3", "# Y-NUM 2", "## End of Header ##", "1,0,0.1",
                                   "4,0,3", "7,0,6", "1,3,10.1", "4,3,13", "7,3,16", ""});
        QTest::newRow("XYZ space")
            << false << true
            << (head + QStringList{"## Energy : ", "# Format1 : XYZ",
                                   "# Format2 : SPACE-Separated", "# X-NUM 3", "# Y-NUM 2",
                                   "## End of Header ##", "1 0 0.1", "4 0 3", "7 0 6",
                                   "1 3 10.1", "4 3 13", "7 3 16", ""});
    }

    void saveAsTextFormats()
    {
        QFETCH(bool, csv);
        QFETCH(bool, xyz);
        QFETCH(QStringList, expected);
        Analyzed2DRes m("m");
        // 10 columns with half width 1: centres 1, 4, 7; rows 0 and 3.
        m.setCond(condOf(10, 5, 1, 1, QRectF(0, -1, 10, 6)));
        fill(m, [](int x, int y) { return x == 1 && y == 0 ? 0.1 : x - 1 + 10.0 * y / 3; });
        m.setData(1, 3, 1, 1, 10.1);
        QTemporaryDir dir;
        const QString path = dir.filePath("map.dat");
        QCOMPARE(m.saveAsText(QFileInfo(path), true, csv, xyz), path);
        QStringList lines = bodyLines(path);
        QVERIFY(lines.size() > 3);
        QVERIFY(QDateTime::fromString(lines[2].mid(12), "yyyy/MM/dd hh:mm:ss.zzz").isValid());
        QVERIFY(lines[2].startsWith("# Date    : "));
        lines.removeAt(2);
        QCOMPARE(lines, expected);
        // The export walked the map's own cursor to its end.
        QVERIFY(m.cond.iy >= m.cond.y1);
    }

    void saveAsTextSingleBlockAndShortestForm()
    {
        Analyzed2DRes m("m");
        m.setCond(condOf(1, 1, 0, 0, QRectF(0, 0, 1, 1)));
        m.setData(0, 0, 0, 0, 1.0 / 3);
        QTemporaryDir dir;
        const QString path = dir.filePath("one.dat");
        QCOMPARE(m.saveAsText(QFileInfo(path), false, false, false), path);
        const QStringList lines = bodyLines(path);
        QCOMPARE(lines.mid(8), (QStringList{"## End of Header ##", "", "0.3333333333333333", ""}));
        QCOMPARE(lines.mid(8)[2].toDouble(), 1.0 / 3);
    }

    void saveAsTextFailure()
    {
        Analyzed2DRes m("m");
        QTemporaryDir dir;
        const QString path = dir.filePath("no/such/dir/x.dat");
        // The file name as it is, without quotes.
        QTest::ignoreMessage(QtDebugMsg, qPrintable("Can't open " + path));
        QCOMPARE(m.saveAsText(QFileInfo(path), false, true, true), QString());
    }
};

QTEST_MAIN(Analyzed2DResTest)
#include "Analyzed2DResTest.moc"
