#pragma once

#include <QScrollArea>

class QMainWindow;

// A scroll area that holds the whole content of a window and scrolls only
// what the window's screen cannot show. Where the screen has room for the
// content, the area asks for exactly the content's minimum and size hint, so
// the window lays out and opens as it would without it; where the content's
// minimum is larger than the room screenRoom (frame/FieldWidth) leaves for
// the area, the area's minimum stops at that room (plus the scroll bar it
// then needs across) and the rest of the content is scrolled to. So a
// window's minimum size never exceeds its screen, and every field keeps the
// width it needs. GUI thread only.
class ScreenScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit ScreenScrollArea(QWidget *parent = nullptr);
    ~ScreenScrollArea() override;

    // Moves the layout of `window` (a widget without parent), with every
    // widget it manages, into a new content widget of a new area that then
    // fills the window without margins; a QMainWindow's central widget
    // becomes the area's content instead. Widgets the layout does not
    // manage stay where they are. Returns the area; null when the window
    // has neither a layout nor a central widget.
    static ScreenScrollArea *wrap(QWidget *window);

    // The content's size hint and minimum (its own minimum size where set),
    // with the area's frame; the minimum is bounded as described above.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The content's minimum with the area's frame, unbounded.
    QSize contentMinimum() const;
    // Whether the area, at its present size, shows the whole content (no
    // scroll bar needed).
    bool showsAll() const;

protected:
    // A change of the content's layout changes the area's own hints.
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // Pixels the window spends around the area: a main window's menu and
    // status bars, a framed window's frame.
    QSize chrome() const;
    QSize frameSize() const;
};
