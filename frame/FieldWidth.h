#pragma once

// Widths of the line edits that show numbers and names, and the size a
// window opens at. A field is given the minimum width at which it shows the
// longest text the program writes into it whole, measured at run time with
// the field's own font, style and margins, so neither a layout nor a
// translation with other fonts can squeeze it below its text. The earlier
// edition keeps its forms as they were: fit and openAtSizeHint do nothing
// there. GUI thread only.

#include <QString>
#include <QStringList>

#include <initializer_list>

class QLineEdit;
class QWidget;

namespace FieldWidth {

// Texts that stand for the longest the program writes into a kind of field.
// A parameter: up to six significant digits with sign and point, as
// QString::number(v, 'g', 6) writes energies (eV), exposures (ms), steps,
// ratios and offsets.
inline QString parameter() { return QStringLiteral("-888.888"); }
// An energy in eV with six significant digits: the edges of the element
// table (up to five digits before the point) and the energies of windows
// and ranges.
inline QString energy() { return QStringLiteral("88888.8"); }
// Results of QString::number(v, 'g', 6) of any sign and size up to a
// two-digit exponent: mean, deviation, extremes, edge jumps.
inline QStringList result() { return {QStringLiteral("-0.000888888"), QStringLiteral("-8.88888e-88")}; }
// The same with four significant digits.
inline QStringList result4() { return {QStringLiteral("-0.0008888"), QStringLiteral("-8.888e-88")}; }
// A whole number of `digits` digits, with a minus sign when `negative`.
QString wholeNumber(int digits, bool negative = false);
// A file's name (without its folder): a field of file names shows at least
// this much; a longer path shows its end, where the name is.
inline QString fileName() { return QStringLiteral("Cu2O_reference01.dat"); }
// Every element symbol of the element table.
QStringList elementSymbols();
// Every symbol with every edge name, as "Cu-K" and "Mo-LIII".
QStringList elementEdges();

// Pixels of width at which e shows `text` whole: the text's advance in e's
// font (as the field lays it out), its side bearings and the cursor, the
// field's inner margins, text margins and frame in its style.
int widthFor(const QLineEdit *e, const QString &text);
// Whether e, at its present width, shows `text` whole.
bool showsWhole(const QLineEdit *e, const QString &text);

// Raises the minimum width of each field to the widest widthFor(field, t)
// of the texts, and its maximum width where that is below; a wider minimum
// is kept. Null fields (widgets a form variant lacks) are passed over.
void fit(std::initializer_list<QLineEdit *> fields, const QStringList &texts);
void fit(std::initializer_list<QLineEdit *> fields, const QString &text);

// Grows a window (a widget without parent) to at least its layout's size
// hint, within the available area of its screen; a larger size is kept.
// Does nothing to a widget inside another.
void openAtSizeHint(QWidget *window);

} // namespace FieldWidth
