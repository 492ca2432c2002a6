#include "automation/CmdActions.h"

#include "automation/NameFilter.h"
#include "frame/ConfigStore.h"
#include "frame/ElementTable.h"
#include "frame/VictoreenTable.h"

#include <QDir>

#include <algorithm>
#include <vector>

namespace {

bool isNewMode(const QString &mode)
{
    return mode.toUpper() == QLatin1String("NEW");
}

} // namespace

CmdLoadRequest loadRequestOfFiles(const QStringList &params)
{
    CmdLoadRequest r;
    if (params.size() < 2)
        return r;
    r.made = true;
    r.newStack = isNewMode(params.at(0));
    r.files = params.mid(1);
    return r;
}

CmdLoadRequest loadRequestOfPattern(const QStringList &params)
{
    CmdLoadRequest r;
    r.filters = std::max<qsizetype>(0, params.size() - 2);
    if (r.filters > kMaxNameFilters)
        return r;
    r.made = true;
    r.newStack = isNewMode(params.value(0));
    r.files = filesOfPattern(params.value(1), params.mid(2));
    return r;
}

QStringList filesOfPattern(const QString &folder, const QStringList &filters)
{
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (!dir.exists())
        return {};
    // Without QDir::Hidden dot files stay out; without QDir::System broken
    // links do. The filters are matched here, as QDir would match them, but
    // in time in proportion to the names and filters (QDir's matching
    // backtracks).
    const QStringList all = dir.entryList(QStringList(), QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    std::vector<NameFilter> matchers;
    matchers.reserve(size_t(filters.size()));
    for (const QString &f : filters)
        matchers.emplace_back(f, Qt::CaseInsensitive);
    QStringList names;
    for (const QString &n : all) {
        if (matchers.empty()
            || std::any_of(matchers.begin(), matchers.end(), [&n](const NameFilter &m) { return m.matches(n); }))
            names << n;
    }
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    for (QString &n : names)
        n.prepend(folder);
    return names;
}

QRectF regionOfCorners(int x0, int y0, int x1, int y1)
{
    const double left = std::min(x0, x1);
    const double top = std::min(y0, y1);
    const double w = double(std::max(x0, x1)) - left;
    const double h = double(std::max(y0, y1)) - top;
    return QRectF(left, top, w, h);
}

QString suggestedEdgeEnergyText(const QString &symbol, int edgeIndex, const VictoreenTable &table)
{
    const int z = atomicNumberOf(symbol);
    if (z <= 0 || z >= table.rowCount || edgeIndex < 0 || edgeIndex > 3)
        return {};
    return QString::number(table.edgeEnergy(z, edgeIndex) * 1000, 'g', 6);
}

QStringList startupBatch(const ConfigStore &config)
{
    return batchOfLines(config.configValues(QStringLiteral("batch")));
}

QStringList batchOfCommand(EX_CMD_ID id, const QString &params)
{
    return batchOfLines({QStringLiteral("%1 %2").arg(exCmdName(id), params)});
}

QStringList batchOfLines(const QStringList &lines)
{
    QStringList batch = lines;
    batch << QStringLiteral(":end");
    return batch;
}
