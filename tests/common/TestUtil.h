#pragma once

// Helpers shared by the tests: fuzzy compares and fixture writers.

#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

class QAbstractButton;
class QObject;
class QWidget;

namespace TestUtil {

// Relative-or-absolute closeness for doubles; NaN never compares close.
inline bool near(double a, double b, double tol = 1e-9)
{
    if (std::isnan(a) || std::isnan(b))
        return false;
    return std::fabs(a - b) <= tol * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

// The bit pattern of a double, and whether two have the same one (so NaN
// equals NaN of the same payload, and 0 differs from -0): for the tests that
// hold a faster path to its plain twin, where exactness is the point.
inline quint64 bitsOf(double a)
{
    quint64 u;
    std::memcpy(&u, &a, sizeof u);
    return u;
}

inline bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Runs the event loop until done() holds or timeoutMs have passed; whether
// it holds. Unlike QTest::qWaitFor and the QTRY_ macros, which sleep 10 ms
// between rounds of events, this wakes at every event, so that work going
// back and forth between the window's thread and a worker (a scan asks for
// each block in turn) is not held up by the clock; a state that changes in
// another thread without an event here is looked at every 10 ms.
bool waitFor(const std::function<bool()> &done, int timeoutMs);

// Waits as waitFor until the window of w is shown on the screen (exposed),
// as QTest::qWaitForWindowExposed does, without its sleeps; whether it is.
bool waitForExposed(QWidget *w, int timeoutMs = 5000);

// Posts what a user's click on button does, its input events carrying the
// time stamp (ms) the window system would give them: kind "mouse", the press
// and the release of the left mouse button on it; "key", of Space; "double",
// the press Qt turns a double-click's second press into, and the release;
// "drag", a press moved off the button and released there, which clicks
// nothing. They are handled when the event loop runs.
void postClick(QAbstractButton &button, const QString &kind, quint64 stamp);

// Posts one step of a user at button, handled when the event loop runs:
// "hold MS", the window's thread held that long (a busy window, a loaded
// machine) between the events posted before and after; else "KIND T", a
// click of that kind (postClick) stamped T.
void postStep(QAbstractButton &button, const QString &step);

// The rows of a table of a user's clicks at a button that starts long work
// and stops it when clicked again (connectDoubleClickAsOne), with the
// double-click interval at 400 ms: column "steps", postStep's steps at the
// button; column "told", the line the log gets, empty where the work goes
// on. A double-click (held between its clicks or handled at once), a
// triple click and Space pressed twice keep the work; a click 500 ms after
// a held double-click stops it, and stopTold is said. work names the work
// in the rows' names ("scan", "run").
void addClickStepRows(const QString &work, const QString &stopTold);

// Runs the event loop until every event posted so far has been handled, and
// those they posted, a few turns deep; false when that took 5 s.
bool drained(QObject &receiver);

// Writes text to a file; returns false when the file cannot be written.
bool writeTextFile(const QString &path, const QByteArray &content);

// A path that no text reader may read as a file, for kind "missing" (no
// such file in folder), "fifo" (a FIFO no one writes to, made in folder),
// "device" (/dev/zero) or "folder" (folder itself); empty for another kind
// or where the FIFO cannot be made.
QString notAFile(const QString &folder, const QString &kind);

// The whole content of a file; empty when it cannot be read.
QByteArray readAll(const QString &path);

// Collects every debug/info/warning message written while it lives, instead
// of printing it; for checking the program's debug lines. One at a time, in
// the thread that runs the test.
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    const QStringList &messages() const { return m_messages; }
    // How many messages contain the text.
    int count(const QString &text) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    QStringList m_messages;
    QtMessageHandler m_previous = nullptr;
};

// Collects the debug lines of every thread while it lives; a line holding
// holdOn stops the thread that writes it (entered is released) until the
// test releases `release`. One at a time.
class LineGate
{
public:
    explicit LineGate(const QString &holdOn = QString());
    ~LineGate();
    LineGate(const LineGate &) = delete;
    LineGate &operator=(const LineGate &) = delete;

    QStringList lines() const;
    QSemaphore entered;
    QSemaphore release;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    static inline std::atomic<LineGate *> active{nullptr};
    const QString hold;
    mutable QMutex mutex;
    QStringList seen;
    QtMessageHandler previous = nullptr;
};

// A disk that fills up, for this process: while it lives no file can grow
// beyond limitBytes (RLIMIT_FSIZE; a write past it fails part way, as on a
// full file system), without root and on any file system. Files written
// before keep their size. One at a time.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 limitBytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    // Whether the limit took effect.
    bool active() const { return m_active; }

private:
    bool m_active = false;
    quint64 m_previousSoft = 0;
    void (*m_previousHandler)(int) = nullptr;
};

// A folder in which no process may make a folder, root included: /sys
// (sysfs refuses with "Operation not permitted"; "Read-only file system"
// where it is mounted read-only). why gets the system's words for making
// one there, asked of mkdir itself; empty where one was made (then removed
// again) or where /sys is missing: a test has nothing to show there.
QString folderTakingNoFolder(QString *why);

// While it lives, the files of this process are reached with an ordinary
// user's rights where the process runs as root (its effective user and
// group set to nobody's, for every thread), so that a folder without write
// permission refuses it as it refuses a user; nothing otherwise. What the
// test reads or writes meanwhile must be open to others. One at a time.
class AsOrdinaryUser
{
public:
    AsOrdinaryUser();
    ~AsOrdinaryUser();
    AsOrdinaryUser(const AsOrdinaryUser &) = delete;
    AsOrdinaryUser &operator=(const AsOrdinaryUser &) = delete;
    // Whether the process reaches files as an ordinary user now.
    bool active() const { return m_active; }

private:
    bool m_wasRoot = false;
    bool m_active = false;
};

} // namespace TestUtil

// QTRY_VERIFY_WITH_TIMEOUT and QTRY_COMPARE_WITH_TIMEOUT waiting through
// TestUtil::waitFor.
#define TU_TRY_VERIFY(expr, timeout)                                          \
    do {                                                                      \
        TestUtil::waitFor([&]() -> bool { return bool(expr); }, (timeout));  \
        QVERIFY(expr);                                                        \
    } while (false)
#define TU_TRY_COMPARE(expr, expected, timeout)                                       \
    do {                                                                              \
        TestUtil::waitFor([&]() -> bool { return (expr) == (expected); }, (timeout)); \
        QCOMPARE(expr, expected);                                                     \
    } while (false)
