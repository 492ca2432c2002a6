// A line for the user in the window the user works in.

#include "frame/PanelNote.h"

#include "common/TestUtil.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

#include <memory>

namespace {

// A panel window of a button and a field.
struct Panel
{
    Panel()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(button);
        layout->addWidget(field);
        window.resize(400, 300);
        window.show();
    }
    QWidget window;
    QPushButton *button = new QPushButton(QStringLiteral("Go"));
    QLineEdit *field = new QLineEdit;
};

QLabel *noteOf(QWidget &w)
{
    return w.findChild<QLabel *>(QStringLiteral("panelNote"), Qt::FindDirectChildrenOnly);
}

} // namespace

class PanelNoteTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { PanelNote::watchInput(); }
    void noteInTheWindowOfTheLastPress();
};

// The window of the last press of a mouse button or a key is the one the
// user works in; its line lies along its bottom edge, as wide as it, as
// plain text, follows its size and goes at the next press in it; a second
// line replaces the first. A window hidden or gone is no one's.
void PanelNoteTest::noteInTheWindowOfTheLastPress()
{
    auto a = std::make_unique<Panel>();
    Panel b;
    QVERIFY(!PanelNote::lastInputWindow());
    QTest::mouseClick(a->button, Qt::LeftButton);
    QCOMPARE(PanelNote::lastInputWindow(), &a->window);
    QTest::keyClick(b.field, Qt::Key_A);
    QCOMPARE(PanelNote::lastInputWindow(), &b.window);
    QTest::mouseClick(a->button, Qt::LeftButton);
    QCOMPARE(PanelNote::lastInputWindow(), &a->window);

    const QString line = QStringLiteral("<b>2D analysis not started</b>: no I1 image is loaded");
    PanelNote::show(&a->window, line);
    QCOMPARE(PanelNote::shown(&a->window), line);
    QCOMPARE(PanelNote::shown(&b.window), QString());
    QLabel *note = noteOf(a->window);
    QVERIFY(note && note->isVisible());
    QCOMPARE(note->textFormat(), Qt::PlainText);
    QCOMPARE(note->geometry().bottom(), a->window.rect().bottom());
    QCOMPARE(note->width(), a->window.width());
    a->window.resize(300, 500);
    QCOMPARE(note->geometry().bottom(), a->window.rect().bottom());
    QCOMPARE(note->width(), 300);
    // Over what lies under it.
    QCOMPARE(a->window.children().constLast(), note);

    PanelNote::show(&a->window, QStringLiteral("second"));
    QCOMPARE(PanelNote::shown(&a->window), QStringLiteral("second"));
    QCOMPARE(a->window.findChildren<QLabel *>(QStringLiteral("panelNote")).size(), 1);
    // A press elsewhere leaves it; a press in its window takes it away.
    QTest::mouseClick(b.button, Qt::LeftButton);
    QCOMPARE(PanelNote::shown(&a->window), QStringLiteral("second"));
    QTest::mouseClick(a->button, Qt::LeftButton);
    QCOMPARE(PanelNote::shown(&a->window), QString());

    a->window.hide();
    QVERIFY(!PanelNote::lastInputWindow());
    a->window.show();
    QCOMPARE(PanelNote::lastInputWindow(), &a->window);
    a.reset();
    QVERIFY(!PanelNote::lastInputWindow());
    PanelNote::show(nullptr, line);
}

QTEST_MAIN(PanelNoteTest)
#include "PanelNoteTest.moc"
