#include "mainwindow/ResultMaps.h"

#include "analysis/Analyzed2DRes.h"
#include "mainwindow/SaveDataFiles.h"

#include <QDir>

#include <algorithm>

namespace {

void setAt(Analyzed2DRes *m, const AnalyzeCond &c, double v)
{
    if (m)
        m->setData(c.ix, c.iy, c.xw, c.yw, v);
}

void setAt(Analyzed2DRes *m, const AnalyzeCond &c, const QList<double> &list, qsizetype k)
{
    if (k >= 0 && k < list.size())
        setAt(m, c, list.at(k));
}

} // namespace

QList<Analyzed2DRes *> ResultMaps::takingPart() const
{
    QList<Analyzed2DRes *> maps;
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
    maps.removeAll(nullptr);
    return maps;
}

qint64 ResultMaps::bytesFor(const AnalyzeCond &cond) const
{
    return takingPart().size() * Analyzed2DRes::bytesFor(cond.width, cond.height);
}

qint64 ResultMaps::heldBytes() const
{
    qint64 held = 0;
    for (const Analyzed2DRes *m : takingPart())
        held += m->heldBytes();
    return held;
}

int ResultMaps::prepare(const AnalyzeCond &cond, MemoryClaim *claim)
{
    const QList<Analyzed2DRes *> maps = takingPart();
    // All the old memory goes before any new is taken: the claim counted it
    // as free.
    for (Analyzed2DRes *m : maps)
        m->release();
    int n = 0;
    for (Analyzed2DRes *m : maps) {
        m->setCond(cond, claim);
        m->setNo(n++);
    }
    return n;
}

bool ResultMaps::takesPart(const Analyzed2DRes *map) const
{
    return map && takingPart().contains(map);
}

void ResultMaps::record(const AnalyzeCond &c, const Answers &a)
{
    if (lcf) {
        const qsizetype slotCount = lcfMaps.size() / 2;
        qsizetype k = 0;  // the k-th counting slot takes the k-th answers
        for (qsizetype j = 0; j < slotCount; ++j) {
            if (j >= lcfSlotCounts.size() || !lcfSlotCounts.at(j))
                continue;
            setAt(lcfMaps.at(j), c, a.lcfAmounts, k);
            setAt(lcfMaps.at(slotCount + j), c, a.lcfFractions, k);
            ++k;
        }
        setAt(zansa, c, a.z);
    }
    if (dEdge)
        setAt(dEdgeMap, c, a.dEdge);
    if (elems) {
        const int e = elementCount();
        for (int kind = 0; kind < ElemData::ResultKinds; ++kind)
            for (int i = 0; i < e; ++i)
                setAt(elemMaps.at(qsizetype(kind) * e + i), c, a.elem[kind], i);
        if (elemMaps.size() >= 2) {
            setAt(elemMaps.at(elemMaps.size() - 2), c, a.correlation);
            setAt(elemMaps.at(elemMaps.size() - 1), c,
                  a.correlation >= a.correlationThreshold ? a.correlation : 0.0);
        }
    }
    if (ra) {
        setAt(raDMut, c, a.raDMut);
        setAt(raRest, c, a.raRest);
    }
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
    double m = 1e300;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            m = std::min(m, rest.valueAt(x, y));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double r = rest.valueAt(x, y);
            const double d = dmut.valueAt(x, y);
            const double den = d + r - m;
            ratio.setData(x, y, 0, 0, den != 0 ? (r - m) / den : 0.0);
        }
}

void ResultMaps::generateImages()
{
    auto gen = [](Analyzed2DRes *m) {
        if (m)
            m->genImg();
    };
    if (lcf) {
        std::for_each(lcfMaps.begin(), lcfMaps.end(), gen);
        gen(zansa);
    }
    if (dEdge)
        gen(dEdgeMap);
    if (elems)
        std::for_each(elemMaps.begin(), elemMaps.end(), gen);
    if (ra) {
        if (raRest && raDMut && raRatio)
            computeRatio(*raRest, *raDMut, *raRatio);
        gen(raDMut);
        gen(raRest);
        gen(raRatio);
    }
}

void ResultMaps::generateShownImage(Analyzed2DRes *shown)
{
    if (!shown)
        return;
    if (shown == raRatio && ra && raRest && raDMut)
        computeRatio(*raRest, *raDMut, *raRatio);
    shown->genImg();
}

QStringList ResultMaps::saveImages(const QString &baseFolder, const QString &baseName, const QString &addTag,
                                   QStringList *unwritten, bool *folderUnusable) const
{
    if (folderUnusable)
        *folderUnusable = false;
    // Only the folder the user named: pictures written anywhere else could
    // replace files that have nothing to do with the scan.
    QDir dir = QDir::current();
    if (baseFolder.isEmpty() || !dir.mkpath(baseFolder) || !dir.cd(baseFolder)) {
        if (folderUnusable)
            *folderUnusable = true;
        return {};
    }
    QStringList written;
    for (const auto &e : autoSaveEntries()) {
        QString failed;
        const QString path = SaveDataFiles::saveAnImg(dir, e.first, baseName, addTag, e.second->img(), &failed);
        if (!path.isEmpty())
            written << path;
        else if (unwritten && !failed.isEmpty())
            *unwritten << failed;
    }
    return written;
}

QList<QPair<QString, Analyzed2DRes *>> ResultMaps::autoSaveEntries() const
{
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
