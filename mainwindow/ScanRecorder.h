#pragma once

#include "analysis/Analyzed2DRes.h"
#include "analysis/BlockRun.h"
#include "mainwindow/ResultMaps.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MemoryClaim;

// What one 2D analysis writes into its result maps, done in a thread of its
// own (a TaskThread of the main window), so that the window answers whatever
// the maps: laying them (gigabytes of zeros), every block's values with
// their ranges and surface fits, the pictures.
//
// Who touches what:
// - The window's maps (the analyzer's, those of `maps` that take part) stay
//   the GUI thread's. From the constructor on they hold no buffers (their
//   old buffers are handed to the recorder to be freed) until handBack gives
//   them what was recorded; meanwhile every reader there finds a map without
//   buffers, which every operation copes with, and a picture only where
//   takePicture put one.
// - The recorder's own maps, its layout over them, its cursor, its claim and
//   the old buffers are the recorder's thread's from the first task posted
//   until the window's thread has seen that thread run every task posted
//   (TaskThread::waitIdle), and the window's thread's after: handBack, the
//   destructor.
// - `stopping`, and `oldHeld` (the bytes of the old buffers not yet freed,
//   which the window reads as it weighs the claim of a scan's tables), are
//   what both touch at once (atomics).
//
// The window hands blocks over only once the maps are laid, so that a stop
// during the lay leaves nothing recorded to undo: the lay gives up at once
// and the maps come back without buffers. A stop once they are laid lets
// the blocks handed over be recorded first (a few runs at most), so that
// the maps hold exactly the blocks the window stepped past. A stop during
// the end (the rendering, the auto-save) waits for the map under way at
// most.
class ScanRecorder
{
public:
    // Window's thread: the recorder of a scan over cond that fills the maps
    // of `maps` that take part, in their number order (ResultMaps::number
    // done); claim: granted for maps.bytesFor(cond).
    ScanRecorder(const ResultMaps &maps, const AnalyzeCond &cond, std::unique_ptr<MemoryClaim> claim);
    ~ScanRecorder();
    ScanRecorder(const ScanRecorder &) = delete;
    ScanRecorder &operator=(const ScanRecorder &) = delete;

    // The window's maps, in the order of ResultMaps::takingPart, and the
    // place of one of them (-1: not filled by this scan). Window's thread.
    int indexOf(const Analyzed2DRes *windowMap) const;
    Analyzed2DRes *windowMap(int k) const;
    int mapCount() const { return int(targets.size()); }

    // Recorder's thread. Frees the window's old buffers, then lays the
    // recorder's maps, zero-filled (by a team of threads): false when the
    // lay gave up for stopping, the maps then without buffers.
    bool lay();
    // One run's blocks (ResultMaps::recordRun), its LCF slots taken first.
    // Nothing before the maps are laid.
    void recordRun(const BlockRun::Answers &run, double correlation, double correlationThreshold);
    // One block of a scan point by point: hasPoints false records nothing;
    // lcfPanels (null: unchanged) the panels of its fit.
    void recordBlock(bool hasPoints, const ResultMaps::Answers &a, const QList<int> *lcfPanels);
    // The picture of map k rendered with the window's settings (the ratio
    // computed first when it is the ratio map) and handed out; null when
    // stopping or without a picture.
    std::unique_ptr<Analyzed2DRes::HeldBuffers> picture(int k, const Analyzed2DRes::PictureSettings &settings);
    // The scan's end: the ratio computed and every map rendered, each with
    // its settings (the order of takingPart). Stopping is looked at before
    // each map: the maps after it are left without a picture, so that the
    // window waits for one map at most.
    void render(const QList<Analyzed2DRes::PictureSettings> &settings);
    // The auto-save of the rendered pictures (ResultMaps::saveImages), as
    // the window would write them: encoding and writing tens of pictures
    // takes seconds. Stopping is looked at before each picture: the one
    // under way is written whole (WholeFile), the rest not at all; stopped
    // before it began, it writes nothing.
    struct Saved
    {
        QStringList written;
        QStringList unwritten;
        // Why the first of unwritten was not written, or why the base folder
        // is unusable (folderUnusable): the system's words ("No space left
        // on device"), empty when unsaid.
        QString firstWhy;
        bool folderUnusable = false;
        // The pictures a whole auto-save writes: more than written, unwritten
        // and unmade together where a stop cut it short.
        int pictures = 0;
        // Pictures tried that had never been made (the memory of a map's
        // picture refused): neither written nor unwritten.
        int unmade = 0;
        // A stop cut it short: the pictures after those tried were not
        // (ScanRecorderTest::autoSaveOfPicturesNeverMade).
        bool stopped = false;
        bool cutShort() const { return stopped; }
        // The pictures it tried to write.
        int tried() const { return int(written.size() + unwritten.size()) + unmade; }
    };
    Saved saveImages(const QString &baseFolder, const QString &baseName, const QString &addTag) const;
    // The pictures an auto-save of these maps writes when whole.
    int autoSavePictures() const { return int(layout.autoSaveEntries().size()); }
    // What the end's auto-save wrote (none when not asked for): set in the
    // recorder's thread by the task that wrote it, read in the window's
    // after TaskThread::waitIdle, at the scan's end or at a stop.
    std::optional<Saved> endSaved;

    // Any thread: set, the lay, the pictures, the rendering and the
    // auto-save give up; the blocks handed over are still recorded.
    std::atomic<bool> stopping{false};
    // For tests: called in the recorder's thread before each map the end
    // renders and each picture the auto-save writes, with `stopping`. Set
    // before the first task is posted.
    std::function<void(const std::atomic<bool> &stopping)> beforeEachMap;
    // Any thread: the bytes the window's old buffers still hold, claimed
    // until lay() has freed them. The maps' claim counted them as free, and
    // so does the claim of the scan's tables, weighed in the window's thread
    // while the recorder may not have freed them yet
    // (Body2DAnalysisRunsTest::tablesOfAScanBegunAgainCountTheOldMapsFreed).
    qint64 oldBytesHeld() const { return oldHeld.load(); }

    // Window's thread, after TaskThread::waitIdle: each window map takes
    // the content of its recorder's map (Analyzed2DRes::takeContentOf).
    void handBack();

private:
    // Window's thread.
    QList<QPointer<Analyzed2DRes>> targets;
    // Recorder's thread (see above).
    std::vector<std::unique_ptr<Analyzed2DRes>> own;
    ResultMaps layout;
    AnalyzeCond cursor;
    AnalyzeCond cond;
    std::unique_ptr<MemoryClaim> claim;
    std::vector<std::unique_ptr<Analyzed2DRes::HeldBuffers>> old;
    std::atomic<qint64> oldHeld{0};
    bool laid = false;
    // Recorder's thread: before each map of the end, whether to go on.
    bool goOnWithMap() const;
};
