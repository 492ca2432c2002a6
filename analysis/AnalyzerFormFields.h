#pragma once

// Numbers read from and written to the analyzer panel's form, for Analyzer's
// implementation files only.

#include <QLineEdit>
#include <QString>

namespace {

// Numbers typed into the form: Qt's conversion, 0 when not a number.
inline double fieldValue(const QLineEdit *e)
{
    return e->text().toDouble();
}

inline QString sixDigits(double v)
{
    return QString::number(v, 'g', 6);
}

} // namespace
