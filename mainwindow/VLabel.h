#pragma once

#include <QLabel>

class QPainter;

// A label whose text reads from top to bottom; size hints are QLabel's with
// width and height swapped. Only the turned text is painted.
class VLabel : public QLabel
{
    Q_OBJECT
public:
    explicit VLabel(QWidget *parent = nullptr);
    explicit VLabel(const QString &text, QWidget *parent = nullptr);
    ~VLabel() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
};

// Draws text turned by 90 degrees clockwise, centred in a widget of the given
// size, in black and in the painter's current font.
void drawTurnedText(QPainter &p, QSize widgetSize, const QString &text);
