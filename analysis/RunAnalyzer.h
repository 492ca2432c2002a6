#pragma once

#include "analysis/BlockRun.h"

#include <QThreadPool>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// Analyses the blocks of runs on a pool of threads. A run is cut into
// chunks of blocks; each chunk runs, in an analysis kernel of its own (an
// AnalyzeProc that never leaves that role), the analyses a request set would
// carry, in the request set's order, so every block's results are the bits
// one request set per block gives, whatever thread took it. Several runs may
// be under way at once; each is answered when its last chunk is done, so
// runs can be answered out of the order they were started in.
//
// Owned by the analysis worker and started from its thread, which never
// waits for a run; the pool, the kernels and the lock that hands the kernels
// out are its own and are shared with no other thread.
class RunAnalyzer
{
public:
    using Done = std::function<void(std::shared_ptr<const BlockRun::Answers>)>;

    // threads: the pool's size (0: one less than the machine's ideal thread
    // count, which leaves a core to the main window building runs). done
    // is called once per run, from a pool thread (or from start for a run
    // without blocks).
    RunAnalyzer(int threads, Done done);
    // Waits for the runs under way (their done is still called).
    ~RunAnalyzer();
    RunAnalyzer(const RunAnalyzer &) = delete;
    RunAnalyzer &operator=(const RunAnalyzer &) = delete;

    // lcfOld as the run carries it, plainReading as the worker holds it when
    // the run starts.
    void start(std::shared_ptr<const BlockRun> run, bool lcfOld, bool plainReading);
    int threadCount() const { return threads; }
    // The pool's size when none is asked for: one less than the machine's
    // ideal thread count (at least one).
    static int defaultThreads();

private:
    struct Kernel;
    struct Job;
    void runChunk(const std::shared_ptr<Job> &job, int first, int end);
    void analyzeBlock(Kernel &k, const BlockRun &run, int b, BlockRun::Answer &out) const;

    int threads;
    Done done;
    std::mutex kernelLock;  // guards spare
    std::vector<std::unique_ptr<Kernel>> spare;
    int kernelCount = 0;  // made so far (start's thread only)
    QThreadPool pool;
};
