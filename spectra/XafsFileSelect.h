#pragma once

#include "ui_XafsFileSelect.h"

#include <QFrame>
#include <memory>

class _FileDialog;

// One-line panel for picking a spectrum file: a "Use" box (hidden until the
// owner shows it), the chosen name, "Select" with the panel's own open dialog
// and "Clear". It never reads the file: it announces the name with newFile,
// and the owner reads it and reports back through fileNameValid, which
// colours the name field. GUI thread only.
class XafsFileSelect : public QFrame, public Ui_XafsFileSelect
{
    Q_OBJECT
public:
    explicit XafsFileSelect(QWidget *parent = nullptr);
    ~XafsFileSelect() override;

    // A name has been chosen or loaded since construction; clearing keeps it.
    bool chosen = false;
    // The open dialog for one existing file; remembers folder and filter.
    std::unique_ptr<_FileDialog> dialog;

signals:
    void changedUse(bool f);
    void newFile(QString fname);
    void cleared();

public slots:
    // Shows fname, moves the dialog to its folder and emits newFile(fname).
    // The name is not checked; load and fileSelected behave alike.
    void load(QString fname);
    void fileSelected(QString fname);
    // The owner's verdict on the file it read: yellow when good, pink when not.
    void fileNameValid(bool f);
    void clear();
    void setUse(bool f);
    void showUse(bool f);
    void setMaxSelectBW(int max);
    void setMaxClearBW(int max);
};
