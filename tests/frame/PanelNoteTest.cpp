// A line for the user in the window the user works in.

#include "frame/PanelNote.h"

#include "common/TestUtil.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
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
    void pressOnTheNoteReachesTheControl();
    void dialogsSayTheirLinesInTheirOpener();
    void keyInACompletionListIsItsFields();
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

// A note over a control lets the press through: the first click on the
// button under it is the button's, and takes the note away.
void PanelNoteTest::pressOnTheNoteReachesTheControl()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addStretch();
    auto *button = new QPushButton(QStringLiteral("Save"));
    layout->addWidget(button);
    window.resize(300, 200);
    window.show();
    QVERIFY(TestUtil::waitForExposed(&window));
    // A line long enough to wrap over the button along the bottom edge.
    PanelNote::show(&window, QStringLiteral("map.emp not saved: the calibration was stopped after 58601 of "
                                            "419430 blocks; the map holds no value for the others"));
    QLabel *note = noteOf(window);
    QVERIFY(note && note->isVisible());
    const QPoint at = button->geometry().center();
    QVERIFY(note->geometry().contains(at));
    QSignalSpy clicked(button, &QPushButton::clicked);
    // Through the window, as the platform hands a press over.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(PanelNote::shown(&window), QString());
}

// A dialog closes as its choice is taken: a line that follows the choice
// goes to the window whose press opened the dialog, not to the dialog nor
// to no one.
void PanelNoteTest::dialogsSayTheirLinesInTheirOpener()
{
    Panel a;
    Panel b;
    QDialog dialog;
    auto *name = new QLineEdit(&dialog);
    QObject::connect(a.button, &QPushButton::clicked, &dialog, &QWidget::show);
    QTest::mouseClick(a.button, Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QTest::keyClick(name, Qt::Key_A);
    // Still open, then closed: the panel that opened it either way.
    QCOMPARE(PanelNote::lastInputWindow(), &a.window);
    dialog.hide();
    QCOMPARE(PanelNote::lastInputWindow(), &a.window);
    // Opened again from the other panel, it says its lines there.
    QObject::connect(b.button, &QPushButton::clicked, &dialog, &QWidget::show);
    QTest::mouseClick(b.button, Qt::LeftButton);
    QTest::keyClick(name, Qt::Key_B);
    QCOMPARE(PanelNote::lastInputWindow(), &b.window);
    // With its opener hidden, no one's.
    b.window.hide();
    QVERIFY(!PanelNote::lastInputWindow());
}

// A name typed in a dialog and taken with Return while its list of
// completions is open: the key reaches that list, a window of its own that
// nothing opened as a dialog is opened. The press is the field's window's,
// so the line that follows the choice goes to the panel that opened the
// dialog.
void PanelNoteTest::keyInACompletionListIsItsFields()
{
    Panel a;
    Panel b;
    QDialog dialog;
    auto *name = new QLineEdit(&dialog);
    auto *completer = new QCompleter(QStringList{QStringLiteral("shift.emp"), QStringLiteral("shift-old.emp")},
                                     &dialog);
    name->setCompleter(completer);
    QObject::connect(name, &QLineEdit::returnPressed, &dialog, &QDialog::accept);
    QObject::connect(a.button, &QPushButton::clicked, &dialog, &QWidget::show);
    QTest::mouseClick(a.button, Qt::LeftButton);
    QVERIFY(TestUtil::waitForExposed(&dialog));
    dialog.activateWindow();
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("shift"));
    QAbstractItemView *list = completer->popup();
    TU_TRY_VERIFY(list->isVisible(), 5000);
    QCOMPARE(PanelNote::lastInputWindow(), &a.window);
    // As the window system hands it over: to the list that holds the keys.
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(!dialog.isVisible());
    QVERIFY(!list->isVisible());
    QCOMPARE(PanelNote::lastInputWindow(), &a.window);

    // Opened from the other panel, a name clicked in the list: the click is
    // the dialog's too, and so the other panel's.
    QObject::connect(b.button, &QPushButton::clicked, &dialog, &QWidget::show);
    QTest::mouseClick(b.button, Qt::LeftButton);
    QVERIFY(TestUtil::waitForExposed(&dialog));
    dialog.activateWindow();
    name->clear();
    name->setFocus();
    QTest::keyClicks(name, QStringLiteral("shift"));
    TU_TRY_VERIFY(list->isVisible(), 5000);
    const QRect first = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
    QCOMPARE(PanelNote::lastInputWindow(), &b.window);
}

QTEST_MAIN(PanelNoteTest)
#include "PanelNoteTest.moc"
