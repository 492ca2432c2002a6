// TiffData: the record (its memory, the choice of reader, pixel access and
// bad-pixel repair).

#include "input/TiffData.h"

#include "frame/Logging.h"
#include "input/ErrPoints.h"
#include "input/TiffDataShared.h"

#include "display/ImageBuffer.h"
#include "frame/LargeBuffer.h"
#include "frame/MemoryBudget.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <tiffio.h>

#include <cfloat>
#include <cmath>
#include <limits>

using namespace TiffDataShared;

namespace {

// The extremes of double. Setting min to the top and max to the bottom marks a range that no pixel
// has set yet.
constexpr double rangeStart = std::numeric_limits<double>::max();  // 1.7976931348623157e308

} // namespace

// A new record has no pixels and a size of 0 x 0. It uses the shared bad-pixel list and an
// exposure of 100 ms, and its energy of 0 counts as assigned.
TiffData::TiffData()
    : imageFormat(QImage::Format_Grayscale8),
      bytesPerPixel(2),
      width(0),
      height(0),
      xOffset(0),
      yOffset(0),
      errPoints(&globalErrPoints),
      scanlineSize(0),
      min(rangeStart),
      max(-rangeStart),
      energy(0),
      energyAssigned(true),
      colorBar(nullptr),
      displayBuffer(nullptr),
      image(nullptr),
      exposureMs(100),
      shiftX(0),
      shiftY(0),
      pixelKind(NoPixels)
{
}

TiffData::~TiffData()
{
    releaseData();
}

void TiffData::releaseData()
{
    // When one block holds the rows, freeing it frees every row. Clearing rows here keeps the
    // per-row loop below from freeing them again.
    if (pixelBlock) {
        // The readers' rows all lie in one block.
        freeLargeBuffer(pixelBlock, pixelBlockBytes);
        pixelBlock = nullptr;
        pixelBlockBytes = 0;
        rows.clear();
    }
    for (void *row : std::as_const(rows)) {
        if (!row)
            continue;
        // Rows taken one by one go back to the allocator of their kind: libtiff's for TiffU16, and
        // array delete of the element type for the others.
        switch (pixelKind) {
        case TiffU16:
            _TIFFfree(row);
            break;
        case ImgU16:
            delete[] static_cast<quint16 *>(row);
            break;
        case ImgU32:
            delete[] static_cast<quint32 *>(row);
            break;
        case TextF32:
            delete[] static_cast<float *>(row);
            break;
        default:
            break;
        }
    }
    rows.clear();
    delete image;
    image = nullptr;
    freeLargeBuffer(displayBuffer, displayBytes);
    displayBuffer = nullptr;
    displayBytes = 0;
}

// Example: 100 ImgU32 rows of width 50, allocated one by one, count 100 * 50 * 4 = 20000 bytes,
// plus the display buffer's bytes.
qint64 TiffData::memoryBytes() const
{
    qint64 pixels = qint64(pixelBlockBytes);
    if (!pixelBlock) {
        // Rows taken one by one.
        const qint64 element = pixelKind == ImgU32 || pixelKind == TextF32 ? 4 : 2;
        if (pixelKind != NoPixels)
            pixels = qint64(rows.size()) * qMax(width, 0) * element;
    }
    return pixels + qint64(displayBytes);
}

void *TiffData::newPixelBlock(size_t bytes)
{
    pixelBlock = allocLargeBuffer(bytes);
    // The size is recorded only when the allocation succeeded, so memoryBytes and releaseData see
    // 0 after a failure.
    pixelBlockBytes = pixelBlock ? bytes : 0;
    return pixelBlock;
}

qint64 TiffData::imageBytes(qint64 pixelBytes, qint64 w, qint64 h) const
{
    // The display picture's rows as imageStride pads them, in 64 bits.
    const qint64 stride = (qMax<qint64>(w, 0) * ::bytesPerPixel(imageFormat) + 3) / 4 * 4;
    return pixelBytes + stride * qMax<qint64>(h, 0);
}

void *TiffData::claimedPixelBlock(const QString &name, const char *format, const MemoryClaim &claim,
                                  qint64 pixelBytes, qint64 w, qint64 h)
{
    void *block = claim.granted() ? newPixelBlock(size_t(pixelBytes)) : nullptr;
    if (block)
        return block;
    // Two failures are told apart. A refused claim gets a reason with the bytes wanted and the
    // bytes left. A granted claim whose allocation still failed gets only "not enough memory".
    if (!claim.granted()) {
        qCDebug(lcInput).noquote() << QStringLiteral("Not enough memory for the image %1: %2 bytes wanted, %3 left")
                                          .arg(name)
                                          .arg(claim.bytes())
                                          .arg(claim.availableWhenRefused());
        // Memory that file data not yet written to disk holds is not free,
        // but will be once the system has written it: a retry then succeeds.
        refusalReason = MemoryBudget::shortfallLine(reasonText("the image needs"), claim.bytes(),
                                                    claim.availableWhenRefused(), claim.unwrittenWhenRefused());
    } else {
        qCDebug(lcInput).noquote() << QStringLiteral("Not enough memory for the %1 image %2 (%3 x %4)")
                                          .arg(QLatin1String(format), name)
                                          .arg(w)
                                          .arg(h);
        refusalReason = reasonText("not enough memory");
    }
    // outOfMemory and refusalReason are set before failRead, which clears neither, so the caller
    // can still read why the file was refused.
    outOfMemory = true;
    failRead();
    return nullptr;
}

void TiffData::resetRange()
{
    min = rangeStart;
    max = -rangeStart;
}

// Clears the name, size and kind, so pixelValue and the accessors treat the record as empty.
void TiffData::failRead()
{
    releaseData();
    fileName.clear();
    width = 0;
    height = 0;
    pixelKind = NoPixels;
}

void TiffData::beginPixels(const QString &name)
{
    fileName = name;
    resetRange();
}

bool TiffData::openImageFile(const QString &name, ErrPoints *errPs)
{
    return openImageFile(name, errPs, globalErrPoints.use);
}

bool TiffData::openImageFile(const QString &name, ErrPoints *errPs, bool repairTiff)
{
    if (errPs)
        errPoints = errPs;
    // The refusal state is reset first, so after this call it describes only this file.
    refusalReason.clear();
    outOfMemory = false;
    QByteArray head;
    {
        QFile f(name);
        const QFileInfo info(name);
        // A FIFO or device named as an image would block the open or the
        // read for good: only regular files are images.
        if (!info.isFile() || !f.open(QIODevice::ReadOnly)) {
            qCDebug(lcInput).noquote() << "Can not open (1)" << name;
            refusalReason = !info.exists()   ? reasonText("no such file")
                            : !info.isFile() ? reasonText("not a regular file")
                                             : reasonText("cannot be opened");
            failRead();
            return false;
        }
        // Fifteen bytes are enough to tell the kind. The file closes when this scope ends, before
        // a reader opens it again.
        head = f.read(15);
    }
    if (head.size() < 15) {
        qCDebug(lcInput).noquote() << "Error on reading file (1)" << name;
        refusalReason = reasonText("too short for an image");
        failRead();
        return false;
    }
    // A reader that refused without a reason of its own gets the kind's.
    const auto refused = [this](const char *unreadable) {
        if (refusalReason.isEmpty())
            refusalReason = reasonText(unreadable);
        return false;
    };
    // "II" and "MM" are TIFF's byte-order marks for little- and big-endian files.
    if (head.startsWith("II") || head.startsWith("MM"))
        return readTiff(name, repairTiff) || refused("unreadable TIFF image");
    if (head.startsWith("IM"))
        return readImg(name) || refused("unreadable IMG image");
    // The ZBRQ text header is matched on its first 11 characters.
    if (QString::fromUtf8(head).left(11) == QLatin1String("#ZBRQ-CTImg"))
        return readTextImage(name) || refused("unreadable ZBRQ image");
    // Not an image of a known kind: the record must not keep showing the
    // image it held before.
    failRead();
    return refused("not a TIFF, IMG or ZBRQ image");
}

double TiffData::pixelValue(int x, int y) const
{
    // The shift is removed first. Example: with shiftX 2, x = 5 reads stored column 3. Rows are
    // bounded by rows.size(), so a record without rows gives 0.
    const qint64 c = qint64(x) - shiftX;
    const qint64 r = qint64(y) - shiftY;
    if (c < 0 || c >= width || r < 0 || r >= rows.size())
        return 0;
    double v = 0;
    withElementType(pixelKind, [&](auto type) {
        using T = std::remove_const_t<std::remove_pointer_t<decltype(type)>>;
        v = double(static_cast<const T *>(rows.at(r))[c]);
    });
    return v;
}

void TiffData::setPixel(int x, int y, double v)
{
    const qint64 c = qint64(x) - shiftX;
    const qint64 r = qint64(y) - shiftY;
    if (c < 0 || c >= width || r < 0 || r >= rows.size())
        return;
    void *row = rows.at(r);
    switch (pixelKind) {
    case TiffU16:
    case ImgU16:
        // Integer kinds store the value truncated and clamped. Example: 70000 stores 65535 and
        // 12.9 stores 12.
        static_cast<quint16 *>(row)[c] = quint16(truncClamped(v, 0, 65535));
        break;
    case ImgU32:
        static_cast<quint32 *>(row)[c] = quint32(truncClamped(v, 0, 4294967295.0));
        break;
    case TextF32:
        // Finite values are clamped to float's range. NaN and infinities are stored as they are.
        static_cast<float *>(row)[c] = std::isfinite(v) ? float(qBound(-double(FLT_MAX), v, double(FLT_MAX)))
                                                        : float(v);
        break;
    default:
        break;
    }
}

void TiffData::repairErrPoints()
{
    if (!errPoints)
        return;
    for (const QPoint &p : errPoints->points()) {
        // The list holds detector coordinates. Example: with xOffset 100, a point at x 105 is
        // image column 105 - 100 = 5. Points outside the shifted image are skipped.
        const qint64 x = qint64(p.x()) - xOffset;
        const qint64 y = qint64(p.y()) - yOffset;
        if (y - shiftY < 0 || y - shiftY >= height || x - shiftX < 0 || x - shiftX >= width)
            continue;
        // Each point is written before the next is visited. Because listed neighbours are skipped
        // while the list is in use, earlier repairs do not feed later means.
        setPixel(int(x), int(y), neighbourMean(int(x), int(y)));
    }
}

double TiffData::neighbourMean(int x, int y) const
{
    static const int offsets[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},
                                      {0, 1},   {1, -1}, {1, 0},  {1, 1}};
    // When the list is not in use, listed neighbours count like any other pixel.
    const bool skipListed = errPoints && errPoints->use;
    double sum = 0;
    int count = 0;
    for (const auto &o : offsets) {
        const qint64 nx = qint64(x) + o[0];
        const qint64 ny = qint64(y) + o[1];
        if (nx - shiftX < 0 || nx - shiftX >= width || ny - shiftY < 0 || ny - shiftY >= height)
            continue;
        // The list holds detector coordinates.
        if (skipListed && errPoints->contains(int(nx + xOffset), int(ny + yOffset)))
            continue;
        sum += pixelValue(int(nx), int(ny));
        ++count;
    }
    // Example: a corner pixel has three neighbours inside the image. If one of them is listed, the
    // result is the mean of the other two.
    return count ? sum / count : 0;
}

void clearImageStack(QList<TiffData *> &stack)
{
    // Each record's destructor releases its rows and display picture.
    qDeleteAll(stack);
    stack.clear();
}
