#pragma once

#include "analysis/BlockRun.h"

#include <QThreadPool>

#include <memory>
#include <vector>

// Analyses the blocks of a run on a pool of threads: each thread takes the
// next block not yet taken and runs on it, in one analysis kernel of its own
// (an AnalyzeProc that never leaves that role), the analyses a request set
// would carry, in the request set's order. Every block's results are the
// bits one request set per block gives, whatever thread took it.
//
// Owned and called by the analysis worker in its thread; the pool and the
// kernels are its own and touch nothing of any other thread. analyze returns
// when every block is done.
class RunAnalyzer
{
public:
    // threads: the blocks analysed at once (the calling thread is one of
    // them); 0 takes the machine's ideal thread count.
    explicit RunAnalyzer(int threads = 0);
    ~RunAnalyzer();
    RunAnalyzer(const RunAnalyzer &) = delete;
    RunAnalyzer &operator=(const RunAnalyzer &) = delete;

    // lcfOld and plainReading as the worker holds them.
    std::shared_ptr<BlockRun::Answers> analyze(const BlockRun &run, bool lcfOld, bool plainReading);
    int threadCount() const { return threads; }

private:
    struct Kernel;
    void analyzeBlock(Kernel &k, const BlockRun &run, int b, BlockRun::Answer &out) const;

    int threads;
    std::vector<std::unique_ptr<Kernel>> kernels;
    QThreadPool pool;
};
