#pragma once

#include <QString>

#include <functional>

class QByteArray;
class QImage;
class QIODevice;
class QTextStream;

// Files written whole or not at all. The content goes into a new file
// beside the target, which takes the target's place only when every write,
// the flush to the disk and the close succeeded. On any failure (a full
// disk, a folder that can't be written, a writer that gives up) the call
// returns false, an existing target keeps every byte it had and no new file
// is left behind; why, when given, then gets the reason in the system's
// words for the step that failed ("No space left on device", "Read-only
// file system", "Permission denied"), or the picture encoder's
// (WholeFileTest::failuresSayWhy). Every file the program writes goes
// through here. Names
// are used as given (a relative one against the working directory); a
// target that is a symbolic link is replaced through it. Any thread, one
// call per file.
namespace WholeFile {

// fill writes the content into dev (open write-only; with text, line feeds
// become the platform's line ends) and returns false to abandon the file.
bool write(const QString &path, const std::function<bool(QIODevice &dev)> &fill, bool text = false,
           QString *why = nullptr);
// fill writes through a text stream (UTF-8, text mode); a stream that
// fails counts as a failed write.
bool writeText(const QString &path, const std::function<void(QTextStream &out)> &fill, QString *why = nullptr);
bool writeBytes(const QString &path, const QByteArray &bytes, bool text = false, QString *why = nullptr);
// The picture in the format named by the path's suffix (png, jpg, ...);
// false for a null picture or a suffix with no image writer.
bool writeImage(const QString &path, const QImage &image, QString *why = nullptr);

// Makes the folder path and the folders above it that are missing, as
// QDir::mkpath (a relative path against the working directory). True when
// path is a folder then, made or found; false otherwise, with why, when
// given, the system's reason for the step that failed: making a folder
// ("Read-only file system", "Permission denied") or a file where a folder
// goes ("Not a directory") (WholeFileTest::foldersSayWhy).
bool makeFolder(const QString &path, QString *why = nullptr);

// A file that was not written and why, in the system's words (empty when
// unsaid).
struct Unwritten
{
    QString path;
    QString why;
};

} // namespace WholeFile
