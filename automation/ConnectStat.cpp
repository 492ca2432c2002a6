/*
 * Keeps a connection state number and shows it on an optional label and button, and turns button
 * clicks into connect or disconnect requests based on that stored state. setState both stores and
 * paints, while the click handler reads only the stored value, so the widget texts never steer a
 * request.
 */
#include "automation/ConnectStat.h"

ConnectStat::ConnectStat(QObject *parent)
    : QObject(parent)
{
}

void ConnectStat::attach(QLabel *l, QAbstractButton *b)
{
    label = l;
    button = b;
    // Qt::UniqueConnection keeps repeated attach calls with the same button from emitting two
    // requests per click.
    if (button)
        connect(button, &QAbstractButton::clicked, this, &ConnectStat::connectBClicked, Qt::UniqueConnection);
}

void ConnectStat::setState(int s)
{
    state = s;
    QString labelText, labelStyle, buttonText, buttonStyle;
    switch (s) {
    case Disconnected:
        labelText = tr("Disconnected");
        labelStyle = QStringLiteral("background-color: rgb(176, 192, 192);");
        buttonText = tr("Connect");
        buttonStyle = QStringLiteral("background-color: rgb(96, 255, 181);");
        break;
    case Connecting:
        labelText = tr("Connecting");
        labelStyle = QStringLiteral("background-color: rgb(255, 243, 162);");
        buttonText = tr("Connecting");
        buttonStyle = QStringLiteral("background-color: rgb(240, 240, 240);");
        break;
    case Connected:
        labelText = tr("Connected");
        labelStyle = QStringLiteral("background-color: rgb(211, 255, 241);");
        buttonText = tr("Disconnect");
        buttonStyle = QStringLiteral("background-color: rgb(255, 255, 128);");
        break;
    default:
        // Returns before touching the widgets, so they keep the last state shown.
        return;
    }
    if (label) {
        label->setText(labelText);
        label->setStyleSheet(labelStyle);
    }
    if (button) {
        button->setText(buttonText);
        button->setStyleSheet(buttonStyle);
    }
}

void ConnectStat::connectBClicked()
{
    if (state != Disconnected)
        emit askDisconnect();
    else
        emit askConnect();
}
