#pragma once

// The settings an element control hands to the control that takes its place
// when the target names are edited during a scan (ElemCtrl::takeSettingsOf),
// for the tests that follow them.

#include "analysis/ElemCtrl.h"

#include <QStringList>

namespace ElemCtrlFixtures {

// Every setting the carry-over holds, one entry a setting: the fields of
// the edge energy, the windows, the ROI, the thresholds and the standard
// ratio as written, the standard ratio's value, NoNeg and Use.
inline QStringList carriedSettings(const ElemCtrl &c)
{
    return {QStringLiteral("Eng ") + c.Eng->text(),
            QStringLiteral("PrePostDE ") + c.PrePostDE->text(),
            QStringLiteral("Th ") + c.Th->text(),
            QStringLiteral("ROIs ") + c.ROIs->text(),
            QStringLiteral("ROIe ") + c.ROIe->text(),
            QStringLiteral("ThDMut ") + c.ThDMut->text(),
            QStringLiteral("StdRatio ") + c.StdRatio->text(),
            QStringLiteral("stdRatio ") + QString::number(c.stdRatio, 'g', 17),
            QStringLiteral("NoNeg ") + QString::number(c.NoNeg->isChecked()),
            QStringLiteral("Use ") + QString::number(c.Use->isChecked())};
}

// Gives every setting of carriedSettings a value of its own, one that no
// new control has and that differs for each n >= 1; NoNeg and Use off.
inline void setEverySetting(ElemCtrl &c, int n)
{
    c.Eng->setText(QString::number(8900 + n));
    c.setPrePostDE(21 + n);
    c.Th->setText(QString::number(0.25 + n));
    c.setROIs(6900 + n);
    c.setROIe(6950 + n);
    c.setThDMut(0.125 + n);
    // The field and the value apart, as a typed field not yet confirmed
    // leaves them.
    c.setStdRatio(1.5 + n);
    c.StdRatio->setText(QString::number(2.5 + n));
    c.NoNeg->setChecked(false);
    c.Use->setChecked(false);
}

} // namespace ElemCtrlFixtures
