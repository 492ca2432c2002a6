#include "mainwindow/ScanRecorder.h"

#include "frame/MemoryBudget.h"

#include <utility>

ScanRecorder::ScanRecorder(const ResultMaps &maps, const AnalyzeCond &c, std::unique_ptr<MemoryClaim> mapsClaim)
    : cond(c)
    , claim(std::move(mapsClaim))
{
    QList<Analyzed2DRes *> mine;
    for (Analyzed2DRes *m : maps.takingPart()) {
        targets.append(m);
        old.push_back(m->emptiedFor(cond));
        oldHeld += old.back()->claimedBytes();
        own.push_back(std::make_unique<Analyzed2DRes>(m->name));
        Analyzed2DRes &r = *own.back();
        r.cond = cond;
        r.no = m->no;
        // Laid as the window's map would be, its picture's claim too.
        r.setPictureSettings(m->pictureSettings());
        mine.append(&r);
    }
    layout = maps.withMaps(mine);
    cursor = cond;
    cursor.restart();
}

ScanRecorder::~ScanRecorder() = default;

int ScanRecorder::indexOf(const Analyzed2DRes *windowMap) const
{
    for (qsizetype k = 0; k < targets.size(); ++k)
        if (windowMap && targets.at(k) == windowMap)
            return int(k);
    return -1;
}

Analyzed2DRes *ScanRecorder::windowMap(int k) const
{
    return k >= 0 && k < targets.size() ? targets.at(k).data() : nullptr;
}

bool ScanRecorder::lay()
{
    // The window's old buffers first: the claim counted them as free. Each
    // leaves the count once it is freed, so that a claim weighed meanwhile
    // never finds them neither held nor counted.
    for (auto &h : old) {
        const qint64 bytes = h->claimedBytes();
        h.reset();
        oldHeld -= bytes;
    }
    old.clear();
    if (stopping.load()) {
        claim.reset();
        return false;
    }
    std::vector<std::pair<double *, qsizetype>> parts;
    for (const auto &m : own) {
        m->setCondUnzeroed(cond, claim.get());
        if (m->values && m->proc) {
            parts.emplace_back(m->values, m->cellCount());
            parts.emplace_back(m->proc, m->cellCount());
        }
    }
    claim.reset();
    if (!zeroDoubles(parts, &stopping)) {
        for (const auto &m : own)
            m->release();
        return false;
    }
    for (const auto &m : own)
        m->buffersZeroed();
    laid = true;
    return true;
}

void ScanRecorder::recordRun(const BlockRun::Answers &run, double correlation, double correlationThreshold)
{
    // A run handed over before a stop is recorded after it too: the maps
    // hold every block the stop's line counts
    // (ScanRecorderTest::runsHandedOverBeforeAStopAreRecorded).
    if (!laid)
        return;
    // The slots that took part, the same for every block of the run.
    if (run.sel.lcf)
        layout.takeLcfSlotsOf(run.lcfPanels);
    layout.recordRun(cursor, run, correlation, correlationThreshold);
}

void ScanRecorder::recordBlock(bool hasPoints, const ResultMaps::Answers &a, const QList<int> *lcfPanels)
{
    if (!laid)
        return;
    if (hasPoints) {
        if (lcfPanels)
            layout.takeLcfSlotsOf(*lcfPanels);
        layout.record(cursor, a);
    }
    cursor.step();
}

std::unique_ptr<Analyzed2DRes::HeldBuffers> ScanRecorder::picture(int k, const Analyzed2DRes::PictureSettings &settings)
{
    if (!laid || stopping.load() || k < 0 || size_t(k) >= own.size())
        return nullptr;
    Analyzed2DRes *m = own[size_t(k)].get();
    m->setPictureSettings(settings);
    layout.generateShownImage(m);
    return m->takePictureOut();
}

bool ScanRecorder::goOnWithMap() const
{
    if (beforeEachMap)
        beforeEachMap(stopping);
    return !stopping.load();
}

void ScanRecorder::render(const QList<Analyzed2DRes::PictureSettings> &settings)
{
    if (stopping.load())
        return;
    for (size_t k = 0; k < own.size() && qsizetype(k) < settings.size(); ++k)
        own[k]->setPictureSettings(settings.at(qsizetype(k)));
    // A stop at the scan's last step waits for one map at most
    // (Body2DAnalysisStopsTest::stopAtTheScansEndWaitsForOneMapAtMost).
    layout.generateImages([this] { return goOnWithMap(); });
}

ScanRecorder::Saved ScanRecorder::saveImages(const QString &baseFolder, const QString &baseName,
                                             const QString &addTag) const
{
    Saved saved;
    saved.pictures = autoSavePictures();
    // Stopped while it rendered: nothing of the auto-save is written.
    if (stopping.load()) {
        saved.stopped = true;
        return saved;
    }
    int tried = 0;
    saved.written = layout.saveImages(
        baseFolder, baseName, addTag, &saved.unwritten, &saved.folderUnusable,
        [this, &saved, &tried] {
            saved.stopped = !goOnWithMap();
            tried += !saved.stopped;
            return !saved.stopped;
        },
        &saved.firstWhy);
    saved.unmade = tried - int(saved.written.size() + saved.unwritten.size());
    return saved;
}

void ScanRecorder::handBack()
{
    for (qsizetype k = 0; k < targets.size(); ++k)
        if (Analyzed2DRes *m = targets.at(k).data())
            m->takeContentOf(*own[size_t(k)]);
}
