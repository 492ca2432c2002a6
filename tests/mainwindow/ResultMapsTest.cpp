#include "analysis/Analyzed2DRes.h"
#include "common/TestUtil.h"
#include "mainwindow/ResultMaps.h"
#include "mainwindow/ResultMapsFixtures.h"
#include "display/ColorTables.h"
#include "mainwindow/ScanArea.h"

#include <QImage>
#include <QTemporaryDir>

#include <QtTest>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

using ResultMapsFixtures::MapStore;

} // namespace

class ResultMapsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { buildColorTables(); }

    void numbering()
    {
        MapStore s(4, 3);
        s.maps.lcf = true;
        s.maps.elems = true;
        s.owned.front()->setNo(-7);
        s.maps.dEdgeMap->setNo(-7);
        const AnalyzeCond c = ScanArea::scanCond(4, 3, 0, 0, QRectF(0, 0, 4, 3));
        QCOMPARE(s.maps.prepare(c), 32);
        for (int k = 0; k < 8; ++k)
            QCOMPARE(s.maps.lcfMaps.at(k)->no, k);
        QCOMPARE(s.maps.zansa->no, 8);
        for (int k = 0; k < 21; ++k)
            QCOMPARE(s.maps.elemMaps.at(k)->no, 9 + k);
        QCOMPARE(s.maps.elemMaps.at(21)->no, 30);
        QCOMPARE(s.maps.elemMaps.at(22)->no, 31);
        QCOMPARE(s.maps.dEdgeMap->no, -7);  // not taking part: untouched
        QCOMPARE(s.maps.zansa->cond.width, 4);

        s.maps.dEdge = s.maps.ra = s.maps.fv = true;
        QCOMPARE(s.maps.prepare(c), 32 + 1 + 3 + 1);
        QCOMPARE(s.maps.dEdgeMap->no, 9);
        QCOMPARE(s.maps.raDMut->no, 33);
        QCOMPARE(s.maps.raRatio->no, 35);
        QCOMPARE(s.maps.fvMap->no, 36);
    }

    // Slots 1 and 3 of four take the first and second answers; lists that
    // are too short leave their blocks at 0.
    void recordsIntoTheBlock()
    {
        MapStore s(4, 2);
        s.maps.lcf = s.maps.elems = s.maps.dEdge = s.maps.ra = true;
        s.maps.lcfSlotCounts = {false, true, false, true};
        const AnalyzeCond c0 = ScanArea::scanCond(6, 3, 1, 1, QRectF(0, 0, 6, 3));
        s.maps.prepare(c0);
        AnalyzeCond c = c0;
        QVERIFY(c.step());  // second block, centre (4, 1)
        ResultMaps::Answers a;
        a.lcfAmounts = {10, 30};
        a.lcfFractions = {0.25};  // one short
        a.z = 0.5;
        a.dEdge = -1.25;
        a.elem[0] = {1, 2};
        a.elem[6] = {7};          // one short
        a.correlation = 0.8;
        a.correlationThreshold = 0.9;
        a.raDMut = 3;
        a.raRest = 4;
        s.maps.record(c, a);
        auto at = [](Analyzed2DRes *m, int x, int y) { return m->valueAt(x, y); };
        QCOMPARE(at(s.maps.lcfMaps.at(1), 3, 0), 10.0);
        QCOMPARE(at(s.maps.lcfMaps.at(1), 5, 2), 10.0);
        QCOMPARE(at(s.maps.lcfMaps.at(1), 2, 1), 0.0);  // first block untouched
        QCOMPARE(at(s.maps.lcfMaps.at(3), 4, 1), 30.0);
        QCOMPARE(at(s.maps.lcfMaps.at(0), 4, 1), 0.0);
        QCOMPARE(at(s.maps.lcfMaps.at(4 + 1), 4, 1), 0.25);
        QCOMPARE(at(s.maps.lcfMaps.at(4 + 3), 4, 1), 0.0);
        QCOMPARE(at(s.maps.zansa, 4, 1), 0.5);
        QCOMPARE(at(s.maps.dEdgeMap, 4, 1), -1.25);
        QCOMPARE(at(s.maps.elemMaps.at(0), 4, 1), 1.0);
        QCOMPARE(at(s.maps.elemMaps.at(1), 4, 1), 2.0);
        QCOMPARE(at(s.maps.elemMaps.at(12), 4, 1), 7.0);
        QCOMPARE(at(s.maps.elemMaps.at(13), 4, 1), 0.0);
        QCOMPARE(at(s.maps.elemMaps.at(14), 4, 1), 0.8);  // ElemsCor
        QCOMPARE(at(s.maps.elemMaps.at(15), 4, 1), 0.0);  // below the threshold
        QCOMPARE(at(s.maps.raDMut, 4, 1), 3.0);
        QCOMPARE(at(s.maps.raRest, 4, 1), 4.0);
    }

    // A 7 x 5 map of 3 x 3 blocks (centres 1 and 4): column 6 lies in no
    // block. m is the smallest Rest over every pixel, unscanned ones (0)
    // included; every pixel gets its ratio; a zero denominator gives 0.
    void ratioOverEveryPixel_data()
    {
        QTest::addColumn<QList<double>>("rests");  // blocks (1, 1), (4, 1), (1, 4), (4, 4)
        QTest::addColumn<QList<double>>("ratios"); // at (1, 1), (4, 1), (1, 4), (6, 2)
        QTest::newRow("a negative Rest: m = -3")
            << QList<double>{5, 2, -3, 6} << QList<double>{8.0 / 9.0, 5.0 / 10.0, 0.0, 1.0};
        QTest::newRow("positive Rests: m = 0 from the unscanned column")
            << QList<double>{5, 2, 3, 6} << QList<double>{5.0 / 6.0, 2.0 / 7.0, 1.0, 0.0};
    }
    void ratioOverEveryPixel()
    {
        QFETCH(QList<double>, rests);
        QFETCH(QList<double>, ratios);
        const QList<double> dmuts{1, 5, 0, 4};
        AnalyzeCond c = ScanArea::scanCond(7, 5, 1, 1, QRectF(0, 0, 7, 5));
        Analyzed2DRes rest, dmut, ratio;
        rest.setCond(c);
        dmut.setCond(c);
        ratio.setCond(c);
        int k = 0;
        do {
            rest.setData(c.ix, c.iy, 1, 1, rests.at(k));
            dmut.setData(c.ix, c.iy, 1, 1, dmuts.at(k));
            ++k;
        } while (c.step());
        QCOMPARE(k, 4);
        ResultMaps::computeRatio(rest, dmut, ratio);
        QCOMPARE(ratio.valueAt(1, 1), ratios.at(0));
        QCOMPARE(ratio.valueAt(4, 1), ratios.at(1));
        QCOMPARE(ratio.valueAt(1, 4), ratios.at(2));
        QCOMPARE(ratio.valueAt(6, 2), ratios.at(3));
        QCOMPARE(ratio.valueAt(6, 4), ratios.at(3));
        // Pixels of one block share its ratio.
        QCOMPARE(ratio.valueAt(5, 2), ratios.at(1));
    }

    // The ratio computed again over changed maps (the rows of a scan shown
    // on time, then its end) has the range and the surface fit of its last
    // computation alone, those of a ratio map computed once over the same
    // maps, bit for bit.
    void ratioComputedAgainKeepsNothingOfBefore()
    {
        AnalyzeCond c = ScanArea::scanCond(7, 5, 1, 1, QRectF(0, 0, 7, 5));
        Analyzed2DRes rest, dmut, again, once;
        for (Analyzed2DRes *m : {&rest, &dmut, &again, &once})
            m->setCond(c);
        rest.setData(1, 1, 1, 1, -40);
        dmut.setData(1, 1, 1, 1, 3);
        ResultMaps::computeRatio(rest, dmut, again);
        rest.setData(4, 1, 1, 1, 2.5);
        dmut.setData(4, 1, 1, 1, 0.25);
        rest.setData(1, 1, 1, 1, 0.5);
        ResultMaps::computeRatio(rest, dmut, again);
        ResultMaps::computeRatio(rest, dmut, once);
        QCOMPARE(again.min, once.min);
        QCOMPARE(again.max, once.max);
        QCOMPARE(again.minAt, once.minAt);
        QCOMPARE(again.maxAt, once.maxAt);
        QCOMPARE(std::memcmp(&again.surfaceFit, &once.surfaceFit, sizeof once.surfaceFit), 0);
        QCOMPARE(std::memcmp(again.values, once.values, sizeof(double) * 35), 0);
    }

    // A Rest map that holds no value (no block recorded, or only NaN rests,
    // which move no bound) leaves the ratio map without one too, as every
    // map of such a scan: no pixel written, no range, nothing in its
    // surface fit, so it is not saved as a result of nothing.
    void ratioOfARestWithoutValue_data()
    {
        QTest::addColumn<bool>("recorded"); // blocks recorded with a NaN Rest
        QTest::newRow("no block recorded") << false;
        QTest::newRow("only NaN rests") << true;
    }
    void ratioOfARestWithoutValue()
    {
        QFETCH(bool, recorded);
        AnalyzeCond c = ScanArea::scanCond(7, 5, 1, 1, QRectF(0, 0, 7, 5));
        Analyzed2DRes rest, dmut, ratio;
        rest.setCond(c);
        dmut.setCond(c);
        ratio.setCond(c);
        if (recorded) {
            do {
                rest.setData(c.ix, c.iy, 1, 1, std::numeric_limits<double>::quiet_NaN());
                dmut.setData(c.ix, c.iy, 1, 1, 2.0);
            } while (c.step());
        }
        QVERIFY(!rest.holdsValues());
        ResultMaps::computeRatio(rest, dmut, ratio);
        QVERIFY(!ratio.holdsValues());
        QCOMPARE(ratio.surfaceFit.n, 0.0);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                QVERIFY(TestUtil::sameBits(ratio.valueAt(x, y), 0.0));
    }

    void autoSaveFolders()
    {
        MapStore s(4, 3);
        s.maps.lcf = true;
        s.maps.lcfSlotCounts = {true, true, false, false};
        QStringList subs;
        for (const auto &e : s.maps.autoSaveEntries())
            subs << e.first;
        QCOMPARE(subs, QStringList({"ZanSa", "LCF0-0", "LCF1-0", "LCF0-1", "LCF1-1"}));
        QCOMPARE(s.maps.autoSaveEntries().at(3).second, s.maps.lcfMaps.at(4));

        s.maps.lcf = false;
        s.maps.dEdge = s.maps.elems = s.maps.ra = s.maps.fv = true;
        subs.clear();
        for (const auto &e : s.maps.autoSaveEntries())
            subs << e.first;
        QCOMPARE(subs.size(), 1 + 23 + 3);
        QCOMPARE(subs.first(), QStringLiteral("DEdge"));
        QCOMPARE(subs.at(1), QStringLiteral("Elems0"));
        QCOMPARE(subs.at(23), QStringLiteral("Elems22"));
        QCOMPARE(subs.mid(24), QStringList({"RAADMuT", "RAARest", "RAARati"}));
    }

    // Pictures land in base/sub-folder/N.png; maps without a picture and a
    // tag holding a path are skipped.
    void savesTheRenderedPictures()
    {
        MapStore s(1, 0);
        s.maps.dEdge = s.maps.ra = true;
        const AnalyzeCond c = ScanArea::scanCond(3, 2, 0, 0, QRectF(0, 0, 3, 2));
        s.maps.prepare(c);
        s.maps.raRest->setData(1, 1, 0, 0, 2);
        s.maps.generateImages();
        QVERIFY(s.maps.raRatio->img());
        QCOMPARE(s.maps.raRatio->valueAt(1, 1), 1.0);
        delete s.maps.raDMut->image;  // as if never rendered
        s.maps.raDMut->image = nullptr;

        QTemporaryDir d;
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(d.path()));
        const QStringList written = s.maps.saveImages("out/run1", "res2DA", "t");
        QVERIFY(QDir::setCurrent(cwd));
        const QDir base(QDir(d.path()).filePath("out/run1"));
        QCOMPARE(written, QStringList({base.filePath("DEdge/res2DA-t.png"), base.filePath("RAARest/res2DA-t.png"),
                                       base.filePath("RAARati/res2DA-t.png")}));
        QCOMPARE(QImage(written.last()).size(), QSize(3, 2));

        QVERIFY(QDir::setCurrent(d.path()));
        QVERIFY(s.maps.saveImages("out/run1", "res2DA", "../x").isEmpty());
        QVERIFY(QDir::setCurrent(cwd));
    }

    void rendersOnlyTheShownMap()
    {
        MapStore s(1, 0);
        s.maps.ra = true;
        s.maps.prepare(ScanArea::scanCond(3, 1, 0, 0, QRectF(0, 0, 3, 1)));
        s.maps.raRest->setData(0, 0, 0, 0, 1);
        s.maps.generateShownImage(s.maps.raRatio);
        QVERIFY(s.maps.raRatio->img());
        QVERIFY(!s.maps.raRest->img());
        QCOMPARE(s.maps.raRatio->valueAt(0, 0), 1.0);
        s.maps.generateShownImage(nullptr);
    }
};

QTEST_GUILESS_MAIN(ResultMapsTest)
#include "ResultMapsTest.moc"
