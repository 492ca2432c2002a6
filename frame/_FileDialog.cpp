#include "frame/_FileDialog.h"

#include "frame/Globals.h"

_FileDialog::_FileDialog(const QString &title, QWidget *parent)
    : QFileDialog(parent, QString(), QString(), QString())
{
    setOption(QFileDialog::DontUseNativeDialog, true);
    setWindowTitle(title);
    setDirectory(DataRoot);
}
