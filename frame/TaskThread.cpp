/*
 * Runs posted tasks on a single worker. post queues a task under the mutex and wakes the worker.
 * waitIdle blocks until the queue is empty and no task runs, and the destructor lets the queue
 * drain before joining.
 */
#include "frame/TaskThread.h"

#include <utility>

// thread is the last member, so the mutex, conditions and queue exist before run starts.
TaskThread::TaskThread()
    : thread([this] { run(); })
{
}

TaskThread::~TaskThread()
{
    {
        std::lock_guard<std::mutex> l(lock);
        ending = true;
    }
    wake.notify_one();
    thread.join();
}

void TaskThread::post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> l(lock);
        tasks.push_back(std::move(task));
    }
    wake.notify_one();
}

void TaskThread::waitIdle()
{
    std::unique_lock<std::mutex> l(lock);
    idle.wait(l, [this] { return tasks.empty() && !busy; });
}

void TaskThread::run()
{
    std::unique_lock<std::mutex> l(lock);
    for (;;) {
        wake.wait(l, [this] { return !tasks.empty() || ending; });
        if (tasks.empty())
            return;  // ending, with nothing left to run
        std::function<void()> task = std::move(tasks.front());
        tasks.pop_front();
        busy = true;
        // Unlocked while the task runs, so posts and waits are not held up by it.
        l.unlock();
        task();
        task = nullptr;  // what it holds goes here, before anyone hears it ran
        l.lock();
        busy = false;
        if (tasks.empty())
            idle.notify_all();
    }
}
