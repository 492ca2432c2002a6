#include "frame/WholeFile.h"

#include <QByteArray>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QTextStream>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

namespace {

// The written bytes on the disk: QSaveFile leaves the last buffered chunk
// to its close, whose failure it does not count, and ignores what the sync
// says; a file system that runs out of room may only tell at either.
bool flushedToDisk(QSaveFile &f)
{
    if (!f.flush() || f.error() != QFileDevice::NoError)
        return false;
#ifdef Q_OS_UNIX
    int r;
    do {
        r = ::fsync(f.handle());
    } while (r != 0 && errno == EINTR);
    // A device or file system without sync writes through already.
    if (r != 0 && errno != EINVAL && errno != ENOTSUP)
        return false;
#endif
    return true;
}

} // namespace

namespace WholeFile {

bool write(const QString &path, const std::function<bool(QIODevice &dev)> &fill, bool text)
{
    if (path.isEmpty())
        return false;
    QSaveFile f(path);
    // Writing straight into the target would lose the old file on a failure.
    f.setDirectWriteFallback(false);
    QIODevice::OpenMode mode = QIODevice::WriteOnly;
    if (text)
        mode |= QIODevice::Text;
    if (!f.open(mode))
        return false;
    if (!fill || !fill(f) || !flushedToDisk(f)) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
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
