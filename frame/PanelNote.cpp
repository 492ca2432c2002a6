#include "frame/PanelNote.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace PanelNote {

namespace {

const QString kNoteName = QStringLiteral("panelNote");
const QString kWatcherName = QStringLiteral("PanelNoteWatcher");
const QString kOpenerName = QStringLiteral("panelNoteOpener");

// The window the user pressed in last when a window was shown: the panel
// whose button opened a dialog. A child of the window shown, so it goes
// with it.
class Opener : public QObject
{
public:
    explicit Opener(QWidget *shown)
        : QObject(shown)
    {
        setObjectName(kOpenerName);
    }
    QPointer<QWidget> window;
};

Opener *openerOf(const QWidget *window)
{
    return window->findChild<Opener *>(kOpenerName, Qt::FindDirectChildrenOnly);
}

bool isTopWindow(const QWidget *w)
{
    const Qt::WindowType type = w->windowType();
    return w->isWindow() && (type == Qt::Window || type == Qt::Dialog);
}

// The window a press in w's window belongs to. A popup (a list of
// completions, a menu, a combo box's list) is a window of its own that no
// one opened as a dialog, and it goes as the choice is taken: its press is
// its owner's, the window of its parent or, for a completion list, which
// has none, of the field it completes (its focus proxy). Null for a popup
// of no known owner: such a press names no window.
QWidget *pressWindowOf(QWidget *w)
{
    QWidget *window = w->window();
    // Popups that open popups (submenus) are few; the bound keeps a loop of
    // owners from turning forever.
    for (int hops = 0; window && window->windowType() == Qt::Popup && hops < 8; ++hops) {
        QWidget *owner = window->parentWidget() ? window->parentWidget() : window->focusProxy();
        window = owner ? owner->window() : nullptr;
    }
    return window && window->windowType() == Qt::Popup ? nullptr : window;
}

QLabel *noteOf(const QWidget *window)
{
    return window ? window->findChild<QLabel *>(kNoteName, Qt::FindDirectChildrenOnly) : nullptr;
}

// The note along the bottom edge of its window, as wide as the window and
// as tall as its wrapped text.
void place(QLabel *note)
{
    const QWidget *window = note->parentWidget();
    const int w = window->width();
    const int h = qMin(note->heightForWidth(w), window->height());
    note->setGeometry(0, window->height() - h, w, h);
    note->raise();
}

class Watcher : public QObject
{
public:
    explicit Watcher(QObject *parent)
        : QObject(parent)
    {
        setObjectName(kWatcherName);
    }

    QPointer<QWidget> last;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        const QEvent::Type t = e->type();
        if (!o->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(o);
        if (t == QEvent::MouseButtonPress || t == QEvent::KeyPress) {
            QWidget *window = pressWindowOf(w);
            if (!window)
                return false;
            last = window;
            // The user reads the line where it was and goes on; the press
            // itself reaches the control under the note.
            if (t == QEvent::MouseButtonPress)
                if (QLabel *note = noteOf(window))
                    note->hide();
        } else if (t == QEvent::Show && isTopWindow(w) && last && last != w && last->isVisible()) {
            Opener *opener = openerOf(w);
            if (!opener)
                opener = new Opener(w);
            opener->window = last;
        } else if (t == QEvent::Resize && w->isWindow()) {
            if (QLabel *note = noteOf(w); note && !note->isHidden())
                place(note);
        }
        return false;
    }
};

Watcher *watcher()
{
    return qApp ? qApp->findChild<Watcher *>(kWatcherName, Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

void watchInput()
{
    if (!qApp || watcher())
        return;
    qApp->installEventFilter(new Watcher(qApp));
}

QWidget *lastInputWindow()
{
    const Watcher *w = watcher();
    QWidget *window = w ? w->last.data() : nullptr;
    // A dialog closes as its choice is taken: what follows the choice is
    // said in the window that opened it. The chain is short; the bound
    // keeps two windows that opened each other from turning forever.
    for (int hops = 0; window && hops < 8; ++hops) {
        if (window->isVisible() && !qobject_cast<QDialog *>(window))
            return window;
        const Opener *opener = openerOf(window);
        window = opener ? opener->window.data() : nullptr;
    }
    return nullptr;
}

void show(QWidget *window, const QString &line)
{
    if (!window)
        return;
    QLabel *note = noteOf(window);
    if (!note) {
        note = new QLabel(window);
        note->setObjectName(kNoteName);
        // Names of files and peers stay text.
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setMargin(4);
        note->setAutoFillBackground(true);
        // It may lie over controls along the bottom edge: a press there is
        // the control's (and takes the note away).
        note->setAttribute(Qt::WA_TransparentForMouseEvents);
        note->setStyleSheet(QStringLiteral("QLabel#panelNote { background-color: rgb(255, 255, 222); "
                                           "border-top: 1px solid rgb(160, 160, 160); }"));
    }
    note->setText(line);
    note->show();
    place(note);
}

void withdraw(const QString &line)
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (QLabel *note = noteOf(window); note && !note->isHidden() && note->text() == line)
            note->hide();
}

QString shown(const QWidget *window)
{
    const QLabel *note = noteOf(window);
    return note && !note->isHidden() ? note->text() : QString();
}

} // namespace PanelNote
