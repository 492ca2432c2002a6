#include "input/LoadTiff.h"

#include "common/TestUtil.h"
#include "frame/MemoryBudget.h"
#include "input/TiffData.h"
#include "input/TiffWriter.h"
#include "input/ImageFixtures.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <climits>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Sends load requests as the main window does: a signal queued into the
// loader's thread that carries the readers' copy of the bad-pixel list,
// taken by the emitter in the thread that owns the list.
class Requester : public QObject
{
    Q_OBJECT
signals:
    void load(QStringList files, bool ignoreLive, int skip, int cutFirst, int cutLast, ErrPoints *errPs,
              EX_CMD_ID id, std::shared_ptr<ErrPoints> errPsCopy, bool firstReplaces);
};

namespace {

const EX_CMD_ID I1 = EX_CMD_ID::load_I1_files;
const EX_CMD_ID I0 = EX_CMD_ID::load_I0_files;

// A loader in its own thread, as the main window runs it, with recorders
// for what it hands over.
struct LoaderRig
{
    LoaderRig()
    {
        loader = new LoadTiff;
        loader->moveToThread(&thread);
        QObject::connect(&requester, &Requester::load, loader, &LoadTiff::loadTiffsWithCopy);
        QObject::connect(loader, &LoadTiff::loaded, &ctx, [this](TiffData *d, int fNo, int total) {
            centres.append(d->pixelValue(1, 1));
            fileNos.append(fNo);
            totals.append(total);
            names.append(d->fileName);
            errLists.append(d->errPoints);
            delete d;
        });
        QObject::connect(loader, &LoadTiff::finishLoadFiles, &ctx,
                         [this](EX_CMD_ID id) { finishes.append(id); });
        thread.start();
    }
    ~LoaderRig()
    {
        loader->stop();
        thread.quit();
        thread.wait();
        delete loader;
    }
    // A request as the main window sends it: queued into the loader's thread.
    void request(const QStringList &files, bool ignoreLive, int skip, int cutFirst, int cutLast,
                 EX_CMD_ID id, ErrPoints *errPs = nullptr, bool firstReplaces = false)
    {
        emit requester.load(files, ignoreLive, skip, cutFirst, cutLast, errPs, id,
                            errPs ? std::make_shared<ErrPoints>(*errPs) : nullptr, firstReplaces);
    }
    bool waitFinishes(int n)
    {
        TestUtil::waitFor([&] { return finishes.size() >= n; }, 20000);
        // Whatever else is still on its way would land now.
        QTest::qWait(50);
        return finishes.size() == n;
    }

    QObject ctx;
    Requester requester;
    QThread thread;
    LoadTiff *loader = nullptr;
    QList<int> fileNos;
    QList<int> totals;
    QStringList names;
    QList<ErrPoints *> errLists;
    QList<double> centres; // pixel (1, 1) of every image
    QList<EX_CMD_ID> finishes;
};

bool writeImage(const QString &path)
{
    const quint16 px[4] = {1, 2, 3, 4};
    return TiffWriter().writeTiff16(path, 2, 2, px);
}

} // namespace

class LoadTiffTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir dir;
    QStringList ten;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        for (int k = 0; k < 10; ++k) {
            ten.append(dir.filePath(QStringLiteral("f%1.tif").arg(k)));
            QVERIFY(writeImage(ten.last()));
        }
    }

    void selection_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("skip");
        QTest::addColumn<int>("cutFirst");
        QTest::addColumn<int>("cutLast");
        QTest::addColumn<QList<int>>("read");
        QTest::newRow("cut and skip") << 10 << 2 << 2 << 3 << QList<int>{2, 4, 6};
        QTest::newRow("all") << 3 << 1 << 0 << 0 << QList<int>{0, 1, 2};
        QTest::newRow("cut last takes all") << 10 << 1 << 0 << 10 << QList<int>{};
        QTest::newRow("cut first equals count") << 3 << 1 << 3 << 0 << QList<int>{};
        QTest::newRow("shorter than cut first") << 3 << 1 << 4 << 0 << QList<int>{};
        QTest::newRow("empty list") << 0 << 1 << 0 << 0 << QList<int>{};
        QTest::newRow("skip 0 and negatives clamp") << 4 << 0 << -2 << -1 << QList<int>{0, 1, 2, 3};
        QTest::newRow("huge skip does not overflow") << 10 << INT_MAX << 9 << 0 << QList<int>{9};
    }
    void selection()
    {
        QFETCH(int, count);
        QFETCH(int, skip);
        QFETCH(int, cutFirst);
        QFETCH(int, cutLast);
        QFETCH(QList<int>, read);
        LoaderRig rig;
        ErrPoints panelList;
        rig.request(ten.mid(0, count), false, skip, cutFirst, cutLast, I1, &panelList);
        QVERIFY(rig.waitFinishes(1));
        QCOMPARE(rig.finishes, QList<EX_CMD_ID>{I1});
        QCOMPARE(rig.fileNos, read);
        for (int k = 0; k < read.size(); ++k) {
            QCOMPARE(rig.totals.at(k), count);
            QCOMPARE(rig.names.at(k), ten.at(read.at(k)));
            // Images point at the panel's list, never at the loader's copy.
            QCOMPARE(rig.errLists.at(k), &panelList);
        }
        QVERIFY(!rig.loader->isBusy());
    }

    void liveFilterAndUnreadableFiles()
    {
        QTemporaryDir d;
        QVERIFY(QDir(d.path()).mkpath("Live") && QDir(d.path()).mkpath("live"));
        const QStringList files = {d.filePath("Live/a.tif"), d.filePath("live/b.tif"),
                                   d.filePath("cLive.tif"), d.filePath("junk.tif"),
                                   d.filePath("missing.tif"), d.filePath("e.tif")};
        for (const QString &f : files)
            if (!f.endsWith("junk.tif") && !f.endsWith("missing.tif"))
                QVERIFY(writeImage(f));
        QVERIFY(TestUtil::writeTextFile(d.filePath("junk.tif"), "not an image at all"));

        LoaderRig rig;
        rig.request(files, true, 1, 0, 0, I0);
        QVERIFY(rig.waitFinishes(1));
        QCOMPARE(rig.fileNos, (QList<int>{1, 5}));
        QCOMPARE(rig.finishes, QList<EX_CMD_ID>{I0});

        LoaderRig all;
        all.request(files, false, 1, 0, 0, I0);
        QVERIFY(all.waitFinishes(1));
        QCOMPARE(all.fileNos, (QList<int>{0, 1, 2, 5}));
    }

    void everyRequestReportsItsOwnEnd()
    {
        LoaderRig rig;
        rig.request(ten.mid(0, 3), false, 1, 0, 0, I1);
        rig.request(ten.mid(0, 2), false, 1, 5, 0, I0);  // selects nothing
        rig.request(ten.mid(3, 2), false, 1, 0, 0, I1);
        QVERIFY(rig.waitFinishes(3));
        QCOMPARE(rig.finishes, (QList<EX_CMD_ID>{I1, I0, I1}));
        QCOMPARE(rig.fileNos, (QList<int>{0, 1, 2, 0, 1}));
    }

    void directRequestFromTheOwningThread()
    {
        LoaderRig rig;
        ErrPoints list;
        rig.loader->loadTiffs(ten.mid(0, 4), false, 1, 1, 0, &list, I1);
        QVERIFY(rig.waitFinishes(1));
        QCOMPARE(rig.fileNos, (QList<int>{1, 2, 3}));
    }

    // The loader is held in its refusal of a missing file while the test
    // calls stop(): stop returns at once, images already read but not yet
    // delivered are dropped, the dropped request reports once and a new
    // request starts fresh.
    void stopDuringLoad()
    {
        const QString blocker = dir.filePath("blocker.tif");
        TestUtil::LineGate gate(QStringLiteral("blocker.tif"));
        LoaderRig rig;
        QSignalSpy refused(rig.loader, &LoadTiff::filesRefused);
        auto letGo = qScopeGuard([&gate] { gate.release.release(); });
        rig.request({ten.at(0), ten.at(1), blocker, ten.at(2)}, false, 1, 0, 0, I1);

        // The loader reaches the blocker after reading files 0 and 1. The
        // test does not spin its event loop meanwhile, so those two images
        // still wait for delivery.
        QVERIFY(gate.entered.tryAcquire(1, 20000));
        QVERIFY(rig.loader->isBusy());

        QElapsedTimer stopTime;
        stopTime.start();
        rig.loader->stop();
        QVERIFY(stopTime.elapsed() < 1000);
        QVERIFY(!rig.loader->isBusy());

        letGo.dismiss();
        gate.release.release();
        QVERIFY(rig.waitFinishes(1));
        QCOMPARE(rig.finishes, QList<EX_CMD_ID>{I1});
        QVERIFY(rig.fileNos.isEmpty());
        // The blocker was refused, but its request was dropped.
        QVERIFY(refused.isEmpty());

        rig.request(ten.mid(0, 2), false, 1, 0, 0, I0);
        QVERIFY(rig.waitFinishes(2));
        QCOMPARE(rig.finishes, (QList<EX_CMD_ID>{I1, I0}));
        QCOMPARE(rig.fileNos, (QList<int>{0, 1}));
    }

    // Files are read several at once and still handed over in list order:
    // while the read of the first file is held, a later one is read, and
    // nothing is delivered before the first.
    void readsOverlapAndArriveInOrder()
    {
        const QString blocker = dir.filePath("first.tif");   // missing: refused
        const QString later = dir.filePath("later.tif");     // missing: refused
        TestUtil::LineGate gate(QStringLiteral("first.tif"));
        LoaderRig rig;
        auto letGo = qScopeGuard([&gate] { gate.release.release(); });
        rig.request({blocker, ten.at(0), ten.at(1), later, ten.at(2)}, false, 1, 0, 0, I1);
        QVERIFY(gate.entered.tryAcquire(1, 20000));
        TU_TRY_VERIFY(gate.lines().contains("Can not open (1) " + later), 20000);
        QTest::qWait(50);
        QVERIFY(rig.fileNos.isEmpty());
        QVERIFY(rig.finishes.isEmpty());

        letGo.dismiss();
        gate.release.release();
        QVERIFY(rig.waitFinishes(1));
        QCOMPARE(rig.fileNos, (QList<int>{1, 2, 4}));
        QCOMPARE(rig.finishes, QList<EX_CMD_ID>{I1});
    }

    // A FIFO named in a load is not opened (an open would wait for a writer
    // for good): it is refused like an unreadable file and the load goes on.
    void namedFifoIsRefused()
    {
        const QString fifo = dir.filePath("pipe.tif");
        const QByteArray fifoName = QFile::encodeName(fifo);
        QVERIFY(::mkfifo(fifoName.constData(), 0600) == 0);
        TestUtil::LineGate lines;
        LoaderRig rig;
        auto cleanup = qScopeGuard([&fifoName] {
            // A loader stuck in the open is let go, so a failing run ends.
            const int fd = ::open(fifoName.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            ::unlink(fifoName.constData());
        });
        rig.request({ten.at(0), fifo, ten.at(1)}, false, 1, 0, 0, I1);
        QVERIFY(rig.waitFinishes(1));
        QCOMPARE(rig.finishes, QList<EX_CMD_ID>{I1});
        QCOMPARE(rig.fileNos, (QList<int>{0, 2}));
        QVERIFY(lines.lines().contains("Can not open (1) " + fifo));
    }

    // The panel clears its list while the request waits in the loader's
    // queue: the image is still repaired with the list as it was when the
    // request was made.
    void listChangedWhileQueuedIsNotSeen()
    {
        const QString img = dir.filePath("bad.img");
        QList<quint32> px(9, 10);
        px[4] = 1000; // (1, 1)
        QFile f(img);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ImageFixtures::imgBytes(3, 3, 0, 0, "BytesPerPixel=2", 2, px));
        f.close();

        ErrPoints panelList;
        panelList.addPoint(QPoint(1, 1));
        panelList.use = true;
        LoaderRig rig;
        // Hold the loader's thread so the request stays queued behind it.
        QSemaphore entered, release;
        QMetaObject::invokeMethod(
            rig.loader, [&] { entered.release(); release.acquire(); }, Qt::QueuedConnection);
        QVERIFY(entered.tryAcquire(1, 20000));
        rig.request({img}, false, 1, 0, 0, I1, &panelList);
        panelList.clearPoints();
        panelList.addPoint(QPoint(0, 0));
        panelList.use = false;
        release.release();

        QVERIFY(rig.waitFinishes(1));
        QCOMPARE(rig.centres, QList<double>{10.0});
        QCOMPARE(rig.errLists, QList<ErrPoints *>{&panelList});
    }

    // The readers' refusals of a request come out once, right before its
    // end: how many of the files tried, the first one and why. A request
    // without refusals tells none (nor does one dropped by stop,
    // stopDuringLoad).
    void refusalsToldRightBeforeTheEnd()
    {
        QTemporaryDir d;
        const QString junk = d.filePath("junk.tif");
        QVERIFY(TestUtil::writeTextFile(junk, "not an image at all"));
        const QString missing = d.filePath("missing.tif");
        LoaderRig rig;
        QStringList events;
        QObject::connect(rig.loader, &LoadTiff::loaded, &rig.ctx,
                         [&events](TiffData *, int fNo, int) { events << QStringLiteral("image %1").arg(fNo); });
        QObject::connect(rig.loader, &LoadTiff::filesRefused, &rig.ctx, [&events](EX_CMD_ID id, LoadRefusals r) {
            events << QStringLiteral("refused %1: %2 of %3, %4: %5")
                          .arg(QString::number(int(id)), QString::number(r.refused), QString::number(r.tried),
                               r.firstFile, r.firstReason);
        });
        QObject::connect(rig.loader, &LoadTiff::finishLoadFiles, &rig.ctx,
                         [&events](EX_CMD_ID id) { events << QStringLiteral("end %1").arg(int(id)); });
        rig.request({ten.at(0), junk, d.filePath("Live.tif"), missing, ten.at(1)}, true, 1, 0, 0, I1);
        rig.request(ten.mid(2, 2), false, 1, 0, 0, I0);
        QVERIFY(rig.waitFinishes(2));
        QCOMPARE(events, (QStringList{"image 0", "image 4",
                                      QStringLiteral("refused 4: 2 of 4, %1: not a TIFF, IMG or ZBRQ image").arg(junk),
                                      "end 4", "image 0", "image 1", "end 5"}));
    }

    // A request stops at the first image the memory cannot hold: it keeps
    // the images before it, reads none after it and says where it stopped,
    // among its other refusals. One reader, so that the images claim their
    // memory in list order.
    void stopsWhereTheMemoryEnds()
    {
        QTemporaryDir d;
        const QString junk = d.filePath("junk.tif");
        QVERIFY(TestUtil::writeTextFile(junk, "not an image at all"));
        const int threads = LoadTiff::readThreads;
        LoadTiff::readThreads = 1;
        const auto restore = qScopeGuard([threads] {
            LoadTiff::readThreads = threads;
            MemoryBudget::setTestBudget(-1);
        });
        // A 2 x 2 image: 8 bytes of pixels, 8 of picture (rows of 4 bytes).
        MemoryBudget::setTestBudget(3 * 16 + 8);
        LoaderRig rig;
        QStringList events;
        QObject::connect(rig.loader, &LoadTiff::loaded, &rig.ctx,
                         [&events](TiffData *, int fNo, int) { events << QStringLiteral("image %1").arg(fNo); });
        QObject::connect(rig.loader, &LoadTiff::filesRefused, &rig.ctx, [&events](EX_CMD_ID, LoadRefusals r) {
            events << QStringLiteral("refused %1 of %2, %3; stopped at %4: %5; %6 not read")
                          .arg(QString::number(r.refused), QString::number(r.tried), r.firstFile, r.stopFile,
                               r.stopReason, QString::number(r.notRead));
        });
        QObject::connect(rig.loader, &LoadTiff::finishLoadFiles, &rig.ctx,
                         [&events](EX_CMD_ID id) { events << QStringLiteral("end %1").arg(int(id)); });
        rig.request({ten.at(0), junk, ten.at(1), ten.at(2), ten.at(3), ten.at(4), d.filePath("Live.tif"), ten.at(5)},
                    true, 1, 0, 0, I1);
        rig.request(ten.mid(6, 2), false, 1, 0, 0, I0);
        QVERIFY(rig.waitFinishes(2));
        const QString memory = QStringLiteral("not enough memory (the image needs 1 MB, 0 MB left)");
        QCOMPARE(events, (QStringList{"image 0", "image 2", "image 3",
                                      QStringLiteral("refused 2 of 5, %1; stopped at %2: %3; 2 not read")
                                          .arg(junk, ten.at(3), memory),
                                      "end 4",
                                      QStringLiteral("refused 1 of 1, %1; stopped at %1: %2; 1 not read")
                                          .arg(ten.at(6), memory),
                                      "end 5"}));

        // With memory again, the next request reads every file.
        events.clear();
        MemoryBudget::setTestBudget(-1);
        rig.request(ten.mid(6, 2), false, 1, 0, 0, I0);
        QVERIFY(rig.waitFinishes(3));
        QCOMPARE(events, (QStringList{"image 0", "image 1", "end 5"}));
    }

    // A request whose first image replaces the receiver's stack reads one
    // file at a time until that image has been emitted: while the receiving
    // thread does not take it, no more than that image holds memory beside
    // the stack (a file refused for itself passes to the next); once taken,
    // the rest follows. Stop ends the wait.
    void firstReplacingImageReadAlone_data()
    {
        QTest::addColumn<bool>("junkFirst");
        QTest::addColumn<bool>("stopWhileWaiting");
        QTest::newRow("first file") << false << false;
        QTest::newRow("a refused first file passes to the next") << true << false;
        QTest::newRow("stop while waiting") << false << true;
    }
    void firstReplacingImageReadAlone()
    {
        QFETCH(bool, junkFirst);
        QFETCH(bool, stopWhileWaiting);
        QTemporaryDir d;
        QStringList files = ten;
        if (junkFirst) {
            files.prepend(d.filePath("junk.tif"));
            QVERIFY(TestUtil::writeTextFile(files.first(), "not an image at all"));
        }
        const auto restore = qScopeGuard([] { MemoryBudget::setTestBudget(-1); });
        const qint64 budget = 1 << 20;
        MemoryBudget::setTestBudget(budget);
        LoaderRig rig;
        rig.request(files, false, 1, 0, 0, I1, nullptr, true);
        // This thread takes no image meanwhile: time for every read.
        QThread::msleep(300);
        QCOMPARE(budget - MemoryBudget::available(), qint64(16));  // one 2 x 2 image
        QVERIFY(rig.loader->isBusy());
        if (stopWhileWaiting) {
            rig.loader->stop();
            QVERIFY(rig.waitFinishes(1));
            QVERIFY(rig.fileNos.isEmpty());
            QVERIFY(!rig.loader->isBusy());
            // The loader's thread has left its wait: a call queued to it runs.
            std::atomic<bool> ran{false};
            QMetaObject::invokeMethod(rig.loader, [&ran] { ran = true; }, Qt::QueuedConnection);
            TU_TRY_VERIFY(ran.load(), 5000);
            return;
        }
        QVERIFY(rig.waitFinishes(1));
        QCOMPARE(rig.fileNos.size(), 10);
        QCOMPARE(rig.fileNos.first(), junkFirst ? 1 : 0);
        QCOMPARE(budget - MemoryBudget::available(), qint64(10 * 16));
    }

    // Images waiting for delivery are handed over in slices: a receiver that
    // takes its time gives the event loop a turn between them (for a click
    // on Stop, a repaint), in order, not only after the whole request.
    void deliveriesLeaveTheEventLoopTurns()
    {
        LoaderRig rig;
        int seenAtTurn = -1;
        QObject::connect(rig.loader, &LoadTiff::loaded, &rig.ctx, [&](TiffData *, int, int) {
            if (rig.fileNos.size() == 1)
                QMetaObject::invokeMethod(
                    &rig.ctx, [&] { seenAtTurn = int(rig.fileNos.size()); }, Qt::QueuedConnection);
            QThread::msleep(25);  // a receiver slower than a slice
        });
        rig.request(ten, false, 1, 0, 0, I1);
        // Without a turn of this thread's loop every image is read and waits
        // for delivery once the loader is idle.
        QElapsedTimer t;
        t.start();
        while (rig.loader->isBusy() && t.elapsed() < 20000)
            QThread::msleep(5);
        QVERIFY(!rig.loader->isBusy());
        QVERIFY(rig.waitFinishes(1));
        QCOMPARE(rig.fileNos.size(), 10);
        QCOMPARE(seenAtTurn, 1);
    }

    void stopWhenIdleReportsNothing()
    {
        LoaderRig rig;
        rig.loader->stop();
        QTest::qWait(50);
        QVERIFY(rig.finishes.isEmpty());
    }
};

QTEST_GUILESS_MAIN(LoadTiffTest)
#include "LoadTiffTest.moc"
