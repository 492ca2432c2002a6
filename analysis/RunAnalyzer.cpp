#include "analysis/RunAnalyzer.h"

#include "analysis/AnalyzeProc.h"
#include "analysis/AnalyzerMath.h"

#include <QThread>

#include <algorithm>
#include <atomic>

// One thread's analysis worker and the spectra it refills for every block,
// so that a block allocates nothing once they have grown.
struct RunAnalyzer::Kernel
{
    AnalyzeProc proc;
    XafsSpectrum s;
    XafsSpectrum limited;
    FeatureValue fv;

    Kernel()
    {
        // The feature value is only signalled; caught where it is made.
        QObject::connect(&proc, &AnalyzeProc::finishedAFV, &proc, [this](FeatureValue v) { fv = v; },
                         Qt::DirectConnection);
    }
};

RunAnalyzer::RunAnalyzer(int threadsWanted)
    : threads(threadsWanted > 0 ? threadsWanted : std::max(1, QThread::idealThreadCount()))
{
    pool.setMaxThreadCount(std::max(1, threads - 1));
}

RunAnalyzer::~RunAnalyzer()
{
    pool.waitForDone();
}

std::shared_ptr<BlockRun::Answers> RunAnalyzer::analyze(const BlockRun &run, bool lcfOld, bool plainReading)
{
    auto answers = std::make_shared<BlockRun::Answers>();
    answers->id = run.id;
    answers->sel = run.sel;
    answers->lcfPanels = run.lcfPanels;
    const int n = run.blockCount();
    answers->blocks.resize(size_t(n));
    if (n == 0)
        return answers;

    // A thread for every few blocks at most: a short run is not worth waking many.
    const int used = std::clamp(n / 4, 1, threads);
    while (int(kernels.size()) < used)
        kernels.push_back(std::make_unique<Kernel>());
    for (int t = 0; t < used; ++t) {
        AnalyzeProc &p = kernels[size_t(t)]->proc;
        p.lcfOld = lcfOld;
        p.plainReading = plainReading;
        p.contAccess = run.contAccess;
    }

    std::atomic<int> next{0};
    auto work = [&](Kernel &k) {
        for (int b = next.fetch_add(1); b < n; b = next.fetch_add(1)) {
            analyzeBlock(k, run, b, answers->blocks[size_t(b)]);
            if (b == n - 1 && run.sel.lcf)
                answers->fitCurve = k.proc.fitCurve;
        }
    };
    for (int t = 1; t < used; ++t) {
        Kernel *k = kernels[size_t(t)].get();
        pool.start([&work, k] { work(*k); });
    }
    work(*kernels[0]);
    pool.waitForDone();
    return answers;
}

void RunAnalyzer::analyzeBlock(Kernel &k, const BlockRun &run, int b, BlockRun::Answer &out) const
{
    // The block's spectrum as XafsSpectrum(mu, name, bgType, shift, sElm)
    // makes it of the spectrum mu its points were appended to.
    XafsSpectrum &s = k.s;
    s.points.clear();
    s.resetBounds();
    run.appendPoints(b, s);
    s.reanalyze(run.name, run.bgType, run.shifts[size_t(b)], run.sElm);

    AnalyzeProc &p = k.proc;
    if (run.sel.lcf) {
        // The panel's "limited-S" copy of the spectrum.
        static_cast<Spectrum &>(k.limited) = AnalyzerMath::pointsInRange(s, run.sE0, run.eE0);
        k.limited.reanalyze(QStringLiteral("limited-S"), 1, s.eShift, SuggestElm());
        p.analyzeSpectrum0(k.limited, run.refs, nullptr, run.isMLCF, run.sE0, run.eE0, run.sElm);
        out.lcfAmounts = p.lcfAmounts;
        out.lcfFractions = p.lcfFractions;
        out.z = p.z;
        // Let go of the points it shares with s, which the next block refills.
        k.limited.points = QList<QPointF>();
    }
    if (run.sel.dEdge) {
        p.analyzeSpectrumDEdge0(s, run.sElm, run.isMidPoint, run.midRatio, run.dEdgeRef, run.cwRangeEV,
                                run.cwInitDEeV, run.cwMinDEeV);
        out.dEdge = p.dEdge;
    }
    if (run.sel.elems) {
        p.analyzeSpectrumElems0(s, run.elems, run.mainT, run.bg);
        out.elem[0] = p.elemDMut;
        out.elem[1] = p.elemNDMut;
        out.elem[2] = p.elemPostMean;
        out.elem[3] = p.elemPreMean;
        out.elem[4] = p.elemDE;
        out.elem[5] = p.elemROI;
        out.elem[6] = p.elemNROI;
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
