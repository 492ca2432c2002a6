#include "automation/CmdActions.h"

#include "automation/NameFilter.h"
#include "frame/ConfigStore.h"
#include "frame/ElementTable.h"
#include "frame/VictoreenTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace {

bool isNewMode(const QString &mode)
{
    return mode.toUpper() == QLatin1String("NEW");
}

bool matchesAny(const std::vector<NameFilter> &matchers, QStringView name)
{
    return matchers.empty()
           || std::any_of(matchers.begin(), matchers.end(), [name](const NameFilter &m) { return m.matches(name); });
}

bool beforeIgnoringCase(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

// A name's bytes as text: its UTF-8 sequences decoded, every other byte
// written \xNN (hexadecimal, lower case).
QString bytesShown(const QByteArray &name)
{
    QString out;
    qsizetype i = 0;
    while (i < name.size()) {
        const uchar c = uchar(name.at(i));
        // The length a sequence that begins with c has; 0: c begins none.
        const int length = c < 0x80                  ? 1
                           : c >= 0xc2 && c <= 0xdf ? 2
                           : c >= 0xe0 && c <= 0xef ? 3
                           : c >= 0xf0 && c <= 0xf4 ? 4
                                                    : 0;
        if (length > 0 && i + length <= name.size()) {
            const QByteArray sequence = name.mid(i, length);
            const QString decoded = QString::fromUtf8(sequence);
            if (decoded.toUtf8() == sequence) {
                out += decoded;
                i += length;
                continue;
            }
        }
        out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
        ++i;
    }
    return out;
}

#ifdef Q_OS_UNIX
// The names of the folder's entries, hidden ones and sub-folders left out,
// that are not UTF-8: QDir does not list them, and no path the program
// makes from its text can open them.
QList<QByteArray> namesNotUtf8(const QString &folder)
{
    QList<QByteArray> names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name.startsWith('.'))
            continue;
        if (std::all_of(name.begin(), name.end(), [](char c) { return uchar(c) < 0x80; })
            || QFile::encodeName(QFile::decodeName(name)) == name)
            continue;
        bool folderEntry = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
            struct stat st;
            folderEntry = ::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (!folderEntry)
            names << name;
    }
    ::closedir(dir);
    return names;
}
#endif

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
    r.files = filesOfPattern(params.value(1), params.mid(2), &r.refused);
    return r;
}

QStringList filesOfPattern(const QString &folder, const QStringList &filters, PatternRefusals *refused)
{
    if (refused)
        *refused = PatternRefusals();
    const QString listed = folder.isEmpty() ? QStringLiteral(".") : folder;
    const QDir dir(listed);
    if (!dir.exists())
        return {};
    // Without QDir::Hidden dot files stay out; without QDir::System FIFOs,
    // sockets, devices and broken links do (counted below). The filters are
    // matched here, as QDir would match them, but in time in proportion to
    // the names and filters (QDir's matching backtracks).
    const QStringList all = dir.entryList(QStringList(), QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    std::vector<NameFilter> matchers;
    matchers.reserve(size_t(filters.size()));
    for (const QString &f : filters)
        matchers.emplace_back(f, Qt::CaseInsensitive);
    QStringList names;
    for (const QString &n : all) {
        if (matchesAny(matchers, n))
            names << n;
    }
    std::stable_sort(names.begin(), names.end(), beforeIgnoringCase);
    for (QString &n : names)
        n.prepend(folder);
    if (!refused)
        return names;

    // The entries the list leaves out must not go without a word: a
    // scientist would take the stack for whole.
    struct Entry
    {
        QString name;   // as matched: a byte that is not UTF-8 read as U+FFFD
        QString shown;
        PatternRefusals::Reason why;
    };
    std::vector<Entry> left;
    // FIFOs, sockets, devices and links to nothing are QDir's system
    // entries; regular files and folders are not among them. A link to a
    // FIFO or a device is among them and in the list too: the reader
    // refuses it, without opening it, and the load's end says so.
    for (const QString &n : dir.entryList(QStringList(), QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        if (!matchesAny(matchers, n))
            continue;
        const QFileInfo info(dir.filePath(n));
        if (info.isSymLink() && info.exists())
            continue;
        left.push_back({n, n, info.isSymLink() ? PatternRefusals::LinkToNothing : PatternRefusals::NotRegular});
    }
#ifdef Q_OS_UNIX
    for (const QByteArray &b : namesNotUtf8(listed)) {
        const QString n = QFile::decodeName(b);
        if (matchesAny(matchers, n))
            left.push_back({n, bytesShown(b), PatternRefusals::NameNotUtf8});
    }
#endif
    if (left.empty())
        return names;
    const auto first = std::min_element(left.begin(), left.end(), [](const Entry &a, const Entry &b) {
        return beforeIgnoringCase(a.name, b.name) || (!beforeIgnoringCase(b.name, a.name) && a.shown < b.shown);
    });
    refused->count = qsizetype(left.size());
    refused->first = folder + first->shown;
    refused->firstReason = first->why;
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
