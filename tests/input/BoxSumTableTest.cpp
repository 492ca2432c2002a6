#include "common/TestUtil.h"
#include "frame/MemoryBudget.h"
#include "input/BoxSumTable.h"
#include "input/ImageFixtures.h"
#include "input/ScanTables.h"
#include "input/StackBoxSums.h"
#include "input/TiffData.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

#include <memory>

using ImageFixtures::makeRamp;
using ImageFixtures::makeRecord;

namespace {

// A width x height record of the kind with pseudo-random pixels up to top.
TiffData *randomRecord(int kind, int width, int height, double top, quint32 seed)
{
    QRandomGenerator g(seed);
    QList<double> v;
    for (int i = 0; i < width * height; ++i)
        v.append(kind == TiffData::TextF32 ? g.bounded(top) : std::floor(g.bounded(top + 1)));
    return makeRecord(kind, width, height, v);
}

// Stacks of 40 x 30 images: I1 of 16-bit, float (and 32-bit) pixels, I0 of
// two 16-bit images; freed with the fixture.
struct TwoStacks
{
    explicit TwoStacks(bool withU32)
    {
        i1 << randomRecord(TiffData::ImgU16, 40, 30, 65535, 1) << randomRecord(TiffData::TextF32, 40, 30, 1000, 2);
        if (withU32)
            i1 << randomRecord(TiffData::ImgU32, 40, 30, 4294967295.0, 5);
        i0 << randomRecord(TiffData::ImgU16, 40, 30, 65535, 3) << randomRecord(TiffData::ImgU16, 40, 30, 65535, 4);
    }
    ~TwoStacks()
    {
        clearImageStack(i1);
        clearImageStack(i0);
    }
    TwoStacks(const TwoStacks &) = delete;
    TwoStacks &operator=(const TwoStacks &) = delete;
    QList<TiffData *> i1;
    QList<TiffData *> i0;
};

} // namespace

class BoxSumTableTest : public QObject
{
    Q_OBJECT
private slots:
    void matchesBoxSumBitForBit_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("top");
        QTest::addColumn<int>("shiftX");
        QTest::addColumn<int>("shiftY");
        QTest::newRow("16-bit") << int(TiffData::ImgU16) << 65535.0 << 0 << 0;
        QTest::newRow("16-bit, shifted") << int(TiffData::ImgU16) << 65535.0 << 3 << -2;
        QTest::newRow("32-bit full range") << int(TiffData::ImgU32) << 4294967295.0 << -1 << 4;
        QTest::newRow("float") << int(TiffData::TextF32) << 1000.0 << 2 << 1;
    }
    void matchesBoxSumBitForBit()
    {
        QFETCH(int, kind);
        QFETCH(double, top);
        QFETCH(int, shiftX);
        QFETCH(int, shiftY);
        std::unique_ptr<TiffData> d(randomRecord(kind, 37, 23, top, 7));
        d->shiftX = shiftX;
        d->shiftY = shiftY;
        const BoxSumTable t(d.get());
        QVERIFY(!t.usesTable());  // made on the first large box
        // Every centre in and around the image, boxes from one pixel to
        // wider than the image, negative half sizes included.
        const int halves[] = {0, 1, -2, 5, 40};
        for (int y = -3; y < 27; ++y)
            for (int x = -3; x < 41; ++x)
                for (int hw : halves)
                    for (int hh : halves) {
                        const double want = d->boxSum(x, y, hw, hh);
                        const double got = t.boxSum(x, y, hw, hh);
                        if (!TestUtil::sameBits(want, got))
                            QFAIL(qPrintable(QStringLiteral("(%1, %2, %3, %4): %5 != %6")
                                                 .arg(x).arg(y).arg(hw).arg(hh)
                                                 .arg(got, 0, 'g', 17).arg(want, 0, 'g', 17)));
                        // Read with another shift than the image's.
                        const QPoint other(shiftY - 1, shiftX + 2);
                        if (!TestUtil::sameBits(t.boxSum(x, y, hw, hh, other), d->boxSum(x, y, hw, hh, other)))
                            QFAIL(qPrintable(QStringLiteral("shifted (%1, %2, %3, %4)")
                                                 .arg(x).arg(y).arg(hw).arg(hh)));
                    }
        QCOMPARE(t.usesTable(), kind != TiffData::TextF32);
    }

    // Boxes of 16-bit pixels whose sums pass 2^32 take the striped path.
    void largeBoxesOfBrightPixelsStayExact()
    {
        std::unique_ptr<TiffData> d(makeRecord(TiffData::ImgU16, 300, 300, QList<double>(300 * 300, 65535)));
        const BoxSumTable t(d.get());
        QCOMPARE(t.boxSum(150, 150, 149, 149), 65535.0 * 299 * 299);
        QCOMPARE(t.boxSum(150, 150, 1000, 1000), 65535.0 * 300 * 300);
        QVERIFY(TestUtil::sameBits(t.boxSum(0, 0, 128, 128), d->boxSum(0, 0, 128, 128)));
    }

    void emptyImagesSumToZero()
    {
        const BoxSumTable none(nullptr);
        QCOMPARE(none.boxSum(0, 0, 3, 3), 0.0);
        TiffData empty;
        const BoxSumTable t(&empty);
        QVERIFY(!t.usesTable());
        QCOMPARE(t.boxSum(0, 0, 3, 3), 0.0);
    }

    // The stack's sums, direct and interpolated to an energy, are those of
    // the image records and stackBoxSumAt.
    void stackMatchesStackBoxSumAt_data()
    {
        QTest::addColumn<int>("images");
        QTest::newRow("empty") << 0;
        QTest::newRow("one image") << 1;
        QTest::newRow("two images") << 2;
        QTest::newRow("five images") << 5;
    }
    void stackMatchesStackBoxSumAt()
    {
        QFETCH(int, images);
        QList<TiffData *> stack;
        for (int i = 0; i < images; ++i) {
            stack.append(randomRecord(TiffData::ImgU16, 11, 9, 4000, quint32(100 + i)));
            stack.last()->energy = 9000 + 7.5 * i;
        }
        StackBoxSums sums;
        sums.setStack(stack);
        QCOMPARE(sums.size(), qsizetype(images));
        const double energies[] = {8000, 9000, 9003.1, 9007.5, 9015, 9029.99, 9030, 9100};
        for (double e : energies)
            for (int y = -1; y < 10; y += 2)
                for (int x = -1; x < 12; x += 3) {
                    // The I0 sum as the block reading takes it from the tables.
                    const double fromTables
                        = StackPlace(stack, e).value([&](qsizetype i) { return sums.boxSum(i, x, y, 1, 2); });
                    QVERIFY(TestUtil::sameBits(fromTables, stackBoxSumAt(stack, e, x, y, 1, 2)));
                    for (int i = 0; i < images; ++i)
                        QVERIFY(TestUtil::sameBits(sums.boxSum(i, x, y, 1, 0), stack.at(i)->boxSum(x, y, 1, 0)));
                }
        QCOMPARE(sums.boxSum(images, 0, 0, 1, 1), 0.0);
        QCOMPARE(sums.boxSum(-1, 0, 0, 1, 1), 0.0);
        clearImageStack(stack);
    }

    // setStack forgets the old tables: changed pixels show after it.
    void setStackRebuilds()
    {
        std::unique_ptr<TiffData> d(makeRecord(TiffData::ImgU16, 2, 2, {1, 2, 3, 4}));
        StackBoxSums sums;
        sums.setStack({d.get()});
        QCOMPARE(sums.boxSum(0, 0, 0, 1, 1), 10.0);
        d->setPixel(0, 0, 11);
        sums.setStack({d.get()});
        QCOMPARE(sums.boxSum(0, 0, 0, 1, 1), 20.0);
        sums.clear();
        QCOMPARE(sums.size(), qsizetype(0));
    }

    // An image appended (a load) joins the stack; the tables already built
    // stay, and the new image, of another size, answers with its own sums
    // through a table of its own once a box is larger than directPixels.
    void appendKeepsTheTables()
    {
        std::unique_ptr<TiffData> a(makeRamp(TiffData::ImgU16, 9, 9));
        std::unique_ptr<TiffData> b(randomRecord(TiffData::ImgU16, 11, 7, 60000, 5));
        StackBoxSums sums;
        sums.setStack({a.get()});
        const double s = sums.boxSum(0, 4, 4, 3, 3);
        QVERIFY(sums.holdsTables());
        sums.append(b.get());
        QCOMPARE(sums.size(), qsizetype(2));
        QCOMPARE(sums.stack(), (QList<TiffData *>{a.get(), b.get()}));
        QVERIFY(sums.holdsTables());
        QVERIFY(!sums.table(1).usesTable());
        QCOMPARE(sums.boxSum(0, 4, 4, 3, 3), s);
        QCOMPARE(sums.boxSum(1, 0, 0, 1, 1), b->boxSum(0, 0, 1, 1));
        for (int y = -1; y < 9; ++y)
            for (int x = -1; x < 13; ++x)
                for (int h : {2, 3, 6}) {
                    const double want = b->boxSum(x, y, h, h - 1);
                    QVERIFY2(TestUtil::sameBits(sums.boxSum(1, x, y, h, h - 1), want),
                             qPrintable(QStringLiteral("(%1, %2, %3)").arg(x).arg(y).arg(h)));
                }
        QVERIFY(sums.table(1).usesTable());
        QCOMPARE(sums.table(1).image(), b.get());
        QCOMPARE(sums.boxSum(0, 4, 4, 3, 3), s);
    }

    // release frees the tables and keeps the stack; a later look-up builds
    // the table again, with the same answer.
    void releaseFreesTheTables()
    {
        std::unique_ptr<TiffData> d(makeRamp(TiffData::ImgU16, 9, 9));
        StackBoxSums sums;
        sums.setStack({d.get()});
        QVERIFY(!sums.holdsTables());
        const double s = sums.boxSum(0, 4, 4, 3, 3);  // 49 pixels: the table answers
        QVERIFY(sums.holdsTables());
        sums.release();
        QVERIFY(!sums.holdsTables());
        QCOMPARE(sums.size(), qsizetype(1));
        QCOMPARE(sums.boxSum(0, 4, 4, 3, 3), s);
        QVERIFY(sums.holdsTables());
    }

    // A table claims its memory before it takes it and holds the claim
    // while it lives; refused, it answers every box from the image itself.
    void tableClaimsItsMemory()
    {
        auto noBudget = qScopeGuard([] { MemoryBudget::setTestBudget(-1); });
        std::unique_ptr<TiffData> d(randomRecord(TiffData::ImgU16, 40, 30, 65535, 3));
        const qint64 bytes = BoxSumTable::sumsBytes(d.get());
        QCOMPARE(bytes, qint64(41 * 31 * 4));
        MemoryBudget::setTestBudget(bytes - 1);
        {
            const BoxSumTable t(d.get());
            QVERIFY(TestUtil::sameBits(t.boxSum(20, 15, 7, 5), d->boxSum(20, 15, 7, 5)));
            QVERIFY(!t.usesTable());
            QCOMPARE(MemoryBudget::available(), bytes - 1);
        }
        MemoryBudget::setTestBudget(bytes);
        BoxSumTable t(d.get());
        QVERIFY(TestUtil::sameBits(t.boxSum(20, 15, 7, 5), d->boxSum(20, 15, 7, 5)));
        QVERIFY(t.usesTable());
        QCOMPARE(MemoryBudget::available(), qint64(0));
        t.build(nullptr);
        QCOMPARE(MemoryBudget::available(), bytes);
        std::unique_ptr<TiffData> f(randomRecord(TiffData::TextF32, 40, 30, 1000, 3));
        QCOMPARE(BoxSumTable::sumsBytes(f.get()), qint64(0));
        QCOMPARE(BoxSumTable::sumsBytes(nullptr), qint64(0));
        std::unique_ptr<TiffData> w(randomRecord(TiffData::ImgU32, 5, 4, 1e9, 3));
        QCOMPARE(BoxSumTable::sumsBytes(w.get()), qint64(6 * 5 * 8));
    }

    // The tables of stacks are made all at once, or none: a budget one byte
    // short of them all leaves every box to the images (the same bits), and
    // the stacks refuse tables until they are released.
    void stackTablesAllOrNone_data()
    {
        QTest::addColumn<qint64>("spare");  // budget beyond what the tables take
        QTest::newRow("all fit") << qint64(0);
        QTest::newRow("one byte short") << qint64(-1);
        QTest::newRow("none fits") << qint64(-2 * 41 * 31 * 4);
    }
    void stackTablesAllOrNone()
    {
        QFETCH(qint64, spare);
        auto noBudget = qScopeGuard([] { MemoryBudget::setTestBudget(-1); });
        const TwoStacks stacks(false);
        const QList<TiffData *> &i1 = stacks.i1;
        const QList<TiffData *> &i0 = stacks.i0;
        const qint64 all = 3 * 41 * 31 * 4;
        const qint64 budget = all + spare;
        MemoryBudget::setTestBudget(budget);
        StackBoxSums s1;
        StackBoxSums s0;
        s1.setStack(i1);
        s0.setStack(i0);
        const bool fit = spare >= 0;
        QCOMPARE(StackBoxSums::makeTables({&s1, nullptr, &s0}), fit ? qint64(0) : all);
        QCOMPARE(s1.holdsTables(), fit);
        QCOMPARE(s0.holdsTables(), fit);
        QCOMPARE(s1.tablesRefused(), !fit);
        QCOMPARE(s0.tablesRefused(), !fit);
        QCOMPARE(MemoryBudget::available(), budget - (fit ? all : 0));
        // Asked again: nothing more is made, nor said.
        QCOMPARE(StackBoxSums::makeTables({&s1, &s0}), qint64(0));
        for (int k = 0; k < 2; ++k)
            for (int y = -2; y < 33; y += 5)
                for (int x = -2; x < 43; x += 5) {
                    QVERIFY(TestUtil::sameBits(s1.boxSum(k, x, y, 6, 4), i1.at(k)->boxSum(x, y, 6, 4)));
                    QVERIFY(TestUtil::sameBits(s0.boxSum(k, x, y, 6, 4), i0.at(k)->boxSum(x, y, 6, 4)));
                }
        QCOMPARE(s1.holdsTables(), fit);
        s1.release();
        s0.setStack(i0);
        QVERIFY(!s1.tablesRefused());
        QVERIFY(!s0.tablesRefused());
        QCOMPARE(MemoryBudget::available(), budget);
        // Released, the I1 stack alone fits where both did not.
        if (budget >= 41 * 31 * 4) {
            QCOMPARE(StackBoxSums::makeTables({&s1}), qint64(0));
            QVERIFY(s1.holdsTables());
        }
    }

    // Tables pay where building them and four look-ups a box take less time
    // than reading the boxes, as the measured costs weigh them. A scan's
    // one-pixel blocks (runStep 1) over images of 2048 x 2048: bins of 11
    // never pay, bins of 21 over the whole image, bins of 61 over 800 x 800
    // and more, as ScanTablesBench measures them. Bins of 21 over 800 x 800
    // take as long either way, within its noise: there the rows win the
    // near tie.
    //
    // The rows from "one-pixel blocks, 15 x 15 bins over 700 x 700" on are
    // each decided by a lead of half again or more (one way's modelled time
    // at least 1.5 times the other's, the 10 % counted), more than the
    // figures' errors of up to 30 % can move, in the ways of reading the
    // figures were measured on: whichever two of the figures were taken for
    // each other, one of these rows would change, but for three pairs
    // (tableBuildPixel and boxRow, columnBlock and boxBlock, columnAdd and
    // boxPixel) that no decision with such a lead tells apart.
    void tablesPay_data()
    {
        QTest::addColumn<qint64>("blocks");
        QTest::addColumn<int>("half");
        QTest::addColumn<int>("side");  // of the image
        QTest::addColumn<int>("runStep");
        QTest::addColumn<bool>("pays");
        const qint64 whole = qint64(2048) * 2048;
        for (const int half : {5, 10, 30})
            for (const int area : {50, 200, 800, 2048}) {
                const bool pays = (half == 10 && area == 2048) || (half == 30 && area >= 800);
                QTest::addRow("%d x %d bins over %d x %d", 2 * half + 1, 2 * half + 1, area, area)
                    << qint64(area) * area << half << 2048 << 1 << pays;
            }
        QTest::newRow("no block") << qint64(0) << 30 << 2048 << 1 << false;
        QTest::newRow("boxes read directly") << whole << 2 << 2048 << 1 << false;
        QTest::newRow("boxes side by side") << qint64(33 * 33) << 30 << 2048 << 61 << false;
        QTest::newRow("boxes of float pixels, many") << whole << 30 << 2048 << 0 << true;
        QTest::newRow("area spectra, 21 x 21 over 200 x 200") << qint64(200 * 200) << 10 << 2048 << 0 << false;
        QTest::newRow("area spectra, 21 x 21 over 800 x 800") << qint64(800 * 800) << 10 << 2048 << 0 << true;
        QTest::newRow("boxes larger than the image count the image") << qint64(5) << 1000 << 100 << 0 << false;
        QTest::newRow("boxes larger than the image, many") << qint64(50) << -1000 << 100 << 0 << true;
        QTest::newRow("one-pixel blocks, 15 x 15 bins over 700 x 700") << qint64(700 * 700) << 7 << 2048 << 1 << false;
        QTest::newRow("one-pixel blocks, 101 x 101 bins over 100 x 100 of 1024 x 1024")
            << qint64(100 * 100) << 50 << 1024 << 1 << false;
        QTest::newRow("area spectra, 7 x 7 over 550 x 550") << qint64(550 * 550) << 3 << 2048 << 0 << false;
        QTest::newRow("area spectra, 51 x 51 over 100 x 100 of 1024 x 1024")
            << qint64(100 * 100) << 25 << 1024 << 0 << true;
    }
    void tablesPay()
    {
        QFETCH(qint64, blocks);
        QFETCH(int, half);
        QFETCH(int, side);
        QFETCH(int, runStep);
        QFETCH(bool, pays);
        QCOMPARE(StackBoxSums::tablesPay(blocks, half, half, side, side, runStep), pays);
        QVERIFY(!StackBoxSums::tablesPay(blocks, half, half, 0, side, runStep));
    }

    // A scan's tables: claimed at once, built by a pool's threads, then read
    // with the shifts given (the images' own box sums, the same bits);
    // stopped, or refused their memory, none is kept; their memory goes
    // back when they go.
    void scanTablesBuiltByAPool_data()
    {
        QTest::addColumn<qint64>("spare");  // budget beyond what the tables take
        QTest::addColumn<bool>("stopped");
        QTest::newRow("made") << qint64(0) << false;
        QTest::newRow("stopped") << qint64(0) << true;
        QTest::newRow("no memory") << qint64(-1) << false;
    }
    void scanTablesBuiltByAPool()
    {
        QFETCH(qint64, spare);
        QFETCH(bool, stopped);
        auto noBudget = qScopeGuard([] { MemoryBudget::setTestBudget(-1); });
        const TwoStacks stacks(true);
        const QList<TiffData *> &i1 = stacks.i1;
        const QList<TiffData *> &i0 = stacks.i0;
        const qint64 all = 3 * 41 * 31 * 4 + 41 * 31 * 8;
        const qint64 budget = all + spare;
        MemoryBudget::setTestBudget(budget);
        {
            auto tables = std::make_shared<ScanTables>(i1, i0, nullptr);
            QCOMPARE(tables->bytes(), all);
            if (!tables->claim()) {
                QVERIFY(spare < 0);
                QCOMPARE(MemoryBudget::available(), budget);
                return;
            }
            QVERIFY(spare >= 0);
            QCOMPARE(MemoryBudget::available(), budget - all);
            if (stopped)
                tables->stop();
            QThreadPool pool;
            pool.setMaxThreadCount(3);
            QSemaphore done;
            bool made = false;
            ScanTables::build(tables, pool, 3, [&](bool m) {
                made = m;
                done.release();
            });
            QVERIFY(done.tryAcquire(1, 60000));
            pool.waitForDone();
            QCOMPARE(made, !stopped);
            QCOMPARE(tables->holdsTables(), !stopped);
            QCOMPARE(tables->i1().table(0).usesTable(), !stopped);
            QCOMPARE(tables->i1().table(2).usesTable(), !stopped);
            QCOMPARE(tables->i0().table(1).usesTable(), !stopped);
            QVERIFY(!tables->i1().table(1).usesTable());  // float pixels: none
            const QPoint shift(2, -1);
            for (int y = -2; y < 33; y += 3)
                for (int x = -2; x < 43; x += 3)
                    for (int k = 0; k < 3; ++k) {
                        QVERIFY(TestUtil::sameBits(tables->i1().boxSum(k, x, y, 6, 4, shift),
                                                   i1.at(k)->boxSum(x, y, 6, 4, shift)));
                        if (k < 2)
                            QVERIFY(TestUtil::sameBits(tables->i0().boxSum(k, x, y, 4, 7, shift),
                                                       i0.at(k)->boxSum(x, y, 4, 7, shift)));
                    }
            QCOMPARE(MemoryBudget::available(), budget - all);
        }
        QCOMPARE(MemoryBudget::available(), budget);
    }
};

QTEST_GUILESS_MAIN(BoxSumTableTest)
#include "BoxSumTableTest.moc"
