#pragma once

#include "analysis/AnalysisSelection.h"
#include "analysis/ElemBGValues.h"
#include "analysis/ElemData.h"
#include "analysis/FeatureValue.h"
#include "analysis/LCFRefData.h"
#include "spectra/SuggestElm.h"
#include "spectra/XafsSpectrum.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// A run of 2D-analysis blocks for the analysis worker: the blocks' absorption
// spectra and a snapshot of every parameter of the enabled analyses, exactly
// what one request set of the analyzer panel would carry for each block. The
// worker answers a run with one Answers, block by block in run order; the
// results are those one request set per block would leave (the same bits).
//
// Built in the GUI thread, then only read; it travels to the worker thread
// behind a shared pointer to const.
class BlockRun
{
public:
    // The sender's numbers of the run (its scan, its place in the scan);
    // the answers carry them.
    quint64 id = 0;
    quint64 seq = 0;

    // Spectra: block b has the points (energies[i], values[b n + i]) for
    // i < n = energies.size() when present[b], and no point otherwise.
    std::vector<double> energies;  // eV, one per I1 image
    std::vector<double> values;
    std::vector<char> present;
    // Or, when set, the values are read where the blocks are analysed:
    // `values` stays empty and readValues(first, end, out) writes the values
    // of the present blocks first .. end - 1 (block b at out + (b - first) n)
    // just before they are analysed. Called from several threads at once.
    std::function<void(int first, int end, double *out)> readValues;
    std::vector<double> shifts;  // energy shift of each block, eV
    QString name;                // of every block's spectrum
    int bgType = 1;              // 0 Victoreen lines, else straight lines
    SuggestElm sElm;

    AnalysisSelection sel;
    // LCF / MLCF: every reference panel's snapshot, the panels in use (in the
    // order of the worker's result lists), the form's choices.
    QList<LCFRefData> refs;
    QList<int> lcfPanels;
    bool isMLCF = false;
    bool lcfOld = false;  // the old LCF (when not MLCF)
    double sE0 = 0;  // LCF range, eV
    double eE0 = 0;
    // Edge position; cwRangeEV is the half range the worker takes.
    bool isMidPoint = true;
    double midRatio = 0.5;
    XafsSpectrum dEdgeRef;
    double cwRangeEV = 0;
    double cwInitDEeV = 0;
    double cwMinDEeV = 0;
    // Element analysis.
    QList<ElemData> elems;
    int mainT = 0;
    ElemBGValues bg;
    // Residual absorption.
    double raFactor = 0;
    double atEV = 0;
    // Feature values.
    double fvEStep = 0.01;
    double fvElimReg = 0;
    bool contAccess = true;

    int blockCount() const { return int(present.size()); }
    // Makes block b's points s's only points, with the bounds that appending
    // them to an empty spectrum gives; keeps the room of s's list. v, when
    // not null, holds the block's values instead of `values`.
    void setPoints(int b, Spectrum &s, const double *v = nullptr) const;

    // One block's results, as the worker's members hold them after the
    // block's request set.
    struct Answer
    {
        bool hasPoints = false;  // the block's spectrum had points
        QList<double> lcfAmounts;
        QList<double> lcfFractions;
        double z = 0;
        double dEdge = 0;
        QList<double> elem[ElemData::ResultKinds];  // dmut, normalised dmut, post mean, pre mean, edge shift, ROI, ROI / dmut
        double raDMut = 0;
        double raRest = 0;
        FeatureValue fv;
    };
    struct Answers
    {
        quint64 id = 0;
        quint64 seq = 0;
        AnalysisSelection sel;
        QList<int> lcfPanels;
        std::vector<Answer> blocks;
        XafsSpectrum fitCurve;  // the fit curve of the last block, when an LCF ran
    };
};

Q_DECLARE_METATYPE(std::shared_ptr<const BlockRun>)
Q_DECLARE_METATYPE(std::shared_ptr<const BlockRun::Answers>)
