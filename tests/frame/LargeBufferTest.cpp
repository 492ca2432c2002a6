#include "frame/LargeBuffer.h"

#include <QFile>
#include <QtTest>

#include <cstdint>
#include <cstring>

namespace {

constexpr size_t MiB = size_t(1) << 20;

// The VmFlags of the mapping that holds p, from /proc/self/smaps; empty when
// unknown.
QByteArray vmFlagsOf(const void *p)
{
    QFile f(QStringLiteral("/proc/self/smaps"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const auto at = quint64(reinterpret_cast<uintptr_t>(p));
    bool inside = false;
    for (QByteArray line = f.readLine(); !line.isEmpty(); line = f.readLine()) {
        // A mapping's first line begins with its range "lo-hi" in hex.
        const QList<QByteArray> range = line.left(line.indexOf(' ')).split('-');
        bool lo = false, hi = false;
        if (range.size() == 2) {
            const quint64 start = range.at(0).toULongLong(&lo, 16);
            const quint64 end = range.at(1).toULongLong(&hi, 16);
            if (lo && hi) {
                inside = start <= at && at < end;
                continue;
            }
        }
        if (inside && line.startsWith("VmFlags:")) {
            return line.mid(8).trimmed();
        }
    }
    return {};
}

} // namespace

class LargeBufferTest : public QObject
{
    Q_OBJECT
private slots:
    // Blocks of every size hold what is written to their last byte; large
    // ones start on a 2 MiB boundary and are open to huge pages on Linux.
    void blocks_data()
    {
        QTest::addColumn<qulonglong>("bytes");
        QTest::addColumn<bool>("large");
        QTest::newRow("empty") << qulonglong(0) << false;
        QTest::newRow("one byte") << qulonglong(1) << false;
        QTest::newRow("just under 2 MiB") << qulonglong(2 * MiB - 1) << false;
        QTest::newRow("2 MiB") << qulonglong(2 * MiB) << true;
        QTest::newRow("an image of 2048 x 2048 16-bit pixels") << qulonglong(8 * MiB) << true;
        QTest::newRow("not a multiple of pages") << qulonglong(5 * MiB + 3) << true;
    }
    void blocks()
    {
        QFETCH(qulonglong, bytes);
        QFETCH(bool, large);
        auto *p = static_cast<unsigned char *>(allocLargeBuffer(bytes));
        QVERIFY(p);
        if (bytes > 0) {
            memset(p, 0xA5, bytes);
            QCOMPARE(p[0], 0xA5);
            QCOMPARE(p[bytes - 1], 0xA5);
        }
#if defined(Q_OS_LINUX)
        if (large) {
            QCOMPARE(reinterpret_cast<uintptr_t>(p) % (2 * MiB), uintptr_t(0));
            // Marked for huge pages wherever the kernel has them.
            if (QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"))) {
                const QByteArray flags = vmFlagsOf(p);
                QVERIFY2(flags.split(' ').contains("hg"), flags.constData());
            }
        }
#else
        Q_UNUSED(large);
#endif
        freeLargeBuffer(p, bytes);
        freeLargeBuffer(nullptr, bytes);
    }
};

QTEST_GUILESS_MAIN(LargeBufferTest)
#include "LargeBufferTest.moc"
