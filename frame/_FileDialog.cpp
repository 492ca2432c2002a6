#include "frame/_FileDialog.h"

#include "frame/Globals.h"

#include <QAbstractItemView>
#include <QCompleter>

_FileDialog::_FileDialog(const QString &title, QWidget *parent)
    : QFileDialog(parent, QString(), QString(), QString())
{
    setOption(QFileDialog::DontUseNativeDialog, true);
    setWindowTitle(title);
    setDirectory(DataRoot);
    // The name field's list of completions is a window of its own. When
    // Return takes a typed name while the list shows, the toolkit closes the
    // dialog but leaves the list open; it would then take the next click
    // anywhere in the program (an Exec. after a Load, say) only to close.
    connect(this, &QDialog::finished, this, [this] {
        for (QCompleter *completer : findChildren<QCompleter *>())
            completer->popup()->hide();
    });
}
