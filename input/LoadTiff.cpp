#include "input/LoadTiff.h"

#include "earlier/Edition.h"
#include "frame/Logging.h"
#include "input/TiffData.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>

#include <limits>
#include <utility>

int LoadTiff::readThreads = 0;

// One file under way: the reader fills record (null when the file is refused,
// with the reason in refusal, or when its request was dropped before the
// read began) and then releases done.
struct LoadTiff::Read
{
    QSemaphore done;
    TiffData *record = nullptr;
    QString refusal;  // the reader's reason when it refused the file
    bool outOfMemory = false;  // refused because its image did not fit
};

namespace {

// Files under way beyond those being read: a reader that is done can start
// the next file while the loader's thread hands on the one before.
constexpr int readsAhead = 2;

// Longest run of deliveries, in ms, before the receiving thread's event loop
// gets a turn.
constexpr qint64 drainSliceMs = 20;

// The files a request reads from index `from` (a file it selects) on, up to
// `end`, every skip-th.
int selectedFrom(const QStringList &files, bool ignoreLive, qint64 from, qint64 end, int skip)
{
    int count = 0;
    for (qint64 i = from; i < end; i += skip)
        count += !(ignoreLive && files.at(int(i)).contains(QLatin1String("Live")));
    return count;
}

} // namespace

int LoadTiff::selectedCount(const QStringList &files, bool ignoreLive, int skip, int cutFirst, int cutLast)
{
    return selectedFrom(files, ignoreLive, qMax(0, cutFirst), qint64(files.size()) - qMax(0, cutLast), qMax(1, skip));
}

int LoadTiff::readerThreadCount()
{
    if (readThreads > 0)
        return readThreads;
    return qBound(2, QThread::idealThreadCount() / 2, 4);
}

LoadTiff::LoadTiff(QObject *parent)
    : QObject(parent)
    , readers(std::make_unique<QThreadPool>())
    , deliveryContext(std::make_unique<QObject>())
{
    qRegisterMetaType<EX_CMD_ID>("EX_CMD_ID");
    qRegisterMetaType<ErrPoints *>("ErrPoints*");
    qRegisterMetaType<TiffData *>("TiffData*");
    qRegisterMetaType<LoadRefusals>("LoadRefusals");
    readers->setMaxThreadCount(readerThreadCount());
    connect(this, &LoadTiff::loadStart, this, &LoadTiff::treatQues, Qt::DirectConnection);
    connect(this, &LoadTiff::loadNext, this, &LoadTiff::treatQues, Qt::DirectConnection);
}

LoadTiff::~LoadTiff()
{
    // Reads still under way finish first: they use this loader's state.
    droppedThrough.store(std::numeric_limits<quint64>::max());
    readers->waitForDone();
    for (const Started &s : std::as_const(started))
        if (s.read)
            delete s.read->record;
    // Deliveries that never reached the event loop: the images are still ours.
    deliveryContext.reset();
    for (const Delivery &d : std::as_const(outbox))
        delete d.record;
}

bool LoadTiff::isBusy() const
{
    QMutexLocker lock(&mutex);
    return busy;
}

void LoadTiff::loadTiffs(QStringList files, bool ignoreLive, int skip, int cutFirst, int cutLast,
                         ErrPoints *errPs, EX_CMD_ID loadCmdId)
{
    std::shared_ptr<ErrPoints> copy;
    if (errPs)
        copy = std::make_shared<ErrPoints>(*errPs);
    loadTiffsWithCopy(files, ignoreLive, skip, cutFirst, cutLast, errPs, loadCmdId, std::move(copy));
}

void LoadTiff::loadTiffsWithCopy(QStringList files, bool ignoreLive, int skip, int cutFirst, int cutLast,
                                 ErrPoints *errPs, EX_CMD_ID loadCmdId,
                                 std::shared_ptr<ErrPoints> errPsCopy, bool firstReplaces)
{
    LoadTiffJob job;
    job.files = files;
    job.ignoreLive = ignoreLive;
    job.skip = qMax(1, skip);
    job.cutFirst = qMax(0, cutFirst);
    job.cutLast = qMax(0, cutLast);
    job.errPoints = errPs;
    job.loadCmdId = loadCmdId;
    job.errPointsCopy = std::move(errPsCopy);
    job.repairTiff = globalErrPoints.use;
    job.firstReplaces = firstReplaces;

    bool start = false;
    {
        QMutexLocker lock(&mutex);
        job.serial = nextSerial++;
        // A list shorter than cutFirst is queued all the same: it ends at its
        // turn without a read and reports like any other request.
        Request r;
        r.next = job.cutFirst;
        r.awaitsFirst = job.firstReplaces;
        r.job = std::move(job);
        queue.append(std::move(r));
        if (!busy) {
            busy = true;
            start = true;
        }
    }
    if (!start)
        return;
    if (QThread::currentThread() == thread())
        emit loadNext();
    else
        QMetaObject::invokeMethod(this, &LoadTiff::treatQues, Qt::QueuedConnection);
}

void LoadTiff::treatQues()
{
    // One busy period as a loop, so a stack of any length needs no recursion.
    for (;;) {
        Started oldest;
        {
            QMutexLocker lock(&mutex);
            startReadsLocked();
            // Nothing under way while requests are queued: one awaits the
            // emission of its first image.
            while (started.isEmpty() && !queue.isEmpty()) {
                firstEmitted.wait(&mutex);
                startReadsLocked();
            }
            if (started.isEmpty()) {
                // Every request has ended (a queued one always has an entry).
                busy = false;
                return;
            }
            oldest = started.first();
        }
        if (oldest.read)
            oldest.read->done.acquire();

        QList<TiffData *> stale;
        bool post = false;
        {
            QMutexLocker lock(&mutex);
            started.removeFirst();
            post = settleLocked(oldest, stale);
            // The end of a request goes out with its last image.
            while (!started.isEmpty() && !started.first().read)
                post = settleLocked(started.takeFirst(), stale) || post;
        }
        qDeleteAll(stale);
        if (post)
            requestDrain();
    }
}

void LoadTiff::startReadsLocked()
{
    const int window = readers->maxThreadCount() + readsAhead;
    for (Request &r : queue) {
        if (r.allStarted)
            continue;
        const LoadTiffJob &job = r.job;
        const qint64 end = qint64(job.files.size()) - job.cutLast;
        while (r.next < end) {
            if (reading >= window || (r.awaitsFirst && (reading > 0 || r.firstPosted)))
                return;
            const qint64 i = r.next;
            r.next = i + job.skip;
            const QString path = job.files.at(int(i));
            if (job.ignoreLive && path.contains(QLatin1String("Live"))) {
                if (Edition::isEarlier())
                    qCDebug(lcInput) << "ignoe" << path;
                continue;
            }
            auto read = std::make_shared<Read>();
            started.append({job.serial, read, int(i), int(job.files.size()), job.loadCmdId});
            ++reading;
            readers->start([this, read, path, serial = job.serial, copy = job.errPointsCopy,
                            panelList = job.errPoints, repair = job.repairTiff] {
                if (serial > droppedThrough.load()) {
                    auto *record = new TiffData;
                    // The read uses the request's own copy of the list; the
                    // record then points at the panel's list, which outlives it.
                    if (record->openImageFile(path, copy.get(), repair)) {
                        if (panelList)
                            record->errPoints = panelList;
                    } else {
                        read->refusal = record->refusalReason;
                        read->outOfMemory = record->outOfMemory;
                        delete record;
                        record = nullptr;
                    }
                    read->record = record;
                }
                read->done.release();
            });
        }
        r.allStarted = true;
        started.append({job.serial, nullptr, 0, 0, job.loadCmdId});
    }
}

bool LoadTiff::settleLocked(const Started &s, QList<TiffData *> &stale)
{
    // Entries come in request order, and a request leaves the queue with its
    // end: an entry belongs to a live request only while that request heads
    // the queue. stop() has reported the end of every dropped one.
    const bool live = !queue.isEmpty() && queue.first().job.serial == s.serial;
    if (!s.read) {
        if (!live)
            return false;
        const LoadRefusals refusals = queue.first().job.refusals;
        queue.removeFirst();
        if (queue.isEmpty())
            busy = false;
        return postLocked({nullptr, 0, 0, s.id, refusals});
    }
    --reading;
    TiffData *record = std::exchange(s.read->record, nullptr);
    if (!live) {
        if (record)
            stale.append(record);
        return false;
    }
    Request &request = queue.first();
    if (request.stopped) {
        if (record)
            stale.append(record);
        return false;
    }
    LoadRefusals &r = request.job.refusals;
    ++r.tried;
    if (!record) {
        if (r.refused++ == 0) {
            r.firstFile = request.job.files.at(s.fNo);
            r.firstReason = s.read->refusal;
            r.firstNo = s.fNo;
        }
        if (s.read->outOfMemory)
            stopForMemoryLocked(request, s.fNo, s.read->refusal);
        return false;
    }
    quint64 firstOf = 0;
    if (request.awaitsFirst) {
        request.firstPosted = true;
        firstOf = request.job.serial;
    }
    return postLocked({record, s.fNo, s.totalFiles, s.id, {}, firstOf});
}

void LoadTiff::stopForMemoryLocked(Request &r, int fNo, const QString &reason)
{
    LoadTiffJob &job = r.job;
    job.refusals.stopFile = job.files.at(fNo);
    job.refusals.stopReason = reason;
    // The files the request selects after this one, read or not: those
    // under way are dropped as they come in.
    job.refusals.notRead = selectedFrom(job.files, job.ignoreLive, qint64(fNo) + job.skip,
                                        qint64(job.files.size()) - job.cutLast, job.skip);
    r.stopped = true;
    if (!r.allStarted) {
        // Every entry after the stop belongs to this request: its end goes
        // behind them.
        r.allStarted = true;
        started.append({job.serial, nullptr, 0, 0, job.loadCmdId});
    }
}

bool LoadTiff::postLocked(const Delivery &d)
{
    outbox.append(d);
    if (drainPending)
        return false;
    drainPending = true;
    return true;
}

void LoadTiff::requestDrain()
{
    QMetaObject::invokeMethod(deliveryContext.get(), [this] { drain(); }, Qt::QueuedConnection);
}

void LoadTiff::stop()
{
    QList<TiffData *> stale;
    bool post = false;
    {
        QMutexLocker lock(&mutex);
        // No image still waiting for delivery may land in the stack that
        // replaces the stopped one, whichever request read it; the ends of
        // requests stay, in order, so every waiting command hears its end.
        QList<Delivery> kept;
        for (const Delivery &d : std::as_const(outbox)) {
            if (d.record)
                stale.append(d.record);
            else
                kept.append(d);
        }
        outbox = kept;
        for (const Request &r : std::as_const(queue))
            post = postLocked({nullptr, 0, 0, r.job.loadCmdId, {}}) || post;
        queue.clear();
        // Files of the dropped requests not yet begun are passed over; those
        // being read are dropped by the loader's thread when done.
        droppedThrough.store(nextSerial - 1);
        busy = false;
        firstEmitted.wakeAll();
    }
    qDeleteAll(stale);
    if (post)
        requestDrain();
}

void LoadTiff::drain()
{
    // One delivery at a time, so a stop() made by a receiver takes effect
    // on everything not yet emitted. After a slice of deliveries the rest
    // waits for the next turn of the receiving thread's event loop, so that
    // input (a Stop), painting and timers are served during a long load.
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        if (slice.elapsed() >= drainSliceMs) {
            requestDrain();  // drainPending stays set: no other drain is asked for
            return;
        }
        Delivery d;
        {
            QMutexLocker lock(&mutex);
            if (outbox.isEmpty()) {
                drainPending = false;
                return;
            }
            d = outbox.takeFirst();
        }
        if (d.record) {
            emit loaded(d.record, d.fNo, d.totalFiles);
            if (d.firstOf != 0) {
                // The receiver has taken it: the request reads on freely.
                QMutexLocker lock(&mutex);
                for (Request &r : queue) {
                    if (r.job.serial == d.firstOf)
                        r.awaitsFirst = false;
                }
                firstEmitted.wakeAll();
            }
            continue;
        }
        if (d.refusals.refused > 0)
            emit filesRefused(d.id, d.refusals);
        emit finishLoadFiles(d.id);
    }
}
