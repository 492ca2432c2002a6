#include "frame/TaskThread.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TaskThreadTest : public QObject
{
    Q_OBJECT
private slots:
    // Tasks run one at a time, in the order they were posted from several
    // threads each, in one thread that is none of theirs; after waitIdle
    // their writes are the caller's to read, and what a task held has gone.
    void runsInOrderInAThreadOfItsOwn()
    {
        TaskThread t;
        std::vector<int> order;  // written by the tasks alone
        std::thread::id ranIn;
        std::atomic<int> running{0};
        bool overlapped = false;
        const auto task = [&](int k) {
            return [&, k] {
                overlapped = overlapped || running.fetch_add(1) != 0;
                ranIn = std::this_thread::get_id();
                order.push_back(k);
                running.fetch_sub(1);
            };
        };
        std::vector<std::thread> posters;
        std::mutex postLock;  // one poster at a time, each its block of numbers
        for (int p = 0; p < 3; ++p)
            posters.emplace_back([&, p] {
                std::lock_guard<std::mutex> l(postLock);
                for (int k = 0; k < 100; ++k)
                    t.post(task(100 * p + k));
            });
        for (std::thread &p : posters)
            p.join();
        auto held = std::make_shared<int>(7);
        std::weak_ptr<int> watch = held;
        t.post([held = std::move(held)] {});
        t.waitIdle();
        QVERIFY(!overlapped);
        QVERIFY(ranIn != std::this_thread::get_id());
        QCOMPARE(order.size(), size_t(300));
        for (size_t i = 0; i < order.size(); i += 100)
            for (size_t k = 1; k < 100; ++k)
                QCOMPARE(order[i + k], order[i] + int(k));
        QVERIFY(watch.expired());
    }

    // Going, it runs what is queued first.
    void endsAfterWhatIsQueued()
    {
        int ran = 0;
        {
            TaskThread t;
            for (int k = 0; k < 50; ++k)
                t.post([&ran] { ++ran; });
        }
        QCOMPARE(ran, 50);
    }
};

QTEST_GUILESS_MAIN(TaskThreadTest)
#include "TaskThreadTest.moc"
