#include "analysis/RunAnalyzer.h"

#include "analysis/AnalyzeProc.h"
#include "analysis/AnalyzerMath.h"
#include "input/StackBoxSums.h"

#include <QThread>

#include <algorithm>
#include <atomic>

namespace {

// Whether AnalyzerMath::pointsInRange(s, lo, hi) keeps every point of a
// spectrum whose energies are these.
bool keepsEveryPoint(const std::vector<double> &energies, double lo, double hi)
{
    for (const double e : energies) {
        if (!(e >= lo && e <= hi))
            return false;
    }
    return true;
}

} // namespace

// One analysis worker and the spectra it refills for every block, so that a
// block allocates nothing once they have grown.
struct RunAnalyzer::Kernel
{
    AnalyzeProc proc;
    XafsSpectrum s;
    XafsSpectrum limited;
    FeatureValue fv;
    // The values of the chunk's blocks when the run has them read here,
    // from block `first` on.
    std::vector<double> values;
    int first = 0;
    // Whether the LCF range keeps every point of the run's blocks (all of
    // which have the run's energies or no point at all).
    bool keepsEveryPoint = false;

    Kernel()
    {
        // Nobody listens to a kernel's answers; they are read after each call.
        proc.emitsAnswers = false;
        // The feature value is only signalled; caught where it is made.
        QObject::connect(&proc, &AnalyzeProc::finishedAFV, &proc, [this](FeatureValue v) { fv = v; },
                         Qt::DirectConnection);
    }
};

// A run under way: its chunks still to finish.
struct RunAnalyzer::Job
{
    std::shared_ptr<const BlockRun> run;
    std::shared_ptr<BlockRun::Answers> answers;
    std::atomic<int> chunksLeft{0};
    bool lcfOld = false;
    bool plainReading = false;
};

RunAnalyzer::RunAnalyzer(int threadsWanted, Done done)
    : threads(threadsWanted > 0 ? threadsWanted : defaultThreads()), done(std::move(done))
{
    pool.setMaxThreadCount(threads);
}

int RunAnalyzer::defaultThreads()
{
    return std::max(1, QThread::idealThreadCount() - 1);
}

RunAnalyzer::~RunAnalyzer()
{
    pool.waitForDone();
}

void RunAnalyzer::start(std::shared_ptr<const BlockRun> run, bool lcfOld, bool plainReading)
{
    auto job = std::make_shared<Job>();
    job->answers = std::make_shared<BlockRun::Answers>();
    job->answers->id = run->id;
    job->answers->seq = run->seq;
    job->answers->sel = run->sel;
    job->answers->lcfPanels = run->lcfPanels;
    const int n = run->blockCount();
    job->answers->blocks.resize(size_t(n));
    job->run = std::move(run);
    job->lcfOld = lcfOld;
    job->plainReading = plainReading;
    if (n == 0) {
        done(job->answers);
        return;
    }

    // Chunks small enough to share a run among the threads, large enough to
    // keep the hand-over cheap.
    const int chunk = std::clamp(n / (2 * threads), 1, StackBoxSums::runChunkBlocks);
    const int chunks = (n + chunk - 1) / chunk;
    // Every chunk in flight finds a kernel; they are made here, in one thread.
    {
        std::lock_guard<std::mutex> lock(kernelLock);
        while (kernelCount < threads) {
            spare.push_back(std::make_unique<Kernel>());
            ++kernelCount;
        }
    }
    job->chunksLeft.store(chunks);
    for (int c = 0; c < chunks; ++c) {
        const int first = c * chunk;
        const int end = std::min(n, first + chunk);
        pool.start([this, job, first, end] { runChunk(job, first, end); });
    }
}

void RunAnalyzer::runChunk(const std::shared_ptr<Job> &job, int first, int end)
{
    std::unique_ptr<Kernel> k;
    {
        // The pool runs at most `threads` chunks at once, so one is spare.
        std::lock_guard<std::mutex> lock(kernelLock);
        k = std::move(spare.back());
        spare.pop_back();
    }
    AnalyzeProc &p = k->proc;
    p.lcfOld = job->lcfOld;
    p.plainReading = job->plainReading;
    p.contAccess = job->run->contAccess;
    const int n = job->run->blockCount();
    k->keepsEveryPoint = keepsEveryPoint(job->run->energies, job->run->sE0, job->run->eE0);
    if (job->run->readValues) {
        k->values.resize(size_t(end - first) * job->run->energies.size());
        k->first = first;
        job->run->readValues(first, end, k->values.data());
    }
    for (int b = first; b < end; ++b) {
        // Only the last block's fit curve is kept.
        p.analyzeFitCurve = b == n - 1;
        analyzeBlock(*k, *job->run, b, job->answers->blocks[size_t(b)]);
        if (b == n - 1 && job->run->sel.lcf)
            job->answers->fitCurve = p.fitCurve;
    }
    {
        std::lock_guard<std::mutex> lock(kernelLock);
        spare.push_back(std::move(k));
    }
    // The last chunk's release orders every chunk's writes before the answer.
    if (job->chunksLeft.fetch_sub(1, std::memory_order_acq_rel) == 1)
        done(job->answers);
}

void RunAnalyzer::analyzeBlock(Kernel &k, const BlockRun &run, int b, BlockRun::Answer &out) const
{
    // The block's spectrum as XafsSpectrum(mu, name, bgType, shift, sElm)
    // makes it of the spectrum mu its points were appended to.
    XafsSpectrum &s = k.s;
    run.setPoints(b, s, run.readValues ? k.values.data() + size_t(b - k.first) * run.energies.size() : nullptr);
    s.reanalyze(run.name, run.bgType, run.shifts[size_t(b)], run.sElm);
    out.hasPoints = !s.points.isEmpty();

    AnalyzeProc &p = k.proc;
    if (run.sel.lcf) {
        // The panel's copy of the spectrum (AnalyzeProc::lcfTarget): straight
        // lines of form 1, no suggested element. When the range keeps every point
        // and s was analysed with those very settings, the copy's analysis
        // is s's own, and it differs from s only in its name and suggested
        // element, which the fit does not read: s is fitted as it stands.
        const bool same = run.bgType == 1 && !run.sElm.use
                          && (s.points.isEmpty()
                              || (k.keepsEveryPoint && size_t(s.points.size()) == run.energies.size()));
        if (same) {
            p.analyzeSpectrum0(s, run.refs, nullptr, run.isMLCF, run.sE0, run.eE0, run.sElm);
        } else {
            AnalyzeProc::lcfTarget(s, run.sE0, run.eE0, k.limited);
            p.analyzeSpectrum0(k.limited, run.refs, nullptr, run.isMLCF, run.sE0, run.eE0, run.sElm);
            // Let go of the list it shares with s, which the next block refills.
            k.limited.points = QList<QPointF>();
        }
        // Handed over: the kernel's next fit fills lists of its own.
        out.lcfAmounts = std::move(p.lcfAmounts);
        out.lcfFractions = std::move(p.lcfFractions);
        out.z = p.z;
    }
    if (run.sel.dEdge) {
        p.analyzeSpectrumDEdge0(s, run.sElm, run.isMidPoint, run.midRatio, run.dEdgeRef, run.cwRangeEV,
                                run.cwInitDEeV, run.cwMinDEeV);
        out.dEdge = p.dEdge;
    }
    if (run.sel.elems) {
        p.analyzeSpectrumElems0(s, run.elems, run.mainT, run.bg);
        p.elemResults(out.elem);
    }
    if (run.sel.ra) {
        p.analyzeSpectrumRA(s, run.raFactor, run.atEV);
        out.raDMut = p.raDMut;
        out.raRest = p.raRest;
    }
    if (run.sel.fv) {
        p.analyzeSpectrumFV(s, run.sElm, run.fvEStep, run.fvElimReg, run.contAccess);
        out.fv = k.fv;
    }
}
