#pragma once

#include <QFileDialog>

// The program's file dialog: always the toolkit's own (never the platform's
// native) dialog, opening in the data folder DataRoot as it stands when the
// dialog is made. Windows make their dialogs once and keep them, so each
// remembers the folder and filter last used.
class _FileDialog : public QFileDialog
{
    Q_OBJECT
public:
    explicit _FileDialog(const QString &title = QString(), QWidget *parent = nullptr);
};
