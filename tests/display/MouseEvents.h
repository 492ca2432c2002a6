#pragma once

// Synthetic mouse and wheel events for the drawing-widget tests.

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

namespace MouseEvents {

inline QMouseEvent make(QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::NoButton,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    return QMouseEvent(type, pos, pos, button, held, modifiers);
}

// Delivers the event to the widget as Qt would.
inline void send(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::NoButton,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent e = make(type, pos, button, modifiers);
    QCoreApplication::sendEvent(w, &e);
}

inline void wheel(QWidget *w, QPoint angleDelta)
{
    QWheelEvent e(QPointF(5, 5), QPointF(5, 5), QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace MouseEvents
