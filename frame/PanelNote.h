#pragma once

// A line for the user shown in the panel the user works in. The main window
// says what it refuses, stops or cannot write on its status bar, whoever
// asked; a panel window that lies over the main window hides that bar, so a
// panel whose button was refused shows the line itself: along its bottom
// edge, over its content, as plain text, until the next press of a mouse
// button in it or its next line. The note takes no press: one on it reaches
// the control under it (and takes the note away). The window the user works
// in is the one that took the last press of a mouse button or of a key (a
// press in a popup, such as the list of names that complete a dialog's file
// name, is its owner's); for a dialog (which closes as its choice is
// taken), the window whose press opened it. GUI thread only.
// (PanelNoteTest::noteInTheWindowOfTheLastPress,
// PanelNoteTest::pressOnTheNoteReachesTheControl,
// PanelNoteTest::dialogsSayTheirLinesInTheirOpener,
// PanelNoteTest::keyInACompletionListIsItsFields,
// PanelLinesTest::refusalAfterAPanelsDialogIsSaidInThePanel,
// PanelLinesTest::nameTakenFromTheCompletionListIsThePanels)

class QString;
class QWidget;

namespace PanelNote {

// From now on the application notes the window of each press of a mouse
// button or a key (an event filter on the application, which owns it), and
// a press in a window takes its line away. Asking for it again does nothing
// more.
void watchInput();

// The window (a widget without parent, never a popup) of the last press
// while it is shown, or, when that is a dialog or hidden, the window that
// opened it (the window of the last press when it was shown); null before
// any press, and once the window and its openers are hidden or gone.
QWidget *lastInputWindow();

// Shows line in window (a widget without parent), in place of a line it
// shows; nothing for null.
void show(QWidget *window, const QString &line);

// Takes line away from every window that shows it now (a line that no
// longer holds); a window showing another line keeps it.
void withdraw(const QString &line);

// The line window shows now; empty when it shows none.
QString shown(const QWidget *window);

} // namespace PanelNote
