// A block run analysed on the pool gives, block by block, the bits of one
// request set per block as the analyzer panel sends it (the block's
// spectrum, its "limited-S" copy over the LCF range, the fit, the edge
// position, the residual absorption), and the run keeps the last block's
// fit curve as that block's request leaves it. The rows cover the cases
// where the limited copy is analysed differently from the spectrum: a range
// that drops a point, other line forms, a suggested element; and runs whose
// fit curves the goodness reads between their points (two images at one
// energy), with a block without points. The fits are also read the plain way.

#include <QtTest>

#include <future>
#include <memory>

#include "analysis/AnalysisFixtures.h"
#include "analysis/AnalyzeProc.h"
#include "analysis/AnalyzerMath.h"
#include "analysis/BlockRun.h"
#include "analysis/RunAnalyzer.h"
#include "common/TestUtil.h"
#include "spectra/SpectrumBits.h"

using namespace AnalysisFixtures;
using TestUtil::sameBits;

namespace {

constexpr int energies = 100;

double energyOf(int k)
{
    return 8900 + 2.0 * k;
}

// Two edges mixed in a proportion that changes from block to block, on a
// sloping background with a ripple.
double muAt(int b, int k)
{
    const double e = energyOf(k);
    const double f = (b % 7) / 6.0;
    const double ripple = 0.002 * (((b * 37 + k * 11) % 17) - 8);
    return 0.1 + 2e-4 * k + (0.5 + 0.01 * b) * (f * smoothStep(e, 8995, 6) + (1 - f) * smoothStep(e, 9005, 6))
           + ripple;
}

bool sameList(const QList<double> &a, const QList<double> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); i++) {
        if (!sameBits(a[i], b[i]))
            return false;
    }
    return true;
}

} // namespace

class RunAnalyzerTest : public QObject
{
    Q_OBJECT

private slots:
    void blocksAsSingleRequests_data();
    void blocksAsSingleRequests();
};

void RunAnalyzerTest::blocksAsSingleRequests_data()
{
    QTest::addColumn<double>("sE0");
    QTest::addColumn<double>("eE0");
    QTest::addColumn<int>("bgType");
    QTest::addColumn<bool>("suggest");
    QTest::addColumn<bool>("mlcf");
    QTest::addColumn<double>("shift");
    QTest::addColumn<int>("threads");
    // Two images at one energy, and a block without points.
    QTest::addColumn<bool>("uneven");
    QTest::newRow("range keeps every point") << 0.0 << 30000.0 << 1 << false << false << 0.0 << 1 << false;
    QTest::newRow("range keeps every point, three threads") << 0.0 << 30000.0 << 1 << false << false << 0.0 << 3 << false;
    QTest::newRow("range keeps every point, shifted") << 0.0 << 30000.0 << 1 << false << false << 1.5 << 2 << false;
    QTest::newRow("range keeps every point, MLCF") << 0.0 << 30000.0 << 1 << false << true << 0.0 << 2 << false;
    QTest::newRow("range drops the first point") << 8901.0 << 30000.0 << 1 << false << false << 0.0 << 2 << false;
    QTest::newRow("range drops the last point") << 0.0 << 9097.0 << 1 << false << false << 0.0 << 2 << false;
    QTest::newRow("Victoreen lines") << 0.0 << 30000.0 << 0 << false << false << 0.0 << 2 << false;
    QTest::newRow("straight lines without join") << 0.0 << 30000.0 << 2 << false << false << 0.0 << 2 << false;
    QTest::newRow("suggested element") << 0.0 << 30000.0 << 1 << true << false << 0.0 << 2 << false;
    QTest::newRow("repeated energy, a block without points")
        << 0.0 << 30000.0 << 1 << false << false << 0.0 << 2 << true;
    QTest::newRow("repeated energy, MLCF, range drops a point")
        << 8901.0 << 30000.0 << 1 << false << true << 1.5 << 2 << true;
}

void RunAnalyzerTest::blocksAsSingleRequests()
{
    QFETCH(double, sE0);
    QFETCH(double, eE0);
    QFETCH(int, bgType);
    QFETCH(bool, suggest);
    QFETCH(bool, mlcf);
    QFETCH(double, shift);
    QFETCH(int, threads);
    QFETCH(bool, uneven);

    QTemporaryDir dir;
    auto run = std::make_shared<BlockRun>();
    run->name = QStringLiteral("Body-AaP");
    run->bgType = bgType;
    run->sElm.use = suggest;
    run->sElm.E0 = 9000;
    run->sElm.low = -15;
    run->sElm.high = 25;
    const int blocks = 23;
    for (int k = 0; k < energies; k++)
        run->energies.push_back(energyOf(uneven && k == 50 ? k - 1 : k));
    for (int b = 0; b < blocks; b++) {
        for (int k = 0; k < energies; k++)
            run->values.push_back(muAt(b, k));
        run->present.push_back(uneven && b == 5 ? 0 : 1);
        run->shifts.push_back(shift * (b % 3));
    }
    run->sel.lcf = true;
    run->sel.dEdge = true;
    run->sel.ra = true;
    run->refs = {referenceAt(dir.filePath(QStringLiteral("r1.dat")), 8995, 0.1),
                 referenceAt(dir.filePath(QStringLiteral("r2.dat")), 9005, 0.1)};
    run->lcfPanels = {0, 1};
    run->isMLCF = mlcf;
    run->sE0 = sE0;
    run->eE0 = eE0;
    run->isMidPoint = true;
    run->midRatio = 0.4;
    run->raFactor = 0.5;
    run->atEV = 9010;

    std::promise<std::shared_ptr<const BlockRun::Answers>> answered;
    {
        RunAnalyzer pool(threads, [&](std::shared_ptr<const BlockRun::Answers> a) { answered.set_value(a); });
        pool.start(run, false, false);
    }
    const std::shared_ptr<const BlockRun::Answers> answers = answered.get_future().get();
    QCOMPARE(int(answers->blocks.size()), blocks);

    // One request set per block, as the panel sends it; the fits also read
    // the plain way.
    AnalyzeProc single;
    AnalyzeProc plain;
    plain.plainReading = true;
    for (int b = 0; b < blocks; b++) {
        // The block's points appended one by one, as the panel's spectrum
        // gets them.
        Spectrum mu;
        if (run->present[size_t(b)])
            for (size_t i = 0; i < run->energies.size(); ++i)
                mu.append(QPointF(run->energies[i], run->values[size_t(b) * run->energies.size() + i]));
        const XafsSpectrum s(mu, run->name, run->bgType, run->shifts[size_t(b)], run->sElm);
        const XafsSpectrum limited(AnalyzerMath::pointsInRange(s, sE0, eE0), QStringLiteral("limited-S"), 1,
                                   s.eShift, SuggestElm());
        single.analyzeSpectrum0(limited, run->refs, nullptr, mlcf, sE0, eE0, run->sElm);
        plain.analyzeSpectrum0(limited, run->refs, nullptr, mlcf, sE0, eE0, run->sElm);
        single.analyzeSpectrumDEdge0(s, run->sElm, true, run->midRatio, run->dEdgeRef, 0, 0, 0);
        single.analyzeSpectrumRA(s, run->raFactor, run->atEV);
        const BlockRun::Answer &a = answers->blocks[size_t(b)];
        QVERIFY2(sameList(a.lcfFractions, single.lcfFractions), qPrintable(QString::number(b)));
        QVERIFY2(sameList(a.lcfAmounts, single.lcfAmounts), qPrintable(QString::number(b)));
        QVERIFY2(sameBits(a.z, single.z), qPrintable(QString::number(b)));
        QVERIFY2(sameList(a.lcfFractions, plain.lcfFractions) && sameList(a.lcfAmounts, plain.lcfAmounts)
                     && sameBits(a.z, plain.z),
                 qPrintable(QStringLiteral("plain reading, block %1").arg(b)));
        QVERIFY2(sameBits(a.dEdge, single.dEdge), qPrintable(QString::number(b)));
        QVERIFY2(sameBits(a.raDMut, single.raDMut) && sameBits(a.raRest, single.raRest),
                 qPrintable(QString::number(b)));
    }
    QVERIFY(single.lcfFractions.size() == 2 && single.lcfFractions[0] != 0);
    QString d = SpectrumBits::diff(answers->fitCurve, single.fitCurve);
    QVERIFY2(d.isEmpty(), qPrintable(d));
    d = SpectrumBits::diff(answers->fitCurve, plain.fitCurve);
    QVERIFY2(d.isEmpty(), qPrintable(QStringLiteral("plain reading: ") + d));
}

QTEST_GUILESS_MAIN(RunAnalyzerTest)
#include "RunAnalyzerTest.moc"
