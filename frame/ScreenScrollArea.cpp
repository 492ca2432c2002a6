/*
 * Puts a window's content in a scroll area whose minimum size never grows past the screen room
 * left beside the window's menu, status bars or margins, so a window larger than the screen
 * scrolls instead of running off it. wrap moves the existing content in; minimumSizeHint joins
 * contentMinimum, chrome and FieldWidth::screenRoom and adds scroll bar extents where the content
 * overflows; eventFilter keeps that hint current as the content's layout changes.
 */
#include "frame/ScreenScrollArea.h"

#include "frame/FieldWidth.h"

#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

ScreenScrollArea::ScreenScrollArea(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The content grows with the area and is never squeezed below its minimum; past that, scroll
    // bars take over.
    setWidgetResizable(true);
}

ScreenScrollArea::~ScreenScrollArea() = default;

ScreenScrollArea *ScreenScrollArea::wrap(QWidget *window)
{
    if (!window)
        return nullptr;
    if (auto *main = qobject_cast<QMainWindow *>(window)) {
        QWidget *content = main->centralWidget();
        if (!content)
            return nullptr;
        // Taken out first, since setting a new central widget deletes the one before it.
        main->takeCentralWidget();
        auto *area = new ScreenScrollArea(main);
        area->setWidget(content);
        main->setCentralWidget(area);
        return area;
    }
    QLayout *layout = window->layout();
    if (!layout)
        return nullptr;
    // A window's layout keeps the margins it had there (a child's default
    // margins are narrower than a window's).
    layout->setContentsMargins(layout->contentsMargins());
    auto *content = new QWidget;
    content->setObjectName(window->objectName() + QStringLiteral("Content"));
    // Takes the layout from the window with the widgets it manages.
    content->setLayout(layout);
    auto *area = new ScreenScrollArea(window);
    area->setWidget(content);
    // Zero margins here, as the content kept the window's own margins.
    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area);
    return area;
}

QSize ScreenScrollArea::frameSize() const
{
    const int f = 2 * frameWidth();
    return {f, f};
}

QSize ScreenScrollArea::chrome() const
{
    // The height or width the window adds around the area; zero when the area is itself the
    // window.
    QSize c(0, 0);
    const QWidget *top = window();
    if (top == this)
        return c;
    if (const auto *main = qobject_cast<const QMainWindow *>(top)) {
        if (const QWidget *menu = main->menuWidget(); menu && !menu->isHidden())
            c.rheight() += menu->minimumSizeHint().height();
        for (const QStatusBar *bar : main->findChildren<QStatusBar *>(QString(), Qt::FindDirectChildrenOnly))
            if (!bar->isHidden())
                c.rheight() += bar->minimumSizeHint().expandedTo(bar->minimumSize()).height();
        return c;
    }
    const QMargins m = top->contentsMargins();
    c += QSize(m.left() + m.right(), m.top() + m.bottom());
    if (const QLayout *l = top->layout()) {
        const QMargins lm = l->contentsMargins();
        c += QSize(lm.left() + lm.right(), lm.top() + lm.bottom());
    }
    return c;
}

QSize ScreenScrollArea::contentMinimum() const
{
    const QWidget *w = widget();
    QSize m = w ? w->minimumSizeHint().expandedTo(w->minimumSize()) : QSize(0, 0);
    return m.expandedTo(QSize(0, 0)) + frameSize();
}

QSize ScreenScrollArea::sizeHint() const
{
    const QWidget *w = widget();
    if (!w)
        return QScrollArea::sizeHint();
    return w->sizeHint().expandedTo(w->minimumSize()).expandedTo(QSize(0, 0)) + frameSize();
}

QSize ScreenScrollArea::minimumSizeHint() const
{
    QSize m = contentMinimum();
    const QSize room = FieldWidth::screenRoom(this) - chrome();
    if (!room.isValid())
        return m;
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // A bar along one side takes its extent across from the other.
    bool across = m.width() > room.width();
    if (across)
        m.rheight() += bar;
    if (m.height() > room.height()) {
        m.rwidth() += bar;
        if (!across && m.width() > room.width())
            m.rheight() += bar;
    }
    return m.boundedTo(room.expandedTo(QSize(0, 0)));
}

bool ScreenScrollArea::eventFilter(QObject *o, QEvent *e)
{
    // The content's layout asked for a new size: the area's hints are read again, so the window's
    // minimum follows.
    if (o == widget() && e->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(o, e);
}

// True when no scroll bar is needed to see the whole content.
bool ScreenScrollArea::showsAll() const
{
    const QSize m = contentMinimum();
    return width() >= m.width() && height() >= m.height();
}
