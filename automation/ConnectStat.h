#pragma once

// The Stars connection state, shown on a status label and a connect button,
// and the button's clicks turned into connect and disconnect requests. Does
// not own the widgets; they may go before it does. GUI thread only.

#include <QAbstractButton>
#include <QLabel>
#include <QObject>
#include <QPointer>

enum CONNECT_STATE : int { Disconnected = 0, Connecting = 1, Connected = 2 };

class ConnectStat : public QObject
{
    Q_OBJECT
public:
    explicit ConnectStat(QObject *parent = nullptr);

    // Keeps both widgets and takes the button's clicks.
    void attach(QLabel *label, QAbstractButton *button);
    // Stores the state and shows it on the attached widgets; a value outside
    // CONNECT_STATE is stored and shows nothing.
    void setState(int state);
    int getState() const { return state; }

signals:
    void askConnect();
    void askDisconnect();

private slots:
    // askDisconnect in any state but Disconnected, otherwise askConnect.
    void connectBClicked();

private:
    QPointer<QLabel> label;
    QPointer<QAbstractButton> button;
    int state = Disconnected;
};
