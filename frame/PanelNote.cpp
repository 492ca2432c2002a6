#include "frame/PanelNote.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace PanelNote {

namespace {

const QString kNoteName = QStringLiteral("panelNote");
const QString kWatcherName = QStringLiteral("PanelNoteWatcher");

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
            QWidget *window = w->window();
            last = window;
            // The user reads the line where it was and goes on.
            if (t == QEvent::MouseButtonPress)
                if (QLabel *note = noteOf(window))
                    note->hide();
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
    return window && window->isVisible() ? window : nullptr;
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
        note->setStyleSheet(QStringLiteral("QLabel#panelNote { background-color: rgb(255, 255, 222); "
                                           "border-top: 1px solid rgb(160, 160, 160); }"));
    }
    note->setText(line);
    note->show();
    place(note);
}

QString shown(const QWidget *window)
{
    const QLabel *note = noteOf(window);
    return note && !note->isHidden() ? note->text() : QString();
}

} // namespace PanelNote
