#pragma once

#include <QPushButton>

// A push button whose text reads from top to bottom, for narrow, tall places
// (the "Set All" button under the colour bar).
//
// The text is kept where QAbstractButton keeps it, so setText() through a
// QAbstractButton* or QPushButton* works as well; the face is painted
// without it and the text is drawn turned by 90 degrees. The size hints are
// those of an ordinary button with the same text, width and height swapped.
class VPushButton : public QPushButton
{
    Q_OBJECT
public:
    explicit VPushButton(QWidget *parent = nullptr);
    ~VPushButton() override;

    void setText(const QString &text);
    QString text() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    // Never shown: measures the size an upright button with this text needs.
    const QPushButton &measured() const;

    mutable QPushButton textButton;
};
