#include "frame/WholeFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTextStream>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QSaveFile>
#endif

namespace {

#ifdef Q_OS_UNIX

// QSaveFile would do the work below but syncs again in its commit, after
// the sync here, and ignores what its own sync says; on a network share
// every sync is a round trip, and a file system that runs out of room may
// only tell at the sync or the close. So the file is written, synced once,
// closed and renamed here, each step checked, the sync before the rename.

template<typename Call>
int retried(Call call)
{
    int r;
    do {
        r = call();
    } while (r == -1 && errno == EINTR);
    return r;
}

// The file a save replaces: a symbolic link is followed (128 links at
// most) so that the link stays and the file it names gets the content.
QString replacedFile(const QString &path)
{
    QFileInfo f(path);
    int depth = 128;
    while (--depth > 0 && f.isSymLink())
        f.setFile(f.symLinkTarget());
    return depth > 0 ? f.filePath() : path;
}

// The folder part of target with its closing slash; empty for a name in
// the working directory.
QByteArray folderOf(const QByteArray &target)
{
    return target.left(target.lastIndexOf('/') + 1);
}

// Calls make with fresh names in folder until one is free: the name make
// took, or empty when a call failed for another reason than a taken name,
// or 100 did. make creates a file under the name given and returns false,
// with errno set, when it could not. The name is short whatever the target's
// (a target's name may take all the bytes a name may have), hidden, and
// random enough that the attempts hardly ever meet a taken one.
template<typename Make>
QByteArray underFreshName(const QByteArray &folder, Make make)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray name = folder + ".lumetra-";
        for (int i = 0; i < 8; ++i)
            name += letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))];
        if (make(name))
            return name;
        if (errno != EEXIST)
            break;
    }
    return {};
}

// The new file being written beside the target: unnamed (Linux's O_TMPFILE,
// so that nothing is left behind however the program ends) where the file
// system allows it, else under a fresh name. Removed unless put in place.
class NewFile
{
public:
    NewFile(const QByteArray &target, mode_t mode)
        : folder(folderOf(target))
    {
#ifdef O_TMPFILE
        const QByteArray dir = folder.isEmpty() ? QByteArray(".") : folder;
        fd = retried([&] { return ::open(dir.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); });
        if (fd >= 0)
            return;
#endif
        name = underFreshName(folder, [&](const QByteArray &fresh) {
            fd = retried([&] { return ::open(fresh.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode); });
            return fd >= 0;
        });
        if (fd < 0)
            failure = errno;
    }
    ~NewFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!name.isEmpty())
            ::unlink(name.constData());
    }
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    int handle() const { return fd; }
    // The errno of the step that failed: making the file or putting it in
    // place.
    int error() const { return failure; }

    // The written bytes on the disk, the file closed and in target's place,
    // in that order; false at the first step that fails.
    bool putInPlace(const QByteArray &target)
    {
        if (retried([&] { return ::fsync(fd); }) != 0 && errno != EINVAL && errno != ENOTSUP)
            return failed(); // a device or file system without sync writes through already
        if (name.isEmpty() && !linkUnderFreshName())
            return failed();
        const int closing = fd;
        fd = -1;
        // A failed close is not retried: the descriptor is gone either way.
        if (::close(closing) != 0 && errno != EINTR)
            return failed();
        if (::rename(name.constData(), target.constData()) != 0)
            return failed();
        name.clear();
        return true;
    }

private:
    bool failed()
    {
        failure = errno;
        return false;
    }

    // An unnamed file gets a fresh name in the target's folder; rename then
    // puts it in place in one step (a link cannot replace a file).
    bool linkUnderFreshName()
    {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        name = underFreshName(folder, [&](const QByteArray &fresh) {
            return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, fresh.constData(), AT_SYMLINK_FOLLOW) == 0;
        });
        return !name.isEmpty();
    }

    const QByteArray folder;
    int fd = -1;
    int failure = 0;
    QByteArray name; // empty while unnamed
};

#endif

#ifdef Q_OS_UNIX
// Why writing into fd through dev failed, in the system's words; empty
// where the system refused nothing (a writer that gave up by itself). A
// short write (part of a chunk written, as on a disk that fills up) leaves
// no reason on the device: none at all where the chunk went straight to
// the file, "Unknown error" where its buffer's flush wrote part of it. One
// more byte, into a file that is dropped anyway, gets the system's reason;
// the device's words only where the system now takes that byte.
QString writeFailure(const QFileDevice &dev, int fd)
{
    const char byte = 0;
    if (retried([&] { return int(::write(fd, &byte, 1)); }) < 0)
        return qt_error_string(errno);
    if (dev.error() != QFileDevice::NoError)
        return dev.errorString();
    return QString();
}
#endif

#ifdef Q_OS_UNIX
// 0 when folder (absolute, clean) is a folder, made here with the missing
// folders above it or there already; else the errno of the step that
// failed. Made as the umask allows, as QDir::mkpath makes them. The depth
// is bounded by the path's length: a path too long for mkdir fails at once.
int madeFolder(const QByteArray &folder)
{
    if (::mkdir(folder.constData(), 0777) == 0)
        return 0;
    int failure = errno;
    const qsizetype slash = folder.lastIndexOf('/');
    if (failure == ENOENT && slash > 0) {
        if (const int above = madeFolder(folder.left(slash)))
            return above;
        if (::mkdir(folder.constData(), 0777) == 0)
            return 0;
        failure = errno;
    }
    if (failure != EEXIST)
        return failure;
    // Something is there: a folder, a link to one, or a file in the way.
    struct stat st = {};
    if (::stat(folder.constData(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}
#endif

// A failure's reason given to the caller who asked for it; false.
bool failedFor(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return false;
}

} // namespace

namespace WholeFile {

bool write(const QString &path, const std::function<bool(QIODevice &dev)> &fill, bool text, QString *why)
{
    if (path.isEmpty() || !fill)
        return failedFor(why, qt_error_string(ENOENT));
    QIODevice::OpenMode mode = QIODevice::WriteOnly;
    if (text)
        mode |= QIODevice::Text;
#ifdef Q_OS_UNIX
    const QFileInfo existing(replacedFile(path));
    // A file the user may not write, or a folder, is not replaced.
    if (existing.isDir())
        return failedFor(why, qt_error_string(EISDIR));
    if (existing.exists() && !existing.isWritable())
        return failedFor(why, qt_error_string(EACCES));
    const QByteArray target = QFile::encodeName(existing.filePath());
    struct stat old = {};
    const bool replacing = ::stat(target.constData(), &old) == 0;
    // Until it has the old file's permissions the new one is the owner's
    // alone; a file new to the folder gets the usual ones (the umask's).
    NewFile f(target, replacing ? 0600 : 0666);
    if (f.handle() < 0)
        return failedFor(why, qt_error_string(f.error()));
    if (replacing && ::fchmod(f.handle(), old.st_mode & 0777) != 0)
        return failedFor(why, qt_error_string(errno));
    QFile dev;
    if (!dev.open(f.handle(), mode, QFileDevice::DontCloseHandle))
        return failedFor(why, dev.errorString());
    // The last buffered chunk goes out at the flush, whose failure counts.
    // A fill that gave up with the device whole says why itself, or not.
    if (!fill(dev))
        return failedFor(why, writeFailure(dev, f.handle()));
    if (!dev.flush() || dev.error() != QFileDevice::NoError)
        return failedFor(why, writeFailure(dev, f.handle()));
    dev.close();
    return f.putInPlace(target) || failedFor(why, qt_error_string(f.error()));
#else
    QSaveFile f(path);
    // Writing straight into the target would lose the old file on a failure.
    f.setDirectWriteFallback(false);
    if (!f.open(mode))
        return failedFor(why, f.errorString());
    if (!fill(f)) {
        const QString reason = f.error() != QFileDevice::NoError ? f.errorString() : QString();
        f.cancelWriting();
        return failedFor(why, reason);
    }
    if (!f.flush() || f.error() != QFileDevice::NoError) {
        const QString reason = f.errorString();
        f.cancelWriting();
        return failedFor(why, reason);
    }
    // The commit syncs before it renames.
    return f.commit() || failedFor(why, f.errorString());
#endif
}

bool writeText(const QString &path, const std::function<void(QTextStream &out)> &fill, QString *why)
{
    return write(
        path,
        [&fill](QIODevice &dev) {
            QTextStream out(&dev);
            if (fill)
                fill(out);
            out.flush();
            return out.status() == QTextStream::Ok;
        },
        true, why);
}

bool writeBytes(const QString &path, const QByteArray &bytes, bool text, QString *why)
{
    return write(
        path, [&bytes](QIODevice &dev) { return dev.write(bytes) == bytes.size(); }, text, why);
}

bool writeImage(const QString &path, const QImage &image, QString *why)
{
    if (image.isNull())
        return failedFor(why, QString());
    // The format QImage::save would take from the name.
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format.isEmpty())
        return failedFor(why, QString());
    QString encoderSaid;
    const bool written = write(
        path,
        [&](QIODevice &dev) {
            QImageWriter writer(&dev, format);
            if (writer.write(image))
                return true;
            encoderSaid = writer.errorString();
            return false;
        },
        false, why);
    // An encoder that gave up with the device whole says why.
    if (!written && why && why->isEmpty())
        *why = encoderSaid;
    return written;
}

bool makeFolder(const QString &path, QString *why)
{
    if (path.isEmpty())
        return failedFor(why, qt_error_string(ENOENT));
#ifdef Q_OS_UNIX
    const int failure = madeFolder(QFile::encodeName(QDir::cleanPath(QDir::current().absoluteFilePath(path))));
    return failure == 0 || failedFor(why, qt_error_string(failure));
#else
    return (QDir().mkpath(path) && QFileInfo(path).isDir()) || failedFor(why, QString());
#endif
}

} // namespace WholeFile
