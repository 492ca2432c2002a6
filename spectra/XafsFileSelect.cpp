/*
 * Is a frame with a file-name field, a button that opens an open-file dialog for one existing
 * file, a clear button and a use check box. A file picked in the dialog goes through load, which
 * shows the name, points the dialog at the file's folder and emits newFile. Clear empties the
 * field and emits cleared. fileNameValid colours the field.
 */
#include "spectra/XafsFileSelect.h"

#include "frame/FieldWidth.h"
#include "frame/WindowPlacement.h"
#include "frame/_FileDialog.h"

#include <QFileInfo>

XafsFileSelect::XafsFileSelect(QWidget *parent)
    : QFrame(parent)
{
    setupUi(this);
    FieldWidth::fit({Selected}, FieldWidth::fileName());
    // Hidden until showUse(true).
    Use->hide();

    dialog = std::make_unique<_FileDialog>();
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters({QStringLiteral("XAFS Data File (*.dat)"), QStringLiteral("Any Files (* *.*)")});

    WindowPlacement::showOnClick(Select, dialog.get());
    connect(dialog.get(), &QFileDialog::fileSelected, this, &XafsFileSelect::fileSelected);
    connect(Use, &QCheckBox::toggled, this, &XafsFileSelect::changedUse);
    connect(Clear, &QPushButton::clicked, this, &XafsFileSelect::clear);
    FieldWidth::openAtSizeHint(this);
}

XafsFileSelect::~XafsFileSelect() = default;

void XafsFileSelect::load(QString fname)
{
    // chosen is not reset by clear.
    chosen = true;
    Selected->setText(fname);
    // Empty for a file that does not exist.
    dialog->setDirectory(QFileInfo(fname).canonicalPath());
    emit newFile(fname);
}

void XafsFileSelect::fileSelected(QString fname)
{
    load(fname);
}

void XafsFileSelect::fileNameValid(bool f)
{
    // Pale yellow for a valid name, pale pink otherwise.
    Selected->setStyleSheet(f ? QStringLiteral("background-color: rgb(255, 255, 224);")
                              : QStringLiteral("background-color: rgb(255, 240, 240);"));
}

void XafsFileSelect::clear()
{
    Selected->clear();
    emit cleared();
}

void XafsFileSelect::setUse(bool f)
{
    Use->setChecked(f);
}

void XafsFileSelect::showUse(bool f)
{
    Use->setVisible(f);
}

void XafsFileSelect::setMaxSelectBW(int max)
{
    Select->setMaximumWidth(max);
}

void XafsFileSelect::setMaxClearBW(int max)
{
    Clear->setMaximumWidth(max);
}
