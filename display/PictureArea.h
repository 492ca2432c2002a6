#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>

class CrossSView;
class ImgDispA;
class QGridLayout;
class QWidget;

// The size of a picture area that shows a w x h image at one scale in both
// directions, as large as `room` allows (pixels). Its sides are whole
// multiples of w : h in lowest terms, so that a window fitted to it holds
// the image exactly, to its last row and column, with or without cropping;
// only where no such size reaches three quarters of the room the image's
// shape could fill, the largest size of that shape to the nearest pixel
// (the fit then stretches the image by less than a pixel, see fittedView).
// An image without a size is taken as a square; an empty room gives an
// empty size.
QSize pictureSizeFor(int w, int h, QSize room);

// Keeps the main window's image view in the shape of the image it shows,
// as large as its panel allows, at the panel's bottom-right corner, where
// the cross sections below and beside the panel meet it; the rest of the
// panel stays empty. A window the view fits (Max ticked or not) then shows
// the whole image without cropping it or leaving empty bands, and a scan
// without a selected area, which takes that window, covers the whole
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

    // Lines the cross sections up with the picture: `below`, the horizontal
    // one, spans the picture's columns, and `beside`, the vertical one, its
    // rows, each at the same place on the screen as the picture's side it
    // profiles. Each stays in its grid cell (its panel's grid holds it
    // directly) with the cell's size across the cut; the rest of the cell
    // stays empty. The grids keep their sizes: nothing here widens a panel.
    void alignSections(CrossSView *below, CrossSView *beside);

protected:
    // A resize or a show of the panel sizes the view anew; a move or resize
    // of the view moves the sections with it.
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    class SectionItem;

    // Takes the shape of an image of that size; the view is laid out in it
    // before this returns, so the fit that follows has the new size.
    void follow(QSize imageSize);
    // The view's minimum and maximum for the panel's present size.
    void bound();
    // The grid item that places `section` beside the picture, in place of
    // the one its grid made; null for a section not held by a grid.
    SectionItem *lineUp(CrossSView *section, bool horizontal);
    void placeSections();

    ImgDispA *view;
    QGridLayout *layout;
    QWidget *panel;
    QSize formMinimum;
    QSize imageShape{1, 1};
    // Owned by the sections' grids; valid while their sections live.
    QPointer<CrossSView> sections[2];
    SectionItem *sectionItems[2] = {nullptr, nullptr};
};
