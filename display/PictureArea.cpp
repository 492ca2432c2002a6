#include "display/PictureArea.h"

#include "display/CrossSView.h"
#include "display/ImgDispA.h"

#include <QEvent>
#include <QGridLayout>
#include <QSpacerItem>
#include <QWidgetItem>

#include <algorithm>
#include <cmath>
#include <numeric>

QSize pictureSizeFor(int w, int h, QSize room)
{
    if (room.width() <= 0 || room.height() <= 0)
        return QSize(0, 0);
    if (w <= 0 || h <= 0)
        w = h = 1;
    // The largest size of the image's shape, to the nearest pixel, at least
    // one a side however thin the image (a 65535 x 1 strip; held by
    // PictureAreaTest::sizes and fitHoldsTheImageExactly).
    const double s = std::min(double(room.width()) / w, double(room.height()) / h);
    const qint64 nw = qint64(std::clamp(std::round(w * s), 1.0, double(room.width())));
    const qint64 nh = qint64(std::clamp(std::round(h * s), 1.0, double(room.height())));
    // The largest whole multiple of the shape in lowest terms.
    const qint64 g = std::gcd(qint64(w), qint64(h));
    const qint64 a = w / g;
    const qint64 b = h / g;
    const qint64 k = std::min(room.width() / a, room.height() / b);
    if (k >= 1 && 4 * k * a >= 3 * nw && 4 * k * b >= 3 * nh)
        return QSize(int(k * a), int(k * b));
    return QSize(int(nw), int(nh));
}

// A grid item that keeps its widget's size hints, and so its cell, as the
// grid made them, but places the widget in the part of the cell that lies
// beside the picture: across the cell's whole width (height) and along the
// picture's columns (rows). The cell is kept, so that a move of the picture
// places the widget anew without the grid.
class PictureArea::SectionItem : public QWidgetItem
{
public:
    SectionItem(QWidget *w, const QWidget *picture, bool horizontal)
        : QWidgetItem(w)
        , picture(picture)
        , horizontal(horizontal)
    {
    }

    void setGeometry(const QRect &r) override
    {
        cell = r;
        place();
    }

    QRect geometry() const override { return cell; }

    void place()
    {
        if (!cell.isValid())
            return;
        QRect r = cell;
        const QWidget *parent = widget()->parentWidget();
        const QWidget *top = picture->window();
        if (parent && parent->window() == top) {
            const QRect seen(parent->mapFrom(top, picture->mapTo(top, QPoint(0, 0))), picture->size());
            const QRect lined = (horizontal ? QRect(seen.left(), cell.top(), seen.width(), cell.height())
                                            : QRect(cell.left(), seen.top(), cell.width(), seen.height()))
                & cell;
            // While the panels are laid out one after the other the picture
            // may not lie beside the cell yet: the whole cell until it does.
            if (!lined.isEmpty())
                r = lined;
        }
        QWidgetItem::setGeometry(r);
    }

private:
    const QWidget *picture;
    const bool horizontal;
    QRect cell;
};

PictureArea::PictureArea(ImgDispA *view, QGridLayout *layout)
    : QObject(view)
    , view(view)
    , layout(layout)
    , panel(layout->parentWidget())
    , formMinimum(view->minimumSize())
{
    // The view grows first, up to its maximum; an empty cell beyond it takes
    // the room past the picture's shape. The grid counts from its
    // bottom-right corner, so the view's cell (0, 0) lies there and the
    // empty one above and left of it.
    layout->setOriginCorner(Qt::BottomRightCorner);
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding), 1, 1);
    layout->setRowStretch(0, 1);
    layout->setColumnStretch(0, 1);
    connect(view, &ImgDispA::showingImage, this, &PictureArea::follow);
    panel->installEventFilter(this);
    view->installEventFilter(this);
}

PictureArea::~PictureArea() = default;

void PictureArea::alignSections(CrossSView *below, CrossSView *beside)
{
    sections[0] = below;
    sections[1] = beside;
    sectionItems[0] = below ? lineUp(below, true) : nullptr;
    sectionItems[1] = beside ? lineUp(beside, false) : nullptr;
}

PictureArea::SectionItem *PictureArea::lineUp(CrossSView *section, bool horizontal)
{
    QWidget *parent = section->parentWidget();
    auto *grid = parent ? qobject_cast<QGridLayout *>(parent->layout()) : nullptr;
    const int i = grid ? grid->indexOf(section) : -1;
    if (i < 0)
        return nullptr;
    int row = 0, column = 0, rows = 1, columns = 1;
    grid->getItemPosition(i, &row, &column, &rows, &columns);
    QLayoutItem *made = grid->takeAt(i);
    const Qt::Alignment alignment = made->alignment();
    delete made;
    auto *item = new SectionItem(section, view, horizontal);
    item->setAlignment(alignment);
    grid->addItem(item, row, column, rows, columns);
    return item;
}

void PictureArea::placeSections()
{
    for (int k = 0; k < 2; ++k)
        if (sections[k] && sectionItems[k])
            sectionItems[k]->place();
}

bool PictureArea::eventFilter(QObject *o, QEvent *e)
{
    // A resize comes before the panel's layout places the view at the new
    // size. A hidden panel's sizes are not yet those it will show (its
    // resizes may wait until it is drawn): it is bounded when it shows.
    if (o == panel && (e->type() == QEvent::Resize || e->type() == QEvent::Show) && panel->isVisible())
        bound();
    else if (o == view && (e->type() == QEvent::Move || e->type() == QEvent::Resize))
        placeSections();
    return QObject::eventFilter(o, e);
}

void PictureArea::follow(QSize imageSize)
{
    if (imageSize.width() <= 0 || imageSize.height() <= 0 || imageSize == imageShape)
        return;
    imageShape = imageSize;
    if (!panel->isVisible())
        return;
    bound();
    layout->activate();
}

void PictureArea::bound()
{
    const QSize least = pictureSizeFor(imageShape.width(), imageShape.height(), formMinimum);
    const QSize room = panel->contentsRect().marginsRemoved(layout->contentsMargins()).size();
    view->setMinimumSize(least);
    view->setMaximumSize(pictureSizeFor(imageShape.width(), imageShape.height(), room).expandedTo(least));
}
