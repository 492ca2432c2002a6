/*
 * Sets up an open dialog limited to existing files, one or several, filtered to image extensions.
 */
#include "frame/SelectImgDialog.h"

SelectImgDialog::SelectImgDialog(bool single, const QString &title, QWidget *parent)
    : _FileDialog(title, parent)
{
    setFileMode(single ? QFileDialog::ExistingFile : QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
    // The second filter lets any file be picked.
    setNameFilters({QStringLiteral("ZBRQ Files, IMG Files, Tiff Files (*.dat *.img *.tif *.tiff)"),
                    QStringLiteral("Any Files (* *.*)")});
}
