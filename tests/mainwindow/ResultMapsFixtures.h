#pragma once

#include "analysis/Analyzed2DRes.h"
#include "analysis/BlockRun.h"
#include "mainwindow/ResultMaps.h"

#include <memory>
#include <vector>

namespace ResultMapsFixtures {

// Owns the maps a ResultMaps points to: R reference slots, E elements, and
// every other map a scan fills; which of them take part is the test's to set.
struct MapStore
{
    std::vector<std::unique_ptr<Analyzed2DRes>> owned;
    ResultMaps maps;

    Analyzed2DRes *make(const QString &name)
    {
        owned.push_back(std::make_unique<Analyzed2DRes>(name));
        return owned.back().get();
    }
    MapStore(int slotCount, int elements)
    {
        for (int k = 0; k < 2 * slotCount; ++k)
            maps.lcfMaps.append(make(QStringLiteral("lcf%1").arg(k)));
        maps.lcfSlotCounts = QList<bool>(slotCount, false);
        maps.zansa = make("a2d Zansa");
        maps.dEdgeMap = make("a2d dEdge");
        for (int k = 0; k < ElemData::ResultKinds * elements; ++k)
            maps.elemMaps.append(make(QStringLiteral("elem%1").arg(k)));
        maps.elemMaps.append(make("a2d ElemsCor"));
        maps.elemMaps.append(make("a2d ElemsCorTh"));
        maps.raDMut = make("a2d DMut");
        maps.raRest = make("a2d Rest");
        maps.raRatio = make("a2d Rati");
        maps.fvMap = make("a2d FV");
    }
};

// One block of a run as a block's own record takes it: the LCF values only
// when the run fitted, the correlation and its threshold as given.
inline ResultMaps::Answers answersOf(const BlockRun::Answer &r, bool lcf, double correlation, double threshold)
{
    ResultMaps::Answers a;
    if (lcf) {
        a.lcfAmounts = r.lcfAmounts;
        a.lcfFractions = r.lcfFractions;
        a.z = r.z;
    }
    a.dEdge = r.dEdge;
    for (int k = 0; k < ElemData::ResultKinds; ++k)
        a.elem[k] = r.elem[k];
    a.correlation = correlation;
    a.correlationThreshold = threshold;
    a.raDMut = r.raDMut;
    a.raRest = r.raRest;
    return a;
}

} // namespace ResultMapsFixtures
