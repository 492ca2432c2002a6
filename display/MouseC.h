#pragma once

#include <QObject>

class QMouseEvent;

// The mouse state of one drawing widget. Positions are widget pixels as Qt
// gives them (y grows downwards), truncated towards zero. A move event carries
// no button: code that must know which button drags reads isPressed together
// with pressButton and pressModifiers.
class MouseC : public QObject
{
    Q_OBJECT
public:
    MouseC();

    void moved(QMouseEvent *e);
    void pressed(QMouseEvent *e);
    void released(QMouseEvent *e);
    // Records only the double-click fields; x, y and isPressed stay.
    void doubleClicked(QMouseEvent *e);

    // One code for a button with the held Shift/Control/Alt keys: left 0..7,
    // right 8..15, any other button value (none, middle, several) 16. Other
    // modifier bits are ignored.
    static int mouseModeCode(int button, int modifiers);

    int prevX = 0, prevY = 0;
    int x = 0, y = 0;
    int pressX = 0, pressY = 0;
    int releaseX = 0, releaseY = 0;
    int dClickX = 0, dClickY = 0;
    bool isPressed = false; // between a press and the next release
    int button = 0;         // Qt::MouseButton of the last recorded event
    int pressButton = 0, releaseButton = 0, dClickButton = 0;
    int modifiers = 0;      // Qt::KeyboardModifiers bits of the last recorded event
    int pressModifiers = 0, releaseModifiers = 0, dClickModifiers = 0;

private:
    void moveTo(QMouseEvent *e);
};
