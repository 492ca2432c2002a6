// TiffData: the reader of ZBRQ text images.

#include "input/TiffData.h"

#include "frame/Logging.h"
#include "input/TiffDataShared.h"

#include "earlier/Edition.h"
#include "frame/MemoryBudget.h"
#include "frame/Utils.h"

#include <QDebug>
#include <QFile>
#include <QTextStream>

#include <cfloat>
#include <cmath>

using namespace TiffDataShared;

namespace {

// The pixel value of a ZBRQ pixel line: its third blank-separated item times
// 500, negative values and items that are not finite numbers as 0, kept in
// the float range.
float textPixelOf(QStringView line)
{
    // The loop walks blank-separated items: each pass skips blanks, then finds where the item
    // ends, and only the third item is parsed. For example, "12 7 0.004" gives 0.004 * 500 = 2. A
    // line with fewer than three items gives 0.
    qsizetype i = 0;
    const qsizetype n = line.size();
    for (int item = 0; item < 3; ++item) {
        while (i < n && line[i].isSpace())
            ++i;
        if (i == n)
            return 0;
        qsizetype end = i;
        while (end < n && !line[end].isSpace())
            ++end;
        if (item == 2) {
            bool ok = false;
            // ok is false when the item is not a number. The product with 500 can overflow to
            // infinity, which the isfinite test below turns into 0.
            const double v = line.mid(i, end - i).toDouble(&ok) * 500;
            if (!ok || !std::isfinite(v) || v < 0)
                return 0;
            // Finite values above FLT_MAX are capped so that the float conversion cannot produce
            // infinity.
            return float(qMin(v, double(FLT_MAX)));
        }
        i = end;
    }
    return 0;
}

} // namespace

// Returns the count of header lines, or -1 when the file cannot be opened or its ranges give no
// usable shape. Only on success are width, height and pixelKind set, and readTextImage uses the
// count to skip the header.
int TiffData::readTextImageHeader(const QString &name)
{
    // The sizes and kind change below: rows of the old ones must not outlive
    // them.
    releaseData();
    width = 0;
    height = 0;
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        logCannotOpen(name, f);
        return -1;
    }
    qint64 range[4] = {0, 0, 0, 0};  // RANGE_X0, RANGE_X1, RANGE_Y0, RANGE_Y1
    static const QLatin1String keys[4] = {QLatin1String("RANGE_X0"), QLatin1String("RANGE_X1"),
                                          QLatin1String("RANGE_Y0"), QLatin1String("RANGE_Y1")};
    int headerLines = 0;
    QTextStream in(&f);
    QString line;
    // The header is the run of leading lines whose first item starts with '#'. In such a line the
    // second item is the key and the fourth is the value, as in "# RANGE_X0 = 10". The first other
    // line ends the header and is not counted.
    while (in.readLineInto(&line)) {
        QString item;
        QString rest = takeItem(line, item);
        if (!item.startsWith(QLatin1Char('#')))
            break;
        ++headerLines;
        QString key;
        QString value;
        rest = takeItem(rest, key);
        rest = takeItem(rest, item);
        takeItem(rest, value);
        if (Edition::isEarlier())
            qCDebug(lcInput) << "ksv" << key << item << value;
        // Keys match whatever their case. A key given twice keeps its last value, and a missing
        // key leaves 0.
        key = key.toUpper();
        for (int k = 0; k < 4; ++k) {
            if (key == keys[k])
                range[k] = toIndex(value.toDouble());
        }
    }
    const qint64 fileBytes = f.size();
    f.close();
    // For example, RANGE_X0 = 0 and RANGE_X1 = 100 give 100 columns. toIndex keeps each end within
    // the int range, so the difference cannot overflow qint64.
    const qint64 w = range[1] - range[0];
    const qint64 h = range[3] - range[2];
    if (Edition::isEarlier())
        qCDebug(lcInput) << "rrr" << range[0] << range[1] << range[2] << range[3] << w << h;
    if (w <= 0 || h <= 0)
        return -1;
    // One line a pixel: a file cannot hold more pixels than it has bytes.
    if (w > fileBytes || h > fileBytes / w) {
        qCDebug(lcInput).noquote() << QStringLiteral("invalid file size. expected (h,w) = %1 %2").arg(h).arg(w);
        return -1;
    }
    if (h > maxRows) {
        qCDebug(lcInput).noquote() << QStringLiteral("Unsupported text image %1: %2 rows, more than %3")
                                  .arg(name).arg(h).arg(maxRows);
        return -1;
    }
    width = int(w);
    height = int(h);
    pixelKind = TextF32;
    return headerLines;
}

bool TiffData::readTextImage(const QString &name)
{
    const int headerLines = readTextImageHeader(name);
    if (headerLines < 0) {
        failRead();
        return false;
    }
    // The file is opened a second time for the pixels, after the header pass has fixed the shape.
    beginPixels(name);
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCDebug(lcInput).noquote() << "Can not open (2)" << name;
        failRead();
        return false;
    }
    QTextStream in(&f);
    QString line;
    // Exactly the counted header lines are skipped, so the line that ended the header is read
    // again here as the first pixel.
    for (int i = 0; i < headerLines; ++i)
        in.readLineInto(&line);
    pixelKind = TextF32;
    const qint64 pixelBytes = qint64(width) * height * qint64(sizeof(float));
    MemoryClaim claim(imageBytes(pixelBytes, width, height));
    auto *block = static_cast<float *>(claimedPixelBlock(name, "text", claim, pixelBytes, width, height));
    if (!block)
        return false;
    rows.reserve(height);
    for (int r = 0; r < height; ++r) {
        float *row = block + qint64(r) * width;
        rows.append(row);
        for (int c = 0; c < width; ++c)
            row[c] = in.readLineInto(&line) ? textPixelOf(line) : 0.0f;
        foldRange(row, width, min, max);
    }
    makeDisplayImage();
    claim.keep();
    return true;
}
