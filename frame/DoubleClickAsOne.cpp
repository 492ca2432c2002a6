#include "frame/DoubleClickAsOne.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <optional>

namespace {

// Milliseconds on one clock: when a click's handler ran.
qint64 handledNow()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

struct Click
{
    // The time (ms) of the input event that began it, the press of a mouse
    // button or of a key; 0 where none did (click(), animateClick, a
    // shortcut) or the event carried no time.
    quint64 stamp = 0;
    qint64 handled = 0;  // when its handler ran (handledNow)
};

// Whether later follows earlier within interval ms: by the input events'
// own times where both have one, so that a window busy between the two
// (the work the first started, a loaded machine) does not part them; else
// by the times they were handled. A stamp before the earlier one (32-bit
// window system times wrap, clocks go back) parts them.
bool within(const Click &earlier, const Click &later, int interval)
{
    if (earlier.stamp != 0 && later.stamp != 0)
        return later.stamp >= earlier.stamp && later.stamp - earlier.stamp < quint64(interval);
    return later.handled - earlier.handled < interval;
}

// Lives as the button's child; watches its presses (an event filter) and
// decides on each click.
class ClickGesture : public QObject
{
public:
    ClickGesture(QAbstractButton *button, QObject *context, std::function<void()> action,
                 std::function<bool()> underWay)
        : QObject(button)
        , context(context)
        , action(std::move(action))
        , underWay(std::move(underWay))
    {
        button->installEventFilter(this);
        // Every click, by input or not, emits pressed first: a stamp is
        // taken only from a press whose delivery emits it, so that one
        // left by a press that clicked nothing (dragged off the button)
        // never times a later click().
        connect(button, &QAbstractButton::pressed, this, [this] {
            clickStamp = pressInDelivery ? pressStamp : 0;
            pressInDelivery = false;
        });
        QPointer<ClickGesture> self(this);
        connect(button, &QAbstractButton::clicked, context, [self] {
            if (self)
                self->clicked();
        });
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton)
                notePress(static_cast<QInputEvent *>(e)->timestamp());
            break;
        case QEvent::KeyPress:
            // Space (or Enter on a default button) clicks: its press is
            // the click's time, as a mouse button's.
            if (!static_cast<QKeyEvent *>(e)->isAutoRepeat())
                notePress(static_cast<QInputEvent *>(e)->timestamp());
            break;
        default:
            break;
        }
        return false;
    }

private:
    // A press is being delivered to the button: its time holds for the
    // pressed it emits during the delivery, and not after it.
    void notePress(quint64 stamp)
    {
        pressStamp = stamp;
        pressInDelivery = true;
        QMetaObject::invokeMethod(this, [this] { pressInDelivery = false; }, Qt::QueuedConnection);
    }

    void clicked()
    {
        const Click c{clickStamp, handledNow()};
        clickStamp = 0;
        if (!underWay) {
            action();
            return;
        }
        if (mustWait())
            decideLater(c);
        else
            decide(c);
    }

    // Until the click that ran the action is settled, a later click cannot
    // be told from its second click; clicks decided later keep their order.
    bool mustWait() const { return !settled || waiting > 0; }

    // Posted events run in order: after the settle posted before it.
    void decideLater(const Click &c)
    {
        ++waiting;
        QMetaObject::invokeMethod(
            this,
            [this, c] {
                --waiting;
                if (!settled)
                    decideLater(c);
                else if (context)
                    decide(c);
            },
            Qt::QueuedConnection);
    }

    void decide(const Click &c)
    {
        if (last && changed && within(*last, c, QApplication::doubleClickInterval())) {
            // The same gesture: the next click is timed from this one.
            last = c;
            return;
        }
        last = c;
        const bool before = underWay();
        const QPointer<ClickGesture> self(this);
        action();
        if (!self || !context)
            return;  // the action closed the button's window
        changed = underWay() != before;
        if (changed)
            return;
        // The owner may start the work on the next turn of the event loop
        // (Exec Calib.'s start is queued to the window): looked at after
        // it.
        settled = false;
        QMetaObject::invokeMethod(
            this,
            [this, before] {
                if (!context)
                    return;
                changed = underWay() != before;
                settled = true;
            },
            Qt::QueuedConnection);
    }

    QPointer<QObject> context;
    const std::function<void()> action;
    const std::function<bool()> underWay;
    quint64 pressStamp = 0;
    bool pressInDelivery = false;
    quint64 clickStamp = 0;  // of the click between its pressed and its clicked
    // The gesture's last click, and whether the click that ran the action
    // in it started or stopped the work (settled: looked at after the
    // owner's next turn).
    std::optional<Click> last;
    bool changed = false;
    bool settled = true;
    int waiting = 0;  // clicks to decide once settled
};

} // namespace

void connectDoubleClickAsOne(QAbstractButton *button, QObject *context, std::function<void()> action,
                             std::function<bool()> underWay)
{
    new ClickGesture(button, context, std::move(action), std::move(underWay));
}
