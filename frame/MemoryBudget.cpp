#include "frame/MemoryBudget.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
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

// MemAvailable of /proc/meminfo in bytes; -1 where there is none.
qint64 memAvailable()
{
#if defined(Q_OS_LINUX)
    const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[4096];
    qint64 got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, text + got, sizeof(text) - 1 - size_t(got));
        if (n <= 0)
            break;
        got += n;
        if (got >= qint64(sizeof(text)) - 1)
            break;
    }
    ::close(fd);
    text[got] = 0;
    const char *at = std::strstr(text, "MemAvailable:");
    if (!at)
        return -1;
    at += std::strlen("MemAvailable:");
    while (*at == ' ' || *at == '\t')
        ++at;
    qint64 kb = 0;
    bool digits = false;
    for (; *at >= '0' && *at <= '9' && kb < unknownMemory / 1024 / 10; ++at) {
        kb = kb * 10 + (*at - '0');
        digits = true;
    }
    return digits ? kb * 1024 : -1;
#else
    return -1;
#endif
}

// What the machine has available now, less the reserve.
qint64 machineAvailable()
{
    qint64 free = memAvailable();
#if defined(Q_OS_UNIX) && defined(_SC_AVPHYS_PAGES)
    if (free < 0) {
        const long pages = sysconf(_SC_AVPHYS_PAGES);
        if (pages > 0)
            free = qint64(pages) * pageBytes();
    }
#endif
    if (free < 0)
        return unknownMemory;
    const qint64 physical = physicalBytes();
    const qint64 reserve =
        physical > 0 ? std::clamp<qint64>(physical / 16, qint64(256) << 20, qint64(1) << 30) : qint64(256) << 20;
    return free - reserve;
}

// With the mutex held.
void refresh(State &s)
{
    s.reading = machineAvailable();
    s.sinceReading = s.underWay;
    s.age.start();
}

qint64 leftLocked(State &s)
{
    if (s.testBudget >= 0)
        return std::max<qint64>(0, s.testBudget - s.testTaken);
    if (s.reading < 0 || s.age.elapsed() >= refreshMs)
        refresh(s);
    return std::max<qint64>(0, s.reading - s.sinceReading);
}

} // namespace

qint64 MemoryBudget::available()
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    return leftLocked(s);
}

void MemoryBudget::setTestBudget(qint64 bytes)
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    s.testBudget = bytes < 0 ? -1 : bytes;
    s.testTaken = 0;
}

MemoryClaim::MemoryClaim(qint64 bytes)
    : bytes_(std::max<qint64>(0, bytes))
{
    State &s = state();
    QMutexLocker lock(&s.mutex);
    qint64 left = leftLocked(s);
    if (bytes_ > left && s.testBudget < 0) {
        // A refusal rests on a fresh reading.
        refresh(s);
        left = leftLocked(s);
    }
    if (bytes_ > left) {
        left_ = left;
        return;
    }
    granted_ = true;
    test_ = s.testBudget >= 0;
    if (test_) {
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
        if (!kept_)
            s.testTaken = std::max<qint64>(0, s.testTaken - bytes_);
        return;
    }
    // Written (or freed): from the next reading on the machine's figure
    // holds it.
    s.underWay = std::max<qint64>(0, s.underWay - bytes_);
}
