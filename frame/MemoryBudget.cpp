#include "frame/MemoryBudget.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr qint64 unknownMemory = std::numeric_limits<qint64>::max() / 4;
constexpr qint64 refreshMs = 20;

struct State
{
    QMutex mutex;
    qint64 underWay = 0;        // bytes of machine claims not yet ended
    qint64 reading = -1;        // the machine's available bytes when last read
    qint64 sinceReading = 0;    // bytes claimed since then, not in the reading
    QElapsedTimer age;          // of the reading
    qint64 testBudget = -1;
    qint64 testTaken = 0;
    quint64 testEpoch = 0;      // counts the test budgets set
    qint64 credit = 0;          // bytes lent by MemoryCredits
    qint64 unwritten = 0;       // of the reading: file data not yet written that the limiting cgroup holds
    QString cgroupRoot = QStringLiteral("/");
};

State &state()
{
    static State s;
    return s;
}

qint64 pageBytes()
{
#if defined(Q_OS_UNIX)
    const long p = sysconf(_SC_PAGESIZE);
    return p > 0 ? qint64(p) : 4096;
#else
    return 4096;
#endif
}

qint64 physicalBytes()
{
#if defined(Q_OS_UNIX) && defined(_SC_PHYS_PAGES)
    const long pages = sysconf(_SC_PHYS_PAGES);
    if (pages > 0)
        return qint64(pages) * pageBytes();
#endif
    return -1;
}

// The text of a small file (at most cap bytes of it); empty when it cannot
// be read.
QByteArray fileText(const QByteArray &path, qint64 cap = qint64(1) << 20)
{
    QByteArray text;
#if defined(Q_OS_UNIX)
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char chunk[4096];
    while (text.size() < cap) {
        const ssize_t n = ::read(fd, chunk, sizeof(chunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(chunk, qsizetype(n));
    }
    ::close(fd);
#else
    Q_UNUSED(path);
    Q_UNUSED(cap);
#endif
    return text;
}

// The number after `key` at the start of a line of text ("MemAvailable:",
// "inactive_file "); -1 where there is none.
qint64 keyedNumber(const QByteArray &text, const QByteArray &key)
{
    for (const QByteArray &line : text.split('\n')) {
        if (!line.startsWith(key))
            continue;
        QByteArray number = line.mid(key.size()).trimmed();
        if (number.endsWith(" kB"))
            number.chop(3);
        bool ok = false;
        const qint64 v = number.trimmed().toLongLong(&ok);
        if (!ok || v < 0)
            return -1;
        return line.endsWith(" kB") ? (v < unknownMemory / 1024 ? v * 1024 : unknownMemory) : v;
    }
    return -1;
}

// MemAvailable of /proc/meminfo in bytes; -1 where there is none.
qint64 memAvailable()
{
#if defined(Q_OS_LINUX)
    return keyedNumber(fileText("/proc/meminfo"), "MemAvailable:");
#else
    return -1;
#endif
}

// The reserve kept beside a figure of `total` bytes of memory.
qint64 reserveOf(qint64 total)
{
    return std::clamp<qint64>(total / 16, qint64(256) << 20, qint64(1) << 30);
}

// A field of mountinfo with its octal escapes ("\040" for a blank) undone.
QByteArray unescaped(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
            bool ok = false;
            const int c = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(c));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return out;
}

// The cgroup of this process in one hierarchy that may hold memory limits.
struct Hierarchy
{
    bool v2 = false;        // cgroup2; else v1's memory hierarchy
    QByteArray cgroupPath;  // from /proc/self/cgroup
};

// The folder of each level from the process's cgroup up to its mount's
// root (a cgroup2 mount, or a v1 mount with the super option "memory"),
// under root; empty when the hierarchy is not mounted.
QList<QByteArray> cgroupLevels(const QByteArray &root, const QByteArray &mountinfo, const Hierarchy &h)
{
    QByteArray mountRoot;
    QByteArray mountPoint;
    bool found = false;
    qsizetype bestScore = -1;
    for (const QByteArray &line : mountinfo.split('\n')) {
        const qsizetype dash = line.indexOf(" - ");
        if (dash < 0)
            continue;
        const QByteArrayList before = line.left(dash).split(' ');
        const QByteArrayList after = line.mid(dash + 3).split(' ');
        if (before.size() < 5 || after.size() < 3)
            continue;
        if (h.v2 ? after[0] != "cgroup2" : (after[0] != "cgroup" || !after[2].split(',').contains("memory")))
            continue;
        const QByteArray r = unescaped(before[3]);
        // Of several mounts the one whose root holds the cgroup, the deepest
        // such root; else the first.
        const bool holds = h.cgroupPath == r || h.cgroupPath.startsWith(r.endsWith('/') ? r : r + '/');
        const qsizetype score = holds ? r.size() : -1;
        if (found && score <= bestScore)
            continue;
        mountRoot = r;
        mountPoint = unescaped(before[4]);
        bestScore = score;
        found = true;
    }
    QList<QByteArray> levels;
    if (!found)
        return levels;
    // The cgroup's path below the mount's root; a path the mount does not
    // hold (a namespaced view) is taken as below it and walked up from.
    QByteArray rel = h.cgroupPath;
    if (mountRoot != "/" && (rel == mountRoot || rel.startsWith(mountRoot + '/')))
        rel = rel.mid(mountRoot.size());
    QByteArrayList parts;
    for (const QByteArray &p : rel.split('/'))
        if (!p.isEmpty() && p != "." && p != "..")
            parts.append(p);
    const QByteArray base = root + (mountPoint.startsWith('/') ? mountPoint : '/' + mountPoint);
    for (qsizetype n = parts.size(); n >= 0; --n) {
        QByteArray dir = base;
        for (qsizetype k = 0; k < n; ++k)
            dir += '/' + parts[k];
#if defined(Q_OS_UNIX)
        struct stat st;
        if (levels.isEmpty() && (::stat(dir.constData(), &st) != 0 || !S_ISDIR(st.st_mode)))
            continue;
#endif
        levels.append(dir);
    }
    return levels;
}

// A limit file's value; -1 for none ("max", 2^62 or more, unreadable).
qint64 limitIn(const QByteArray &text)
{
    const QByteArray t = text.trimmed();
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok || v < 0 || v >= (qint64(1) << 62))
        return -1;
    return v;
}

// The file cache in a level's memory.stat that the kernel takes back before
// it kills: its file pages, active or inactive, less those that must be
// written first (dirty, under writeback) and those mapped into a process
// (the program's own code, which would only be read in again). v1 names the
// level's figures with its children's "total_" (its usage counts them); a
// field missing counts 0. With onceWritten, the same once the dirty pages
// and those under writeback have been written.
qint64 reclaimableFileCache(const QByteArray &stat, bool v2, bool onceWritten = false)
{
    auto field = [&](const char *v2Key, const char *v1Key) {
        qint64 v = -1;
        if (v2) {
            v = keyedNumber(stat, QByteArray(v2Key) + ' ');
        } else {
            v = keyedNumber(stat, "total_" + QByteArray(v1Key) + ' ');
            if (v < 0)
                v = keyedNumber(stat, QByteArray(v1Key) + ' ');
        }
        return std::clamp<qint64>(v, 0, unknownMemory);
    };
    const qint64 file = field("active_file", "active_file") + field("inactive_file", "inactive_file");
    const qint64 unwritten = onceWritten ? 0 : field("file_dirty", "dirty") + field("file_writeback", "writeback");
    const qint64 unfree = unwritten + field("file_mapped", "mapped_file");
    return std::max<qint64>(0, file - unfree);
}

// What a level, or the machine, still allows, less its reserve (-1: no
// limit), and the memory of file data not yet written that would add to it
// once written.
struct Figure
{
    qint64 left = -1;
    qint64 unwritten = 0;
};

Figure levelAvailable(const QByteArray &dir, bool v2)
{
    Figure f;
    const qint64 limit = limitIn(fileText(dir + (v2 ? "/memory.max" : "/memory.limit_in_bytes")));
    if (limit < 0)
        return f;
    const QByteArray usageText = fileText(dir + (v2 ? "/memory.current" : "/memory.usage_in_bytes")).trimmed();
    bool ok = false;
    const qint64 usage = usageText.toLongLong(&ok);
    if (!ok || usage < 0)
        return f;
    const QByteArray stat = fileText(dir + "/memory.stat");
    const qint64 reclaimable = reclaimableFileCache(stat, v2);
    const qint64 held = std::max<qint64>(0, usage - reclaimable);
    f.left = std::max<qint64>(0, limit - held - reserveOf(limit));
    const qint64 heldOnceWritten = std::max<qint64>(0, usage - reclaimableFileCache(stat, v2, true));
    f.unwritten = std::max<qint64>(0, limit - heldOnceWritten - reserveOf(limit)) - f.left;
    return f;
}

// The least any level of the process's memory cgroups still allows.
Figure cgroupFigure(const QString &root)
{
    Figure least;
    QByteArray base = QFile::encodeName(root);
    while (base.endsWith('/'))
        base.chop(1);
    const QByteArray cgroups = fileText(base + "/proc/self/cgroup");
    if (cgroups.isEmpty())
        return least;
    const QByteArray mountinfo = fileText(base + "/proc/self/mountinfo", qint64(8) << 20);
    // "0::/path" names the cgroup of v2, "n:memory,...:/path" that of v1's
    // memory hierarchy; a machine may have both.
    for (const QByteArray &line : cgroups.split('\n')) {
        const qsizetype a = line.indexOf(':');
        const qsizetype b = a < 0 ? -1 : line.indexOf(':', a + 1);
        if (b < 0)
            continue;
        Hierarchy h;
        const QByteArray controllers = line.mid(a + 1, b - a - 1);
        h.v2 = line.left(a) == "0" && controllers.isEmpty();
        if (!h.v2 && !controllers.split(',').contains("memory"))
            continue;
        h.cgroupPath = line.mid(b + 1).trimmed();
        for (const QByteArray &dir : cgroupLevels(base, mountinfo, h)) {
            const Figure level = levelAvailable(dir, h.v2);
            if (level.left >= 0 && (least.left < 0 || level.left < least.left))
                least = level;
        }
    }
    return least;
}

// What the machine has available now, less the reserve; where the cgroup
// leaves less, with the file data not yet written that holds its memory.
Figure machineAvailable(const QString &cgroupRoot)
{
    qint64 free = memAvailable();
#if defined(Q_OS_UNIX) && defined(_SC_AVPHYS_PAGES)
    if (free < 0) {
        const long pages = sysconf(_SC_AVPHYS_PAGES);
        if (pages > 0)
            free = qint64(pages) * pageBytes();
    }
#endif
    qint64 machine = unknownMemory;
    if (free >= 0) {
        const qint64 physical = physicalBytes();
        machine = free - (physical > 0 ? reserveOf(physical) : qint64(256) << 20);
    }
    Figure cgroup = cgroupFigure(cgroupRoot);
    if (cgroup.left >= 0 && cgroup.left < machine) {
        // Written, that data frees no more than the machine has.
        cgroup.unwritten = std::min(cgroup.unwritten, machine - cgroup.left);
        return cgroup;
    }
    Figure f;
    f.left = machine;
    return f;
}

// With the mutex held.
void refresh(State &s)
{
    const Figure f = machineAvailable(s.cgroupRoot);
    s.reading = f.left;
    s.unwritten = f.unwritten;
    s.sinceReading = s.underWay;
    s.age.start();
}

qint64 leftLocked(State &s)
{
    if (s.testBudget >= 0)
        return std::max<qint64>(0, s.testBudget - s.testTaken + s.credit);
    if (!s.age.isValid() || s.age.elapsed() >= refreshMs)
        refresh(s);
    return std::max<qint64>(0, s.reading - s.sinceReading + s.credit);
}

} // namespace

qint64 MemoryBudget::cgroupAvailable(const QString &root)
{
    return cgroupFigure(root).left;
}

void MemoryBudget::setCgroupRoot(const QString &root)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.cgroupRoot = root;
    s.age.invalidate();
}

qint64 MemoryBudget::available()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    return leftLocked(s);
}

QString MemoryBudget::shortfallLine(const QString &needer, qint64 wanted, qint64 left, qint64 unwritten)
{
    // Translated here, from any thread (a reader's refusal is one).
    const QString want = QString::number(mebibytesUp(wanted));
    const QString have = QString::number(mebibytesDown(left));
    if (unwritten > 0)
        return QCoreApplication::translate("MemoryBudget",
                                           "not enough memory (%1 %2 MB, %3 MB left; %4 MB more are held by file "
                                           "data not yet written to disk, free once it is written: a retry in a "
                                           "moment may succeed)")
            .arg(needer, want, have, QString::number(mebibytesUp(unwritten)));
    return QCoreApplication::translate("MemoryBudget", "not enough memory (%1 %2 MB, %3 MB left)")
        .arg(needer, want, have);
}

void MemoryBudget::setTestBudget(qint64 bytes)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.testBudget = bytes < 0 ? -1 : bytes;
    s.testTaken = 0;
    // Claims taken from an earlier budget give nothing back to this one.
    ++s.testEpoch;
}

MemoryClaim::MemoryClaim(qint64 bytes)
    : MemoryClaim(bytes, 0)
{
}

MemoryClaim::MemoryClaim(qint64 bytes, qint64 freedFirst)
    : bytes_(std::max<qint64>(0, bytes))
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    const qint64 freed = std::clamp<qint64>(freedFirst, 0, unknownMemory);
    qint64 left = leftLocked(s) + freed;
    if (bytes_ > left && s.testBudget < 0) {
        // A refusal rests on a fresh reading.
        refresh(s);
        left = leftLocked(s) + freed;
    }
    if (bytes_ > left) {
        left_ = left;
        if (s.testBudget < 0 && s.unwritten > 0 && bytes_ <= left + s.unwritten)
            unwritten_ = s.unwritten;
        return;
    }
    granted_ = true;
    test_ = s.testBudget >= 0;
    if (test_) {
        testEpoch_ = s.testEpoch;
        s.testTaken += bytes_;
    } else {
        s.underWay += bytes_;
        s.sinceReading += bytes_;
    }
}

MemoryClaim::~MemoryClaim()
{
    if (!granted_)
        return;
    State &s = state();
    QMutexLocker lock(&s.mutex);
    if (test_) {
        if (!kept_ && testEpoch_ == s.testEpoch)
            s.testTaken = std::max<qint64>(0, s.testTaken - bytes_);
        return;
    }
    if (written_) {
        // Freed: only a reading taken after it went holds that.
        s.age.invalidate();
        return;
    }
    // Written (or freed): from the next reading on the machine's figure
    // holds it.
    s.underWay = std::max<qint64>(0, s.underWay - bytes_);
}

std::unique_ptr<MemoryClaim> MemoryClaim::split(qint64 bytes)
{
    std::unique_ptr<MemoryClaim> part(new MemoryClaim());
    part->bytes_ = std::max<qint64>(0, bytes);
    if (!granted_ || written_ || part->bytes_ > bytes_) {
        part->left_ = granted_ && !written_ ? bytes_ : 0;
        return part;
    }
    // Nothing moves in the budget: the part's end or written() gives back
    // what it holds, as this claim would have.
    part->granted_ = true;
    part->test_ = test_;
    part->testEpoch_ = testEpoch_;
    bytes_ -= part->bytes_;
    return part;
}

void MemoryClaim::written()
{
    if (!granted_ || written_)
        return;
    written_ = true;
    if (test_)
        return;
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.underWay = std::max<qint64>(0, s.underWay - bytes_);
}

MemoryCredit::~MemoryCredit()
{
    withdraw();
}

void MemoryCredit::lend(qint64 bytes)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    const qint64 b = std::max<qint64>(0, bytes);
    s.credit += b - bytes_;
    bytes_ = b;
}

void MemoryCredit::withdraw()
{
    lend(0);
}

void MemoryCredit::repaid()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.credit -= bytes_;
    if (s.testBudget >= 0)
        s.testTaken = std::max<qint64>(0, s.testTaken - bytes_);
    bytes_ = 0;
    // The freed memory is in the machine's figure only from a reading taken
    // after it went.
    s.age.invalidate();
}

qint64 MemoryCredit::lent() const
{
    return bytes_;
}
