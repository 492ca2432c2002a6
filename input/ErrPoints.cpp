#include "input/ErrPoints.h"

ErrPoints globalErrPoints;

bool ErrPoints::contains(int x, int y) const
{
    return index.contains(keyOf(x, y));
}

void ErrPoints::addPoint(const QPoint &p)
{
    pointList.append(p);
    index.insert(keyOf(p.x(), p.y()));
}

void ErrPoints::clearPoints()
{
    pointList.clear();
    index.clear();
}
