#pragma once

#include <QList>
#include <QMetaType>

// One target element of an element analysis, as a snapshot of its control's
// fields taken in the GUI thread when the request is sent. Energies in eV.
class ElemData
{
public:
    double edgeEnergy = 0; // tabulated edge energy E0
    double prePostDE = 0;  // half width dE of the pre- and post-edge windows
    double roiStart = 0;   // region of interest, start
    double roiEnd = 0;     // region of interest, end (excluded)
    double thDMut = 0;     // edge-jump threshold; jumps at or below it are not measured
    bool noNeg = false;    // a negative ROI is replaced by the background values

    // The results an element gets from each spectrum, one map each: edge
    // jump, normalised jump, post-edge mean, pre-edge mean, edge shift, ROI,
    // ROI over the jump (ElemCtrl::MapKind's order).
    static constexpr int ResultKinds = 7;
};

Q_DECLARE_METATYPE(ElemData)
