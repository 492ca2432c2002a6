/*
 * Builds the scene a command-link test plays in: ramp TIFF stacks in a temporary folder, defaults
 * in which only the command server listens, and the scan commands applied to the window. A Peer
 * connects to the window's port and records, at each "IsBusy 0" line, the window's image count and
 * analyzing flag. Gate parks the target's thread on a semaphore through a queued call, so what is
 * queued behind it waits until open. settle and scanAlone pump the event loops until pending work
 * has passed, and mapsOf gives the result maps as raw bytes to compare.
 */
#include "common/RemoteFixture.h"

#include "analysis/Analyzer.h"
#include "automation/BatchCtrl.h"
#include "automation/BatchDispatcher.h"
#include "automation/CmdLine.h"
#include "common/TestUtil.h"
#include "display/ColorTables.h"
#include "frame/ConfigStore.h"
#include "frame/Globals.h"
#include "input/TiffWriter.h"
#include "mainwindow/Body.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace RemoteFixture {

bool writeRampTiff(const QString &fname, quint16 v)
{
    // Row-major samples: for v = 1000, pixel (5, 5) is 1000 + 50 + 150 = 1200; the cast to quint16
    // wraps when v + 200 passes 65535.
    QList<quint16> samples;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            samples.append(quint16(v + 10 * x + 30 * y));
    return TiffWriter().writeTiff16(fname, 6, 6, samples.constData());
}

bool writeStack(const QString &dir, const QString &prefix, int e0)
{
    for (int k = 0; k < 8; ++k) {
        // Energies e0, e0 + 10, ... e0 + 70; base value 1000 + 3 (e - 8900), so from 8950 the
        // bases run 1150 .. 1360, in files such as s_8950.tif. The first failed write ends the
        // stack.
        const int e = e0 + 10 * k;
        if (!writeRampTiff(dir + QStringLiteral("%1_%2.tif").arg(prefix).arg(e), quint16(1000 + (e - 8900) * 3)))
            return false;
    }
    return true;
}

void defaultsWithServerOn()
{
    initGlobalDefaults();
    buildColorTables();
    configStore.setValue(QStringLiteral("USE_STARS"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_TCP"), QStringLiteral("0"));
    configStore.setValue(QStringLiteral("USE_SERVER"), QStringLiteral("1"));
    configStore.setValue(QStringLiteral("TcpServer_PORT"), QStringLiteral("0"));
}

void setUpScan(Body &b)
{
    // The lines take the same path as a command a controller sends. The energy pattern reads the
    // four digits just before ".tif", which matches the names writeStack gives.
    for (const char *line : {"eng_by_name_i1", "set_i1_energy_pattern \\d\\d\\d\\d(?=\\.tif)",
                             "eng_by_name_factor_i1 1", "Use_I0 0", "set_analyze_w 1", "set_analyze_h 1",
                             "set_view_w 0", "set_view_h 0", "select_region 0 0 6 6", "analyzer_select_main_mode_2da",
                             "analyzer_sub_mode 0 0 0 0 1 0", "analyzer_set_ra_energy 8990",
                             "analyzer_set_ra_factor 1"})
        b.execCmdSlot(CmdLine(QLatin1String(line)), false);
}

bool listensWithScanSetUp(Body &b)
{
    // Without a listening link, the scan settings are left untouched.
    if (!b.ctLink.isListening())
        return false;
    setUpScan(b);
    return true;
}

void Gate::close()
{
    if (closed)
        return;
    closed = true;
    // The queued lambda holds its own copy of the pointer, so the semaphore lives on if the Gate
    // is gone before the call runs. The semaphore starts at zero, so acquire blocks the target's
    // thread until open releases it; the closed flag keeps acquires and releases paired one to
    // one.
    std::shared_ptr<QSemaphore> s = sem;
    QMetaObject::invokeMethod(target, [s] { s->acquire(); }, Qt::QueuedConnection);
}

void Gate::open()
{
    if (!closed)
        return;
    closed = false;
    sem->release();
}

QByteArray mapsOf(const Body &b)
{
    QByteArray out;
    // Maps without values are skipped; each filled map adds width * height doubles, e.g. a 2 x 2
    // map adds 32 bytes.
    for (const Analyzed2DRes *m : {&b.analyzer->raDMutMap, &b.analyzer->raRestMap, &b.analyzer->raRatioMap})
        if (m->values)
            out += QByteArray(reinterpret_cast<const char *>(m->values),
                              qsizetype(sizeof(double)) * m->cond.width * m->cond.height);
    return out;
}

Peer::Peer(Body &b)
{
    // heard keeps every byte, while partial keeps only what follows the last newline, so a line
    // split over two reads is matched once it is whole. The image count and flag are read as the
    // line is parsed.
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this, &b] {
        const QByteArray bytes = socket.readAll();
        heard += bytes;
        partial += bytes;
        qsizetype end;
        while ((end = partial.indexOf('\n')) >= 0) {
            const QByteArray line = partial.left(end + 1);
            partial.remove(0, end + 1);
            if (line.startsWith("IsBusy 0"))
                idle.append({line, b.i1Data.size(), b.analyzing});
        }
    });
    socket.connectToHost(QHostAddress::LocalHost, b.ctLink.listenPort());
    // False when no connection came within 5 s.
    connected = socket.waitForConnected(5000);
}

void Peer::send(const QByteArray &line)
{
    socket.write(line);
    socket.flush();
}

QString prepare(const QTemporaryDir &tmp, int tE0)
{
    defaultsWithServerOn();
    const QString dir = tmp.path() + QLatin1Char('/');
    // The defaults are set even when the folder or a file fails. The trailing slash matters
    // because writeStack appends file names directly.
    if (!tmp.isValid() || !writeStack(dir, QStringLiteral("s"), 8950) || !writeStack(dir, QStringLiteral("t"), tE0))
        return QString();
    return dir;
}

void settle(Body &b)
{
    // Each turn handles this thread's events, then blocks until the dispatcher's thread has run
    // everything queued before an empty call; several turns let exchanges that cross the threads
    // more than once finish.
    for (int i = 0; i < 6; ++i) {
        QCoreApplication::processEvents();
        QMetaObject::invokeMethod(b.batchDispatcher, [] {}, Qt::BlockingQueuedConnection);
    }
    QTest::qWait(200);
    QCoreApplication::processEvents();
}

QString logOf(Body &b)
{
    return b.batchCtrl->BatchLogs->toPlainText();
}

QByteArray scanAlone(Body &b)
{
    // The spy exists before the command, so a finish signalled at once is still counted. The
    // result is empty when the batch did not end within Wait or an analysis still runs.
    QSignalSpy done(&b, &Body::finishBatchExec);
    b.execCmdSlot(CmdLine(QStringLiteral("analyzer_exec_2da alone")), false);
    if (!TestUtil::waitFor([&] { return done.size() == 1; }, Wait) || b.analyzing)
        return QByteArray();
    return mapsOf(b);
}

} // namespace RemoteFixture
