/*
 * Records one drawing widget's mouse events into plain fields. Each move, press and release moves
 * the last position into prevX/prevY and takes the new position, button and modifiers. Press and
 * release also keep copies of their own. mouseModeCode folds a button and held keys into one
 * number.
 */
#include "display/MouseC.h"

#include "display/ChCoord.h"

#include <QMouseEvent>

MouseC::MouseC() = default;

void MouseC::moveTo(QMouseEvent *e)
{
    prevX = x;
    prevY = y;
    const QPointF p = e->position();
    x = ChCoord::truncToInt(p.x());
    y = ChCoord::truncToInt(p.y());
    // A move event carries Qt::NoButton, so button becomes 0 on every move.
    button = static_cast<int>(e->button());
    modifiers = static_cast<int>(e->modifiers());
}

void MouseC::moved(QMouseEvent *e)
{
    moveTo(e);
}

void MouseC::pressed(QMouseEvent *e)
{
    moveTo(e);
    pressX = x;
    pressY = y;
    isPressed = true;
    pressButton = button;
    pressModifiers = modifiers;
}

void MouseC::released(QMouseEvent *e)
{
    moveTo(e);
    releaseX = x;
    releaseY = y;
    isPressed = false;
    releaseButton = button;
    releaseModifiers = modifiers;
}

void MouseC::doubleClicked(QMouseEvent *e)
{
    const QPointF p = e->position();
    dClickX = ChCoord::truncToInt(p.x());
    dClickY = ChCoord::truncToInt(p.y());
    // Overwrites button and modifiers too, though x and y stay.
    button = dClickButton = static_cast<int>(e->button());
    modifiers = dClickModifiers = static_cast<int>(e->modifiers());
}

int MouseC::mouseModeCode(int button, int modifiers)
{
    int base;
    if (button == Qt::LeftButton)
        base = 0;
    else if (button == Qt::RightButton)
        base = 8;
    else
        return 16;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool control = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    int keys;
    // Shift+Control on the left button gives 0 + 4 = 4. Alt on the right button gives 8 + 3 = 11.
    if (shift && control && alt)
        keys = 7;
    else if (control && alt)
        keys = 6;
    else if (shift && alt)
        keys = 5;
    else if (shift && control)
        keys = 4;
    else if (alt)
        keys = 3;
    else if (control)
        keys = 2;
    else if (shift)
        keys = 1;
    else
        keys = 0;
    return base + keys;
}
