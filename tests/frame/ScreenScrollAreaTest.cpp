#include "frame/ScreenScrollArea.h"

#include "common/TestUtil.h"
#include "frame/FieldWidth.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QScrollBar>
#include <QStatusBar>
#include <QtTest>

namespace {

// A window whose layout holds one frame of the given minimum size and one
// label, and an unmanaged child.
struct Window
{
    QFrame window;
    QFrame *panel = new QFrame(&window);
    QLabel *label = new QLabel(QStringLiteral("Val:"), &window);
    QWidget *loose = new QWidget(&window);
    explicit Window(QSize least)
    {
        panel->setMinimumSize(least);
        auto *grid = new QGridLayout(&window);
        grid->addWidget(panel, 0, 0);
        grid->addWidget(label, 1, 0, Qt::AlignLeft);
        loose->hide();
    }
};

// Lets a change reach the window through the posted layout requests.
void settle()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class ScreenScrollAreaTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setStyle(QStringLiteral("Fusion")); }
    void wrapsTheLayoutAndItsWidgets();
    void windowAsBeforeWhereTheScreenHasRoom();
    void minimumStopsAtTheScreen_data();
    void minimumStopsAtTheScreen();
    void mainWindowKeepsItsStatusBarInView();
    void followsItsContent();
};

void ScreenScrollAreaTest::wrapsTheLayoutAndItsWidgets()
{
    Window w(QSize(200, 100));
    QLayout *layout = w.window.layout();
    ScreenScrollArea *area = ScreenScrollArea::wrap(&w.window);
    QVERIFY(area);
    QCOMPARE(area->parentWidget(), &w.window);
    QWidget *content = area->widget();
    QVERIFY(content);
    QCOMPARE(content->layout(), layout);
    QCOMPARE(w.panel->parentWidget(), content);
    QCOMPARE(w.label->parentWidget(), content);
    QCOMPARE(w.loose->parentWidget(), &w.window);
    QCOMPARE(w.window.layout()->count(), 1);
    QVERIFY(!ScreenScrollArea::wrap(nullptr));
    QWidget bare;
    QVERIFY(!ScreenScrollArea::wrap(&bare));
}

// Content that fits the screen: the window's minimum and size hint are the
// content's, as without the area, and nothing scrolls.
void ScreenScrollAreaTest::windowAsBeforeWhereTheScreenHasRoom()
{
    Window plain(QSize(300, 200));
    Window wrapped(QSize(300, 200));
    ScreenScrollArea *area = ScreenScrollArea::wrap(&wrapped.window);
    QCOMPARE(wrapped.window.minimumSizeHint(), plain.window.minimumSizeHint());
    QCOMPARE(wrapped.window.sizeHint(), plain.window.sizeHint());
    wrapped.window.show();
    QVERIFY(TestUtil::waitForExposed(&wrapped.window));
    wrapped.window.resize(1, 1);
    settle();
    QCOMPARE(wrapped.window.size(), plain.window.minimumSizeHint());
    QVERIFY(area->showsAll());
    QVERIFY(!area->horizontalScrollBar()->isVisible());
    QVERIFY(!area->verticalScrollBar()->isVisible());
}

void ScreenScrollAreaTest::minimumStopsAtTheScreen_data()
{
    const QSize room = FieldWidth::screenRoom(nullptr);
    QTest::addColumn<QSize>("least");
    QTest::addColumn<bool>("across");
    QTest::addColumn<bool>("down");
    QTest::newRow("wider") << QSize(room.width() + 500, 100) << true << false;
    QTest::newRow("taller") << QSize(200, room.height() + 500) << false << true;
    QTest::newRow("both") << room + QSize(300, 300) << true << true;
}

// Content larger than the screen: the window's minimum stops at the room
// the screen has, the content keeps its own minimum (its fields stay whole)
// and scrolls, with room for the scroll bar across.
void ScreenScrollAreaTest::minimumStopsAtTheScreen()
{
    QFETCH(QSize, least);
    QFETCH(bool, across);
    QFETCH(bool, down);
    const QSize room = FieldWidth::screenRoom(nullptr);
    Window w(least);
    ScreenScrollArea *area = ScreenScrollArea::wrap(&w.window);
    w.window.show();
    QVERIFY(TestUtil::waitForExposed(&w.window));
    w.window.resize(1, 1);
    settle();
    const QSize min = w.window.minimumSize();
    QVERIFY2(min.width() <= room.width() && min.height() <= room.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(min.width()).arg(min.height())));
    QVERIFY(!area->showsAll());
    QVERIFY(area->widget()->width() >= least.width());
    QVERIFY(area->widget()->height() >= least.height());
    QCOMPARE(area->horizontalScrollBar()->isVisible(), across);
    QCOMPARE(area->verticalScrollBar()->isVisible(), down);
    // What is not across the screen's whole extent is not cut either: the
    // scroll bar takes its own room.
    if (!down)
        QVERIFY(area->viewport()->height() >= area->widget()->height());
    if (!across)
        QVERIFY(area->viewport()->width() >= area->widget()->width());
    // Scrolled to the end, the last of the content is in view.
    area->ensureWidgetVisible(w.label, 0, 0);
    QVERIFY(area->viewport()->rect().contains(QRect(w.label->mapTo(area->viewport(), QPoint(0, 0)), w.label->size())));
}

// A main window's central widget scrolls; the status bar stays below it and
// the whole window within the screen.
void ScreenScrollAreaTest::mainWindowKeepsItsStatusBarInView()
{
    const QSize room = FieldWidth::screenRoom(nullptr);
    QMainWindow main;
    auto *central = new QFrame;
    central->setMinimumSize(400, room.height() + 300);
    main.setCentralWidget(central);
    main.statusBar()->showMessage(QStringLiteral("2D analysis: no block of the area lies on the image"));
    ScreenScrollArea *area = ScreenScrollArea::wrap(&main);
    QVERIFY(area);
    QCOMPARE(main.centralWidget(), area);
    QCOMPARE(area->widget(), central);
    main.show();
    QVERIFY(TestUtil::waitForExposed(&main));
    main.resize(1, 1);
    settle();
    QVERIFY(main.minimumSize().height() <= room.height());
    QVERIFY(main.height() <= room.height());
    const QRect bar(main.statusBar()->mapTo(&main, QPoint(0, 0)), main.statusBar()->size());
    QVERIFY(main.rect().contains(bar));
    QVERIFY(bar.top() >= area->geometry().bottom());
}

// The area follows its content: a panel shown later raises the window's
// minimum, up to the screen.
void ScreenScrollAreaTest::followsItsContent()
{
    const QSize room = FieldWidth::screenRoom(nullptr);
    Window w(QSize(200, 100));
    auto *page = new QFrame;
    page->setMinimumSize(room.width() + 100, 150);
    page->hide();
    static_cast<QGridLayout *>(w.window.layout())->addWidget(page, 2, 0);
    ScreenScrollArea::wrap(&w.window);
    w.window.show();
    QVERIFY(TestUtil::waitForExposed(&w.window));
    settle();
    const QSize before = w.window.minimumSize();
    QVERIFY(before.width() < 300);
    page->show();
    settle();
    QVERIFY(w.window.minimumSize().height() > before.height() + 150);
    QCOMPARE(w.window.minimumSize().width(), room.width());
}

QTEST_MAIN(ScreenScrollAreaTest)
#include "ScreenScrollAreaTest.moc"
