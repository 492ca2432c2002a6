#pragma once

#include "input/ErrPoints.h"

#include <QMetaType>

#include <memory>

// The bad-pixel lists of one load request as they were when it was asked:
// the stack panel's list (whose address the loaded records keep; not owned),
// a private copy of it, and the use flag of globalErrPoints, which switches
// the repair of TIFF images.
//
// The copy is taken where the snapshot is made. A request that crosses into
// a loader's thread must therefore carry a snapshot made by the thread that
// owns the lists (the GUI thread), i.e. the requesting signal has this type
// as its parameter and the emitter builds it: then a panel that clears or
// refills its list while the request waits in the loader's queue changes
// nothing for that request. Cheap to copy (the copy is shared, read-only).
class ErrPointsSnapshot
{
public:
    ErrPointsSnapshot() = default;
    // Copies *list (when not null) and globalErrPoints' use flag. Call in the
    // thread that owns both.
    explicit ErrPointsSnapshot(ErrPoints *list);

    // The panel's list; null for a request without one.
    ErrPoints *list() const { return panelList; }
    // The copy the readers use; null exactly when list() is.
    ErrPoints *copy() const { return listCopy.get(); }
    // globalErrPoints.use at the time of the snapshot.
    bool repairTiff() const { return globalUse; }

private:
    ErrPoints *panelList = nullptr;
    // Shared between the queued copies of one request; only the reader that
    // works on the request uses it.
    std::shared_ptr<ErrPoints> listCopy;
    bool globalUse = false;
};

Q_DECLARE_METATYPE(ErrPointsSnapshot)
