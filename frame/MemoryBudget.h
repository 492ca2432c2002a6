#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// What the machine's memory still allows the images being read: an image
// reader claims the memory of an image (pixels and display picture) before it
// takes it, so that a load of more images than the machine can hold, or of
// small compressed files that decode to gigabytes, stops at the first image
// that does not fit instead of driving the machine into swap or the
// out-of-memory killer. The summed-area tables of a scan claim theirs the
// same way and hold the claim while they live (MemoryClaim::written), as do
// the result maps, the energy-shift map and a scan's copy of it.
//
// The machine's figure is MemAvailable of /proc/meminfo (where there is none,
// the free physical pages), less a reserve for the rest of the program and
// the system: 1/16 of the physical memory, at least 256 MiB and at most
// 1 GiB; or, when smaller, what the program's memory cgroup still allows
// (cgroupAvailable), so that a container's or a service's limit stops a load
// before the kernel kills the program. A claimed buffer is not in that figure
// until it has been written, so claims under way count against it until they
// end; memory lent by MemoryCredit counts as free. The figure is read again
// at most every 20 ms while claims succeed, and always before one is refused.
// Any thread.
namespace MemoryBudget {

// Bytes a claim may take now (>= 0).
qint64 available();

// Whole MiB for a line about memory: what is wanted rounded up, what is left
// rounded down, so that the one never looks as if it fitted the other
// (MemoryBudgetTest::shortfallLinesRoundWantedUpAndLeftDown).
inline qint64 mebibytesUp(qint64 bytes)
{
    return (qMax<qint64>(bytes, 0) + (qint64(1) << 20) - 1) >> 20;
}
inline qint64 mebibytesDown(qint64 bytes)
{
    return qMax<qint64>(bytes, 0) >> 20;
}

// The one sentence for work refused its memory, in the user's language:
// "not enough memory (<needer> W MB, L MB left)", W and L the bytes wanted
// and left in whole MiB as above. needer names what wanted the memory with
// its verb, as the caller's line reads ("the image needs", "its maps
// need"). unwritten > 0: what file data not yet written to disk holds
// follows, free once it is written (MemoryClaim::unwrittenWhenRefused).
// MemoryBudgetTest::shortfallLinesRoundWantedUpAndLeftDown.
QString shortfallLine(const QString &needer, qint64 wanted, qint64 left, qint64 unwritten = 0);

// What the memory cgroup of this process still allows, in bytes (>= 0), or
// -1 when no limit applies. Over the cgroup and each of its ancestors up to
// the root of its hierarchy's mount, the smallest of: the limit, less what
// the cgroup holds (its usage less the file cache the kernel takes back
// before it kills: active and inactive file pages that are neither dirty,
// under writeback nor mapped), less a reserve of 1/16 of the limit (at least
// 256 MiB, at most 1 GiB). cgroup v2: memory.max and memory.current, and
// active_file, inactive_file, file_dirty, file_writeback and file_mapped of
// memory.stat; v1: memory.limit_in_bytes and memory.usage_in_bytes, and
// (total_)active_file, inactive_file, dirty, writeback and mapped_file of
// memory.stat. The cgroup is named by
// /proc/self/cgroup and its hierarchy found through /proc/self/mountinfo; a
// named folder missing under the mount (a container's view) is walked up
// from. "max", a v1 limit of 2^62 bytes or more, and a file that cannot be
// read or parsed mean no limit at that level. Every path is read under root
// ("/": the machine's own; a test gives a folder holding such a tree).
qint64 cgroupAvailable(const QString &root);
// The folder under which available() reads the cgroup files ("/" unless a
// test sets another).
void setCgroupRoot(const QString &root);

// A budget in place of the machine's figure, for tests: kept claims take
// from it for good (freeing their buffers gives nothing back), claims not
// kept return what they took (to this budget, not to one set after it).
// Negative: the machine's figure again.
void setTestBudget(qint64 bytes);

} // namespace MemoryBudget

// One claim, held from before a buffer is taken until it has been written
// (or, after written(), until the buffer is freed).
class MemoryClaim
{
public:
    // Claims bytes (>= 0); granted() tells whether they fit.
    explicit MemoryClaim(qint64 bytes);
    // The same for buffers that take the place of others holding freedFirst
    // bytes, freed before these are taken (maps laid anew): those count as
    // free for this claim alone.
    MemoryClaim(qint64 bytes, qint64 freedFirst);
    // Ends the claim: the memory is now in the machine's figure, or was
    // never taken.
    ~MemoryClaim();
    MemoryClaim(const MemoryClaim &) = delete;
    MemoryClaim &operator=(const MemoryClaim &) = delete;

    bool granted() const { return granted_; }
    // The bytes asked for, and what could be had when they did not fit.
    qint64 bytes() const { return bytes_; }
    qint64 availableWhenRefused() const { return left_; }
    // Of a refused claim: the memory that file data not yet written to disk
    // (dirty, or under writeback, in the memory cgroup whose limit refused
    // it) holds and that would be free once written, where that would make
    // the claim fit; else 0. The system writes such data within moments (by
    // default within about half a minute), so a retry may then succeed.
    qint64 unwrittenWhenRefused() const { return unwritten_; }
    // A part of this granted claim, not yet written, as a claim of its own
    // (granted, of bytes); this claim keeps the rest. A part larger than what
    // is left, or of a claim not granted, is not granted and takes nothing.
    std::unique_ptr<MemoryClaim> split(qint64 bytes);
    // The buffers are taken and written: they stay (counts for a test budget).
    void keep() { kept_ = true; }
    // The buffers are taken and written, and live as long as this claim (a
    // scan's tables): the machine's figure holds them from its next reading.
    // Ending the claim then means that they are freed: the figure is read
    // again at the next claim, and a test budget gets them back.
    void written();

private:
    MemoryClaim() = default;
    qint64 bytes_ = 0;
    qint64 left_ = 0;
    qint64 unwritten_ = 0;
    bool granted_ = false;
    bool kept_ = false;
    bool written_ = false;
    bool test_ = false;  // taken from a test budget
    quint64 testEpoch_ = 0;  // which one
};

// What a refused claim asked for and what was left then, for the line that
// says so.
struct MemoryShortfall
{
    qint64 wanted = 0;
    qint64 left = 0;
};

// Memory held now that claims may take as if it were free, because it goes
// before they hold theirs: the stack a "New" load replaces, freed when the
// load's first image arrives (the loader reads one image at a time until
// then, so that no more than that image is held beside the old stack).
// Any thread; one lender owns it.
class MemoryCredit
{
public:
    MemoryCredit() = default;
    // Withdraws what is lent.
    ~MemoryCredit();
    MemoryCredit(const MemoryCredit &) = delete;
    MemoryCredit &operator=(const MemoryCredit &) = delete;

    // Lends bytes (>= 0) in place of what was lent before.
    void lend(qint64 bytes);
    // The memory stays held: claims no longer count on it.
    void withdraw();
    // The memory was freed: the machine's figure holds it from its next
    // reading (read again at the next claim), a test budget gets it back.
    void repaid();
    qint64 lent() const;

private:
    qint64 bytes_ = 0;
};
