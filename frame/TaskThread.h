#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One thread of its own that runs the tasks posted to it one at a time, in
// the order they were posted: the work on data that only this thread
// touches while the tasks run (a scan's result maps, ScanRecorder).
//
// What a task was given is the thread's from its post on; what it wrote is
// the poster's to read once waitIdle has returned (the two meet under this
// object's mutex, so that every write of a task happens before the reads
// after waitIdle). A task's function object is destroyed in this thread
// before waitIdle can return, so that nothing it holds outlives it there.
// Any thread may post and wait; no task may wait for its own thread
// (TaskThreadTest::runsInOrderInAThreadOfItsOwn; the end,
// TaskThreadTest::endsAfterWhatIsQueued).
class TaskThread
{
public:
    TaskThread();
    // Runs the tasks still queued, then ends the thread.
    ~TaskThread();
    TaskThread(const TaskThread &) = delete;
    TaskThread &operator=(const TaskThread &) = delete;

    void post(std::function<void()> task);
    // Returns once every task posted before the call has run.
    void waitIdle();

private:
    void run();

    std::mutex lock;
    std::condition_variable wake;  // a task was posted, or the end
    std::condition_variable idle;  // the queue ran empty
    std::deque<std::function<void()>> tasks;
    bool busy = false;  // a task is running
    bool ending = false;
    std::thread thread;
};
