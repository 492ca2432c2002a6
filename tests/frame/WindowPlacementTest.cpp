// Windows kept wholly on their screens, on the offscreen platform's screen
// of 1366 x 768 (tests/data/screen-1366x768.json, set by CMake).

#include "frame/WindowPlacement.h"

#include "common/TestUtil.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

class WindowPlacementTest : public QObject
{
    Q_OBJECT
private slots:
    void keptInside_data();
    void keptInside();
    void windowsThatOpenOrGrowPastTheScreenComeBack_data();
    void windowsThatOpenOrGrowPastTheScreenComeBack();
    void broughtForward_data();
    void broughtForward();
};

void WindowPlacementTest::keptInside_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("inside stays") << QRect(94, 100, 1272, 519) << QPoint(94, 100);
    QTest::newRow("touching the corner stays") << QRect(94, 249, 1272, 519) << QPoint(94, 249);
    QTest::newRow("past the bottom goes up") << QRect(94, 264, 1272, 559) << QPoint(94, 209);
    QTest::newRow("past the right goes left") << QRect(500, 10, 1000, 300) << QPoint(366, 10);
    QTest::newRow("past both") << QRect(1300, 700, 200, 100) << QPoint(1166, 668);
    QTest::newRow("above and left comes down and right") << QRect(-30, -5, 200, 100) << QPoint(0, 0);
    QTest::newRow("taller than the area: its top") << QRect(40, 300, 300, 900) << QPoint(40, 0);
    QTest::newRow("wider than the area: its left") << QRect(300, 40, 1400, 300) << QPoint(0, 40);
    QTest::newRow("as large as the area") << QRect(5, 5, 1366, 768) << QPoint(0, 0);
}

// The least move that puts a frame inside the area of 1366 x 768.
void WindowPlacementTest::keptInside()
{
    QFETCH(QRect, frame);
    QFETCH(QPoint, at);
    QCOMPARE(WindowPlacement::keptInside(frame, QRect(0, 0, 1366, 768)), at);
    // The same against an area that does not begin at the origin (a
    // desktop panel on the left and at the top).
    QCOMPARE(WindowPlacement::keptInside(frame.translated(60, 30), QRect(60, 30, 1366, 768)), at + QPoint(60, 30));
}

void WindowPlacementTest::windowsThatOpenOrGrowPastTheScreenComeBack_data()
{
    QTest::addColumn<QPoint>("openAt");
    QTest::addColumn<QSize>("opens");
    QTest::addColumn<QSize>("grows");
    // A panel opened small in the middle of the screen, then grown by the
    // pages it shows.
    QTest::newRow("grows past the bottom") << QPoint(94, 264) << QSize(1178, 240) << QSize(1272, 519);
    QTest::newRow("grows past the right") << QPoint(700, 100) << QSize(400, 300) << QSize(900, 300);
    QTest::newRow("opens past the bottom") << QPoint(200, 600) << QSize(400, 300) << QSize(400, 300);
    QTest::newRow("grows taller than the screen") << QPoint(100, 100) << QSize(400, 300) << QSize(400, 2000);
}

// A window that reaches past its screen as it opens or grows comes back
// inside, frame and all, moved as little as it can be; one that fits stays
// where it is.
void WindowPlacementTest::windowsThatOpenOrGrowPastTheScreenComeBack()
{
    QFETCH(QPoint, openAt);
    QFETCH(QSize, opens);
    QFETCH(QSize, grows);
    WindowPlacement::keepWindowsOnScreen();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(screen.size(), QSize(1366, 768));
    QWidget w;
    w.resize(opens);
    w.move(openAt);
    w.show();
    QVERIFY(TestUtil::waitFor([&w] { return w.isVisible() && w.windowHandle() && w.windowHandle()->isExposed(); },
                              10000));
    const auto onScreen = [&] {
        const QRect frame = WindowPlacement::frameOf(&w);
        return screen.contains(frame) || (frame.height() > screen.height() && frame.top() == screen.top());
    };
    QVERIFY2(onScreen(), qPrintable(QStringLiteral("opens at %1, %2").arg(w.x()).arg(w.y())));
    const QPoint opened = w.pos();
    w.resize(grows);
    QVERIFY2(onScreen(), qPrintable(QStringLiteral("grown, at %1, %2").arg(w.x()).arg(w.y())));
    if (grows == opens)
        return;
    const QRect frame = WindowPlacement::frameOf(&w);
    // Moved no further than it had to: against an edge where it moved.
    if (w.pos().x() != opened.x())
        QCOMPARE(frame.right(), screen.right());
    if (w.pos().y() != opened.y())
        QVERIFY(frame.bottom() == screen.bottom() || frame.top() == screen.top());
}

void WindowPlacementTest::broughtForward_data()
{
    QTest::addColumn<QString>("before"); // how the window lies when asked for
    QTest::newRow("never shown") << "hidden";
    QTest::newRow("behind another") << "behind";
    QTest::newRow("minimized") << "minimized";
}

void WindowPlacementTest::broughtForward()
{
    QFETCH(QString, before);
    QWidget other;
    QWidget panel;
    panel.resize(200, 100);
    other.resize(300, 200);
    if (before != QLatin1String("hidden"))
        panel.show();
    other.show();
    other.activateWindow();
    TU_TRY_VERIFY(QApplication::activeWindow() == &other, 5000);
    if (before == QLatin1String("minimized")) {
        panel.showMinimized();
        QVERIFY(panel.isMinimized());
    }
    WindowPlacement::bringForward(&panel);
    QVERIFY(panel.isVisible());
    QVERIFY(!panel.isMinimized());
    TU_TRY_VERIFY(QApplication::activeWindow() == &panel, 5000);
    // Asking again changes nothing.
    WindowPlacement::bringForward(&panel);
    QVERIFY(panel.isVisible());
    QCOMPARE(QApplication::activeWindow(), &panel);
}

QTEST_MAIN(WindowPlacementTest)
#include "WindowPlacementTest.moc"
