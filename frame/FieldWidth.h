#pragma once

// Widths of the line edits that show numbers and names, and the size a
// window opens at. A field is given the minimum width at which it shows the
// longest text the program writes into it whole, measured at run time with
// the field's own font, style and margins, so neither a layout nor a
// translation with other fonts can squeeze it below its text. A window opens
// within the room its screen has for it. GUI thread only.

#include <QSize>
#include <QString>
#include <QStringList>

#include <initializer_list>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolBox;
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

// Raises the minimum width of each label to the width at which it shows
// the widest of the texts, as the label measures itself: a read-out whose
// text the program changes (a value under the pointer, an area, a count)
// keeps its room, and the row that holds it its width. A wider minimum is
// kept. Null labels (widgets a form variant lacks) are passed over.
void fitLabels(std::initializer_list<QLabel *> labels, const QStringList &texts);

// Pixels of width at which push button b shows its text (and icon) whole,
// with the style's margins, but without the least width some styles give
// every button: its size hint where that is smaller.
int buttonWidthFor(const QPushButton *b);
// Raises the minimum (and a lower maximum) width of each button to
// buttonWidthFor, where its form lets a layout squeeze it below its text; a
// wider minimum is kept. Null buttons are passed over.
void fitButtons(std::initializer_list<QPushButton *> buttons);
// Lets a layout squeeze each button, when room is short, down to
// buttonWidthFor (its minimum width) instead of its size hint; the buttons
// keep preferring their size hints. Called again after a text changes.
void compactButtons(std::initializer_list<QPushButton *> buttons);

// Raises the minimum width of a tool box to its widest page and its widest
// tab title: its pages otherwise scroll sideways and its titles are cut.
void fitToolBox(QToolBox *box);

// Pixels a window manager may add around a window: borders and a title bar.
// Qt learns the real frame only once the window is shown.
inline QSize frameAllowance() { return {10, 40}; }
// The largest size a window (a widget without parent) may take on the
// screen it opens on: the screen's available area (less the desktop's
// panels) less frameAllowance(). The primary screen when the window has
// none yet; an empty size without any screen.
QSize screenRoom(const QWidget *window);

// Sizes a window (a widget without parent) for opening: its present size
// (its form's) grown to its layout's size hint, and then bounded by
// screenRoom. The earlier edition's forms fix their sizes: there the
// present size grows only as far as the layout's minimum needs (fields
// shown whole) before it is bounded. Never below the window's minimum size.
// Does nothing to a widget inside another.
void openAtSizeHint(QWidget *window);

} // namespace FieldWidth
