#pragma once

// Numbers typed into the main window's line edits, for Body's implementation
// files only: Qt's conversion, 0 when the text is not a number.

#include <QLineEdit>

namespace {

inline int intOf(const QLineEdit *e)
{
    bool ok = false;
    const int v = e->text().toInt(&ok, 10);
    return ok ? v : 0;
}

inline double doubleOf(const QLineEdit *e)
{
    bool ok = false;
    const double v = e->text().toDouble(&ok);
    return ok ? v : 0;
}

} // namespace
