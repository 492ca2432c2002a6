#include "frame/LargeBuffer.h"

#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#if defined(Q_OS_LINUX)
constexpr size_t hugePageBytes = size_t(2) << 20;

size_t pageBytes()
{
    static const size_t page = [] {
        const long p = sysconf(_SC_PAGESIZE);
        return p > 0 ? size_t(p) : size_t(4096);
    }();
    return page;
}

// n rounded up to a multiple of the power of two `to`; 0 on overflow.
size_t roundUp(size_t n, size_t to)
{
    const size_t r = (n + to - 1) & ~(to - 1);
    return r < n ? 0 : r;
}

bool mapped(size_t bytes)
{
    return bytes >= hugePageBytes;
}
#endif

} // namespace

void *allocLargeBuffer(size_t bytes)
{
#if defined(Q_OS_LINUX)
    if (mapped(bytes)) {
        // Map enough to hold an aligned block, then hand back the unaligned
        // head and the tail.
        const size_t length = roundUp(bytes, pageBytes());
        const size_t span = length + hugePageBytes - pageBytes();
        if (length == 0 || span < length)
            return nullptr;
        void *m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            return nullptr;
        const auto base = reinterpret_cast<uintptr_t>(m);
        const uintptr_t start = (base + hugePageBytes - 1) & ~uintptr_t(hugePageBytes - 1);
        const size_t head = size_t(start - base);
        const size_t tail = span - head - length;
        if (head)
            munmap(m, head);
        if (tail)
            munmap(reinterpret_cast<void *>(start + length), tail);
        // Only a hint: without it the block is simply backed by small pages.
        madvise(reinterpret_cast<void *>(start), length, MADV_HUGEPAGE);
        return reinterpret_cast<void *>(start);
    }
#endif
    return std::malloc(bytes > 0 ? bytes : 1);
}

void freeLargeBuffer(void *block, size_t bytes)
{
    if (!block)
        return;
#if defined(Q_OS_LINUX)
    if (mapped(bytes)) {
        munmap(block, roundUp(bytes, pageBytes()));
        return;
    }
#endif
    std::free(block);
}
