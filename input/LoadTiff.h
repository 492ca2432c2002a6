#pragma once

#include "automation/CmdTables.h"
#include "input/ErrPoints.h"

#include <QList>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class TiffData;

// The files of one load request that the readers refused: how many of the
// files tried, and the first of them with the reader's reason.
struct LoadRefusals
{
    int refused = 0;
    int tried = 0;  // files read or refused ("Live" files passed over are not tried)
    QString firstFile;
    QString firstReason;  // TiffData::refusalReason
    int firstNo = -1;     // firstFile's index in the request's list
    // The request stopped at a file whose image the memory could not hold
    // (TiffData::outOfMemory): the images before it are kept, the files
    // after it are not read. Empty when the request ran to its end.
    QString stopFile;
    QString stopReason;
    int notRead = 0;  // files the request selected after stopFile
};

// One load request: a stack's file list and how to thin it out.
struct LoadTiffJob
{
    QStringList files;        // full paths in stack order
    bool ignoreLive = false;  // pass over paths containing "Live" (exact case)
    int skip = 1;             // step between files read, >= 1
    int cutFirst = 0;         // files left out at the start, >= 0
    int cutLast = 0;          // files left out at the end, >= 0
    ErrPoints *errPoints = nullptr;  // the panel's list; records keep this address; not owned
    EX_CMD_ID loadCmdId = EX_CMD_ID(0);
    // What the readers use: a copy of errPoints taken when the request was
    // queued, so no reader sees the panel change its list.
    std::shared_ptr<ErrPoints> errPointsCopy;
    bool repairTiff = false;  // globalErrPoints' use flag when queued
    quint64 serial = 0;       // stamp that tells a dropped request from a live one
    // The first image replaces the receiver's stack, whose memory the
    // request's claims count as free until then (MemoryCredit): its files
    // are read one at a time until that image has been emitted, so that at
    // most one image is held beside the stack it replaces.
    bool firstReplaces = false;
    LoadRefusals refusals;    // kept by the loader while the request runs
};

// Reads the image files of a stack and hands the images over in the order of
// the list. Lives in its own QThread; requests arrive queued through
// loadTiffs. The files themselves are read, a few at once, by the loader's
// own reader threads (readThreads of them); the loader's thread hands each
// image on in turn as soon as it and every image before it are read.
//
// A request stops at the first file whose image the machine's memory cannot
// hold (see MemoryBudget): it keeps the images before it, reads none after it
// and reports the stop through filesRefused. A request whose first image
// replaces the receiver's stack (firstReplaces) reads one file at a time
// until that image has been emitted (the receiver, connected directly, has
// let go of the stack when the signal returns).
//
// Every request ends with exactly one finishLoadFiles carrying its own
// identifier: after its last file, at once when it selects nothing, and when
// stop() drops it. loaded and finishLoadFiles are emitted in the thread that
// constructed the loader (the GUI thread), in the order the work was done;
// after stop() has returned no image of a dropped request is emitted. The
// end of a request is settled together with its last image, so a receiver
// of that image already finds the loader idle when nothing else is queued.
class LoadTiff : public QObject
{
    Q_OBJECT
public:
    explicit LoadTiff(QObject *parent = nullptr);
    ~LoadTiff() override;

    // True from a request's arrival until the queue has run empty or stop().
    // Any thread.
    bool isBusy() const;

    // Reader threads of each loader; 0 (the default) picks half the
    // machine's threads, 2 to 4, so that the I1 and the I0 loader share the
    // machine when both load. Set before a loader is constructed.
    static int readThreads;
    // The reader threads a loader constructed now takes.
    static int readerThreadCount();
    // How many files a request of these arguments reads (cutFirst, cutLast
    // and skip as loadTiffs takes them; "Live" paths passed over).
    static int selectedCount(const QStringList &files, bool ignoreLive, int skip, int cutFirst, int cutLast);

signals:
    void loadStart();
    void loadNext();
    // One image; the receiver owns data. fNo is the file's index in the
    // request's list of totalFiles names.
    void loaded(TiffData *data, int fNo, int totalFiles);
    void finishLoadFiles(EX_CMD_ID id);
    // Right before the finishLoadFiles of a request that ran to its end
    // (or stopped for memory) when the readers refused at least one of its
    // files.
    void filesRefused(EX_CMD_ID id, LoadRefusals refusals);

public slots:
    // Queues a request. Safe from any thread: called directly from the thread
    // that owns errPs (the GUI thread), the list is copied there; reached
    // queued, it is copied in the loader's thread on arrival.
    void loadTiffs(QStringList files, bool ignoreLive, int skip, int cutFirst, int cutLast,
                   ErrPoints *errPs, EX_CMD_ID loadCmdId);
    // The same with the readers' copy of *errPs already taken by the sender
    // in the thread that owns errPs, so a request that arrives queued never
    // reads the panel's list. A null copy reads without a list.
    void loadTiffsWithCopy(QStringList files, bool ignoreLive, int skip, int cutFirst, int cutLast,
                           ErrPoints *errPs, EX_CMD_ID loadCmdId,
                           std::shared_ptr<ErrPoints> errPsCopy, bool firstReplaces = false);
    // Works through the queue until it is empty: starts reads, waits for the
    // oldest and hands it on. Runs in the loader's thread.
    void treatQues();
    // Drops every request; each reports finishLoadFiles. Any thread; never
    // waits for a file read.
    void stop();

private:
    // What the loader hands to the constructing thread, in order.
    struct Delivery
    {
        TiffData *record = nullptr;  // null: the end of a request
        int fNo = 0;
        int totalFiles = 0;
        EX_CMD_ID id = EX_CMD_ID(0);
        LoadRefusals refusals;  // of the request that ends
        quint64 firstOf = 0;    // the serial of the firstReplaces request whose first image this is
    };
    // A queued request and how far its files have been handed to readers.
    struct Request
    {
        LoadTiffJob job;
        qint64 next = 0;         // next file to read; 64-bit so next + skip cannot overflow
        bool allStarted = false; // every file started; its end is in `started`
        bool stopped = false;    // stopped for memory: files still under way are dropped
        // firstReplaces and its first image not yet emitted: one read at a
        // time, none while an image is on its way.
        bool awaitsFirst = false;
        bool firstPosted = false;
    };
    struct Read;
    // A file handed to a reader, or (read null) the end of a request, in
    // request order.
    struct Started
    {
        quint64 serial = 0;
        std::shared_ptr<Read> read;
        int fNo = 0;
        int totalFiles = 0;
        EX_CMD_ID id = EX_CMD_ID(0);
    };

    // With the mutex held: hands files of the queued requests to the
    // readers while fewer than the window are under way.
    void startReadsLocked();
    // With the mutex held: takes the oldest started entry, which is done,
    // into the outbox (or drops it when its request was dropped); stale
    // images go to `stale`. True when a drain must be requested.
    bool settleLocked(const Started &s, QList<TiffData *> &stale);
    // With the mutex held: stops the request at the head of the queue at
    // file fNo, whose image the memory could not hold.
    void stopForMemoryLocked(Request &r, int fNo, const QString &reason);
    bool postLocked(const Delivery &d);
    void requestDrain();
    void drain();

    mutable QMutex mutex;  // guards queue, busy, started, reading, outbox, drainPending
    // The loader's thread waits here while a request awaits the emission of
    // its first image; woken by that emission and by stop().
    QWaitCondition firstEmitted;
    QList<Request> queue;  // requests not yet ended, in order
    bool busy = false;
    quint64 nextSerial = 1;
    QList<Started> started;
    int reading = 0;  // entries of `started` with a read
    // Serials up to this one were dropped by stop(): their files not yet
    // begun are passed over. Read by the reader threads.
    std::atomic<quint64> droppedThrough{0};
    QList<Delivery> outbox;
    bool drainPending = false;
    std::unique_ptr<QThreadPool> readers;
    // Lives in the constructing thread; deliveries run there.
    std::unique_ptr<QObject> deliveryContext;
};

Q_DECLARE_METATYPE(LoadRefusals)
