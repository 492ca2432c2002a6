/*
 * Sets up the panel that decides where result pictures are saved. It sizes the fields and adds a
 * folder chooser that writes the chosen directory into BaseFolder. Slots fill the fields from
 * outside, and only the tag passes through safeNamePart on the way in.
 */
#include "mainwindow/TwoDASaveConds.h"

#include "frame/FieldWidth.h"
#include "frame/Logging.h"
#include "frame/WindowPlacement.h"
#include "frame/_FileDialog.h"

#include <QDebug>

TwoDASaveConds::TwoDASaveConds(QWidget *parent)
    : QFrame(parent)
{
    setupUi(this);
    FieldWidth::fit({BaseFolder, BaseName, AdditionalTag}, FieldWidth::fileName());
    // Kept by folderDialog; it opens on a click of SelBaseFolderB, and the path it picks replaces
    // BaseFolder's text.
    folderDialog = std::make_unique<_FileDialog>(QString(), nullptr);
    folderDialog->setFileMode(QFileDialog::Directory);
    folderDialog->setAcceptMode(QFileDialog::AcceptOpen);
    folderDialog->setNameFilter(QStringLiteral("Any Files (* *.*)"));

    WindowPlacement::showOnClick(SelBaseFolderB, folderDialog.get());
    connect(folderDialog.get(), &QFileDialog::fileSelected, BaseFolder, &QLineEdit::setText);
    FieldWidth::openAtSizeHint(this);
}

TwoDASaveConds::~TwoDASaveConds() = default;

QString TwoDASaveConds::safeNamePart(const QString &part)
{
    QString s = part;
    // Separators and colons go first, then double dots: "../x" becomes ".._x" and then "__x", and
    // "a/b:c" becomes "a_b_c".
    s.replace(QLatin1Char('/'), QLatin1Char('_'));
    s.replace(QLatin1Char('\\'), QLatin1Char('_'));
    s.replace(QLatin1Char(':'), QLatin1Char('_'));
    // Non-overlapping from the left: what remains has no two dots in a row.
    s.replace(QLatin1String(".."), QLatin1String("_"));
    return s;
}

void TwoDASaveConds::setAutoSaveAfterAnalysis(bool f)
{
    AutoSaveAfterAnalysis->setChecked(f);
}

void TwoDASaveConds::setBaseFolder(QString folder)
{
    BaseFolder->setText(folder);
}

void TwoDASaveConds::setBaseName(QString name)
{
    BaseName->setText(name);
}

void TwoDASaveConds::setAdditionalTag(QString tag)
{
    const QString safe = safeNamePart(tag);
    // Only a tag that safeNamePart changed is logged; the stored text is the changed one either
    // way.
    if (safe != tag)
        qCDebug(lcMainWindow) << "Additional tag" << tag << "may not name another folder; used as" << safe;
    AdditionalTag->setText(safe);
}
