/*
 * Keeps the text in QPushButton and paints the face with an empty label, then draws the text
 * turned over it. A hidden upright button with the same text and font supplies the size hints,
 * with width and height swapped.
 */
#include "mainwindow/VPushButton.h"

#include "mainwindow/VLabel.h"

#include <QEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

VPushButton::VPushButton(QWidget *parent)
    : QPushButton(parent)
    , textButton(nullptr)
{
    QPushButton::setText(QString());
}

VPushButton::~VPushButton() = default;

void VPushButton::setText(const QString &text)
{
    QPushButton::setText(text);
    // The size hints follow the text, so the layout must ask again.
    updateGeometry();
    update();
}

QString VPushButton::text() const
{
    return QPushButton::text();
}

const QPushButton &VPushButton::measured() const
{
    // Copied at each measurement, so text set through a base-class pointer, which skips this
    // class's setText, is still measured.
    if (textButton.text() != QPushButton::text())
        textButton.setText(QPushButton::text());
    if (textButton.font() != font())
        textButton.setFont(font());
    return textButton;
}

QSize VPushButton::sizeHint() const
{
    return measured().sizeHint().transposed();
}

QSize VPushButton::minimumSizeHint() const
{
    return measured().minimumSizeHint().transposed();
}

void VPushButton::paintEvent(QPaintEvent *)
{
    // The face as QPushButton paints it (pressed, focus, default states),
    // but without the upright text.
    {
        QStylePainter sp(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        sp.drawControl(QStyle::CE_PushButton, option);
    }
    QPainter p(this);
    drawTurnedText(p, size(), QPushButton::text());
}

void VPushButton::changeEvent(QEvent *e)
{
    // A new font or style changes the hidden button's size, so the layout is told the hints
    // changed.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
        updateGeometry();
    QPushButton::changeEvent(e);
}
