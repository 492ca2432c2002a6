// TiffData: the IMG reader.

#include "input/TiffData.h"

#include "frame/Logging.h"
#include "input/ErrPoints.h"
#include "input/TiffDataShared.h"

#include "frame/MemoryBudget.h"
#include "frame/Utils.h"

#include <QDebug>
#include <QFile>
#include <QtEndian>

using namespace TiffDataShared;

namespace {

// Exposure time in ms from an IMG comment's "ExposureTime=" value: a number
// and an optional unit ("us", "s"; "ms" and any other word leave it as is);
// without a unit the number is in seconds.
double exposureMsOf(const QString &value)
{
    // Examples: "0.5" gives 500 ms, "200 us" gives 0.2 ms, and "5 ms" gives 5 ms. A first item
    // that is not a number reads as 0.
    const QStringList items = value.simplified().split(QLatin1Char(' '));
    const double t = items.at(0).toDouble();
    if (items.size() < 2)
        return t * 1000;
    const QString &unit = items.at(1);
    if (unit == QLatin1String("us"))
        return t * 0.001;
    if (unit == QLatin1String("s"))
        return t * 1000;
    return t;
}

} // namespace

int TiffData::readImgHeader(const QString &name)
{
    // The sizes change below: rows of the old size (and kind) must not
    // outlive them.
    releaseData();
    // The size is zeroed before any read, so every failure below leaves a 0 x 0 record.
    width = 0;
    height = 0;
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) {
        logCannotOpen(name, f);
        return 0;
    }
    const QByteArray head = f.read(40);
    // The fields read end at byte 12.
    if (head.size() < 12) {
        qCDebug(lcInput).noquote() << "Error on reading (4)" << name;
        return 0;
    }
    const auto *b = reinterpret_cast<const uchar *>(head.constData());
    // The header's fields are little-endian 16-bit values at bytes 2 to 10: comment length, width,
    // height, and the detector column and row offsets.
    const int commentLength = qFromLittleEndian<quint16>(b + 2);
    const int w = qFromLittleEndian<quint16>(b + 4);
    const int h = qFromLittleEndian<quint16>(b + 6);
    const int xo = qFromLittleEndian<quint16>(b + 8);
    const int yo = qFromLittleEndian<quint16>(b + 10);
    QByteArray comment;
    if (commentLength > 0) {
        // The comment starts at byte 64. A comment shorter than its stated length fails the
        // header.
        if (!f.seek(64) || (comment = f.read(commentLength)).size() < commentLength) {
            qCDebug(lcInput).noquote() << "Error on reading (4)" << name;
            return 0;
        }
    }
    width = w;
    height = h;
    xOffset = xo;
    yOffset = yo;
    const QString bpp = headerValue(comment, QStringLiteral("BytesPerPixel="), ',', QStringLiteral("2"));
    const int bppValue = bpp.toInt();
    bytesPerPixel = qint16(bppValue);
    // bytesPerPixel keeps the header's number as given, but only exactly 4 selects 32-bit pixels.
    // Example: "BytesPerPixel=3" reads 2-byte pixels.
    imgBytesPerPixel = bppValue == 4 ? 4 : 2;
    exposureMs = exposureMsOf(headerValue(comment, QStringLiteral("ExposureTime="), ',', QStringLiteral("0.1")));
    // The pixels follow the comment: a comment of 100 bytes puts them at byte 164. This offset is
    // at least 64, so 0 can signal failure.
    return 64 + commentLength;
}

bool TiffData::readImg(const QString &name)
{
    const int dataOffset = readImgHeader(name);
    if (dataOffset == 0) {
        failRead();
        return false;
    }
    // The header's reader has closed its file, so the pixels are read through a new open. fileName
    // is set and the range reset only after the header succeeded.
    beginPixels(name);
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) {
        qCDebug(lcInput).noquote() << "Can not open (2)" << name;
        failRead();
        return false;
    }
    const bool wide = imgBytesPerPixel == 4;
    const qint64 rowBytes = qint64(width) * imgBytesPerPixel;
    auto shortRead = [&] {
        qCDebug(lcInput).noquote() << QStringLiteral("invalid file size. expected (h,w) = %1 %2").arg(height).arg(width);
        qCDebug(lcInput).noquote() << (wide ? "Error on reading (2)" : "Error on reading (3)") << name;
        failRead();
        return false;
    };
    // A file too short for its rows is refused before any row is allocated.
    if (f.size() < dataOffset + rowBytes * height || !f.seek(dataOffset))
        return shortRead();
    // The kind is set only after the size check passed, and it decides how releaseData and the
    // accessors treat the rows.
    pixelKind = wide ? ImgU32 : ImgU16;
    const qint64 pixelBytes = rowBytes * height;
    // The claim covers the pixels and the display picture. It is kept only once the whole image
    // has been read.
    MemoryClaim claim(imageBytes(pixelBytes, width, height));
    void *block = claimedPixelBlock(name, "IMG", claim, pixelBytes, width, height);
    if (!block)
        return false;
    rows.reserve(height);
    // The rows point into the one block. Example: width 10 with 4-byte pixels puts row r at byte r
    // * 40.
    for (int r = 0; r < height; ++r)
        rows.append(static_cast<char *>(block) + qint64(r) * rowBytes);
    // The rows are contiguous, so one read fills all of them.
    if (f.read(static_cast<char *>(block), pixelBytes) != pixelBytes)
        return shortRead();
    for (void *row : std::as_const(rows)) {
        if (wide) {
            auto *p = static_cast<quint32 *>(row);
            // Converts from little-endian in place and folds each row into the value range.
            qFromLittleEndian<quint32>(p, width, p);
            foldRange(p, width, min, max);
        } else {
            auto *p = static_cast<quint16 *>(row);
            qFromLittleEndian<quint16>(p, width, p);
            foldRange(p, width, min, max);
        }
    }
    f.close();
    // Bad pixels are repaired before the display image is made, so the picture shows the repaired
    // values.
    if (errPoints && errPoints->use)
        repairErrPoints();
    makeDisplayImage();
    claim.keep();
    return true;
}
