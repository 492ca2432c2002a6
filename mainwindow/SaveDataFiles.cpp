/*
 * Derives the save-file names from a chosen name and writes the main window's save files. Each
 * writer reports failure through its return value and an optional why text that WholeFile or
 * TiffWriter fills. The writers check their input before any file is touched, so a refused call
 * leaves nothing on disk. The auto-save joins a checked sub-folder with the name from
 * autoSaveBaseName, and makes the folder before it writes the picture.
 */
#include "mainwindow/SaveDataFiles.h"

#include "analysis/Analyzed2DRes.h"
#include "frame/Logging.h"
#include "frame/Utils.h"
#include "frame/WholeFile.h"
#include "input/TiffWriter.h"
#include "mainwindow/ScanArea.h"

#include <QDebug>
#include <QFileInfo>
#include <QImage>
#include <QTextStream>

#include <memory>

namespace {

// dir/base-n.suffix, the chosen name's own suffix dropped.
QString numberedName(const QString &fname, int n, const char *suffix)
{
    // completeBaseName keeps every dot but the last, so /data/scan.v2.tif with n = 3 gives
    // /data/scan.v2-3.dat; absolutePath resolves a relative fname against the working directory.
    const QFileInfo fi(fname);
    return QDir(fi.absolutePath())
        .filePath(QStringLiteral("%1-%2.%3").arg(fi.completeBaseName()).arg(n).arg(QLatin1String(suffix)));
}

} // namespace

QString SaveDataFiles::imageName(const QString &fname)
{
    return withSuffix(fname, QStringLiteral("png"), true, true);
}

QString SaveDataFiles::cBarName(const QString &imageName)
{
    return withTag(imageName, QStringLiteral("cBar"), true);
}

QString SaveDataFiles::infoName(const QString &imageName)
{
    return withSuffix(imageName, QStringLiteral("info"), false, true);
}

QString SaveDataFiles::taggedName(const QString &fname, const QString &tag)
{
    return withTag(fname, tag, true);
}

QString SaveDataFiles::lcfImageName(const QString &fname, int slot, int kind)
{
    return withTag(fname, QStringLiteral("%1-%2").arg(slot).arg(kind), true);
}

QString SaveDataFiles::screenName(const QString &fname)
{
    return withSuffix(fname, QStringLiteral("png"), false, true);
}

QString SaveDataFiles::dataTextName(const QString &fname, int n)
{
    return numberedName(fname, n, "dat");
}

QString SaveDataFiles::dataTiffName(const QString &fname, int n)
{
    return numberedName(fname, n, "tif");
}

QString SaveDataFiles::dataCBarName(const QString &fname, int n)
{
    // The number is tagged on first, then "-cBar", whose own dash follows the separator withTag
    // adds; this is how base-n--cBar.suffix comes about.
    return withTag(withTag(fname, QString::number(n), true), QStringLiteral("-cBar"), true);
}

bool SaveDataFiles::isSafeName(const QString &name)
{
    // The ".." test matches a substring, so a name such as "a..b" is refused as well, not only a
    // parent-folder step.
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QLatin1Char(':')) && !name.contains(QLatin1String(".."));
}

bool SaveDataFiles::writeImageInfo(const QString &infoName, const QRectF &view, QString *why)
{
    return WholeFile::writeText(
        infoName,
        [&view](QTextStream &s) {
            // Each line holds the label, a tab and the value; Xe and Ye are the far corner, so a
            // view of (10, 20, 100 x 50) gives Xe 110 and Ye 70.
            s << "###Lumetra::ImgInfo\n";
            s << "VIEWING Xs          : " << "\t" << view.x() << "\n";
            s << "VIEWING Ys          : " << "\t" << view.y() << "\n";
            s << "VIEWING Xe          : " << "\t" << view.x() + view.width() << "\n";
            s << "VIEWING Ye          : " << "\t" << view.y() + view.height() << "\n";
        },
        why);
}

QString SaveDataFiles::saveMapAsText(Analyzed2DRes &map, const QString &path, bool asAnalyzed, bool csv,
                                     bool xyz, QString *why)
{
    // A map never laid over an image has nothing to export.
    if (!map.values)
        return QString();
    return map.saveAsText(QFileInfo(path), asAnalyzed, csv, xyz, why);
}

QSize SaveDataFiles::mapTiffSize(const Analyzed2DRes &map, bool asAnalyzed)
{
    // The buffer is laid out in walk order, row by row of the walk.
    if (asAnalyzed)
        return ScanArea::blockCounts(map.cond);
    return QSize(map.cond.width, map.cond.height);
}

bool SaveDataFiles::saveMapAsTiff(Analyzed2DRes &map, const QString &path, bool fixedScale, double scaleMin,
                                  double scaleMax, bool asAnalyzed, QString *why)
{
    const QSize size = mapTiffSize(map, asAnalyzed);
    // The buffer holds one value per cell of the map (or per block, when
    // there are more blocks than cells); a TIFF never reads past it.
    if (size.isEmpty() || (!asAnalyzed && qint64(size.width()) * size.height() > map.cellCount()))
        return false;
    // The unique_ptr takes the returned array, so it is freed on every return path, whether the
    // TIFF was written or not.
    std::unique_ptr<quint16[]> buffer(map.tiffDataForSave(fixedScale, scaleMin, scaleMax, asAnalyzed));
    if (!buffer)
        return false;
    return TiffWriter().writeTiff16(QFileInfo(path).absoluteFilePath(), size.width(), size.height(),
                                    buffer.get(), why);
}

bool SaveDataFiles::writeFlatDark(const QDir &dir, int width, int height, QList<WholeFile::Unwritten> *unwritten)
{
    if (width <= 0 || height <= 0)
        return false;
    TiffWriter w;
    // Both files are tried even when the first fails, so unwritten can list both, each with its
    // own why text from the writer.
    WholeFile::Unwritten flat{dir.absoluteFilePath(QStringLiteral("flat.dat")), QString()};
    WholeFile::Unwritten dark{dir.absoluteFilePath(QStringLiteral("dark.dat")), QString()};
    const bool flatWritten = w.writeOnesTiff16(flat.path, width, height, &flat.why);
    const bool darkWritten = w.writeZerosTiff16(dark.path, width, height, &dark.why);
    if (unwritten) {
        if (!flatWritten)
            *unwritten << flat;
        if (!darkWritten)
            *unwritten << dark;
    }
    return flatWritten && darkWritten;
}

QByteArray SaveDataFiles::spectrumBlock(const QString &i1File, const QString &i0File, int x, int y, int viewHW,
                                        int viewHH, int analyzeHW, int analyzeHH, const QByteArray &data)
{
    // A stack without a first file is shown as "--", so no header line ends with an empty name.
    auto orNone = [](const QString &name) { return name.isEmpty() ? QStringLiteral("--") : name; };
    QString head;
    head += QStringLiteral("# I1      : ") + orNone(i1File) + QLatin1Char('\n');
    head += QStringLiteral("# I0      : ") + orNone(i0File) + QLatin1Char('\n');
    head += QStringLiteral("# Point x : %1\n").arg(x);
    head += QStringLiteral("# Point y : %1\n").arg(y);
    // The Bin W and H lines repeat the view half sizes; the analyze half sizes appear only on
    // their own lines.
    head += QStringLiteral("# Bin W   : %1\n").arg(viewHW);
    head += QStringLiteral("# Bin H   : %1\n").arg(viewHH);
    head += QStringLiteral("# View Bin W      : %1\n").arg(viewHW);
    head += QStringLiteral("# View Bin H      : %1\n").arg(viewHH);
    head += QStringLiteral("# Analyze Bin W   : %1\n").arg(analyzeHW);
    head += QStringLiteral("# Analyze Bin H   : %1\n").arg(analyzeHH);
    // The header is encoded as UTF-8, data is appended byte for byte, and "---\n" closes the
    // block.
    return head.toUtf8() + data + QByteArrayLiteral("---\n");
}

QString SaveDataFiles::eventText(const QString &event, const QString &argument)
{
    return QStringLiteral("%1 %2").arg(event, argument);
}

QString SaveDataFiles::sendXafsDataEvent(const QByteArray &block)
{
    QString text = QString::fromUtf8(block);
    // Newlines become '|' so that the whole block travels as a single event line.
    text.replace(QLatin1Char('\n'), QLatin1Char('|'));
    return eventText(QStringLiteral("SendXafsData"), text);
}

QString SaveDataFiles::autoSaveBaseName(const QString &baseName, const QString &addTag)
{
    // ("scan", "T1") gives "scan-T1", ("", "T1") gives "T1" and ("scan", "") gives "scan".
    if (addTag.isEmpty())
        return baseName;
    if (baseName.isEmpty())
        return addTag;
    return baseName + QStringLiteral("-%1").arg(addTag);
}

QString SaveDataFiles::saveAnImg(const QDir &dir, const QString &subDir, const QString &baseName,
                                 const QString &addTag, const QImage *img, QString *unwritten, QString *why)
{
    // A null pointer or a null image is a picture that was never made, so it sets neither
    // unwritten nor why.
    if (!img || img->isNull())
        return QString();
    // The sub-folder is the program's own map name; the base name and tag
    // are what the user typed (a command's tag was cleaned when it was set).
    if (!isSafeName(subDir)) {
        qCDebug(lcMainWindow) << "Not saved: a name part holds a path:" << subDir;
        return QString();
    }
    // dir is made absolute first, so folder and path come out absolute even when dir is relative;
    // a relative dir resolves against the working directory.
    const QDir base(dir.absolutePath());
    const QString folder = base.filePath(subDir);
    // With base /out, subDir "a2d FV" and name "scan-T1", the path is /out/a2d FV/scan-T1.png,
    // inside folder.
    const QString path = base.filePath(
        QStringLiteral("%1%2%3.png").arg(subDir, QStringLiteral("/"), autoSaveBaseName(baseName, addTag)));
    // A sub-folder that can't be made says so itself: the picture's write
    // would then only find it missing.
    QString reason;
    // One reason serves both steps: the || skips writeImage when makeFolder fails, so the reason
    // is the folder's, and otherwise it is the image write's.
    if (!WholeFile::makeFolder(folder, &reason) || !WholeFile::writeImage(path, *img, &reason)) {
        qCDebug(lcMainWindow) << "Can't write" << qPrintable(path);
        if (unwritten)
            *unwritten = path;
        if (why)
            *why = reason;
        return QString();
    }
    return path;
}
