/*
 * Reads bad-pixel files into a point list and a set of packed coordinates, keeping both in step
 * through addPoint and clearPoints so contains() is one set lookup.
 */
#include "input/ErrPoints.h"

#include "frame/Logging.h"
#include "frame/TextFile.h"
#include "frame/Utils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

ErrPoints globalErrPoints;

bool ErrPoints::read(const QString &name, bool append, QString *refusal)
{
    TextFile f(name, fileBounds);
    if (!f.open()) {
        qCDebug(lcInput).noquote() << "Can't Open" << name;
        if (refusal && f.status() != TextFile::Status::NoName)
            *refusal = QCoreApplication::translate("ErrPoints", "%1 not read: %2").arg(name, f.reason());
        fileName.clear();
        clearPoints();
        use = false;
        return false;
    }
    // With append the flag ends on, unless a later "# Size" line turns it off; without append it
    // ends off.
    use = true;
    fileName = QFileInfo(name).canonicalFilePath();
    if (!append) {
        clearPoints();
        use = false;
    }

    const QString size = QStringLiteral("# Size");
    QByteArrayView line;
    TextItems items;
    QStringList args;
    while (f.readLine(line)) {
        // The raw prefix test spares the UTF-8 conversion on ordinary point lines.
        if (line.startsWith("# Size")
            && matchKeywordArgs(QString::fromUtf8(line), args, 2, size)) {
            width = args.at(0).toInt();
            height = args.at(1).toInt();
            // Points kept by append are dropped here too.
            clearPoints();
            use = false;
            continue;
        }
        items.split(stripComment(line));
        // Blank and comment-only lines give fewer than two items and add nothing.
        if (items.size() >= 2)
            addPoint(QPoint(TextItems::toInt(items.at(0)), TextItems::toInt(items.at(1))));
    }
    return true;
}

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
