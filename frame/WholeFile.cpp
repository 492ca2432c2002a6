#include "frame/WholeFile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTextStream>

#ifdef Q_OS_UNIX
#include <cerrno>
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

    // The written bytes on the disk, the file closed and in target's place,
    // in that order; false at the first step that fails.
    bool putInPlace(const QByteArray &target)
    {
        if (retried([&] { return ::fsync(fd); }) != 0 && errno != EINVAL && errno != ENOTSUP)
            return false; // a device or file system without sync writes through already
        if (name.isEmpty() && !linkUnderFreshName())
            return false;
        const int closing = fd;
        fd = -1;
        // A failed close is not retried: the descriptor is gone either way.
        if (::close(closing) != 0 && errno != EINTR)
            return false;
        if (::rename(name.constData(), target.constData()) != 0)
            return false;
        name.clear();
        return true;
    }

private:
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
    QByteArray name; // empty while unnamed
};

#endif

} // namespace

namespace WholeFile {

bool write(const QString &path, const std::function<bool(QIODevice &dev)> &fill, bool text)
{
    if (path.isEmpty() || !fill)
        return false;
    QIODevice::OpenMode mode = QIODevice::WriteOnly;
    if (text)
        mode |= QIODevice::Text;
#ifdef Q_OS_UNIX
    const QFileInfo existing(replacedFile(path));
    // A file the user may not write, or a folder, is not replaced.
    if (existing.isDir() || (existing.exists() && !existing.isWritable()))
        return false;
    const QByteArray target = QFile::encodeName(existing.filePath());
    struct stat old = {};
    const bool replacing = ::stat(target.constData(), &old) == 0;
    // Until it has the old file's permissions the new one is the owner's
    // alone; a file new to the folder gets the usual ones (the umask's).
    NewFile f(target, replacing ? 0600 : 0666);
    if (f.handle() < 0 || (replacing && ::fchmod(f.handle(), old.st_mode & 0777) != 0))
        return false;
    QFile dev;
    if (!dev.open(f.handle(), mode, QFileDevice::DontCloseHandle))
        return false;
    // The last buffered chunk goes out at the flush, whose failure counts.
    if (!fill(dev) || !dev.flush() || dev.error() != QFileDevice::NoError)
        return false;
    dev.close();
    return f.putInPlace(target);
#else
    QSaveFile f(path);
    // Writing straight into the target would lose the old file on a failure.
    f.setDirectWriteFallback(false);
    if (!f.open(mode))
        return false;
    if (!fill(f) || !f.flush() || f.error() != QFileDevice::NoError) {
        f.cancelWriting();
        return false;
    }
    // The commit syncs before it renames.
    return f.commit();
#endif
}

bool writeText(const QString &path, const std::function<void(QTextStream &out)> &fill)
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
        true);
}

bool writeBytes(const QString &path, const QByteArray &bytes, bool text)
{
    return write(
        path, [&bytes](QIODevice &dev) { return dev.write(bytes) == bytes.size(); }, text);
}

bool writeImage(const QString &path, const QImage &image)
{
    if (image.isNull())
        return false;
    // The format QImage::save would take from the name.
    const QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    if (format.isEmpty())
        return false;
    return write(path, [&image, &format](QIODevice &dev) { return image.save(&dev, format.constData()); });
}

} // namespace WholeFile
