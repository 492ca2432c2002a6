/*
 * Configures the dialog to pick one existing energy-shift map file for reading.
 */
#include "calibration/EShiftMapDialog.h"

EShiftMapDialog::EShiftMapDialog(const QString &title, QWidget *parent)
    : _FileDialog(title, parent)
{
    // The first filter is the one selected by default.
    setNameFilters({QStringLiteral("Energy Shift Map File (*.emp)"), QStringLiteral("Any Files (* *.*)")});
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
}
