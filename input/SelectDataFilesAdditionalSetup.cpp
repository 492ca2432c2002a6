/*
 * Forwards the window's three dark-area buttons as signals, shows a dark area as text, and keeps
 * the stack's error-points list in step with its file field and UseErrPs box. At construction the
 * list is read from the path stored under the "ErrPoints" setting; later files come from the
 * window's own open dialog, which accepts one existing file.
 */
#include "input/SelectDataFilesAdditionalSetup.h"

#include "frame/ConfigStore.h"
#include "frame/FieldWidth.h"
#include "frame/WindowPlacement.h"

#include <cmath>
#include <limits>

namespace {

// Truncation toward zero that stays defined for any double: NaN reads as 0
// and values beyond the int range stop at its ends.
int truncatedInt(double v)
{
    if (std::isnan(v))
        return 0;
    // 3e9 gives INT_MAX, -1e10 gives INT_MIN, and 2.9 and -2.9 give 2 and -2.
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(v);
}

} // namespace

SelectDataFilesAdditionalSetup::SelectDataFilesAdditionalSetup(QWidget *parent)
    : QFrame(parent)
    , errPsDialog(QString())
{
    setupUi(this);
    connect(SetDA, &QPushButton::clicked, this, &SelectDataFilesAdditionalSetup::setDarkArea);
    connect(UpDateDA, &QPushButton::clicked, this, &SelectDataFilesAdditionalSetup::updateDarkArea);
    connect(ClearDA, &QPushButton::clicked, this, &SelectDataFilesAdditionalSetup::clearDarkArea);

    // Read before the dialog is wired, from the stored setting.
    errPsDefSelected(configStore.configValue(QStringLiteral("ErrPoints"), QString()));

    errPsDialog.setFileMode(QFileDialog::ExistingFile);
    errPsDialog.setAcceptMode(QFileDialog::AcceptOpen);
    WindowPlacement::showOnClick(SelectErrPsDef, &errPsDialog);
    connect(&errPsDialog, &QFileDialog::fileSelected, this,
            &SelectDataFilesAdditionalSetup::errPsDefSelected);
    connect(UseErrPs, &QCheckBox::toggled, this, &SelectDataFilesAdditionalSetup::toggledUseErrPs);
    FieldWidth::openAtSizeHint(this);
}

SelectDataFilesAdditionalSetup::~SelectDataFilesAdditionalSetup() = default;

void SelectDataFilesAdditionalSetup::darkArea(const QRectF &area)
{
    // The far corner is summed in double before truncation: x 10.6 and width 5.6 give 16, where
    // truncating each first would give 15.
    DarkArea->setText(QStringLiteral("(%1,%2)-(%3,%4)")
                          .arg(truncatedInt(area.x()))
                          .arg(truncatedInt(area.y()))
                          .arg(truncatedInt(area.x() + area.width()))
                          .arg(truncatedInt(area.y() + area.height())));
}

void SelectDataFilesAdditionalSetup::errPsDefSelected(const QString &fname)
{
    // ErrPoints::read leaves the list empty and off when the file cannot be
    // read, whatever UseErrPs shows.
    QString refusal;
    if (errPoints.read(fname, false, &refusal)) {
        ErrPsFile->setText(fname);
        // Only a file that reads is shown, and only then does the box decide use; a refusal clears
        // the field and is passed on.
        errPoints.use = UseErrPs->isChecked();
    } else {
        ErrPsFile->setText(QString());
        emit errPointsSaid(refusal);
    }
}

void SelectDataFilesAdditionalSetup::toggledUseErrPs(bool f)
{
    // Switches the list already read on or off; nothing is read again.
    errPoints.use = f;
}
