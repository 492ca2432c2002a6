#include "frame/DoubleClickAsOne.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>

#include <memory>

void connectDoubleClickAsOne(QAbstractButton *button, QObject *context, std::function<void()> action,
                             std::function<bool()> underWay)
{
    struct LastClick
    {
        QElapsedTimer at;
        bool workWasUnderWay = false;
    };
    auto last = std::make_shared<LastClick>();
    QObject::connect(button, &QAbstractButton::clicked, context,
                     [last, action = std::move(action), underWay = std::move(underWay)] {
                         const bool now = underWay && underWay();
                         // Looked at now, not right after the action: the
                         // owner may start the work on the next turn.
                         if (last->at.isValid() && last->at.elapsed() < QApplication::doubleClickInterval()
                             && now != last->workWasUnderWay)
                             return;
                         last->at.start();
                         last->workWasUnderWay = now;
                         action();
                     });
}
