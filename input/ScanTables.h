#pragma once

#include "input/StackBoxSums.h"

#include <QList>

#include <atomic>
#include <functional>
#include <memory>

class QThreadPool;
class TiffData;

// The summed-area tables of a scan's I1 and I0 stacks, made in the threads
// of a pool so that the thread that starts the scan (the window's, which
// must go on answering) never waits for them: the memory of every table is
// claimed at once before any is made (claim), the tables are then filled an
// image at a time by the pool's threads (build), and the owner hears once
// they are all made, or none is kept. Made, they are only read: through
// StackBoxSums::boxSum with a shift, from any threads at once.
//
// Shared: the scan, the build's tasks and every run that reads through the
// tables hold it, and the last of them frees the tables and then their
// claim. `keep` keeps the images alive as long as this lives. A stop ends a
// build under way within a few rows of each image being filled.
class ScanTables
{
public:
    // Tables of the images of i1 and i0 (i0 may be empty).
    ScanTables(const QList<TiffData *> &i1, const QList<TiffData *> &i0, std::shared_ptr<const void> keep);
    ~ScanTables();
    ScanTables(const ScanTables &) = delete;
    ScanTables &operator=(const ScanTables &) = delete;

    // Claims the memory of every table now; false, with nothing claimed,
    // when it does not fit (MemoryBudget); freedFirst: bytes held now that
    // are on their way to being freed, counted as free (MemoryClaim). Owner's
    // thread, before build.
    bool claim(qint64 freedFirst = 0);
    // The bytes that the tables take.
    qint64 bytes() const { return wanted; }

    // Fills every table in at most `threads` tasks of pool; done(made) is
    // called once, from the thread of the last task: made when every table
    // is held, else (stopped, or the memory of a table could not be had
    // after all) none is kept. `self` is this, kept alive by the tasks.
    // After claim.
    static void build(const std::shared_ptr<ScanTables> &self, QThreadPool &pool, int threads,
                      std::function<void(bool made)> done);
    // Ends a build under way (done then says not made). Any thread.
    void stop() { stopped.store(true, std::memory_order_relaxed); }

    // Called by each task of a build before it fills its first table, from
    // that task's thread; for tests.
    std::function<void()> beforeFill;

    // The tables, once done said made.
    const StackBoxSums &i1() const { return s1; }
    const StackBoxSums &i0() const { return s0; }
    // Whether some table holds its sums.
    bool holdsTables() const { return s1.holdsTables() || s0.holdsTables(); }

private:
    std::shared_ptr<const void> keep;
    // Before the tables: it ends after they are freed.
    std::unique_ptr<MemoryClaim> held;
    StackBoxSums s1;
    StackBoxSums s0;
    qint64 wanted = 0;
    std::atomic<bool> stopped{false};
    std::atomic<bool> failed{false};
    std::atomic<qsizetype> next{0};  // the next image to fill, I1 then I0
    std::atomic<int> tasksLeft{0};

    // The tasks' work: images taken in turn until none is left.
    void fillImages();
};
