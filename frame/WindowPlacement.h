#pragma once

// Windows that lie wholly on their screens. A window is placed where it
// first opens (by the window manager, or centred by the toolkit when it is
// small) and keeps its top-left corner when its content grows it later (a
// panel's page shown, a field that widens): it then reaches past the
// screen's edge, and its buttons and the main window's status bar under it
// with it. Kept on screen, such a window moves back inside its screen's
// available area (less the desktop's panels) as it opens and as it grows,
// up and left as far as needed and no further; one larger than the area
// keeps its top-left corner at the area's, where its title bar is. A window
// the user moves stays where it is put until it opens or grows again.
// GUI thread only.

#include <QPoint>
#include <QRect>

class QAbstractButton;
class QWidget;

namespace WindowPlacement {

// The top-left corner at which a window of the given frame (its title bar
// and borders included) lies inside area, moved as little as it can be;
// the frame's own when it lies inside already. A frame larger than the area
// in a direction takes the area's top or left edge there.
// (WindowPlacementTest::keptInside)
QPoint keptInside(const QRect &frame, const QRect &area);

// The frame of window w as far as it is known: its frame geometry once the
// window manager has told it, else its geometry with room for a frame of
// FieldWidth::frameAllowance below and to the right.
// (WindowPlacementTest::windowsThatOpenOrGrowPastTheScreenComeBack)
QRect frameOf(const QWidget *w);

// Moves window w (a widget without parent) inside the available area of its
// screen when it reaches past it; nothing for a hidden window, a child
// widget, a popup or a tool tip.
// (WindowPlacementTest::windowsThatOpenOrGrowPastTheScreenComeBack, and for
// every window of the program WindowFieldsTest)
void keepOnScreen(QWidget *w);

// From now on every window of the application is kept on its screen as it
// is shown and as it is resized (an event filter on the application, which
// owns it). Asking for it again does nothing more.
// (WindowPlacementTest::windowsThatOpenOrGrowPastTheScreenComeBack,
// WindowFieldsTest)
void keepWindowsOnScreen();

// Shows window w over the other windows, restored when it was minimized,
// and makes it the active window: a panel asked for by a button is wanted
// in front, also when a click in the main window has covered it since or
// it was minimized (a plain show() leaves such a window where it lies).
// (WindowPlacementTest::broughtForward, BodyWindowTest::buttonsOpenWindows)
void bringForward(QWidget *w);

// Every click of button brings window forward (bringForward), for as long
// as both live. (BodyWindowTest::buttonsOpenWindows)
void showOnClick(QAbstractButton *button, QWidget *window);

} // namespace WindowPlacement
