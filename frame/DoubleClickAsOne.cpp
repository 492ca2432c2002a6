#include "frame/DoubleClickAsOne.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>

#include <memory>

void connectDoubleClickAsOne(QAbstractButton *button, QObject *context, std::function<void()> action)
{
    auto last = std::make_shared<QElapsedTimer>();
    QObject::connect(button, &QAbstractButton::clicked, context, [last, action = std::move(action)] {
        if (last->isValid() && last->elapsed() < QApplication::doubleClickInterval())
            return;
        last->start();
        action();
    });
}
