#include "frame/MemoryBudget.h"

#include <QScopeGuard>
#include <QtTest>

#include <unistd.h>

class MemoryBudgetTest : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { MemoryBudget::setTestBudget(-1); }

    // The machine's figure: less than its physical memory, and a claim of
    // more than that is refused at once, taking nothing.
    void machineFigure()
    {
        const qint64 physical = qint64(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
        QVERIFY(physical > 0);
        const qint64 left = MemoryBudget::available();
        QVERIFY(left > 0);
        QVERIFY(left < physical);
        {
            const MemoryClaim huge(physical);
            QVERIFY(!huge.granted());
            QCOMPARE(huge.bytes(), physical);
            QVERIFY(huge.availableWhenRefused() < physical);
        }
        const MemoryClaim small(1 << 20);
        QVERIFY(small.granted());
        QCOMPARE(small.availableWhenRefused(), qint64(0));
    }

    // A claim under way counts until it ends: two claims of more than half
    // of what is left cannot both be had.
    void claimsUnderWayCount()
    {
        // A margin for what other programs take or give back meanwhile.
        const qint64 margin = qint64(512) << 20;
        const qint64 left = MemoryBudget::available();
        if (left < 4 * margin)
            QSKIP("too little memory left on this machine");
        const qint64 part = left / 2 + margin;
        const MemoryClaim first(part);
        QVERIFY(first.granted());
        const MemoryClaim second(part);
        QVERIFY(!second.granted());
    }

    // A test budget: kept claims take from it for good, others give back
    // what they took, refused ones take nothing.
    void testBudget()
    {
        MemoryBudget::setTestBudget(1000);
        QCOMPARE(MemoryBudget::available(), qint64(1000));
        {
            MemoryClaim kept(300);
            QVERIFY(kept.granted());
            kept.keep();
            const MemoryClaim dropped(500);
            QVERIFY(dropped.granted());
            QCOMPARE(MemoryBudget::available(), qint64(200));
            const MemoryClaim refused(201);
            QVERIFY(!refused.granted());
            QCOMPARE(refused.availableWhenRefused(), qint64(200));
        }
        QCOMPARE(MemoryBudget::available(), qint64(700));
        const MemoryClaim all(700);
        QVERIFY(all.granted());
        const MemoryClaim none(0);
        QVERIFY(none.granted());
        MemoryBudget::setTestBudget(-1);
        QVERIFY(MemoryBudget::available() > 1000);
    }
};

QTEST_GUILESS_MAIN(MemoryBudgetTest)
#include "MemoryBudgetTest.moc"
