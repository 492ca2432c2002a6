#pragma once

#include "ui_TwoDASaveConds.h"

#include <QDir>
#include <QFrame>
#include <memory>

class _FileDialog;

// Where the pictures of the result maps go at the end of a 2D analysis:
// BaseFolder/<one sub-folder per map>/<name>.png, the name made of BaseName
// and AdditionalTag joined by "-" (either alone when the other is empty).
// What the user types is used as given; a tag set through setAdditionalTag
// (the analysis command's tag) never leads out of its folder: path
// separators, ":" and ".." are replaced by "_". GUI thread only.
class TwoDASaveConds : public QFrame, public Ui_TwoDASaveConds
{
    Q_OBJECT
public:
    explicit TwoDASaveConds(QWidget *parent = nullptr);
    ~TwoDASaveConds() override;

    // part with every "/", "\\" and ":" replaced by "_" and every ".." by "_".
    static QString safeNamePart(const QString &part);

    // Folder chooser of SelBaseFolderB.
    std::unique_ptr<_FileDialog> folderDialog;

public slots:
    void setAutoSaveAfterAnalysis(bool f);
    void setBaseFolder(QString folder);
    void setBaseName(QString name);
    // Stores safeNamePart(tag); a tag that had to be changed is logged.
    void setAdditionalTag(QString tag);
};
