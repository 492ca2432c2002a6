#pragma once

#include <QMetaType>

// The suggested-element settings of a spectrum analysis: where the edge is
// expected and how much jump counts as an edge. Its defaults are those of
// every new XafsSpectrum. A plain value, carried through queued signals.
class SuggestElm
{
public:
    bool use = false;          // the suggestion steers the edge search
    qint32 Z = 29;             // atomic number
    qint32 edge = 0;           // 0 K, 1 LI, 2 LII, 3 LIII
    double E0 = 8984.36029;    // expected edge energy, eV
    double low = -20;          // edge window start, eV from E0; end of the pre-edge fit from the found edge
    double high = +20;         // edge window end, eV from E0; start of the post-edge fit from the found edge
    double noiseFactor = 1.0;  // the jump must exceed this many line residuals

    // Registers the type for queued connections; call once before connecting.
    static void registerMetaType();
};

Q_DECLARE_METATYPE(SuggestElm)
