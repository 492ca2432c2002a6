#pragma once

#include "ui_TwoDASaveConds.h"

#include <QDir>
#include <QFrame>
#include <memory>

class _FileDialog;

// Where the pictures of the result maps go at the end of a 2D analysis:
// BaseFolder/<one sub-folder per map>/<name>.png, the name made of BaseName
// and AdditionalTag joined by "-" (either alone when the other is empty).
// A tag or base name never leads out of its folder: path separators, ":"
// and ".." are replaced by "_" (setAdditionalTag stores the replaced tag;
// imageBaseName applies the same rule to what is typed). GUI thread only.
class TwoDASaveConds : public QFrame, public Ui_TwoDASaveConds
{
    Q_OBJECT
public:
    explicit TwoDASaveConds(QWidget *parent = nullptr);
    ~TwoDASaveConds() override;

    // part with every "/", "\\" and ":" replaced by "_" and every ".." by "_".
    static QString safeNamePart(const QString &part);
    // "base-tag", or the one that is not empty, or "" for two empty parts;
    // each part made safe first.
    static QString imageBaseName(const QString &baseName, const QString &tag);
    // The absolute path of the picture of one map: dir/subDir/<name>.png with
    // the name from BaseName and AdditionalTag.
    QString imageFilePath(const QDir &dir, const QString &subDir) const;

    // Folder chooser of SelBaseFolderB.
    std::unique_ptr<_FileDialog> folderDialog;

public slots:
    void setAutoSaveAfterAnalysis(bool f);
    void setBaseFolder(QString folder);
    void setBaseName(QString name);
    // Stores safeNamePart(tag); a tag that had to be changed is logged.
    void setAdditionalTag(QString tag);
};
