/*
 * Checks MemoryBudget, which reports how much memory is left, together with the MemoryClaim and
 * MemoryCredit that take from and lend to that figure. A claim is granted or refused when it is
 * made and counts against what is left while it lives. keep makes its take permanent, written and
 * split change how it counts, and its end gives what it holds back to the budget it was taken
 * from. setTestBudget replaces the machine's figure with a fixed one, and setCgroupRoot points the
 * cgroup reading at a file tree the test writes; both are static, so cleanup resets them after
 * every test. cgroupAvailable and shortfallLine are checked on their own as plain functions.
 */
#include "frame/MemoryBudget.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <unistd.h>

class MemoryBudgetTest : public QObject
{
    Q_OBJECT
    static constexpr qint64 MiB = qint64(1) << 20;

    // Files "path=content" (the path relative to root, up to the first "=")
    // written under root.
    static void writeTree(const QString &root, const QStringList &files)
    {
        // The split is at the first '=' only, so any later '=' stays in the content; mkpath
        // creates the parent folders that the /proc and /sys paths need.
        for (const QString &f : files) {
            const qsizetype eq = f.indexOf(QLatin1Char('='));
            const QString path = root + QLatin1Char('/') + f.left(eq);
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(f.mid(eq + 1).toUtf8());
        }
    }

private slots:
    void cleanup()
    {
        // -1 ends the test budget and "/" makes the real /proc and /sys be read again; QtTest
        // calls this after every test function and data row, so nothing set in one test leaks into
        // the next.
        MemoryBudget::setTestBudget(-1);
        MemoryBudget::setCgroupRoot(QStringLiteral("/"));
    }

    // The machine's figure: less than its physical memory, and a claim of
    // more than that is refused at once, taking nothing.
    void machineFigure()
    {
        // Physical memory in bytes: the page count times the page size, both from sysconf.
        const qint64 physical = qint64(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
        QVERIFY(physical > 0);
        const qint64 left = MemoryBudget::available();
        QVERIFY(left > 0);
        QVERIFY(left < physical);
        {
            // No more than physical memory can ever be left, so this claim is refused at once;
            // bytes still reports the amount asked for, and availableWhenRefused the figure that
            // refused it.
            const MemoryClaim huge(physical);
            QVERIFY(!huge.granted());
            QCOMPARE(huge.bytes(), physical);
            QVERIFY(huge.availableWhenRefused() < physical);
        }
        // A granted claim has no refusal figure, hence 0.
        const MemoryClaim small(1 << 20);
        QVERIFY(small.granted());
        QCOMPARE(small.availableWhenRefused(), qint64(0));
    }

    // A claim under way counts until it ends (or its buffers are written):
    // two claims of more than half of what is left cannot both be had.
    void claimsUnderWayCount()
    {
        // A margin for what other programs take or give back meanwhile.
        const qint64 margin = qint64(512) << 20;
        const qint64 left = MemoryBudget::available();
        if (left < 4 * margin)
            QSKIP("too little memory left on this machine");
        // Two parts exceed what is left by twice the margin: with 8 GiB left, each part is 4.5 GiB
        // and the two together 9 GiB. Skipping below four margins keeps one part well within what
        // is left.
        const qint64 part = left / 2 + margin;
        MemoryClaim first(part);
        QVERIFY(first.granted());
        // This temporary claim is refused because first still counts, although no memory has been
        // touched.
        QVERIFY(!MemoryClaim(part).granted());
        // Nothing was taken: once "written", the next reading (forced by a
        // refusal) finds the memory still free.
        first.written();
        QVERIFY(MemoryClaim(part).granted());
    }

    // A test budget: kept claims take from it for good, others give back
    // what they took, refused ones take nothing.
    void testBudget()
    {
        // The test budget is reported exactly, with no reserve taken off.
        MemoryBudget::setTestBudget(1000);
        QCOMPARE(MemoryBudget::available(), qint64(1000));
        {
            MemoryClaim kept(300);
            QVERIFY(kept.granted());
            kept.keep();
            const MemoryClaim dropped(500);
            QVERIFY(dropped.granted());
            // 1000 - 300 kept - 500 dropped = 200, so a claim of 201 is one byte over.
            QCOMPARE(MemoryBudget::available(), qint64(200));
            const MemoryClaim refused(201);
            QVERIFY(!refused.granted());
            QCOMPARE(refused.availableWhenRefused(), qint64(200));
        }
        // Leaving the block gives back dropped's 500 but not kept's 300; refused took nothing.
        QCOMPARE(MemoryBudget::available(), qint64(700));
        {
            // Buffers that live as long as their claim: taken until it ends.
            MemoryClaim held(600);
            QVERIFY(held.granted());
            held.written();
            // A written claim still counts until it ends: 700 - 600 = 100.
            QCOMPARE(MemoryBudget::available(), qint64(100));
        }
        QCOMPARE(MemoryBudget::available(), qint64(700));
        // A claim of exactly what is left is granted, as is a claim of zero.
        const MemoryClaim all(700);
        QVERIFY(all.granted());
        const MemoryClaim none(0);
        QVERIFY(none.granted());
        // With the test budget off, available reads the machine again, and this check expects more
        // than 1000 bytes to be free.
        MemoryBudget::setTestBudget(-1);
        QVERIFY(MemoryBudget::available() > 1000);
    }

    // A claim of an earlier test budget that ends gives nothing to the
    // budget set after it.
    void earlierBudgetsClaimsGiveNothingBack()
    {
        MemoryBudget::setTestBudget(1000);
        auto earlier = std::make_unique<MemoryClaim>(300);
        QVERIFY(earlier->granted());
        // A new budget starts from its own figure; the 300 taken from the old one do not carry
        // over.
        MemoryBudget::setTestBudget(500);
        const MemoryClaim now(200);
        QVERIFY(now.granted());
        earlier.reset();
        // 500 - 200 = 300, both before and after earlier ends: its 300 return to no budget.
        QCOMPARE(MemoryBudget::available(), qint64(300));
    }

    // Buffers that take the place of others count those as free; a granted
    // claim hands parts of itself to the buffers it was made for, each part
    // held and ended on its own.
    void claimOfBuffersInThePlaceOfOthers()
    {
        MemoryBudget::setTestBudget(1000);
        {
            MemoryClaim held(900);
            QVERIFY(held.granted());
            held.written();
            QCOMPARE(MemoryBudget::available(), qint64(100));
            // The second argument is memory the new buffers replace, and this claim counts it as
            // free: 100 left + 200 = 300, one byte short of 301. The refusal reports 300, while
            // available stays 100.
            const MemoryClaim tooMuch(301, 200);
            QVERIFY(!tooMuch.granted());
            QCOMPARE(tooMuch.availableWhenRefused(), qint64(300));
            QCOMPARE(MemoryBudget::available(), qint64(100));
            // 300 fits exactly.
            MemoryClaim anew(300, 200);
            QVERIFY(anew.granted());
        }
        // Both held and anew have ended, so all 1000 is back.
        QCOMPARE(MemoryBudget::available(), qint64(1000));
        MemoryClaim whole(600);
        QVERIFY(whole.granted());
        // split moves bytes from whole into a new granted claim: 250 out of 600 leaves 350. A
        // split larger than what remains (351) is refused, and whole keeps its 350.
        std::unique_ptr<MemoryClaim> a = whole.split(250);
        QVERIFY(a->granted());
        QCOMPARE(a->bytes(), qint64(250));
        QCOMPARE(whole.bytes(), qint64(350));
        const std::unique_ptr<MemoryClaim> tooLarge = whole.split(351);
        QVERIFY(!tooLarge->granted());
        QCOMPARE(whole.bytes(), qint64(350));
        // Splitting changes no total: 1000 - 600 = 400.
        QCOMPARE(MemoryBudget::available(), qint64(400));
        a->written();
        a.reset();
        // a, written and then ended, gives its 250 back: 400 + 250 = 650.
        QCOMPARE(MemoryBudget::available(), qint64(650));
        whole.written();
        // Once written, whole hands out nothing, and a refused claim cannot be split, not even by
        // zero bytes.
        QVERIFY(!whole.split(1)->granted());
        MemoryClaim refused(700);
        QVERIFY(!refused.granted());
        QVERIFY(!refused.split(0)->granted());
    }

    // What the process's memory cgroup still allows, from a tree of the
    // files the kernel shows: limit less usage (less the file cache the
    // kernel takes back: active and inactive file pages neither dirty, under
    // writeback nor mapped) less 1/16 of the limit (256 MiB at least), the
    // least over the cgroup and its ancestors; -1 where no limit applies.
    void cgroupAvailable_data()
    {
        // Each row's files stand in for /proc and /sys under a temporary root. The reserve is the
        // limit / 16 with 256 MiB as its floor, which makes it 256 MiB for every limit up to 4
        // GiB. Worked case: 4096 MiB limit, 1024 MiB in use, 256 MiB of inactive file cache to
        // take back, so 4096 - 768 - 256 = 3072 MiB.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<qint64>("expected");
        const QString v2Mount = QStringLiteral("proc/self/mountinfo=30 20 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n");
        const QString v1Mount = QStringLiteral(
            "proc/self/mountinfo=33 32 0:30 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"
            "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n");
        QTest::newRow("v2: max less current less inactive file")
            << QStringList{QStringLiteral("proc/self/cgroup=0::/app\n"), v2Mount,
                           QStringLiteral("sys/fs/cgroup/app/memory.max=4294967296\n"),
                           QStringLiteral("sys/fs/cgroup/app/memory.current=1073741824\n"),
                           QStringLiteral("sys/fs/cgroup/app/memory.stat=anon 5\ninactive_file 268435456\n")}
            << (4096 - 768 - 256) * MiB;
        // File cache is 768 + 1280 = 2048 MiB; less 32 mapped, 16 dirty and 16 under writeback,
        // that leaves 1984 MiB to take back, so usage counts as 3072 - 1984 = 1088 MiB. The anon
        // figures play no part.
        QTest::newRow("v2: active file cache is free too, not dirty, writeback or mapped pages")
            << QStringList{QStringLiteral("proc/self/cgroup=0::/app\n"), v2Mount,
                           QStringLiteral("sys/fs/cgroup/app/memory.max=4294967296\n"),
                           QStringLiteral("sys/fs/cgroup/app/memory.current=3221225472\n"),
                           QStringLiteral("sys/fs/cgroup/app/memory.stat=anon 1073741824\nfile 2147483648\n"
                                          "file_mapped 33554432\nfile_dirty 16777216\nfile_writeback 16777216\n"
                                          "inactive_anon 1073741824\nactive_anon 0\n"
                                          "inactive_file 805306368\nactive_file 1342177280\n")}
            << (4096 - 1024 - 64 - 256) * MiB;
        // A stack copied and read twice: most of the cgroup is its cache.
        QTest::newRow("v1: the cache of a stack read twice is free")
            << QStringList{QStringLiteral("proc/self/cgroup=4:memory:/a\n"), v1Mount,
                           QStringLiteral("sys/fs/cgroup/memory/a/memory.limit_in_bytes=2684354560\n"),
                           QStringLiteral("sys/fs/cgroup/memory/a/memory.usage_in_bytes=2684354560\n"),
                           QStringLiteral("sys/fs/cgroup/memory/a/memory.stat=cache 2600468480\nmapped_file 4096\n"
                                          "dirty 0\ninactive_file 1\nactive_file 2\ntotal_mapped_file 20971520\n"
                                          "total_dirty 1048576\ntotal_writeback 0\n"
                                          "total_inactive_file 916455424\ntotal_active_file 1740636160\n")}
            << (2560 - (2560 - 874 - 1660 + 20 + 1) - 256) * MiB;
        // Where total_ figures are given, as in the row above, they win over the cgroup's own: 874
        // + 1660 MiB of cache less 20 mapped and 1 dirty leaves 47 MiB used of 2560. Here only the
        // own figures exist: 256 + 512 less 1 mapped and 1 dirty is 766 MiB back, so 2048 - 766 =
        // 1282 MiB used.
        QTest::newRow("v1 without total_ figures: the cgroup's own")
            << QStringList{QStringLiteral("proc/self/cgroup=4:memory:/a\n"), v1Mount,
                           QStringLiteral("sys/fs/cgroup/memory/a/memory.limit_in_bytes=2684354560\n"),
                           QStringLiteral("sys/fs/cgroup/memory/a/memory.usage_in_bytes=2147483648\n"),
                           QStringLiteral("sys/fs/cgroup/memory/a/memory.stat=mapped_file 1048576\ndirty 1048576\n"
                                          "inactive_file 268435456\nactive_file 536870912\n")}
            << (2560 - (2048 - 768 + 2) - 256) * MiB;
        // The dirty, writeback and mapped figures each sit at the largest qint64, far above the 1
        // MiB of file cache; the amount taken back stops at zero instead of going negative or
        // wrapping, so the full 1024 MiB counts as used.
        QTest::newRow("more dirty than file pages: nothing taken back")
            << QStringList{QStringLiteral("proc/self/cgroup=0::/app\n"), v2Mount,
                           QStringLiteral("sys/fs/cgroup/app/memory.max=4294967296\n"),
                           QStringLiteral("sys/fs/cgroup/app/memory.current=1073741824\n"),
                           QStringLiteral("sys/fs/cgroup/app/memory.stat=inactive_file 1048576\nfile_dirty 9223372036854775807\n"
                                          "file_writeback 9223372036854775807\nfile_mapped 9223372036854775807\n")}
            << (4096 - 1024 - 256) * MiB;
        // The memory line is picked out of three. The root has no limit; a leaves 3072 - 2048 -
        // 256 = 768 MiB; b, with 1 GiB of its cache free and a 512 MiB reserve, leaves 8192 - 1024
        // - 512 = 6656 MiB. The least, a's 768 MiB, is the answer.
        QTest::newRow("v1 nested: the parent leaves less")
            << QStringList{QStringLiteral("proc/self/cgroup=5:devices:/\n4:memory:/a/b\n0::/\n"), v1Mount,
                           QStringLiteral("sys/fs/cgroup/memory/memory.limit_in_bytes=9223372036854771712"),
                           QStringLiteral("sys/fs/cgroup/memory/memory.usage_in_bytes=17179869184"),
                           QStringLiteral("sys/fs/cgroup/memory/a/memory.limit_in_bytes=3221225472"),
                           QStringLiteral("sys/fs/cgroup/memory/a/memory.usage_in_bytes=2147483648"),
                           QStringLiteral("sys/fs/cgroup/memory/a/b/memory.limit_in_bytes=8589934592"),
                           QStringLiteral("sys/fs/cgroup/memory/a/b/memory.usage_in_bytes=2147483648"),
                           QStringLiteral("sys/fs/cgroup/memory/a/b/memory.stat=inactive_file 1\ntotal_inactive_file 1073741824\n")}
            << (3072 - 2048 - 256) * MiB;
        // a leaves 32768 - 2048 - 2048 = 28672 MiB, but b only 2560 - 512 - 256 = 1792 MiB.
        QTest::newRow("v1: the child leaves less")
            << QStringList{QStringLiteral("proc/self/cgroup=4:memory:/a/b\n"), v1Mount,
                           QStringLiteral("sys/fs/cgroup/memory/a/memory.limit_in_bytes=34359738368"),
                           QStringLiteral("sys/fs/cgroup/memory/a/memory.usage_in_bytes=2147483648"),
                           QStringLiteral("sys/fs/cgroup/memory/a/b/memory.limit_in_bytes=2684354560"),
                           QStringLiteral("sys/fs/cgroup/memory/a/b/memory.usage_in_bytes=536870912")}
            << (2560 - 512 - 256) * MiB;
        QTest::newRow("v2: max is no limit")
            << QStringList{QStringLiteral("proc/self/cgroup=0::/app\n"), v2Mount,
                           QStringLiteral("sys/fs/cgroup/app/memory.max=max\n"),
                           QStringLiteral("sys/fs/cgroup/app/memory.current=1073741824\n")}
            << qint64(-1);
        QTest::newRow("v1: the page-rounded 2^63 - 1 is no limit")
            << QStringList{QStringLiteral("proc/self/cgroup=4:memory:/a\n"), v1Mount,
                           QStringLiteral("sys/fs/cgroup/memory/a/memory.limit_in_bytes=9223372036854771712\n"),
                           QStringLiteral("sys/fs/cgroup/memory/a/memory.usage_in_bytes=1073741824\n")}
            << qint64(-1);
        // Neither /process_api/1f5a nor its parent exists under the mount, so the files at the
        // mount's root are read.
        QTest::newRow("named folder missing under the mount: walked up to its root")
            << QStringList{QStringLiteral("proc/self/cgroup=4:memory:/process_api/1f5a\n"), v1Mount,
                           QStringLiteral("sys/fs/cgroup/memory/memory.limit_in_bytes=2684354560\n"),
                           QStringLiteral("sys/fs/cgroup/memory/memory.usage_in_bytes=536870912\n")}
            << (2560 - 512 - 256) * MiB;
        // The mount's root field already names /docker/abc, so the cgroup's files sit at the mount
        // point itself; a sixteenth of the 1 GiB limit is 64 MiB, raised to the 256 MiB floor.
        QTest::newRow("mount root is the cgroup")
            << QStringList{QStringLiteral("proc/self/cgroup=0::/docker/abc\n"),
                           QStringLiteral("proc/self/mountinfo=30 20 0:26 /docker/abc /sys/fs/cgroup ro - cgroup2 cgroup2 rw\n"),
                           QStringLiteral("sys/fs/cgroup/memory.max=1073741824\n"),
                           QStringLiteral("sys/fs/cgroup/memory.current=268435456\n")}
            << (1024 - 256 - 256) * MiB;
        QTest::newRow("unreadable limit is no limit")
            << QStringList{QStringLiteral("proc/self/cgroup=0::/app\n"), v2Mount,
                           QStringLiteral("sys/fs/cgroup/app/memory.current=1073741824\n")}
            << qint64(-1);
        // At the limit the answer is 0, which still means a limit applies, unlike -1.
        QTest::newRow("more than the limit held: nothing left")
            << QStringList{QStringLiteral("proc/self/cgroup=0::/app\n"), v2Mount,
                           QStringLiteral("sys/fs/cgroup/app/memory.max=1073741824\n"),
                           QStringLiteral("sys/fs/cgroup/app/memory.current=1073741824\n")}
            << qint64(0);
        QTest::newRow("no cgroup file") << QStringList{v2Mount} << qint64(-1);
        // The memory line names a v1 hierarchy, but only cgroup2 is mounted, so no limit is found
        // even though the files exist.
        QTest::newRow("hierarchy not mounted")
            << QStringList{QStringLiteral("proc/self/cgroup=4:memory:/a\n"), v2Mount,
                           QStringLiteral("sys/fs/cgroup/memory/a/memory.limit_in_bytes=1073741824\n"),
                           QStringLiteral("sys/fs/cgroup/memory/a/memory.usage_in_bytes=0\n")}
            << qint64(-1);
    }
    void cgroupAvailable()
    {
        QFETCH(QStringList, files);
        QFETCH(qint64, expected);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        writeTree(root.path(), files);
        // The root is the prefix for both the /proc and the /sys paths.
        QCOMPARE(MemoryBudget::cgroupAvailable(root.path()), expected);
    }

    // The budget is no more than what the cgroup allows, however much the
    // machine has.
    void budgetWithinTheCgroup()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // 64 MiB left: 1 GiB less 704 MiB held less the 256 MiB reserve.
        writeTree(root.path(), {QStringLiteral("proc/self/cgroup=0::/app\n"),
                                QStringLiteral("proc/self/mountinfo=30 20 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"),
                                QStringLiteral("sys/fs/cgroup/app/memory.max=1073741824\n"),
                                QStringLiteral("sys/fs/cgroup/app/memory.current=738197504\n")});
        // available now gives the lesser of the machine's figure and the tree's 64 MiB.
        MemoryBudget::setCgroupRoot(root.path());
        const qint64 left = MemoryBudget::available();
        QVERIFY(left <= 64 * MiB);
        QVERIFY(left > 0);
        const MemoryClaim tooMuch(128 * MiB);
        QVERIFY(!tooMuch.granted());
        QVERIFY(tooMuch.availableWhenRefused() <= 64 * MiB);
        MemoryBudget::setCgroupRoot(QStringLiteral("/"));
        // Back at the real root, the machine is expected to have more than 64 MiB free.
        QVERIFY(MemoryBudget::available() > 64 * MiB);
    }

    // A claim refused in a memory cgroup where file data not yet written to
    // disk holds the memory it wants says how much that data holds: once
    // written, the kernel takes it back, and a retry fits. 1 GiB, less its
    // 256 MiB reserve, less 740 MiB held: 28 MiB left.
    void refusalNamesUnwrittenFileData_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<qint64>("wanted");
        QTest::addColumn<qint64>("unwritten");
        const QString v2Mount = QStringLiteral("proc/self/mountinfo=30 20 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n");
        const QString v1Mount =
            QStringLiteral("proc/self/mountinfo=36 32 0:33 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n");
        // Both trees hold 740 MiB of a 1 GiB limit, so 28 MiB is left; each row adds its own
        // memory.stat.
        const QStringList v2{QStringLiteral("proc/self/cgroup=0::/app\n"), v2Mount,
                             QStringLiteral("sys/fs/cgroup/app/memory.max=1073741824\n"),
                             QStringLiteral("sys/fs/cgroup/app/memory.current=775946240\n")};
        const QStringList v1{QStringLiteral("proc/self/cgroup=4:memory:/a\n"), v1Mount,
                             QStringLiteral("sys/fs/cgroup/memory/a/memory.limit_in_bytes=1073741824\n"),
                             QStringLiteral("sys/fs/cgroup/memory/a/memory.usage_in_bytes=775946240\n")};
        // 70 dirty + 30 under writeback = 100 MiB unwritten; together with the 28 left, that
        // covers the 100 wanted, so all 100 is named.
        QTest::newRow("v2: dirty and under writeback")
            << v2 + QStringList{QStringLiteral("sys/fs/cgroup/app/memory.stat=inactive_file 104857600\n"
                                               "file_dirty 73400320\nfile_writeback 31457280\n")}
            << 100 * MiB << 100 * MiB;
        // All 500 MiB unwritten is named, not just the 12 MiB by which the 40 MiB claim falls
        // short.
        QTest::newRow("v1: the copy of a stack not yet written")
            << v1 + QStringList{QStringLiteral("sys/fs/cgroup/memory/a/memory.stat=total_active_file 0\n"
                                               "total_inactive_file 524288000\ntotal_dirty 524288000\n"
                                               "total_writeback 0\n")}
            << 40 * MiB << 500 * MiB;
        // 28 + 10 = 38 MiB, still short of 40, so nothing is named.
        QTest::newRow("too little unwritten to fit: not named")
            << v1 + QStringList{QStringLiteral("sys/fs/cgroup/memory/a/memory.stat=total_inactive_file 10485760\n"
                                               "total_dirty 10485760\n")}
            << 40 * MiB << qint64(0);
        // Dirty pages that are also mapped stay held after they are written, so they are not
        // named.
        QTest::newRow("dirty pages mapped: not free once written")
            << v2 + QStringList{QStringLiteral("sys/fs/cgroup/app/memory.stat=inactive_file 104857600\n"
                                               "file_dirty 104857600\nfile_mapped 104857600\n")}
            << 40 * MiB << qint64(0);
        QTest::newRow("nothing unwritten") << v2 << 40 * MiB << qint64(0);
    }
    void refusalNamesUnwrittenFileData()
    {
        QFETCH(QStringList, files);
        QFETCH(qint64, wanted);
        QFETCH(qint64, unwritten);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        writeTree(root.path(), files);
        MemoryBudget::setCgroupRoot(root.path());
        // available is the lesser of the machine's figure and the cgroup's, so the exact 28 MiB
        // needs a machine with more free than that.
        if (MemoryBudget::available() != 28 * MiB)
            QSKIP("the machine itself has less memory left than the cgroup of the test");
        const MemoryClaim refused(wanted);
        QVERIFY(!refused.granted());
        QCOMPARE(refused.availableWhenRefused(), 28 * MiB);
        QCOMPARE(refused.unwrittenWhenRefused(), unwritten);
        // A test budget has no file data.
        MemoryBudget::setTestBudget(MiB);
        // cleanup ends this test budget again.
        QCOMPARE(MemoryClaim(wanted).unwrittenWhenRefused(), qint64(0));
    }

    // The sentence of every refusal for memory: what is wanted in whole MiB
    // rounded up, what is left rounded down, so that the one never looks as
    // if it fitted the other; the memory unwritten file data holds follows
    // when there is any. The needer's text is taken as it is.
    void shortfallLinesRoundWantedUpAndLeftDown_data()
    {
        // Wanted is rounded up and left down to whole MiB, a negative left shows as 0, and
        // unwritten file data is rounded up.
        QTest::addColumn<QString>("needer");
        QTest::addColumn<qint64>("wanted");
        QTest::addColumn<qint64>("left");
        QTest::addColumn<qint64>("unwritten");
        QTest::addColumn<QString>("line");
        QTest::newRow("whole MiB") << "the image needs" << 8 * MiB << 3 * MiB << qint64(0)
                                   << "not enough memory (the image needs 8 MB, 3 MB left)";
        // 2 MiB + 1 byte rounds up to 3, and 2 MiB - 1 byte rounds down to 1.
        QTest::newRow("a byte past a MiB each way")
            << "its maps need" << 2 * MiB + 1 << 2 * MiB - 1 << qint64(0)
            << "not enough memory (its maps need 3 MB, 1 MB left)";
        QTest::newRow("less than a MiB left, nothing negative")
            << "the map needs" << qint64(1) << qint64(-5) << qint64(0)
            << "not enough memory (the map needs 1 MB, 0 MB left)";
        // 11 MiB + 7 bytes shows as 11, and 1035 MiB - 3 bytes rounds up to 1035.
        QTest::newRow("unwritten file data, rounded up")
            << "the image needs" << 12 * MiB << 11 * MiB + 7 << 1035 * MiB - 3
            << "not enough memory (the image needs 12 MB, 11 MB left; 1035 MB more are held by file data not "
               "yet written to disk, free once it is written: a retry in a moment may succeed)";
        // A "%2" in the needer appears in the line as written; no later argument replaces it.
        QTest::newRow("a needer holding a place marker")
            << "the map %2 needs" << MiB << qint64(0) << qint64(0)
            << "not enough memory (the map %2 needs 1 MB, 0 MB left)";
    }
    void shortfallLinesRoundWantedUpAndLeftDown()
    {
        QFETCH(QString, needer);
        QFETCH(qint64, wanted);
        QFETCH(qint64, left);
        QFETCH(qint64, unwritten);
        QFETCH(QString, line);
        QCOMPARE(MemoryBudget::shortfallLine(needer, wanted, left, unwritten), line);
    }

    // Lent memory counts as free until it is withdrawn; repaid to a test
    // budget, it is free for good.
    void creditLendsTheReplacedMemory()
    {
        // 900 kept for good leaves 100 for the credit to work on.
        MemoryBudget::setTestBudget(1000);
        {
            MemoryClaim stack(900);
            QVERIFY(stack.granted());
            stack.keep();
        }
        QCOMPARE(MemoryBudget::available(), qint64(100));
        MemoryCredit credit;
        // lend adds to available: 100 + 900 = 1000. A second lend replaces the first instead of
        // adding to it, giving 100 + 500 = 600.
        credit.lend(900);
        QCOMPARE(MemoryBudget::available(), qint64(1000));
        credit.lend(500);  // in place of the first amount
        QCOMPARE(MemoryBudget::available(), qint64(600));
        // withdraw takes the lent amount out of available again.
        credit.withdraw();
        QCOMPARE(MemoryBudget::available(), qint64(100));
        credit.lend(900);
        {
            MemoryClaim first(300);
            QVERIFY(first.granted());
            first.keep();
        }
        // 1000 - 300 = 700.
        QCOMPARE(MemoryBudget::available(), qint64(700));
        // repaid sets lent to 0 yet keeps available at 700: under a test budget, repaid memory
        // stays free.
        credit.repaid();
        QCOMPARE(credit.lent(), qint64(0));
        QCOMPARE(MemoryBudget::available(), qint64(700));
        {
            MemoryCredit gone;
            // A credit that ends without being repaid takes its loan back: 750 while it lives, 700
            // after it ends.
            gone.lend(50);
            QCOMPARE(MemoryBudget::available(), qint64(750));
        }
        QCOMPARE(MemoryBudget::available(), qint64(700));
    }
};

QTEST_GUILESS_MAIN(MemoryBudgetTest)
#include "MemoryBudgetTest.moc"
