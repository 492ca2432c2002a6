/*
 * Links grouped file dialogs through their currentChanged and directoryEntered signals, and moves
 * every other live dialog to the folder the signalling dialog reached. QPointer entries turn null
 * when a dialog is destroyed and are skipped or pruned.
 */
#include "frame/FDGroup.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

FDGroup::FDGroup(QObject *parent)
    : QObject(parent)
{
}

void FDGroup::add(QFileDialog *dialog)
{
    // Dead entries are pruned here, before the duplicate check, so repeated adds do not let the
    // list grow with null pointers.
    grouped.removeAll(QPointer<QFileDialog>());
    if (!dialog || grouped.contains(dialog))
        return;
    grouped.append(dialog);
    connect(dialog, &QFileDialog::currentChanged, this, &FDGroup::currentChanged);
    connect(dialog, &QFileDialog::directoryEntered, this, &FDGroup::directoryEntered);
}

QList<QFileDialog *> FDGroup::dialogs() const
{
    QList<QFileDialog *> alive;
    for (const QPointer<QFileDialog> &d : grouped) {
        if (d)
            alive.append(d.data());
    }
    return alive;
}

void FDGroup::currentChanged(const QString &path)
{
    // Empty when path does not exist; an empty folder means the working directory.
    moveOthersTo(QFileInfo(path).canonicalPath());
}

void FDGroup::directoryEntered(const QString &dir)
{
    moveOthersTo(dir);
}

void FDGroup::moveOthersTo(const QString &folder)
{
    const QString target = QDir(folder).absolutePath();
    // This is the dialog whose signal is being handled, and it is already in the folder.
    const QObject *origin = sender();
    // A copy: moving a dialog may re-enter through its own signals.
    const QList<QFileDialog *> members = dialogs();
    for (QFileDialog *d : members) {
        if (d == origin)
            continue;
        // Dialogs already at target are left alone, so a re-entered call stops instead of moving
        // them again.
        if (d->directory().absolutePath() != target)
            d->setDirectory(target);
    }
}
