#include "input/LoadTiff.h"

#include "earlier/Edition.h"
#include "input/TiffData.h"

#include <QDebug>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

LoadTiff::LoadTiff(QObject *parent)
    : QObject(parent)
    , deliveryContext(std::make_unique<QObject>())
{
    qRegisterMetaType<EX_CMD_ID>("EX_CMD_ID");
    qRegisterMetaType<ErrPoints *>("ErrPoints*");
    qRegisterMetaType<TiffData *>("TiffData*");
    qRegisterMetaType<LoadRefusals>("LoadRefusals");
    connect(this, &LoadTiff::loadStart, this, &LoadTiff::treatQues, Qt::DirectConnection);
    connect(this, &LoadTiff::loadNext, this, &LoadTiff::treatQues, Qt::DirectConnection);
}

LoadTiff::~LoadTiff()
{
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
                                 std::shared_ptr<ErrPoints> errPsCopy)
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

    bool start = false;
    {
        QMutexLocker lock(&mutex);
        job.serial = nextSerial++;
        // A list shorter than cutFirst is queued all the same: it ends at its
        // turn without a read and reports like any other request.
        queue.append(job);
        if (!busy) {
            busy = true;
            index = queue.first().cutFirst;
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
        LoadTiffJob job;
        qint64 i = 0;
        bool post = false;
        {
            QMutexLocker lock(&mutex);
            if (queue.isEmpty()) {
                busy = false;
                return;
            }
            const LoadTiffJob &head = queue.first();
            if (head.files.isEmpty() || index >= qint64(head.files.size()) - head.cutLast) {
                post = endFirstJob();
            } else {
                job = head;
                i = index;
            }
        }
        if (job.serial == 0) {
            if (post)
                requestDrain();
            continue;
        }

        const QString path = job.files.at(int(i));
        TiffData *record = nullptr;
        QString refusal;
        if (Edition::isEarlier() && job.ignoreLive && path.contains(QLatin1String("Live")))
            qDebug() << "ignoe" << path;
        const bool tried = !(job.ignoreLive && path.contains(QLatin1String("Live")));
        if (tried) {
            record = new TiffData;
            // The read uses the request's own copy of the list; the record
            // then points at the panel's list, which outlives it.
            if (record->openImageFile(path, job.errPointsCopy.get(), job.repairTiff)) {
                if (job.errPoints)
                    record->errPoints = job.errPoints;
            } else {
                refusal = record->refusalReason;
                delete record;
                record = nullptr;
            }
        }

        {
            QMutexLocker lock(&mutex);
            if (queue.isEmpty() || queue.first().serial != job.serial) {
                // stop() dropped the request while its file was read.
                lock.unlock();
                delete record;
                continue;
            }
            LoadRefusals &r = queue.first().refusals;
            r.tried += tried ? 1 : 0;
            if (tried && !record && r.refused++ == 0) {
                r.firstFile = path;
                r.firstReason = refusal;
            }
            if (record)
                post = postLocked({record, int(i), int(job.files.size()), job.loadCmdId, {}});
            index = i + job.skip;
            if (index >= qint64(job.files.size()) - job.cutLast)
                post = endFirstJob() || post;
        }
        if (post)
            requestDrain();
    }
}

bool LoadTiff::endFirstJob()
{
    const EX_CMD_ID id = queue.first().loadCmdId;
    const LoadRefusals refusals = queue.first().refusals;
    queue.removeFirst();
    if (queue.isEmpty())
        busy = false;
    else
        index = queue.first().cutFirst;
    return postLocked({nullptr, 0, 0, id, refusals});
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
        for (const LoadTiffJob &job : std::as_const(queue))
            post = postLocked({nullptr, 0, 0, job.loadCmdId, {}}) || post;
        queue.clear();
        busy = false;
    }
    qDeleteAll(stale);
    if (post)
        requestDrain();
}

void LoadTiff::drain()
{
    // One delivery at a time, so a stop() made by a receiver takes effect
    // on everything not yet emitted.
    for (;;) {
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
            continue;
        }
        if (d.refusals.refused > 0)
            emit filesRefused(d.id, d.refusals);
        emit finishLoadFiles(d.id);
    }
}
