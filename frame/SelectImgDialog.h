#pragma once

#include "frame/_FileDialog.h"

// Open dialog for image files (ZBRQ text images, IMG and TIFF): one existing
// file when single is true, else one or several existing files.
class SelectImgDialog : public _FileDialog
{
    Q_OBJECT
public:
    explicit SelectImgDialog(bool single = false, const QString &title = QString(),
                             QWidget *parent = nullptr);
};
