#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QFileDialog;

// Keeps file dialogs in one folder: when the user browses to a folder, or
// highlights a file, in any grouped dialog, every other grouped dialog moves
// to that folder. The group does not own its dialogs; one destroyed before
// the group simply drops out of it. GUI thread only.
class FDGroup : public QObject
{
    Q_OBJECT
public:
    explicit FDGroup(QObject *parent = nullptr);

    // Adds a dialog once; adding it again changes nothing.
    void add(QFileDialog *dialog);
    // The grouped dialogs still alive, in the order added.
    QList<QFileDialog *> dialogs() const;

private slots:
    void currentChanged(const QString &path);
    void directoryEntered(const QString &dir);

private:
    void moveOthersTo(const QString &folder);

    QList<QPointer<QFileDialog>> grouped;
};
