#pragma once

#include "frame/WholeFile.h"

#include <QByteArray>
#include <QDir>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QList>
#include <QStringList>

class Analyzed2DRes;
class QImage;

// The files the main window saves, as plain functions of their inputs: the
// names derived from a chosen file name, the image-information file, maps as
// text or as 16-bit TIFF, the flat and dark images, the spectrum block sent
// out to Stars and the outgoing link, and the pictures of the 2D-analysis
// auto-save. The main window's slots gather the inputs from its widgets and
// call these; a writer returns what it wrote, so events are sent only for
// files actually written. Names are absolute. GUI thread (maps and images
// belong to it).
class SaveDataFiles
{
public:
    // --- names from the chosen name fname ("dir/base.suffix") ---
    // dir/base.suffix, or dir/base.png when fname has no suffix.
    static QString imageName(const QString &fname);
    // dir/base-cBar.suffix beside the picture imageName.
    static QString cBarName(const QString &imageName);
    // dir/base.info beside the picture imageName.
    static QString infoName(const QString &imageName);
    // dir/base-tag.suffix (a name without suffix ends in ".").
    static QString taggedName(const QString &fname, const QString &tag);
    // dir/base-j-k.suffix: picture of LCF map kind k of reference slot j.
    static QString lcfImageName(const QString &fname, int slot, int kind);
    // dir/base.png, the suffix replaced.
    static QString screenName(const QString &fname);
    // dir/base-n.dat and dir/base-n.tif, whatever fname's suffix.
    static QString dataTextName(const QString &fname, int n);
    static QString dataTiffName(const QString &fname, int n);
    // dir/base-n--cBar.suffix: the colour bar of a TIFF data save.
    static QString dataCBarName(const QString &fname, int n);

    // A tag or name that arrives from a command and becomes part of a saved
    // file's path: true when it holds no "/", "\", ":" nor "..", so the
    // file stays in the folder the user chose. An empty text is safe.
    static bool isSafeName(const QString &name);

    // --- writers ---
    // Each writer that could not write a file gives why, in the system's
    // words, to why when given (empty where nothing was tried or nothing
    // said: WholeFile).
    // The "###Lumetra::ImgInfo" file with the view window (image pixels).
    // False when it could not be written.
    static bool writeImageInfo(const QString &infoName, const QRectF &view, QString *why = nullptr);
    // The map as "Analyzed 2D Result" text at path; the path written, or an
    // empty text when nothing was written (a map without values, or a file
    // that could not be written).
    static QString saveMapAsText(Analyzed2DRes &map, const QString &path, bool asAnalyzed, bool csv,
                                 bool xyz, QString *why = nullptr);
    // Size of the map's TIFF: its blocks per row and block rows when
    // asAnalyzed, else the image size.
    static QSize mapTiffSize(const Analyzed2DRes &map, bool asAnalyzed);
    // The map's shown values as a 16-bit TIFF at path (scaled to 0..65535
    // over [scaleMin, scaleMax] when fixedScale, else over the map's range).
    // False, with nothing written, for a map without values or blocks.
    static bool saveMapAsTiff(Analyzed2DRes &map, const QString &path, bool fixedScale, double scaleMin,
                              double scaleMax, bool asAnalyzed, QString *why = nullptr);
    // "flat.dat" (every sample 1) and "dark.dat" (every sample 0), width x
    // height, in dir. Refuses (false, nothing written) without a valid size,
    // that is before any image is loaded; false too when a file could not be
    // written (its absolute name and why go to unwritten, when given).
    static bool writeFlatDark(const QDir &dir, int width, int height,
                              QList<WholeFile::Unwritten> *unwritten = nullptr);

    // The spectrum block: the header lines of the stacks' first files
    // (empty name: "--"), the point, the view and analyze half sizes, then
    // data as received and "---\n".
    static QByteArray spectrumBlock(const QString &i1File, const QString &i0File, int x, int y, int viewHW,
                                    int viewHH, int analyzeHW, int analyzeHH, const QByteArray &data);
    // The Stars event text "<event> <argument>".
    static QString eventText(const QString &event, const QString &argument);
    // The "SendXafsData" event text: the block on one line, "\n" -> "|".
    static QString sendXafsDataEvent(const QByteArray &block);

    // --- 2D-analysis auto-save ---
    // File name of the pictures: "base-tag", "base" without a tag, "tag"
    // without a base name.
    static QString autoSaveBaseName(const QString &baseName, const QString &addTag);
    // Saves img as dir/subDir/N.png (N from autoSaveBaseName, the names
    // used as given), creating subDir. The path written, or empty: null or
    // empty picture, a subDir that is not safe (isSafeName), a folder or file
    // that cannot be made or written (logged with the file's name, which
    // goes to unwritten when given, and why, in the system's words for the
    // step that failed, to why when given: WholeFile::makeFolder,
    // WholeFile::writeImage).
    static QString saveAnImg(const QDir &dir, const QString &subDir, const QString &baseName,
                             const QString &addTag, const QImage *img, QString *unwritten = nullptr,
                             QString *why = nullptr);
};
