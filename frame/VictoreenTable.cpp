/*
 * Holds the program's absorption-edge table and fills it from a text resource. read splits each
 * non-comment line into blank-separated items and stores Z, edge energies, C and D from fixed
 * columns into rows in line order. Lookups go through row, which gives a shared all-zero entry for
 * any index outside the array. loadVictoreenTable resets the row count and reads the embedded
 * resource into the global table.
 */
#include "frame/VictoreenTable.h"

#include "frame/Logging.h"

#include <QDebug>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <cmath>

VictoreenTable victoreenTable;

namespace {

const QString &itemAt(const QStringList &items, int i)
{
    // The static empty string lets a missing item be returned by reference.
    static const QString none;
    return i < items.size() ? items.at(i) : none;
}

// A finite number, else 0.
double numberAt(const QStringList &items, int i)
{
    bool ok = false;
    const double v = itemAt(items, i).toDouble(&ok);
    // An unreadable item, NaN or infinity all read as 0.
    return ok && std::isfinite(v) ? v : 0.0;
}

// A positive finite number, else 0.
double positiveAt(const QStringList &items, int i)
{
    const double v = numberAt(items, i);
    return v > 0 ? v : 0.0;
}

} // namespace

const VictoreenEntry &VictoreenTable::row(int z) const
{
    static const VictoreenEntry empty;
    // z indexes the array by position; the row's Z field is not consulted.
    return z >= 0 && z < Capacity ? rows[z] : empty;
}

double VictoreenTable::edgeEnergy(int z, int edgeIndex) const
{
    if (edgeIndex < 0 || edgeIndex >= EdgeCount)
        return 0.0;
    return row(z).edge[edgeIndex];
}

void VictoreenTable::read(QIODevice &in)
{
    // Column of each edge's energy, C and D in a 21-column element line.
    static const int edgeCol[EdgeCount] = {2, 6, 10, 14, 18};
    static const int cCol[EdgeCount] = {4, 8, 12, 16, 19};
    static const int dCol[EdgeCount] = {5, 9, 13, 17, 20};

    rowCount = 0;
    QTextStream stream(&in);
    QString line;
    while (rowCount < Capacity && stream.readLineInto(&line)) {
        // simplified trims and collapses whitespace runs, so splitting on one blank gives the
        // items. An empty line gives one empty item, is not skipped, and fills a zero row.
        const QStringList items = line.simplified().split(QLatin1Char(' '));
        if (items.first().startsWith(QLatin1Char('#')))
            continue;
        VictoreenEntry &r = rows[rowCount];
        bool ok = false;
        r.Z = itemAt(items, 1).toInt(&ok, 10);
        if (!ok)
            r.Z = 0;
        for (int e = 0; e < EdgeCount; ++e) {
            // The K edge keeps any finite value, negatives included; the other edges keep only
            // positive ones.
            r.edge[e] = e == 0 ? numberAt(items, edgeCol[e]) : positiveAt(items, edgeCol[e]);
            r.C[e] = positiveAt(items, cCol[e]);
            r.D[e] = positiveAt(items, dCol[e]);
        }
        ++rowCount;
    }
}

void loadVictoreenTable()
{
    // The count is cleared before opening, so a failed open leaves it at 0.
    victoreenTable.rowCount = 0;
    QFile file(QStringLiteral(":Victoreen1.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcFrame) << "Cannot open [Victoreen1.txt]\n";
        return;
    }
    victoreenTable.read(file);
}
