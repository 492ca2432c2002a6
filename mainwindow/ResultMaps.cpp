/*
 * Holds the result maps of each enabled result kind and drives them through a scan. takingPart
 * gives the enabled, non-null maps in a fixed order, and prepare, number, the byte counts and
 * generateImages all follow that order. record writes one block's answers and recordRun writes a
 * run of blocks at their walk positions. computeRatio derives the ratio map from the Rest and DMut
 * maps before images are made, and saveImages writes each map's image into a named folder.
 */
#include "mainwindow/ResultMaps.h"

#include "analysis/Analyzed2DRes.h"
#include "analysis/AnalyzerMath.h"
#include "frame/WholeFile.h"
#include "mainwindow/SaveDataFiles.h"

#include <QDir>

#include <algorithm>
#include <vector>

namespace {

// A null map is skipped, so a result with no map records nothing.
void setAt(Analyzed2DRes *m, const AnalyzeCond &c, double v)
{
    if (m)
        m->setData(c.ix, c.iy, c.xw, c.yw, v);
}

void setAt(Analyzed2DRes *m, const AnalyzeCond &c, const QList<double> &list, qsizetype k)
{
    // An index past the answer list leaves that entry unwritten instead of writing a default.
    if (k >= 0 && k < list.size())
        setAt(m, c, list.at(k));
}

} // namespace

QList<Analyzed2DRes *> ResultMaps::takingPart() const
{
    QList<Analyzed2DRes *> maps;
    // The order matters: withMaps matches maps by their index here, and number gives each map its
    // position here.
    if (lcf)
        maps << lcfMaps << zansa;
    if (dEdge)
        maps << dEdgeMap;
    if (elems)
        maps << elemMaps;
    if (ra)
        maps << raDMut << raRest << raRatio;
    if (fv)
        maps << fvMap;
    // Null entries are dropped, so indices count only the maps that exist.
    maps.removeAll(nullptr);
    return maps;
}

qint64 ResultMaps::bytesFor(const AnalyzeCond &cond) const
{
    // Every map taking part costs the same for one condition, so the total is the count times one
    // map's bytes.
    return takingPart().size() * Analyzed2DRes::bytesFor(cond.width, cond.height);
}

qint64 ResultMaps::heldBytes() const
{
    qint64 held = 0;
    for (const Analyzed2DRes *m : takingPart())
        held += m->heldBytes();
    return held;
}

ResultMaps ResultMaps::withMaps(const QList<Analyzed2DRes *> &maps) const
{
    const QList<Analyzed2DRes *> part = takingPart();
    // A map is replaced by the entry at its index in takingPart() within the given list. A null
    // map, a map outside this object's part, or an index past the list all give null.
    const auto other = [&](Analyzed2DRes *m) -> Analyzed2DRes * {
        const qsizetype i = m ? part.indexOf(m) : -1;
        return i >= 0 && i < maps.size() ? maps.at(i) : nullptr;
    };
    // The copy keeps the flags and slot counts; only the map pointers are swapped.
    ResultMaps r = *this;
    for (Analyzed2DRes *&m : r.lcfMaps)
        m = other(m);
    for (Analyzed2DRes *&m : r.elemMaps)
        m = other(m);
    for (Analyzed2DRes **m : {&r.zansa, &r.dEdgeMap, &r.raDMut, &r.raRest, &r.raRatio, &r.fvMap})
        *m = other(*m);
    return r;
}

int ResultMaps::number()
{
    int n = 0;
    for (Analyzed2DRes *m : takingPart())
        m->setNo(n++);
    return n;
}

int ResultMaps::prepare(const AnalyzeCond &cond, MemoryClaim *claim)
{
    const QList<Analyzed2DRes *> maps = takingPart();
    // All the old memory goes before any new is taken: the claim counted it
    // as free.
    for (Analyzed2DRes *m : maps)
        m->release();
    for (Analyzed2DRes *m : maps)
        m->setCond(cond, claim);
    // Returns the number of maps taking part, after renumbering them.
    return number();
}

void ResultMaps::takeLcfSlotsOf(const QList<int> &lcfPanels)
{
    for (qsizetype j = 0; j < lcfSlotCounts.size(); ++j)
        lcfSlotCounts[j] = lcfPanels.contains(int(j));
}

bool ResultMaps::takesPart(const Analyzed2DRes *map) const
{
    return map && takingPart().contains(map);
}

void ResultMaps::record(const AnalyzeCond &c, const Answers &a)
{
    if (lcf) {
        // lcfMaps holds the amount maps in its first half and the fraction maps in its second, so
        // slot j's fraction map is at slotCount + j.
        const qsizetype slotCount = lcfMaps.size() / 2;
        forEachCountingLcfSlot([&](qsizetype j, qsizetype k) {
            setAt(lcfMaps.at(j), c, a.lcfAmounts, k);
            setAt(lcfMaps.at(slotCount + j), c, a.lcfFractions, k);
        });
        setAt(zansa, c, a.z);
    }
    if (dEdge)
        setAt(dEdgeMap, c, a.dEdge);
    if (elems) {
        // elemMaps is laid out kind by kind with e entries per kind; e.g. e = 3 puts kind 1,
        // element 2 at index 5. The last two entries hold the correlation and its threshold
        // result.
        const int e = elementCount();
        for (int kind = 0; kind < ElemData::ResultKinds; ++kind)
            for (int i = 0; i < e; ++i)
                setAt(elemMaps.at(qsizetype(kind) * e + i), c, a.elem[kind], i);
        if (elemMaps.size() >= 2) {
            setAt(elemMaps.at(elemMaps.size() - 2), c, a.correlation);
            setAt(elemMaps.at(elemMaps.size() - 1), c,
                  AnalyzerMath::correlationReachingThreshold(a.correlation, a.correlationThreshold));
        }
    }
    // raRatio gets nothing here; computeRatio derives it from raRest and raDMut.
    if (ra) {
        setAt(raDMut, c, a.raDMut);
        setAt(raRest, c, a.raRest);
    }
}

qint64 ResultMaps::recordRun(AnalyzeCond &cursor, const BlockRun::Answers &run, double correlation,
                             double correlationThreshold)
{
    // The centres of the blocks with points, and which they are.
    std::vector<int> xs;
    std::vector<int> ys;
    std::vector<const BlockRun::Answer *> blocks;
    // cursor takes one step per block of the run, including blocks without points, so the caller's
    // cursor ends past the run and each recorded centre matches its block.
    const int xw = cursor.xw;
    const int yw = cursor.yw;
    for (const BlockRun::Answer &r : run.blocks) {
        // Blocks without points write no map entry.
        if (r.hasPoints) {
            xs.push_back(cursor.ix);
            ys.push_back(cursor.iy);
            blocks.push_back(&r);
        }
        cursor.step();
    }
    // One map's blocks in walk order: value(r, v) gives the block's value,
    // false where a list is too short to hold one.
    const auto fill = [&](Analyzed2DRes *m, const auto &value) {
        if (!m)
            return;
        double v = 0;
        for (size_t k = 0; k < blocks.size(); ++k)
            if (value(*blocks[k], v))
                m->setData(xs[k], ys[k], xw, yw, v);
    };
    const auto entry = [](const QList<double> &list, qsizetype k, double &v) {
        if (k < 0 || k >= list.size())
            return false;
        v = list.at(k);
        return true;
    };
    if (lcf) {
        const qsizetype slotCount = lcfMaps.size() / 2;
        // The amount and fraction maps are written only when the run selected LCF; zansa is still
        // written, with 0 for every block when LCF was not selected.
        if (run.sel.lcf)
            forEachCountingLcfSlot([&](qsizetype j, qsizetype k) {
                fill(lcfMaps.at(j), [&](const BlockRun::Answer &r, double &v) { return entry(r.lcfAmounts, k, v); });
                fill(lcfMaps.at(slotCount + j),
                     [&](const BlockRun::Answer &r, double &v) { return entry(r.lcfFractions, k, v); });
            });
        fill(zansa, [&](const BlockRun::Answer &r, double &v) {
            v = run.sel.lcf ? r.z : 0.0;
            return true;
        });
    }
    if (dEdge)
        fill(dEdgeMap, [](const BlockRun::Answer &r, double &v) {
            v = r.dEdge;
            return true;
        });
    if (elems) {
        const int e = elementCount();
        for (int kind = 0; kind < ElemData::ResultKinds; ++kind)
            for (int i = 0; i < e; ++i)
                fill(elemMaps.at(qsizetype(kind) * e + i),
                     [&](const BlockRun::Answer &r, double &v) { return entry(r.elem[kind], i, v); });
        if (elemMaps.size() >= 2) {
            // Every block with points gets the run's single correlation, and the last map gets its
            // thresholded value.
            fill(elemMaps.at(elemMaps.size() - 2), [&](const BlockRun::Answer &, double &v) {
                v = correlation;
                return true;
            });
            fill(elemMaps.at(elemMaps.size() - 1), [&](const BlockRun::Answer &, double &v) {
                v = AnalyzerMath::correlationReachingThreshold(correlation, correlationThreshold);
                return true;
            });
        }
    }
    if (ra) {
        fill(raDMut, [](const BlockRun::Answer &r, double &v) {
            v = r.raDMut;
            return true;
        });
        fill(raRest, [](const BlockRun::Answer &r, double &v) {
            v = r.raRest;
            return true;
        });
    }
    // Counts the blocks written, not the blocks walked.
    return qint64(blocks.size());
}

void ResultMaps::computeRatio(const Analyzed2DRes &rest, const Analyzed2DRes &dmut, Analyzed2DRes &ratio)
{
    const int w = rest.cond.width;
    const int h = rest.cond.height;
    // A Rest map that holds no value (no block recorded, or only NaN rests)
    // leaves the ratio map without one too: no pixel, range or surface fit
    // that no recorded block gave.
    if (!rest.holdsValues() || w <= 0 || h <= 0)
        return;
    // m is the smallest Rest value over the whole map. A NaN value leaves m unchanged, since
    // std::min keeps its first argument when the comparison fails.
    double m = 1e300;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m = std::min(m, rest.valueAt(x, y));
    // Computed anew each time (at the rows of a scan shown on time, at its
    // end): the range and the fit are those of this computation's values
    // alone, not of every one before.
    ratio.restartRecord();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double r = rest.valueAt(x, y);
            const double d = dmut.valueAt(x, y);
            const double den = d + r - m;
            // ratio = (r - m) / (d + r - m), or 0 when the denominator is 0; e.g. m 2, r 5, d 3
            // give 3 / 6 = 0.5. Each pixel is written with zero half sizes.
            ratio.setData(x, y, 0, 0, den != 0 ? (r - m) / den : 0.0);
        }
}

void ResultMaps::generateImages(const std::function<bool()> &goOn)
{
    for (Analyzed2DRes *m : takingPart()) {
        // fvMap gets no image here.
        if (m == fvMap)
            continue;
        // goOn is checked before each map; a false stops the loop and leaves the remaining maps
        // without fresh images.
        if (goOn && !goOn())
            return;
        // takingPart lists raDMut before raRatio, so recomputing the ratio here gives raRatio's
        // image, generated later in the loop, the fresh values.
        if (m == raDMut && raRest && raRatio)
            computeRatio(*raRest, *raDMut, *raRatio);
        m->genImg();
    }
}

void ResultMaps::generateShownImage(Analyzed2DRes *shown)
{
    if (!shown)
        return;
    // When the ratio map is the one shown, it is recomputed first so its image follows the current
    // Rest and DMut.
    if (shown == raRatio && ra && raRest && raDMut)
        computeRatio(*raRest, *raDMut, *raRatio);
    shown->genImg();
}

QStringList ResultMaps::saveImages(const QString &baseFolder, const QString &baseName, const QString &addTag,
                                   QStringList *unwritten, bool *folderUnusable,
                                   const std::function<bool()> &goOn, QString *firstWhy) const
{
    if (folderUnusable)
        *folderUnusable = false;
    // Only the folder the user named: pictures written anywhere else could
    // replace files that have nothing to do with the scan.
    QDir dir = QDir::current();
    QString folderWhy;
    // An empty name, or a folder that cannot be made or entered, returns no paths and puts the
    // folder's reason in firstWhy.
    if (baseFolder.isEmpty() || !WholeFile::makeFolder(baseFolder, &folderWhy) || !dir.cd(baseFolder)) {
        if (folderUnusable)
            *folderUnusable = true;
        if (firstWhy)
            *firstWhy = folderWhy;
        return {};
    }
    QStringList written;
    for (const auto &e : autoSaveEntries()) {
        if (goOn && !goOn())
            break;
        QString failed;
        QString why;
        const QString path =
            SaveDataFiles::saveAnImg(dir, e.first, baseName, addTag, e.second->img(), &failed, &why);
        // Written paths are collected. Among the failures, only named ones are listed, and
        // firstWhy gets the reason of the first one listed.
        if (!path.isEmpty()) {
            written << path;
        } else if (unwritten && !failed.isEmpty()) {
            if (unwritten->isEmpty() && firstWhy)
                *firstWhy = why;
            *unwritten << failed;
        }
    }
    return written;
}

QList<QPair<QString, Analyzed2DRes *>> ResultMaps::autoSaveEntries() const
{
    // Entries come in save order: DEdge, ZanSa, the LCF amounts then the fractions of the counted
    // slots, every element map, then the three ra maps. Null maps are skipped.
    QList<QPair<QString, Analyzed2DRes *>> out;
    auto add = [&out](const QString &sub, Analyzed2DRes *m) {
        if (m)
            out.append({sub, m});
    };
    if (dEdge)
        add(QStringLiteral("DEdge"), dEdgeMap);
    if (lcf) {
        add(QStringLiteral("ZanSa"), zansa);
        const qsizetype slotCount = lcfMaps.size() / 2;
        for (int kind = 0; kind < 2; ++kind)
            for (qsizetype j = 0; j < slotCount; ++j)
                if (j < lcfSlotCounts.size() && lcfSlotCounts.at(j))
                    add(QStringLiteral("LCF%1-%2").arg(j).arg(kind), lcfMaps.at(kind * slotCount + j));
    }
    if (elems) {
        for (qsizetype i = 0; i < elemMaps.size(); ++i)
            add(QStringLiteral("Elems%1").arg(i), elemMaps.at(i));
    }
    if (ra) {
        add(QStringLiteral("RAADMuT"), raDMut);
        add(QStringLiteral("RAARest"), raRest);
        add(QStringLiteral("RAARati"), raRatio);
    }
    return out;
}
