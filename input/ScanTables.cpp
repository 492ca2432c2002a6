#include "input/ScanTables.h"

#include "frame/MemoryBudget.h"

#include <QThreadPool>

#include <algorithm>

ScanTables::ScanTables(const QList<TiffData *> &i1, const QList<TiffData *> &i0, std::shared_ptr<const void> keep)
    : keep(std::move(keep))
{
    s1.setStack(i1);
    s0.setStack(i0);
    wanted = s1.bytesWanted() + s0.bytesWanted();
}

ScanTables::~ScanTables()
{
    // The sums go before their claim ends.
    s1.release();
    s0.release();
    held.reset();
}

bool ScanTables::claim(qint64 freedFirst)
{
    auto c = std::make_unique<MemoryClaim>(wanted, freedFirst);
    if (!c->granted())
        return false;
    held = std::move(c);
    // Every table's object made here, so that the tasks only fill them.
    s1.bindTables();
    s0.bindTables();
    return true;
}

void ScanTables::build(const std::shared_ptr<ScanTables> &self, QThreadPool &pool, int threads,
                       std::function<void(bool made)> done)
{
    const qsizetype images = self->s1.size() + self->s0.size();
    const int tasks = int(std::clamp<qsizetype>(images, 1, std::max(threads, 1)));
    self->tasksLeft.store(tasks);
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    for (int t = 0; t < tasks; ++t) {
        pool.start([self, finish] {
            if (self->beforeFill)
                self->beforeFill();
            self->fillImages();
            if (self->tasksLeft.fetch_sub(1, std::memory_order_acq_rel) != 1)
                return;
            // The last task: every other has filled its images.
            const bool made = !self->stopped.load() && !self->failed.load();
            if (made) {
                // Every claimed byte is written: the machine's figure holds
                // the tables from its next reading.
                if (self->held)
                    self->held->written();
            } else {
                self->s1.release();
                self->s0.release();
            }
            (*finish)(made);
        });
    }
}

void ScanTables::fillImages()
{
    const qsizetype n1 = s1.size();
    const qsizetype images = n1 + s0.size();
    for (qsizetype k = next.fetch_add(1); k < images; k = next.fetch_add(1)) {
        if (stopped.load(std::memory_order_relaxed) || failed.load(std::memory_order_relaxed))
            return;
        const StackBoxSums &s = k < n1 ? s1 : s0;
        const qsizetype i = k < n1 ? k : k - n1;
        // Images without integer pixels get no table (and took no claim).
        if (!s.fillTable(i, &stopped) && BoxSumTable::sumsBytes(s.stack().at(i)) > 0
            && !stopped.load(std::memory_order_relaxed))
            failed.store(true);
    }
}
