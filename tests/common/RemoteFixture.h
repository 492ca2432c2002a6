#pragma once

// A controller on the command link and the window it drives, shared by the
// tests that play one: the program's defaults with the command server on,
// stacks written for it, the scan it asks for, and gates that hold the
// window's threads back for a while.

#include <QByteArray>
#include <QList>
#include <QSemaphore>
#include <QString>
#include <QTcpSocket>

#include <memory>

class Body;
class QObject;
class QSignalSpy;
class QTemporaryDir;

namespace RemoteFixture {

constexpr int Wait = 120000;

// A 6 x 6 16-bit TIFF image whose pixel (x, y) is v + 10 x + 30 y.
bool writeRampTiff(const QString &fname, quint16 v);

// Eight 6 x 6 images named <prefix>_<energy>.tif from e0 in 10 eV steps.
bool writeStack(const QString &dir, const QString &prefix, int e0);

// The program's defaults with the command server on (on a port the system
// chooses) and the other network links off.
void defaultsWithServerOn();

// The scan settings of the window: 3 x 3 blocks over the whole 6 x 6 image,
// residual absorption only.
void setUpScan(Body &b);

// The window listens for controllers and has the scan settings of
// setUpScan; false when it does not listen.
bool listensWithScanSetUp(Body &b);

// Holds the thread that target lives in from its next event on, until
// opened: what is queued to that thread meanwhile (a load request to a
// loader, the runs of a scan to the analyzer's worker) waits. The work
// itself is the program's own, only late.
class Gate
{
public:
    explicit Gate(QObject *target) : target(target) {}
    ~Gate() { open(); }
    void close();
    void open();

private:
    QObject *target;
    std::shared_ptr<QSemaphore> sem = std::make_shared<QSemaphore>();
    bool closed = false;
};

// The values of the maps a scan of setUpScan fills, as bytes.
QByteArray mapsOf(const Body &b);

// A controller on the link. At every "IsBusy 0" line it notes, as the line
// arrives, the I1 images and whether a 2D analysis runs.
struct Peer
{
    struct Idle
    {
        QByteArray line;
        qsizetype images = 0;
        bool scanning = false;
    };

    explicit Peer(Body &b);
    void send(const QByteArray &line);

    QTcpSocket socket;
    bool connected = false;
    QByteArray heard;
    QByteArray partial;
    QList<Idle> idle;
};

// The program's defaults with the command server on, and two stacks written
// into tmp: s from 8950 eV and t from tE0 eV. The folder's path with a
// slash at its end; empty when a file could not be written.
QString prepare(const QTemporaryDir &tmp, int tE0);

// Lets what is under way between the window and the interpreter's thread
// pass (a report, the next line, the end of a batch), then gives bytes
// written to the peers time to arrive. Whatever a report that is not a
// line's own would have set off has happened by then.
void settle(Body &b);

// The text of the batch window's log.
QString logOf(Body &b);

// The maps of a scan of the window's stack alone, started by a command.
QByteArray scanAlone(Body &b);

} // namespace RemoteFixture
