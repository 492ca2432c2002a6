#include "frame/WholeFile.h"

#include "common/TestUtil.h"
#include "input/TiffWriter.h"

#include <QDir>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <memory>
#include <vector>

#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The syncs and renames of this process, noted while a test listens: the
// test program's own definitions come before the C library's, for the
// program's code and Qt's alike, and pass each call on.
namespace {
QStringList *fileCalls = nullptr;
// Unnamed files refused, as by a file system without them, and how often.
bool noUnnamedFiles = false;
int unnamedRefused = 0;
// Syncs fail with this errno while it is not 0, as on a disk that fails.
int syncFailsWith = 0;

template<typename Fn>
Fn nextDefinition(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" int fsync(int fd)
{
    static const auto next = nextDefinition<int (*)(int)>("fsync");
    if (fileCalls)
        fileCalls->append(QStringLiteral("sync"));
    if (syncFailsWith != 0) {
        errno = syncFailsWith;
        return -1;
    }
    return next(fd);
}

extern "C" int fdatasync(int fd)
{
    static const auto next = nextDefinition<int (*)(int)>("fdatasync");
    if (fileCalls)
        fileCalls->append(QStringLiteral("sync"));
    return next(fd);
}

extern "C" int rename(const char *from, const char *to) noexcept
{
    static const auto next = nextDefinition<int (*)(const char *, const char *)>("rename");
    if (fileCalls)
        fileCalls->append(QStringLiteral("rename"));
    return next(from, to);
}

extern "C" int open(const char *path, int flags, ...)
{
    static const auto next = nextDefinition<int (*)(const char *, int, ...)>("open");
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if (noUnnamedFiles && (flags & __O_TMPFILE) == __O_TMPFILE) {
        ++unnamedRefused;
        errno = EOPNOTSUPP;
        return -1;
    }
    return next(path, flags, mode);
}

namespace {

// Refuses unnamed files while it lives.
struct NoUnnamedFiles
{
    NoUnnamedFiles()
    {
        noUnnamedFiles = true;
        unnamedRefused = 0;
    }
    ~NoUnnamedFiles() { noUnnamedFiles = false; }
};

// Notes the syncs and renames while it lives.
struct FileCalls
{
    QStringList calls;
    FileCalls() { fileCalls = &calls; }
    ~FileCalls() { fileCalls = nullptr; }
};

mode_t modeOf(const QString &path)
{
    struct stat st = {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(0);
}

enum Writer { Text, Bytes, Image, Tiff, GivenUp };

// Writes a content far larger than the file-size limits below through one
// of the writers; gives up half way for GivenUp.
bool writeWith(int writer, const QString &path)
{
    switch (writer) {
    case Text:
        return WholeFile::writeText(path, [](QTextStream &out) {
            for (int i = 0; i < 20000; ++i)
                out << "line " << i << "\n";
        });
    case Bytes:
        return WholeFile::writeBytes(path, QByteArray(200000, 'x'));
    case Image: {
        QImage img(300, 200, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
        return WholeFile::writeImage(path, img);
    }
    case Tiff: {
        std::vector<quint16> samples(300 * 200, 7);
        return TiffWriter().writeTiff16(path, 300, 200, samples.data());
    }
    case GivenUp:
    default:
        return WholeFile::write(path, [](QIODevice &dev) {
            dev.write(QByteArray(100, 'y'));
            return false;
        });
    }
}

} // namespace

class WholeFileTest : public QObject
{
    Q_OBJECT
private slots:
    void failedWriteKeepsTheOldFile_data();
    void failedWriteKeepsTheOldFile();
    void writtenFileReplacesTheOld_data();
    void writtenFileReplacesTheOld();
    void nothingWhereNoFileCanBeMade();
    void picturesNeedAKnownFormat();
    void oneSyncBeforeTheRename_data();
    void oneSyncBeforeTheRename();
    void permissionsKept();
    void linkKeptAndItsFileReplaced();
    void readOnlyFileNotReplaced();
    void longestNames_data();
    void longestNames();
    void failuresSayWhy_data();
    void failuresSayWhy();
    void foldersSayWhy_data();
    void foldersSayWhy();
};

void WholeFileTest::failedWriteKeepsTheOldFile_data()
{
    QTest::addColumn<int>("writer");
    QTest::addColumn<qint64>("limit");  // bytes a file may hold; 0: no limit
    QTest::newRow("text, disk full after 1000 bytes") << int(Text) << qint64(1000);
    QTest::newRow("text, disk full at the last chunk") << int(Text) << qint64(150000);
    QTest::newRow("bytes, disk full after 10 bytes") << int(Bytes) << qint64(10);
    QTest::newRow("picture, disk full after 100 bytes") << int(Image) << qint64(100);
    QTest::newRow("TIFF, disk full after the header") << int(Tiff) << qint64(8);
    QTest::newRow("TIFF, disk full at the directory") << int(Tiff) << qint64(8 + 300 * 200 * 2);
    QTest::newRow("writer gives up") << int(GivenUp) << qint64(0);
}

// A write that fails part way (a disk that fills up) leaves the file it was
// to replace byte for byte, and no stray file beside it.
void WholeFileTest::failedWriteKeepsTheOldFile()
{
    QFETCH(int, writer);
    QFETCH(qint64, limit);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(writer == Image ? "map.png" : "map.dat");
    const QByteArray old("the map saved yesterday\n");
    QVERIFY(TestUtil::writeTextFile(path, old));
    bool written = true;
    {
        std::unique_ptr<TestUtil::FileSizeLimit> full;
        if (limit > 0) {
            full = std::make_unique<TestUtil::FileSizeLimit>(limit);
            QVERIFY(full->active());
        }
        written = writeWith(writer, path);
    }
    QVERIFY(!written);
    QCOMPARE(TestUtil::readAll(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QFileInfo(path).fileName()});
}

void WholeFileTest::writtenFileReplacesTheOld_data()
{
    QTest::addColumn<int>("writer");
    QTest::newRow("text") << int(Text);
    QTest::newRow("bytes") << int(Bytes);
    QTest::newRow("picture") << int(Image);
    QTest::newRow("TIFF") << int(Tiff);
}

void WholeFileTest::writtenFileReplacesTheOld()
{
    QFETCH(int, writer);
    QTemporaryDir dir;
    const QString path = dir.filePath(writer == Image ? "map.png" : "map.dat");
    QVERIFY(TestUtil::writeTextFile(path, "old"));
    QVERIFY(writeWith(writer, path));
    const QByteArray now = TestUtil::readAll(path);
    QVERIFY(now.size() > 1000);
    if (writer == Image)
        QCOMPARE(QImage(path).size(), QSize(300, 200));
    if (writer == Text)
        QVERIFY(now.startsWith("line 0\nline 1\n") && now.endsWith("line 19999\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QFileInfo(path).fileName()});
}

void WholeFileTest::nothingWhereNoFileCanBeMade()
{
    QTemporaryDir dir;
    // A folder that is not there, and a regular file in the way of one.
    QVERIFY(TestUtil::writeTextFile(dir.filePath("file"), "x"));
    for (const QString &path : {dir.filePath("no/such/m.dat"), dir.filePath("file/m.dat"), QString()}) {
        QVERIFY(!WholeFile::writeBytes(path, "abc"));
        QVERIFY(!QFile::exists(path));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"file"});
}

void WholeFileTest::picturesNeedAKnownFormat()
{
    QTemporaryDir dir;
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    QVERIFY(!WholeFile::writeImage(dir.filePath("a.nosuchformat"), img));
    QVERIFY(!WholeFile::writeImage(dir.filePath("a"), img));
    QVERIFY(!WholeFile::writeImage(dir.filePath("b.png"), QImage()));
    QVERIFY(QDir(dir.path()).isEmpty(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot));
    QVERIFY(WholeFile::writeImage(dir.filePath("c.PNG"), img));
    QCOMPARE(QImage(dir.filePath("c.PNG")).pixel(0, 0), qRgb(255, 0, 0));
}

void WholeFileTest::oneSyncBeforeTheRename_data()
{
    QTest::addColumn<int>("writer");
    QTest::addColumn<bool>("replacing");
    QTest::newRow("bytes, new file") << int(Bytes) << false;
    QTest::newRow("text over an old file") << int(Text) << true;
    QTest::newRow("picture over an old file") << int(Image) << true;
}

// Every sync is a round trip on a network share: one per file, and before
// the new file takes the old one's name.
void WholeFileTest::oneSyncBeforeTheRename()
{
    QFETCH(int, writer);
    QFETCH(bool, replacing);
    QTemporaryDir dir;
    const QString path = dir.filePath(writer == Image ? "map.png" : "map.dat");
    if (replacing)
        QVERIFY(TestUtil::writeTextFile(path, "old"));
    FileCalls noted;
    QVERIFY(writeWith(writer, path));
    QCOMPARE(noted.calls, (QStringList{"sync", "rename"}));
}

// The new file takes the permissions of the file it replaces; a file new to
// the folder those the umask leaves.
void WholeFileTest::permissionsKept()
{
    QTemporaryDir dir;
    const QString old = dir.filePath("old.dat");
    QVERIFY(TestUtil::writeTextFile(old, "old"));
    QVERIFY(QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    QVERIFY(WholeFile::writeBytes(old, "new"));
    QCOMPARE(TestUtil::readAll(old), QByteArray("new"));
    QCOMPARE(modeOf(old), mode_t(0640));

    const mode_t mask = ::umask(0);
    ::umask(mask);
    const QString fresh = dir.filePath("fresh.dat");
    QVERIFY(WholeFile::writeBytes(fresh, "new"));
    QCOMPARE(modeOf(fresh), mode_t(0666 & ~mask));
}

// A target that is a symbolic link stays one; the file it names gets the
// content.
void WholeFileTest::linkKeptAndItsFileReplaced()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("real"));
    const QString file = dir.filePath("real/map.dat");
    const QString link = dir.filePath("map.dat");
    QVERIFY(TestUtil::writeTextFile(file, "old"));
    QVERIFY(QFile::link(file, link));
    QVERIFY(WholeFile::writeBytes(link, "new"));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(TestUtil::readAll(file), QByteArray("new"));
    QCOMPARE(QDir(dir.filePath("real")).entryList(QDir::Files | QDir::Hidden), QStringList{"map.dat"});
}

void WholeFileTest::readOnlyFileNotReplaced()
{
    if (::geteuid() == 0)
        QSKIP("root may write any file");
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.dat");
    QVERIFY(TestUtil::writeTextFile(path, "old"));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    QVERIFY(!WholeFile::writeBytes(path, "new"));
    QCOMPARE(TestUtil::readAll(path), QByteArray("old"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"kept.dat"});
}

void WholeFileTest::longestNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<bool>("unnamed");  // the file system makes unnamed files
    QTest::addColumn<bool>("fails");    // the writer gives up
    const QString ascii(255, QLatin1Char('m'));
    const QString japanese = QString(85, QChar(0x5730));  // 3 bytes each in UTF-8
    const QString picture = QString(83, QChar(0x5730)) + QStringLiteral(".png");
    QTest::newRow("ASCII, 255 bytes") << ascii << false << true << false;
    QTest::newRow("UTF-8, 255 bytes, over an old file") << japanese << true << true << false;
    QTest::newRow("picture, 83 Japanese characters") << picture << false << true << false;
    QTest::newRow("UTF-8, 255 bytes, no unnamed files") << japanese << false << false << false;
    QTest::newRow("ASCII, over an old file, no unnamed files") << ascii << true << false << false;
    QTest::newRow("ASCII, given up") << ascii << true << true << true;
    QTest::newRow("UTF-8, given up, no unnamed files") << japanese << true << false << true;
}

// A name may take every byte a name may have; what is written beside it
// meanwhile must fit, and goes when the write does not succeed.
void WholeFileTest::longestNames()
{
    QFETCH(QString, name);
    QFETCH(bool, replacing);
    QFETCH(bool, unnamed);
    QFETCH(bool, fails);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(QFileInfo(path).fileName().toUtf8().size() >= 253);
    if (replacing)
        QVERIFY(TestUtil::writeTextFile(path, "old"));
    bool written = false;
    {
        std::unique_ptr<NoUnnamedFiles> named;
        if (!unnamed)
            named = std::make_unique<NoUnnamedFiles>();
        if (fails)
            written = writeWith(GivenUp, path);
        else if (name.endsWith(QLatin1String(".png")))
            written = writeWith(Image, path);
        else
            written = WholeFile::writeBytes(path, "new");
        if (named)
            QVERIFY(unnamedRefused > 0);
    }
    QCOMPARE(written, !fails);
    if (fails)
        QCOMPARE(TestUtil::readAll(path), QByteArray("old"));
    else if (name.endsWith(QLatin1String(".png")))
        QCOMPARE(QImage(path).size(), QSize(300, 200));
    else
        QCOMPARE(TestUtil::readAll(path), QByteArray("new"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{name});
}

void WholeFileTest::failuresSayWhy_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("name");  // written below the test's folder
    QTest::addColumn<int>("writer");
    QTest::addColumn<QString>("why");   // empty: the encoder's words for a format it has not
    const auto said = [](int error) { return qt_error_string(error); };
    QTest::newRow("a folder without write permission") << "read-only" << "ro/m.dat" << int(Bytes) << said(EACCES);
    QTest::newRow("a disk that fills up, text") << "full" << "m.dat" << int(Text) << said(EFBIG);
    // Held in the device's buffer until its flush, which writes part of it.
    QTest::newRow("a disk that fills up, a few bytes") << "full" << "m.dat" << int(Bytes) << said(EFBIG);
    QTest::newRow("a disk that fills up, picture") << "full" << "m.png" << int(Image) << said(EFBIG);
    QTest::newRow("a disk that fails at the sync") << "sync" << "m.dat" << int(Bytes) << said(EIO);
    QTest::newRow("no such folder") << "" << "no/such/m.dat" << int(Bytes) << said(ENOENT);
    QTest::newRow("a file where the folder goes") << "" << "file/m.dat" << int(Bytes) << said(ENOTDIR);
    QTest::newRow("a folder where the file goes") << "" << "folder" << int(Bytes) << said(EISDIR);
    QTest::newRow("a picture format no encoder writes") << "" << "m.nosuchformat" << int(Image) << QString();
}

// A write that fails says why, in the system's words for the step that
// failed (making the file, writing it, its sync), or the picture encoder's,
// and leaves nothing behind.
void WholeFileTest::failuresSayWhy()
{
    QFETCH(QString, failure);
    QFETCH(QString, name);
    QFETCH(int, writer);
    QFETCH(QString, why);
    QTemporaryDir dir;
    QVERIFY(TestUtil::writeTextFile(dir.filePath("file"), "x"));
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    QVERIFY(QDir(dir.path()).mkdir("ro"));
    // Open to the ordinary user the test writes as, but ro.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                  | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup
                                                  | QFile::ExeGroup));
    QVERIFY(QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther
                                                          | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    if (why.isEmpty()) {
        QBuffer none;
        none.open(QIODevice::WriteOnly);
        QImageWriter encoder(&none, "nosuchformat");
        QVERIFY(!encoder.write(QImage(2, 2, QImage::Format_RGB32)));
        why = encoder.errorString();
        QVERIFY(!why.isEmpty());
    }
    const QString path = dir.filePath(name);
    QString said = QStringLiteral("untouched");
    {
        std::unique_ptr<TestUtil::FileSizeLimit> full;
        std::unique_ptr<TestUtil::AsOrdinaryUser> ordinary;
        if (failure == QLatin1String("full")) {
            full = std::make_unique<TestUtil::FileSizeLimit>(16);
            QVERIFY(full->active());
        } else if (failure == QLatin1String("read-only")) {
            ordinary = std::make_unique<TestUtil::AsOrdinaryUser>();
            // Root without the right to change its user cannot see a folder refuse
            // it: nothing to show there.
            if (!ordinary->active())
                QSKIP("this process cannot take an ordinary user's rights");
        } else if (failure == QLatin1String("sync")) {
            syncFailsWith = EIO;
        }
        const auto saidBy = [&]() -> bool {
            switch (writer) {
            case Text:
                return WholeFile::writeText(
                    path, [](QTextStream &out) { out << QString(20000, QLatin1Char('t')); }, &said);
            case Image: {
                QImage img(300, 200, QImage::Format_RGB32);
                img.fill(Qt::darkCyan);
                return WholeFile::writeImage(path, img, &said);
            }
            default:
                return WholeFile::writeBytes(path, QByteArray(2000, 'x'), false, &said);
            }
        };
        const bool written = saidBy();
        syncFailsWith = 0;
        QVERIFY(!written);
    }
    QCOMPARE(said, why);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{"file", "folder", "ro"}));
    QVERIFY(QDir(dir.filePath("ro")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

void WholeFileTest::foldersSayWhy_data()
{
    QTest::addColumn<QString>("folder");  // below the test's folder; "$S": one below /sys
    QTest::addColumn<QString>("why");     // empty: made; "$S": what mkdir says there
    const auto said = [](int error) { return qt_error_string(error); };
    QTest::newRow("made with the folders above it") << "a/b/c" << QString();
    QTest::newRow("there already") << "folder" << QString();
    QTest::newRow("a link to a folder") << "link" << QString();
    QTest::newRow("a file where it goes") << "file" << said(ENOTDIR);
    QTest::newRow("a file where a folder above it goes") << "file/a/b" << said(ENOTDIR);
    QTest::newRow("below a folder without write permission") << "ro/a/b" << said(EACCES);
    QTest::newRow("a file system that takes no folder") << "$S" << "$S";
}

// A folder that can't be made says why, in the system's words for the step
// that failed (making it or one above it), not as a folder found missing
// later; nothing is made then.
void WholeFileTest::foldersSayWhy()
{
    QFETCH(QString, folder);
    QFETCH(QString, why);
    QTemporaryDir dir;
    QVERIFY(TestUtil::writeTextFile(dir.filePath("file"), "x"));
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    QVERIFY(QFile::link(dir.filePath("folder"), dir.filePath("link")));
    QVERIFY(QDir(dir.path()).mkdir("ro"));
    QString path = dir.filePath(folder);
    std::unique_ptr<TestUtil::AsOrdinaryUser> ordinary;
    if (folder == QLatin1String("$S")) {
        path = TestUtil::folderTakingNoFolder(&why) + QStringLiteral("/lumetra-folder");
        if (why.isEmpty())
            QSKIP("no folder here that the system refuses to make");
    } else if (folder.startsWith(QLatin1String("ro/"))) {
        // Open to the ordinary user the test writes as, but ro.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                      | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup
                                                      | QFile::ExeGroup));
        QVERIFY(QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther
                                                              | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
        ordinary = std::make_unique<TestUtil::AsOrdinaryUser>();
        // Root without the right to change its user cannot see a folder refuse
        // it: nothing to show there.
        if (!ordinary->active())
            QSKIP("this process cannot take an ordinary user's rights");
    }
    QString said = QStringLiteral("untouched");
    const bool made = WholeFile::makeFolder(path, &said);
    ordinary.reset();
    QCOMPARE(made, why.isEmpty());
    QCOMPARE(said, why.isEmpty() ? QStringLiteral("untouched") : why);
    QCOMPARE(QFileInfo(path).isDir(), made);
    QCOMPARE(TestUtil::readAll(dir.filePath("file")), QByteArray("x"));
    QVERIFY(QDir(dir.filePath("ro")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

QTEST_MAIN(WholeFileTest)
#include "WholeFileTest.moc"
