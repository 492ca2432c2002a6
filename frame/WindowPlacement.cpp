/*
 * Keeps top-level windows inside their screen's available area. One Keeper, an event filter owned
 * by the application, calls keepOnScreen on each widget's Show and Resize. keepOnScreen takes the
 * window's frame from frameOf and shifts it with keptInside, axis by axis through keptOnAxis.
 */
#include "frame/WindowPlacement.h"

#include "frame/FieldWidth.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace WindowPlacement {

namespace {

// One axis: the start at which [start, start + length) lies inside
// [low, high), moved as little as it can be; low when it is longer.
int keptOnAxis(int start, int length, int low, int high)
{
    // Also keeps std::clamp from getting a high bound below its low one. Example: start 900,
    // length 300, range [0, 1080) gives clamp(900, 0, 780) = 780; length 1200 gives 0.
    if (length >= high - low)
        return low;
    return std::clamp(start, low, high - length);
}

bool isPlacedWindow(const QWidget *w)
{
    if (!w || !w->isWindow() || w->parentWidget())
        return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

class Keeper : public QObject
{
public:
    explicit Keeper(QObject *parent)
        : QObject(parent)
    {
        setObjectName(QStringLiteral("WindowPlacementKeeper"));
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        const QEvent::Type t = e->type();
        if ((t == QEvent::Show || t == QEvent::Resize) && o->isWidgetType())
            keepOnScreen(static_cast<QWidget *>(o));
        // Returning false lets every event go on to its receiver unchanged.
        return false;
    }
};

} // namespace

QPoint keptInside(const QRect &frame, const QRect &area)
{
    return {keptOnAxis(frame.x(), frame.width(), area.left(), area.left() + area.width()),
            keptOnAxis(frame.y(), frame.height(), area.top(), area.top() + area.height())};
}

QRect frameOf(const QWidget *w)
{
    const QRect frame = w->frameGeometry();
    // Equal rectangles mean the window manager has not yet reported the decorations, so the
    // allowance stands in for them.
    if (frame != w->geometry())
        return frame;
    const QSize allowance = FieldWidth::frameAllowance();
    return frame.adjusted(0, 0, allowance.width(), allowance.height());
}

void keepOnScreen(QWidget *w)
{
    if (!isPlacedWindow(w) || !w->isVisible() || w->isMaximized() || w->isFullScreen())
        return;
    const QScreen *screen = w->screen();
    if (!screen)
        return;
    const QRect frame = frameOf(w);
    const QPoint at = keptInside(frame, screen->availableGeometry());
    // move() places a window's frame.
    if (at != frame.topLeft())
        w->move(at);
}

void keepWindowsOnScreen()
{
    // The name lookup among the application's direct children finds a Keeper made earlier, so a
    // second call adds no second filter.
    if (!qApp || qApp->findChild<Keeper *>(QStringLiteral("WindowPlacementKeeper"), Qt::FindDirectChildrenOnly))
        return;
    qApp->installEventFilter(new Keeper(qApp));
}

void bringForward(QWidget *w)
{
    if (!w)
        return;
    // Clears only the minimized flag, so a maximized window comes back maximized.
    if (w->isMinimized())
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->activateWindow();
}

void showOnClick(QAbstractButton *button, QWidget *window)
{
    QObject::connect(button, &QAbstractButton::clicked, window, [window] { bringForward(window); });
}

} // namespace WindowPlacement
