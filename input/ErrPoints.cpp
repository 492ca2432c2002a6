#include "input/ErrPoints.h"

#include "frame/Logging.h"
#include "frame/Utils.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

ErrPoints globalErrPoints;

bool ErrPoints::read(const QString &name, bool append)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcInput).noquote() << "Can't Open" << name;
        fileName.clear();
        clearPoints();
        use = false;
        return false;
    }
    use = true;
    fileName = QFileInfo(name).canonicalFilePath();
    if (!append) {
        clearPoints();
        use = false;
    }

    QTextStream in(&f);
    QString line;
    QStringList args;
    while (in.readLineInto(&line)) {
        if (matchKeywordArgs(line, args, 2, QStringLiteral("# Size"))) {
            width = args.at(0).toInt();
            height = args.at(1).toInt();
            clearPoints();
            use = false;
            continue;
        }
        const QStringList items = stripComment(line).simplified().split(QLatin1Char(' '));
        if (items.size() >= 2)
            addPoint(QPoint(items.at(0).toInt(), items.at(1).toInt()));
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
