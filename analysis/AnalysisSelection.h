#pragma once

// Which analyses a request set carries: a snapshot of the analyzer panel's
// enabling boxes, taken when a 2D analysis starts (and used for its every
// point) or when a single spectrum is analysed. All false when the panel is
// not in its 2D-analysis mode. The main window sizes and fills its result
// maps from the same snapshot, so a box ticked during a scan changes neither
// side's lists.
class AnalysisSelection
{
public:
    bool lcf = false;   // LCF / MLCF
    bool dEdge = false; // edge position
    bool elems = false; // element analysis
    bool ra = false;    // residual absorption
    bool fv = false;    // feature values

    int count() const { return int(lcf) + int(dEdge) + int(elems) + int(ra) + int(fv); }
    bool any() const { return count() > 0; }
    bool operator==(const AnalysisSelection &o) const
    {
        return lcf == o.lcf && dEdge == o.dEdge && elems == o.elems && ra == o.ra && fv == o.fv;
    }
};
