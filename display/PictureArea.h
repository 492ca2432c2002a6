#pragma once

#include <QObject>
#include <QSize>

class ImgDispA;
class QGridLayout;
class QWidget;

// The size of a picture area that shows a w x h image at one scale in both
// directions, as large as `room` allows (pixels). Its sides are whole
// multiples of w : h in lowest terms, so that a window fitted to it holds
// the image exactly, to its last row and column, with or without cropping;
// only where no such size reaches three quarters of the room the image's
// shape could fill, the largest size of that shape to the nearest pixel
// (a fit then misses a fraction of a pixel). An image without a size is
// taken as a square; an empty room gives an empty size.
QSize pictureSizeFor(int w, int h, QSize room);

// Keeps the main window's image view in the shape of the image it shows,
// as large as its panel allows, at the panel's top-left corner; the rest of
// the panel stays empty. A window the view fits (Max ticked or not) then
// shows the whole image without cropping it or leaving empty bands, and a
// scan without a selected area, which takes that window, covers the whole
// image, on any screen. The shape is that of the last image given to the
// view, a square before the first; the view's minimum is its form's minimum
// in that shape. The view is bounded while its panel is shown; a hidden
// panel leaves it at its form's bounds until it shows. A child of the view.
// GUI thread only.
class PictureArea : public QObject
{
    Q_OBJECT
public:
    // `layout` is the panel's grid, holding `view` alone in cell (0, 0).
    PictureArea(ImgDispA *view, QGridLayout *layout);
    ~PictureArea() override;

    QSize shape() const { return imageShape; }

protected:
    // A resize or a show of the panel sizes the view anew.
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // Takes the shape of an image of that size; the view is laid out in it
    // before this returns, so the fit that follows has the new size.
    void follow(QSize imageSize);
    // The view's minimum and maximum for the panel's present size.
    void bound();

    ImgDispA *view;
    QGridLayout *layout;
    QWidget *panel;
    QSize formMinimum;
    QSize imageShape{1, 1};
};
