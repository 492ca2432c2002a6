#pragma once

#include "analysis/AnalyzeCond.h"
#include "analysis/BlockRun.h"
#include "analysis/ElemData.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class Analyzed2DRes;
class MemoryClaim;

// The result maps a 2D analysis fills, grouped by analysis, with the steps
// of the scan that only touch maps: laying them over the scan condition and
// numbering them, recording one block's answers, the residual-absorption
// ratio map, rendering and the list of pictures the auto-save writes. The
// maps belong to the analyzer panel; this only points to them (null entries
// are skipped everywhere). The thread of the maps it points to: the GUI
// thread for the panel's; a scan's recorder points one to its own maps in
// its thread (withMaps, ScanRecorder).
class ResultMaps
{
public:
    // The analyses that take part.
    bool lcf = false;
    bool dEdge = false;
    bool elems = false;
    bool ra = false;
    bool fv = false;

    // LCF: 2 R maps for R reference slots, the amounts of slots 0 .. R-1
    // then their fractions; lcfSlotCounts[j] tells whether slot j takes part
    // in a fit (its Use box checked and a file chosen).
    QList<Analyzed2DRes *> lcfMaps;
    QList<bool> lcfSlotCounts;
    Analyzed2DRes *zansa = nullptr;  // "a2d Zansa", fit goodness
    Analyzed2DRes *dEdgeMap = nullptr;  // "a2d dEdge"
    // 7 E + 2 maps for E elements: kind k of element i at k E + i (kinds
    // dmut, normalised dmut, post mean, pre mean, edge shift, ROI, ROI /
    // dmut), then "a2d ElemsCor" and "a2d ElemsCorTh".
    QList<Analyzed2DRes *> elemMaps;
    Analyzed2DRes *raDMut = nullptr;  // "a2d DMut"
    Analyzed2DRes *raRest = nullptr;  // "a2d Rest"
    Analyzed2DRes *raRatio = nullptr; // "a2d Rati"
    Analyzed2DRes *fvMap = nullptr;   // "a2d FV"

    // One block's answers, as the analysis worker left them.
    struct Answers {
        QList<double> lcfAmounts;    // one per counting slot, in slot order
        QList<double> lcfFractions;
        double z = 0;
        double dEdge = 0;
        QList<double> elem[ElemData::ResultKinds];  // per element, kinds as above
        double correlation = 0;
        double correlationThreshold = 0;
        double raDMut = 0;
        double raRest = 0;
    };

    int elementCount() const
    {
        return elemMaps.size() >= 2 ? int((elemMaps.size() - 2) / ElemData::ResultKinds) : 0;
    }

    // The maps that take part, in the order of their numbers (below).
    QList<Analyzed2DRes *> takingPart() const;
    // The memory the maps that take part take laid over cond
    // (Analyzed2DRes::bytesFor), and what they hold now, which the scan
    // frees before it lays them: a claim of the one may count the other as
    // free. Body2DAnalysisMapsTest::scanClaimsItsMemory holds both, over every
    // kind of map a scan lays.
    qint64 bytesFor(const AnalyzeCond &cond) const;
    qint64 heldBytes() const;
    // The same layout (what takes part, the slots that count) over other
    // maps: the i-th map of takingPart() replaced by maps[i], the maps that
    // take no part by none.
    ResultMaps withMaps(const QList<Analyzed2DRes *> &maps) const;
    // Numbers the maps that take part from 0 in the order LCF amounts,
    // fractions, Zansa; dEdge; element maps, ElemsCor, ElemsCorTh; DMut,
    // Rest, Rati; FV. Returns the count of numbers given.
    int number();
    // setCond(cond) on every map that takes part (zeroed buffers, in the
    // calling thread) and number(). Every map's buffers are freed before
    // the first is laid; their memory comes from claim (granted for
    // bytesFor(cond)) when given. Returns the count of numbers given.
    int prepare(const AnalyzeCond &cond, MemoryClaim *claim = nullptr);
    // lcfSlotCounts from the panels a fit took part in (lcfPanels of a run
    // or of a request set): slot j counts when it is among them.
    void takeLcfSlotsOf(const QList<int> &lcfPanels);
    // Whether map is one of those that take part (null: false).
    bool takesPart(const Analyzed2DRes *map) const;
    // Writes the answers into the block at c's cursor of every map that
    // takes part. Lists shorter than the maps leave the missing blocks at 0.
    void record(const AnalyzeCond &c, const Answers &a);
    // The blocks of a run, walked from cursor's block on (the cursor is
    // stepped past each), as record writes them block by block: a block
    // without points is recorded nowhere, the LCF values are the run's when
    // it fitted (else no amount and a Zansa of 0), the correlation and its
    // threshold are those given for every block. Each map takes its blocks
    // in walk order, one map after another: every map's values, range and
    // surface fit are record's, bit for bit
    // (Body2DAnalysisRunsTest::runsGiveThePlainMaps). Returns the count of
    // blocks with points.
    qint64 recordRun(AnalyzeCond &cursor, const BlockRun::Answers &run, double correlation,
                     double correlationThreshold);
    // The ratio map of the residual absorption, every pixel of the Rest
    // map: m = the smallest Rest value over all its pixels, then per pixel
    // (r - m) / (d + r - m), d = 0 outside the DMut map, and 0 where that
    // denominator is 0 (no NaN or infinity in the map); the ratio map's
    // range and surface fit are this computation's alone. Nothing when the
    // Rest map holds no value.
    static void computeRatio(const Analyzed2DRes &rest, const Analyzed2DRes &dmut, Analyzed2DRes &ratio);
    // Renders every map that takes part but the feature values' (the ratio
    // computed before the first map of the residual absorption). goOn, when
    // given, is asked before each map: false leaves the rest without a
    // picture.
    void generateImages(const std::function<bool()> &goOn = {});
    // Renders only the map on show (the ratio computed first when it is the
    // ratio map): the refresh at row changes of a scan, which leaves the
    // final generateImages the same. Nothing for null.
    void generateShownImage(Analyzed2DRes *shown);
    // The pictures the auto-save writes, in order: (sub-folder, map).
    QList<QPair<QString, Analyzed2DRes *>> autoSaveEntries() const;
    // The auto-save: creates baseFolder (relative to the working directory
    // when relative) and saves the rendered picture of every entry as
    // sub-folder/N.png (SaveDataFiles::saveAnImg). The paths written, in
    // order; those that could not be written go to unwritten, when given,
    // and why the first of them was not (the system's words, empty when
    // unsaid) to firstWhy, when given.
    // An empty baseFolder, or one that cannot be made or entered, gets
    // nothing written anywhere (folderUnusable := true, when given; why the
    // folder could not be made, in the system's words, to firstWhy; empty
    // for an empty baseFolder: WholeFile::makeFolder). goOn,
    // when given, is asked before each picture: false leaves the rest
    // unwritten and uncounted (a picture is written whole or not at all,
    // WholeFile). A picture that was never made (its memory refused) is
    // neither written nor unwritten.
    QStringList saveImages(const QString &baseFolder, const QString &baseName, const QString &addTag,
                           QStringList *unwritten = nullptr, bool *folderUnusable = nullptr,
                           const std::function<bool()> &goOn = {}, QString *firstWhy = nullptr) const;

private:
    // Calls f(j, k) for every LCF slot j that counts, k its rank among
    // them: the k-th counting slot takes the k-th answers of a fit.
    template<class F> void forEachCountingLcfSlot(F f) const
    {
        const qsizetype slotCount = lcfMaps.size() / 2;
        qsizetype k = 0;
        for (qsizetype j = 0; j < slotCount; ++j) {
            if (j >= lcfSlotCounts.size() || !lcfSlotCounts.at(j))
                continue;
            f(j, k);
            ++k;
        }
    }
};
