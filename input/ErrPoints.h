#pragma once

#include "frame/TextFile.h"

#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>

// A bad-pixel list of the detector: the pixels that the image readers
// replace by the mean of their good neighbours.
//
// Coordinates are detector pixels (an IMG image's offsets are added to its
// own column and row before a lookup). A plain value type: copying is cheap
// (implicitly shared), so a load request can carry a private copy that no
// other thread changes while an image is read.
class ErrPoints
{
public:
    ErrPoints() = default;

    // Reads an error-points file: a "# Size w h" line sets the detector size
    // and drops every point read before it; every other line adds the point
    // "x y" (the text before a "#" outside quotes; further items ignored,
    // items that are not integers read as 0). Without append the list is
    // emptied first. The use flag is off after a read unless append kept it
    // on: the owner switches it on itself. A file that cannot be read
    // (read through TextFile, within fileBounds) leaves the list empty,
    // unnamed and off and gives false, and refusal, when given, the line
    // that says so ("<file> not read: <why>"; nothing for an empty name).
    // (ErrPointsTest::refusedFilesLeaveNothing)
    bool read(const QString &fileName, bool append, QString *refusal = nullptr);
    // A list far longer than any detector's: every pixel of a 4096 x 4096
    // detector, a line each.
    static constexpr TextFile::Bounds fileBounds{qint64(256) << 20, qint64(4096) * 4096, 65536};

    // Whether (x, y) is on the list; constant time.
    bool contains(int x, int y) const;

    // The bad pixels in file order; a pixel may appear more than once.
    const QList<QPoint> &points() const { return pointList; }
    void addPoint(const QPoint &p);
    void clearPoints();

    bool use = false;   // the readers repair with this list only while on
    QString fileName;   // canonical path of the file last read; empty after a failed read
    int width = 0;      // detector size from the file's "# Size" line
    int height = 0;

private:
    static quint64 keyOf(int x, int y)
    {
        return (quint64(quint32(x)) << 32) | quint64(quint32(y));
    }

    QList<QPoint> pointList;
    QSet<quint64> index;  // keys of pointList, for contains()
};

// The global list: the default list of every image record. Its use flag
// switches the repair of TIFF images. Belongs to the GUI thread.
extern ErrPoints globalErrPoints;
