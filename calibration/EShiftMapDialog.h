#pragma once

#include "frame/_FileDialog.h"

// File dialog for energy-shift map files (suffix "emp"): one existing file,
// opened for reading. A user that writes a map switches it to any file name
// and save mode.
class EShiftMapDialog : public _FileDialog
{
    Q_OBJECT
public:
    explicit EShiftMapDialog(const QString &title = QString(), QWidget *parent = nullptr);
};
