/*
 * Runs the dark check on a stack of frames: histogram bins every pixel of every frame,
 * brightPoints keeps the frame-0 pixels above the threshold that stay above it in each later
 * frame, and run writes both out as tab-separated text files in one directory. Pixels are visited
 * through walkImage, which picks the element type from the pixel kind and hands it to walkRows.
 * Each file goes through writeResult, which records failures instead of stopping, so run writes
 * every file it can and returns those it could not.
 */
#include "mainwindow/DarkCheck.h"

#include "frame/Logging.h"
#include "frame/WholeFile.h"
#include "input/ErrPoints.h"
#include "input/TiffData.h"

#include <QDebug>
#include <QDir>
#include <QSet>
#include <QTextStream>

#include <cmath>
#include <functional>
#include <type_traits>
#include <vector>

namespace {

// Calls f(x, y, v) for every pixel in row order, v of the rows' element type
// (0 where the shifted source lies outside the image), reading rows directly.
template<typename T, typename F>
void walkRows(const TiffData &d, F &&f)
{
    const qint64 nRows = d.rows.size();
    for (int j = 0; j < d.height; ++j) {
        // Output row j reads source row j - shiftY; with shiftY = 2, rows 0 and 1 have no source
        // and read 0 throughout.
        const qint64 r = qint64(j) - d.shiftY;
        const T *row = (r >= 0 && r < nRows) ? static_cast<const T *>(d.rows.at(r)) : nullptr;
        for (int k = 0; k < d.width; ++k) {
            const qint64 c = qint64(k) - d.shiftX;
            // A missing row or a column outside 0 .. width - 1 after the shift gives T(0) rather
            // than reading past the row.
            f(k, j, (row && c >= 0 && c < d.width) ? row[c] : T(0));
        }
    }
}

template<typename F>
void walkImage(const TiffData &d, F &&f)
{
    // TiffU16 and ImgU16 share the quint16 path, so histogram bins both through its table.
    switch (d.pixelKind) {
    case TiffData::ImgU32:
        walkRows<quint32>(d, f);
        break;
    case TiffData::TextF32:
        walkRows<float>(d, f);
        break;
    case TiffData::TiffU16:
    case TiffData::ImgU16:
        walkRows<quint16>(d, f);
        break;
    default: {
        // No pixels: every position reads 0.
        TiffData none;
        none.width = d.width;
        none.height = d.height;
        walkRows<quint16>(none, f);
        break;
    }
    }
}

// The bin of v; -1 for NaN, which has no bin.
int binOf(double v, double min, double max, int n)
{
    // With n = 10, min 0 and max 100, v = 37 gives q = 3.7, bin 3; v = 100 gives q = 10, the extra
    // last bin; v = -5 gives bin 0.
    const double q = double(n) * (v - min) / (max - min);
    if (std::isnan(q))
        return -1;
    // Infinite v lands here or below as well, so only NaN is dropped.
    if (q >= n)
        return n;
    if (q <= 0)
        return 0;
    return int(q);
}

quint64 keyOf(int x, int y)
{
    // Going through quint32 keeps a negative x or y from sign-extending into the other half, so
    // distinct pairs give distinct keys.
    return (quint64(quint32(x)) << 32) | quint64(quint32(y));
}

// Writes one result file whole; a file that could not be written gets the
// debug line and goes to unwritten with why.
void writeResult(const QString &fileName, const std::function<void(QTextStream &)> &fill,
                 QList<WholeFile::Unwritten> *unwritten)
{
    QString why;
    if (WholeFile::writeText(fileName, fill, &why))
        return;
    qCDebug(lcMainWindow) << "Can't open" << qPrintable(fileName);
    // Without a list the failure leaves only the debug line.
    if (unwritten)
        *unwritten << WholeFile::Unwritten{fileName, why};
}

} // namespace

DarkCheck::Histogram DarkCheck::histogram(const QList<TiffData *> &stack, double max, int bins)
{
    Histogram h;
    h.min = 0;
    h.max = max;
    // !(max > 0) also refuses a NaN max; the empty counts returned is what callers read as
    // refusal.
    if (bins < 1 || bins > MaxBins || !(max > 0) || !std::isfinite(max)) {
        qCDebug(lcMainWindow) << "Dark check histogram refused: max" << max << "bins" << bins;
        return h;
    }
    // One more entry than bins: the last holds values at or above max.
    h.counts = QList<qint64>(bins + 1, 0);
    qint64 *counts = h.counts.data();
    // 16-bit pixels take their bin from a table built with the same
    // expression, so the bins are those of the direct computation.
    std::vector<int> table16(65536);
    // max is finite and above 0, so no integer i yields -1 and every table entry is a valid index
    // into counts.
    for (int i = 0; i < 65536; ++i)
        table16[size_t(i)] = binOf(i, h.min, h.max, bins);
    for (const TiffData *d : stack) {
        if (!d)
            continue;
        walkImage(*d, [&](int, int, auto v) {
            if constexpr (std::is_same_v<decltype(v), quint16>) {
                ++counts[table16[v]];
            } else {
                // Non-16-bit values are binned directly; NaN floats get -1 and are skipped.
                const int b = binOf(double(v), h.min, h.max, bins);
                if (b >= 0)
                    ++counts[b];
            }
        });
    }
    return h;
}

bool DarkCheck::writeHistogram(const Histogram &h, const QString &fileName, QString *why)
{
    if (h.counts.isEmpty())
        return false;
    QList<WholeFile::Unwritten> unwritten;
    writeResult(
        fileName,
        [&h](QTextStream &out) {
            const int n = int(h.counts.size()) - 1;
            out << QStringLiteral("# min, max = (%1, %2)  bins = %3\n")
                       .arg(h.min, 0, 'g', 6)
                       .arg(h.max, 0, 'g', 6)
                       .arg(n);
            // Printed edges are each bin's lower edge: with min 0, max 100 and 10 bins they run 0,
            // 10, ..., 100, the last line counting values at or above max.
            const double width = (h.max - h.min) / n;
            double edge = h.min;
            for (int i = 0; i <= n; ++i) {
                out << i << "\t" << edge << "\t" << h.counts.at(i) << "\n";
                edge += width;
            }
        },
        &unwritten);
    // Only one file is written here, so the first entry is its reason.
    if (why && !unwritten.isEmpty())
        *why = unwritten.first().why;
    return unwritten.isEmpty();
}

QList<DarkCheck::BrightPoint> DarkCheck::brightPoints(const QList<TiffData *> &stack,
                                                       double threshold, QList<int> *nums)
{
    QList<BrightPoint> points;
    if (nums)
        nums->clear();
    if (stack.isEmpty() || !stack.first())
        return points;
    walkImage(*stack.first(), [&](int x, int y, auto v) {
        const double dv = double(v);
        if (dv > threshold)
            points.append({x, y, dv});
    });
    // nums[0] is the count after frame 0, nums[k] after frame k.
    if (nums)
        nums->append(int(points.size()));
    for (qsizetype k = 1; k < stack.size(); ++k) {
        const TiffData *d = stack.at(k);
        QList<BrightPoint> kept;
        for (BrightPoint p : std::as_const(points)) {
            // Later frames are read only at the surviving points; a null frame reads 0, dropping
            // every point unless threshold is negative.
            const double v = d ? d->pixelValue(p.x, p.y) : 0.0;
            if (v > threshold) {
                p.sum += v;
                kept.append(p);
            }
        }
        // Survivors keep frame 0's row order.
        points = kept;
        if (nums)
            nums->append(int(points.size()));
    }
    return points;
}

QList<WholeFile::Unwritten> DarkCheck::run(const QList<TiffData *> &stack, double threshold,
                                           double histogramMax, int bins, const ErrPoints &errPoints,
                                           const QString &dir)
{
    QList<WholeFile::Unwritten> unwritten;
    if (stack.isEmpty() || !stack.first())
        return unwritten;
    const QDir out(dir);
    const QString histogramFile = out.absoluteFilePath("dark-hg-all.dat");
    const Histogram h = histogram(stack, histogramMax, bins);
    QString why;
    // A refused histogram writes no file and is not listed as unwritten.
    if (!h.counts.isEmpty() && !writeHistogram(h, histogramFile, &why))
        unwritten << WholeFile::Unwritten{histogramFile, why};

    QList<int> nums;
    const QList<BrightPoint> points = brightPoints(stack, threshold, &nums);
    // No surviving points: the four point files are not written at all.
    if (points.isEmpty())
        return unwritten;

    writeResult(
        out.absoluteFilePath("dark-allDarkPoints.dat"),
        [&](QTextStream &s) {
            s << "# Size " << stack.first()->width << "\t" << stack.first()->height << "\n";
            for (const BrightPoint &p : points)
                s << p.x << "\t" << p.y << "\t" << p.sum << "\n";
        },
        &unwritten);
    writeResult(
        out.absoluteFilePath("dark-allDarkPointNums.dat"),
        [&](QTextStream &s) {
            for (qsizetype k = 0; k < nums.size(); ++k)
                s << k << "\t" << nums.at(k) << "\n";
        },
        &unwritten);
    writeResult(
        out.absoluteFilePath("dark-allDarkPoints-onlyInPs1.dat"),
        [&](QTextStream &s) {
            for (const BrightPoint &p : points)
                if (!errPoints.contains(p.x, p.y))
                    s << p.x << "\t" << p.y << "\n";
        },
        &unwritten);
    writeResult(
        out.absoluteFilePath("dark-allDarkPoints-onlyInErrPs.dat"),
        [&](QTextStream &s) {
            // Keys of the bright points make each errPoints lookup a set search instead of a scan
            // of points.
            QSet<quint64> found;
            found.reserve(points.size());
            for (const BrightPoint &p : points)
                found.insert(keyOf(p.x, p.y));
            for (const QPoint &e : errPoints.points())
                if (!found.contains(keyOf(e.x(), e.y())))
                    s << e.x() << "\t" << e.y() << "\n";
        },
        &unwritten);
    return unwritten;
}
