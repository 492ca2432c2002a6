#include "display/PictureArea.h"

#include "display/ImgDispA.h"

#include <QEvent>
#include <QGridLayout>
#include <QSpacerItem>

#include <algorithm>
#include <cmath>
#include <numeric>

QSize pictureSizeFor(int w, int h, QSize room)
{
    if (room.width() <= 0 || room.height() <= 0)
        return QSize(0, 0);
    if (w <= 0 || h <= 0)
        w = h = 1;
    // The largest size of the image's shape, to the nearest pixel.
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

PictureArea::PictureArea(ImgDispA *view, QGridLayout *layout)
    : QObject(view)
    , view(view)
    , layout(layout)
    , panel(layout->parentWidget())
    , formMinimum(view->minimumSize())
{
    // The view grows first, up to its maximum; an empty cell right of and
    // below it takes the room beyond the picture's shape.
    layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding), 1, 1);
    layout->setRowStretch(0, 1);
    layout->setColumnStretch(0, 1);
    connect(view, &ImgDispA::showingImage, this, &PictureArea::follow);
    panel->installEventFilter(this);
}

PictureArea::~PictureArea() = default;

bool PictureArea::eventFilter(QObject *o, QEvent *e)
{
    // A resize comes before the panel's layout places the view at the new
    // size. A hidden panel's sizes are not yet those it will show (its
    // resizes may wait until it is drawn): it is bounded when it shows.
    if (o == panel && (e->type() == QEvent::Resize || e->type() == QEvent::Show) && panel->isVisible())
        bound();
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
