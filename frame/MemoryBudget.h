#pragma once

#include <QtGlobal>

// What the machine's memory still allows the images being read: an image
// reader claims the memory of an image (pixels and display picture) before it
// takes it, so that a load of more images than the machine can hold, or of
// small compressed files that decode to gigabytes, stops at the first image
// that does not fit instead of driving the machine into swap or the
// out-of-memory killer.
//
// The machine's figure is MemAvailable of /proc/meminfo (where there is none,
// the free physical pages), less a reserve for the rest of the program and
// the system: 1/16 of the physical memory, at least 256 MiB and at most
// 1 GiB. A claimed buffer is not in that figure until it has been written, so
// claims under way count against it until they end. The figure is read
// again at most every 20 ms while claims succeed, and always before one is
// refused. Any thread.
namespace MemoryBudget {

// Bytes a claim may take now (>= 0).
qint64 available();

// A budget in place of the machine's figure, for tests: kept claims take
// from it for good (freeing their buffers gives nothing back), claims not
// kept return what they took. Negative: the machine's figure again.
void setTestBudget(qint64 bytes);

} // namespace MemoryBudget

// One claim, held from before a buffer is taken until it has been written.
class MemoryClaim
{
public:
    // Claims bytes (>= 0); granted() tells whether they fit.
    explicit MemoryClaim(qint64 bytes);
    // Ends the claim: the memory is now in the machine's figure, or was
    // never taken.
    ~MemoryClaim();
    MemoryClaim(const MemoryClaim &) = delete;
    MemoryClaim &operator=(const MemoryClaim &) = delete;

    bool granted() const { return granted_; }
    // The bytes asked for, and what could be had when they did not fit.
    qint64 bytes() const { return bytes_; }
    qint64 availableWhenRefused() const { return left_; }
    // The buffers are taken and written: they stay (counts for a test budget).
    void keep() { kept_ = true; }

private:
    qint64 bytes_ = 0;
    qint64 left_ = 0;
    bool granted_ = false;
    bool kept_ = false;
    bool test_ = false;  // taken from a test budget
};
