/*
 * Keeps one analysed 2D map: a value buffer, a processed buffer of the same size, and a rendered
 * picture over its own byte buffer, with the memory of each accounted by a MemoryClaim split into
 * a buffer part and a picture part. layBuffers sizes the buffers from cond, refusing maps over
 * kMaxCells; setData then fills blocks and tracks the extremes and a surface fit. deglitch and
 * deglitch2 walk cond's blocks and write proc, and genImg renders whichever buffer is shown
 * through a colour-bar snapshot. HeldBuffers, emptiedFor, takePictureOut, takePicture and
 * takeContentOf move buffers and claims between owners, always freeing memory before its claim
 * ends.
 */
#include "analysis/Analyzed2DRes.h"

#include "display/ColorBar.h"
#include "display/ColorTables.h"
#include "display/ImageBuffer.h"
#include "frame/Logging.h"
#include "frame/WholeFile.h"

#include <QDateTime>
#include <QDebug>
#include <QImage>
#include <QLocale>
#include <QTextStream>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Largest map accepted: 64 Mi cells (8192 x 8192), 512 MiB per buffer.
constexpr long long kMaxCells = 1LL << 26;

// A buffer of n doubles, all 0: written whole as it is taken, so its
// memory is then taken, as its claim says. Not open to huge pages: their
// first touch can wait seconds on the kernel's compaction, here in the
// window's thread. Null when it cannot be had.
double *newZeroed(qsizetype n, bool zeroLater)
{
    // With zeroLater the contents are left unwritten, so the caller must zero them (for instance
    // with zeroDoubles) before any value is read.
    double *p = new (std::nothrow) double[size_t(n)];
    if (p && !zeroLater)
        zeroDoubles(p, n);
    return p;
}

// The byte count is the stride times the rows; a product that is not positive or passes INT_MAX
// counts as 0 bytes, so no claim is made for a picture that cannot be allocated.
qint64 pictureBytes(int format, int w, int h)
{
    const qint64 bytes = qint64(imageStride(format, w)) * h;
    // allocImageBuffer takes no larger picture.
    return bytes > 0 && bytes <= INT_MAX ? bytes : 0;
}

// Shortest decimal form that reads back exactly.
QString shortest(double v)
{
    // 'g' with FloatingPointShortest writes, for example, 0.1 as "0.1" rather than with seventeen
    // digits, yet parsing it gives back the same double.
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

} // namespace

// A single part with no stop flag; the result is dropped because nothing can stop it.
void zeroDoubles(double *p, qsizetype n)
{
    zeroDoubles({{p, n}});
}

// Splits every part into pieces of 2^17 values (1 MiB), which the caller and any helper threads
// take one at a time; negative counts count as empty. Returns false only when stop was seen, and
// pieces that no thread reached by then stay unzeroed.
bool zeroDoubles(const std::vector<std::pair<double *, qsizetype>> &parts, const std::atomic<bool> *stop)
{
    // Below 2^20 values in all, starting threads would cost more than the zeroing, so the caller
    // does it alone.
    constexpr qsizetype sharedFrom = qsizetype(1) << 20;  // 8 MiB
    constexpr qsizetype piece = qsizetype(1) << 17;       // 1 MiB
    // The pieces, in order: (part, first value).
    std::vector<std::pair<size_t, qsizetype>> pieces;
    qsizetype total = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
        const qsizetype n = std::max<qsizetype>(parts[k].second, 0);
        total += n;
        // Example: a part of 300000 values gives pieces at 0, 131072 and 262144, and the last one
        // ends at min(262144 + 131072, 300000) = 300000.
        for (qsizetype at = 0; at < n; at += piece)
            pieces.emplace_back(k, at);
    }
    std::atomic<size_t> next{0};
    std::atomic<bool> stopped{false};
    const auto zero = [&] {
        // The atomic post-increment hands each piece index to exactly one thread, so no piece is
        // zeroed twice and threads end as soon as the indices run out.
        for (size_t i = next++; i < pieces.size(); i = next++) {
            // The flag is checked before each piece, so after it is set each thread finishes at
            // most the piece it is already on.
            if (stop && stop->load(std::memory_order_relaxed)) {
                stopped = true;
                return;
            }
            const auto &part = parts[pieces[i].first];
            const qsizetype at = pieces[i].second;
            const qsizetype end = std::min(at + piece, part.second);
            std::fill(part.first + at, part.first + end, 0.0);
        }
    };
    // hardware_concurrency may return 0; the clamp keeps at least the calling thread and at most
    // 16 threads in all.
    const int threads = total < sharedFrom ? 1 : std::clamp(int(std::thread::hardware_concurrency()), 1, 16);
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(threads));
    // The count starts at 1 because the calling thread also runs zero below.
    for (int k = 1; k < threads; ++k) {
        try {
            helpers.emplace_back(zero);
        } catch (const std::system_error &) {
            break;  // no thread to be had: the others share its pieces
        }
    }
    // stopped is read only after every helper has been joined, so the result covers all the
    // threads' pieces.
    zero();
    for (std::thread &t : helpers)
        t.join();
    return !stopped;
}

// The largest double as upperLimit means no limit until setUpperLimit sets one.
Analyzed2DRes::Analyzed2DRes(QString n)
    : QObject(nullptr)
    , name(std::move(n))
    , upperLimit(std::numeric_limits<double>::max())
{
    surfaceFit.clear();
}

Analyzed2DRes::~Analyzed2DRes()
{
    freeBuffers();
}

// The picture is deleted before the buffer it was made over; bufW and bufH go to 0 so inside()
// rejects every cell afterwards.
void Analyzed2DRes::freeBuffers()
{
    delete image;
    image = nullptr;
    delete[] imageBuffer;
    imageBuffer = nullptr;
    delete[] values;
    values = nullptr;
    delete[] proc;
    proc = nullptr;
    bufW = bufH = 0;
    stoppedWalk = StoppedWalk();
    // After the memory: the claims' end says it is free.
    bufferClaim.reset();
    pictureClaim.reset();
}

void Analyzed2DRes::release()
{
    freeBuffers();
    imgValid = false;
}

// Frees the moved-out memory in the same order as freeBuffers, with each claim ending only after
// its memory is gone.
Analyzed2DRes::HeldBuffers::~HeldBuffers()
{
    delete image;
    delete[] imageBuffer;
    delete[] values;
    delete[] proc;
    // After the memory: the claims' end says it is free.
    bufferClaim.reset();
    pictureClaim.reset();
}

// Counts both claims whether or not they were granted, unlike heldBytes, which counts only granted
// claims.
qint64 Analyzed2DRes::HeldBuffers::claimedBytes() const
{
    return (bufferClaim ? bufferClaim->bytes() : 0) + (pictureClaim ? pictureClaim->bytes() : 0);
}

// Moves every buffer and both claims out, so the caller can free them elsewhere, and leaves this
// map with no cells, the new cond and the records reset. clearRecorded puts 1e300, -1e300, 0 and 1
// into the copied record, the same start values layBuffers gives min, max, procMin and procMax.
std::unique_ptr<Analyzed2DRes::HeldBuffers> Analyzed2DRes::emptiedFor(const AnalyzeCond &ac)
{
    auto held = std::make_unique<HeldBuffers>();
    std::swap(held->values, values);
    std::swap(held->proc, proc);
    std::swap(held->imageBuffer, imageBuffer);
    std::swap(held->image, image);
    held->bufferClaim = std::move(bufferClaim);
    held->pictureClaim = std::move(pictureClaim);
    bufW = bufH = 0;
    cond = ac;
    clearRecorded();
    imgValid = false;
    return held;
}

// The buffers are taken unzeroed: the caller must zero them and then call buffersZeroed, so that
// the claim is marked written only once that has happened.
void Analyzed2DRes::setCondUnzeroed(const AnalyzeCond &ac, MemoryClaim *from)
{
    cond = ac;
    layBuffers(from, true);
}

// Does nothing when there is no buffer claim, for example after a refused or too-large map.
void Analyzed2DRes::buffersZeroed()
{
    if (bufferClaim)
        bufferClaim->written();
}

// Own buffers are freed first, so the swaps leave from with null buffers and 0 x 0 size; its
// records are copied here and then cleared there.
void Analyzed2DRes::takeContentOf(Analyzed2DRes &from)
{
    if (&from == this)
        return;
    freeBuffers();
    cond = from.cond;
    std::swap(values, from.values);
    std::swap(proc, from.proc);
    std::swap(imageBuffer, from.imageBuffer);
    std::swap(image, from.image);
    std::swap(bufW, from.bufW);
    std::swap(bufH, from.bufH);
    bufferClaim = std::move(from.bufferClaim);
    pictureClaim = std::move(from.pictureClaim);
    imgValid = from.imgValid;
    copiedRecord() = from.copiedRecord();
    walkRecord() = from.walkRecord();
    from.clearRecorded();
    from.imgValid = false;
}

// Only the picture moves; pictureClaim stays with this map, and clearing imgValid makes the next
// use render a new picture.
std::unique_ptr<Analyzed2DRes::HeldBuffers> Analyzed2DRes::takePictureOut()
{
    if (!image)
        return nullptr;
    auto held = std::make_unique<HeldBuffers>();
    std::swap(held->image, image);
    std::swap(held->imageBuffer, imageBuffer);
    imgValid = false;
    return held;
}

// The held pointers are nulled, so the HeldBuffers destructor will not free what this map now
// owns; imgValid follows whether a picture actually came.
void Analyzed2DRes::takePicture(HeldBuffers &picture)
{
    delete image;
    delete[] imageBuffer;
    image = std::exchange(picture.image, nullptr);
    imageBuffer = std::exchange(picture.imageBuffer, nullptr);
    imgValid = image != nullptr;
}

Analyzed2DRes::PictureSettings Analyzed2DRes::pictureSettings() const
{
    PictureSettings s;
    s.imageFormat = imageFormat;
    s.fixedScale = fixedScale;
    s.fixedMin = fixedMin;
    s.fixedMax = fixedMax;
    s.useProc = useProc;
    return s;
}

void Analyzed2DRes::setPictureSettings(const PictureSettings &s)
{
    imageFormat = s.imageFormat;
    fixedScale = s.fixedScale;
    fixedMin = s.fixedMin;
    fixedMax = s.fixedMax;
    useProc = s.useProc;
}

// Two double buffers plus a picture in the default format; for 100 x 50 that is 2 * 5000 * 8 =
// 80000 bytes plus pictureBytes. A size that is not positive or is over kMaxCells costs 0.
qint64 Analyzed2DRes::bytesFor(int w, int h)
{
    const long long n = static_cast<long long>(w) * h;
    if (w <= 0 || h <= 0 || n > kMaxCells)
        return 0;
    return 2 * qint64(n) * qint64(sizeof(double)) + pictureBytes(defaultImageFormat, w, h);
}

// Only granted claims count as held.
qint64 Analyzed2DRes::heldBytes() const
{
    qint64 held = 0;
    for (const auto *c : {bufferClaim.get(), pictureClaim.get()})
        held += c && c->granted() ? c->bytes() : 0;
    return held;
}

// On a refused claim nothing changes; when either allocation fails both are released and the claim
// ends with this call, so no bytes stay claimed. bufW and bufH are set only on success.
bool Analyzed2DRes::takeBuffers(int w, int h, std::unique_ptr<MemoryClaim> claim, bool zeroLater)
{
    if (!claim || !claim->granted()) {
        qCDebug(lcAnalysis) << "Analyzed2DRes: no memory for a map of" << w << "x" << h << ":"
                            << (claim ? claim->bytes() : 0) << "bytes wanted,"
                            << (claim ? claim->availableWhenRefused() : 0) << "left";
        return false;
    }
    const qsizetype n = qsizetype(w) * h;
    values = newZeroed(n, zeroLater);
    proc = newZeroed(n, zeroLater);
    if (!values || !proc) {
        delete[] values;
        delete[] proc;
        values = proc = nullptr;
        return false;
    }
    bufW = w;
    bufH = h;
    // The picture is taken when it is rendered; the buffers are written
    // now, or by the caller (buffersZeroed).
    pictureClaim = claim->split(pictureBytes(imageFormat, w, h));
    if (!zeroLater)
        claim->written();
    bufferClaim = std::move(claim);
    return true;
}

// Like setCondUnzeroed, but the buffers come zeroed and their claim is marked written at once.
void Analyzed2DRes::setCond(const AnalyzeCond &ac, MemoryClaim *from)
{
    cond = ac;
    reallocate(from);
}

void Analyzed2DRes::reallocate(MemoryClaim *from)
{
    layBuffers(from, false);
}

// Start bounds of 1e300 and -1e300 make the first setData set both min and max.
void Analyzed2DRes::restartRecord()
{
    min = 1e300;
    max = -1e300;
    minAt = maxAt = QPoint();
    surfaceFit.clear();
}

void Analyzed2DRes::clearRecorded()
{
    copiedRecord() = std::make_tuple(1e300, -1e300, 0.0, 1.0);
    walkRecord() = std::make_tuple(QPoint(), QPoint(), QuadSurfaceFit());
}

// A refused or too-large map leaves values and proc null, so valueAt, procValueAt and blockSum
// return 0 and the processing passes return at once. Example: 8192 x 8192 = 2^26 cells is
// accepted, 8193 x 8192 is refused.
void Analyzed2DRes::layBuffers(MemoryClaim *from, bool zeroLater)
{
    procMin = 0;
    procMax = 1;
    min = 1e300;
    max = -1e300;
    freeBuffers();
    const long long n = static_cast<long long>(cond.width) * cond.height;
    if (cond.width > 0 && cond.height > 0) {
        if (n > kMaxCells) {
            qCDebug(lcAnalysis) << "Analyzed2DRes: refused a map of" << cond.width << "x" << cond.height;
        } else {
            const qint64 bytes = bytesFor(cond.width, cond.height);
            // Claimed after the old buffers went: the figure holds that.
            takeBuffers(cond.width, cond.height, from ? from->split(bytes) : std::make_unique<MemoryClaim>(bytes),
                        zeroLater);
        }
    }
    imgValid = false;
    surfaceFit.clear();
}

// Takes long long so that callers can pass a centre plus or minus a step without int overflow.
bool Analyzed2DRes::inside(long long x, long long y) const
{
    return x >= 0 && x < bufW && y >= 0 && y < bufH;
}

// Row-major: cell (x, y) is at y * bufW + x; off the map, or with no buffers, the value is 0.
double Analyzed2DRes::valueAt(int x, int y) const
{
    if (!values || !inside(x, y))
        return 0;
    return values[qsizetype(y) * bufW + x];
}

double Analyzed2DRes::procValueAt(int x, int y) const
{
    if (!proc || !inside(x, y))
        return 0;
    return proc[qsizetype(y) * bufW + x];
}

double Analyzed2DRes::surfaceAt(double x, double y) const
{
    return surfaceFit.at(x, y);
}

double Analyzed2DRes::centreValue(const AnalyzeCond &c) const
{
    return valueAt(c.ix, c.iy);
}

// Sums the rectangle of half-widths |a| and |b| around (cx, cy), clipped to the map. Example: cx =
// 0, a = 2 and bufW = 10 give columns 0 to 2; a centre lying entirely off the map gives an empty
// range and 0.
double Analyzed2DRes::blockSum(int cx, int cy, int a, int b) const
{
    if (!values)
        return 0;
    const long long ha = std::llabs(static_cast<long long>(a));
    const long long hb = std::llabs(static_cast<long long>(b));
    const long long c0 = std::max<long long>(0, cx - ha);
    const long long c1 = std::min<long long>(bufW - 1LL, cx + ha);
    const long long r0 = std::max<long long>(0, cy - hb);
    const long long r1 = std::min<long long>(bufH - 1LL, cy + hb);
    double sum = 0;
    for (long long r = r0; r <= r1; ++r) {
        const double *row = values + r * bufW;
        for (long long c = c0; c <= c1; ++c)
            sum += row[c];
    }
    return sum;
}

void Analyzed2DRes::fillProcBlock(const AnalyzeCond &c, double v)
{
    AnalyzeCond::fillClipped(proc, bufW, bufH, c.ix, c.iy, c.xw, c.yw, v);
}

// Resets cond and lays the buffers with a claim of their own, since no claim is passed.
void Analyzed2DRes::clear()
{
    cond.reset();
    reallocate();
}

void Analyzed2DRes::setNo(int n)
{
    no = n;
}

// The extremes and their positions are updated before the fill, even when there are no buffers; a
// NaN t changes neither, because both comparisons are false. Every call adds its point to the
// surface fit.
void Analyzed2DRes::setData(int ix, int iy, int xw, int yw, double t)
{
    if (t > max) {
        max = t;
        maxAt = QPoint(ix, iy);
    }
    if (t < min) {
        min = t;
        minAt = QPoint(ix, iy);
    }
    if (values)
        AnalyzeCond::fillClipped(values, bufW, bufH, ix, iy, std::llabs(static_cast<long long>(xw)),
                                 std::llabs(static_cast<long long>(yw)), t);
    surfaceFit.addPoint(ix, iy, t);
}

// A fixed scale overrides everything; otherwise the range of the shown buffer is used. Example:
// before any setData, min = 1e300 > max = -1e300, so both bounds are shown as 0.
double Analyzed2DRes::shownMin() const
{
    if (fixedScale)
        return fixedMin;
    const double lo = useProc ? procMin : min;
    const double hi = useProc ? procMax : max;
    // No value recorded (the start bounds): shown as the empty range at 0,
    // the value of every cell.
    return lo > hi ? 0.0 : lo;
}

double Analyzed2DRes::shownMax() const
{
    if (fixedScale)
        return fixedMax;
    const double lo = useProc ? procMin : min;
    const double hi = useProc ? procMax : max;
    return lo > hi ? 0.0 : hi;
}

namespace {

// Renders rows of doubles through a colour-bar snapshot. Values are first
// normalised to (v - lo) / (hi - lo) as written (no reciprocal: it could move
// a colour index); non-finite quotients get the lowest colour explicitly. An
// empty range (hi = lo) divides nothing: values above it take the highest
// colour, the others (NaN included) the lowest.
template<int Bpp>
void renderRows(const double *src, int w, int h, int stride, uchar *dst, double lo, double hi,
                const ColorBarSnapshot &snap, const uchar *lowest, const uchar *highest)
{
    // Example of the flat case: with lo = hi = 5, a cell of 6 takes the highest colour and a cell
    // of 5 the lowest.
    const ColorRange range(lo, hi);
    const bool flat = (hi == lo);
    for (int r = 0; r < h; ++r) {
        const double *in = src + qsizetype(r) * w;
        uchar *out = dst + qsizetype(r) * stride;
        for (int c = 0; c < w; ++c) {
            if (flat) {
                const uchar *colour = in[c] > hi ? highest : lowest;
                for (int k = 0; k < Bpp; ++k)
                    out[k] = colour[k];
                out += Bpp;
                continue;
            }
            // A NaN cell or an infinite bound gives a non-finite fraction, which takes the lowest
            // colour.
            const double t = range.fraction(in[c]);
            if (!std::isfinite(t)) {
                for (int k = 0; k < Bpp; ++k)
                    out[k] = lowest[k];
                out += Bpp;
            } else {
                // colorBytesOf writes one pixel and returns the position just past it.
                out = snap.colorBytesOf(t, out);
            }
        }
    }
}

} // namespace

// Always rebuilds the picture after freeing the old one, and sets imgValid even when the result is
// the empty QImage; it also solves the surface fit from the points setData added.
void Analyzed2DRes::genImg()
{
    delete image;
    image = nullptr;
    delete[] imageBuffer;
    imageBuffer = nullptr;

    const int w = bufW;
    const int h = bufH;
    imageBuffer = allocImageBuffer(imageFormat, w, h);
    const double *src = shownBuffer();
    if (imageBuffer && src) {
        ColorBarSnapshot snap = ColorBar::snapshotOf(globalColorBar);
        // The picture's format decides the bytes per pixel, whatever the bar's
        // ramp is, so rows can never overrun the buffer.
        snap.format = imageFormat;
        const int stride = imageStride(imageFormat, w);
        const double lo = shownMin();
        const double hi = shownMax();
        const ColorLookup lookup = colorLookupFor(imageFormat);
        // Only 1 or 3 bytes per pixel are rendered; for any other width, or when the format has no
        // lookup, the buffer is left as allocated. The end colours are the lookup at 0 and 1.
        if (lookup && snap.bytesPerPixel() == 3)
            renderRows<3>(src, w, h, stride, imageBuffer, lo, hi, snap, lookup(0.0), lookup(1.0));
        else if (lookup && snap.bytesPerPixel() == 1)
            renderRows<1>(src, w, h, stride, imageBuffer, lo, hi, snap, lookup(0.0), lookup(1.0));
    }
    image = imageBuffer ? imageOverBuffer(imageFormat, imageBuffer, w, h) : nullptr;
    if (!image)
        image = new QImage(); // an empty map still has an (empty) picture
    else if (pictureClaim)
        pictureClaim->written();
    imgValid = true;
    surfaceFit.solve();
}

QImage *Analyzed2DRes::img()
{
    return image;
}

void Analyzed2DRes::updateColorBar()
{
    // Does nothing when there is no colour bar.
    if (!globalColorBar)
        return;
    globalColorBar->min = shownMin();
    globalColorBar->max = shownMax();
    globalColorBar->paintCBar();
}

void Analyzed2DRes::setDeglitchConds(double f, double r)
{
    deglitchFactor = f;
    deglitchRatio = r;
}

// Each of these setters renders again at once; the two that change the fixed scale also repaint
// the colour bar with the new bounds.
void Analyzed2DRes::selectProcImg(bool f)
{
    useProc = f;
    genImg();
}

void Analyzed2DRes::setUpperLimit(bool useLimit, double limitVal)
{
    useUpperLimit = useLimit;
    upperLimit = limitVal;
    genImg();
}

void Analyzed2DRes::setFixedScale(bool f)
{
    fixedScale = f;
    genImg();
    updateColorBar();
}

void Analyzed2DRes::setScale(double mn, double mx)
{
    fixedMin = mn;
    fixedMax = mx;
    genImg();
    updateColorBar();
}

// The memory is claimed before any field changes, so a refusal returns with this map exactly as it
// was. When other has no cells or buffers, no claim is made and this map ends with no buffers.
void Analyzed2DRes::copyFrom(const Analyzed2DRes *other)
{
    if (!other || other == this)
        return;
    // The copy's memory first: where it is refused, this map stays as it was.
    const qsizetype n = other->cellCount();
    std::unique_ptr<MemoryClaim> claim;
    if (n > 0 && other->values && other->proc) {
        claim = std::make_unique<MemoryClaim>(bytesFor(other->bufW, other->bufH), heldBytes());
        if (!claim->granted()) {
            qCDebug(lcAnalysis) << "Analyzed2DRes: no memory for a copy of" << other->name << ":" << claim->bytes()
                                << "bytes wanted," << claim->availableWhenRefused() << "left";
            return;
        }
    }
    no = other->no;
    name = other->name;
    cond = other->cond;
    imgValid = other->imgValid;
    imageFormat = other->imageFormat;
    copiedRecord() = other->copiedRecord();
    fixedMin = other->fixedMin;
    fixedMax = other->fixedMax;
    fixedScale = other->fixedScale;
    deglitchFactor = other->deglitchFactor;
    deglitchRatio = other->deglitchRatio;
    useProc = other->useProc;

    // Freed only after the settings were copied; stoppedWalk is then taken from other, since
    // freeBuffers resets it.
    freeBuffers();
    stoppedWalk = other->stoppedWalk;
    // The value buffers are copied whether or not other has a picture: a
    // captured map must never be left without its values.
    if (claim && takeBuffers(other->bufW, other->bufH, std::move(claim))) {
        std::memcpy(values, other->values, size_t(n) * sizeof(double));
        std::memcpy(proc, other->proc, size_t(n) * sizeof(double));
    }
    // When other's picture is not valid, imgValid was copied as false and this map stays without a
    // picture until genImg renders one.
    if (!other->imgValid)
        return;
    if (other->imageBuffer && other->image && !other->image->isNull()) {
        const int iw = other->image->width();
        const int ih = other->image->height();
        // Sized from other's picture in imageFormat, which was copied from other, so the stride
        // matches the bytes copied.
        imageBuffer = allocImageBuffer(imageFormat, iw, ih);
        if (imageBuffer) {
            std::memcpy(imageBuffer, other->imageBuffer,
                        size_t(imageStride(imageFormat, iw)) * size_t(ih));
            image = imageOverBuffer(imageFormat, imageBuffer, iw, ih);
            if (image && pictureClaim)
                pictureClaim->written();
        }
    }
    if (!image)
        image = new QImage();
}

// Returns a new[] array that the caller must delete[]; null when there is no shown buffer, there
// are more than maxTiffBlocks blocks, or the allocation fails. Example: lo = 0, hi = 10 and v = 5
// give q = 0.5 and 32767; v = 12 clamps to q = 1 and 65535.
quint16 *Analyzed2DRes::tiffDataForSave(bool fixed, double scaleMin, double scaleMax,
                                        bool asAnalyzed)
{
    const double *src = shownBuffer();
    if (!src)
        return nullptr;
    const double lo = fixed ? scaleMin : shownMin();
    const double hi = fixed ? scaleMax : shownMax();
    qsizetype n = cellCount();
    if (asAnalyzed) {
        // An area larger than the image may hold more blocks than the map
        // has cells: every block still gets its place.
        const qint64 blocks = qint64(cond.blocksPerRow()) * cond.blockRows();
        if (blocks > maxTiffBlocks)
            return nullptr;
        // The asAnalyzed layout has one value per block in walk order; slots past the walk's end
        // keep the 0 of the value-initialised array.
        n = std::max<qsizetype>(n, qsizetype(blocks));
    }
    quint16 *out = new (std::nothrow) quint16[size_t(n)]();
    if (!out)
        return nullptr;
    const bool flat = (hi == lo);
    auto scaled = [lo, hi, flat](double v) -> quint16 {
        // An empty range, like the picture: above it the top, else (NaN too) 0.
        if (flat)
            return v > hi ? 65535 : 0;
        const double q = (std::min(std::max(v, lo), hi) - lo) / (hi - lo);
        // NaN values and infinite scales map to 0 rather than through an
        // undefined conversion.
        if (!(q >= 0))
            return 0;
        return quint16(std::min(q, 1.0) * 65535);
    };
    if (asAnalyzed) {
        AnalyzeCond c = cond;
        c.restart();
        qsizetype k = 0;
        do {
            // A block whose centre lies off the map holds no value: 0, like
            // the text export, whatever the scale.
            out[k++] = inside(c.ix, c.iy) ? scaled(src[qsizetype(c.iy) * bufW + c.ix]) : 0;
        } while (k < n && c.step());
    } else {
        for (qsizetype i = 0; i < n; ++i)
            out[i] = scaled(src[i]);
    }
    return out;
}

// Walks a copy of cond, so cond's own position is left unchanged, logging each new row; f is
// called only for centres that lie on the map.
template<typename F>
void Analyzed2DRes::walk(const char *tag, F &&f)
{
    AnalyzeCond c = cond;
    c.restart();
    do {
        if (c.newLine)
            qCDebug(lcAnalysis) << tag << c.iy;
        // A block centred off the map holds no value to process.
        if (inside(c.ix, c.iy))
            f(c);
    } while (c.step());
}

// procMin and procMax only ever widen here, so each pass resets them to start bounds before its
// walk.
void Analyzed2DRes::storeProc(const AnalyzeCond &c, double v)
{
    fillProcBlock(c, v);
    procMin = std::min(procMin, v);
    procMax = std::max(procMax, v);
}

// Two passes. First, each block's spike measure is put into proc: |2v - left - right| and the same
// vertically, averaged over the pairs lying on the map; v = 10 with neighbours 2 and 4 gives |20 -
// 6| = 14. Second, a block is replaced only when its measure exceeds the mean measure times
// deglitchFactor and its value lies within the band near min or max.
void Analyzed2DRes::deglitch()
{
    if (!values || !proc)
        return;

    // First pass: the spike measure of every block into proc.
    double measureSum = 0;
    long long blocks = 0;
    walk("deglitch", [&](const AnalyzeCond &c) {
        const double v2 = 2 * centreValue(c);
        double sum = 0;
        int terms = 0;
        const long long lx = static_cast<long long>(c.ix) - c.dx;
        const long long rx = static_cast<long long>(c.ix) + c.dx;
        const long long uy = static_cast<long long>(c.iy) - c.dy;
        const long long dy = static_cast<long long>(c.iy) + c.dy;
        if (inside(lx, c.iy) && inside(rx, c.iy)) {
            sum += std::fabs(v2 - values[c.iy * qsizetype(bufW) + lx]
                             - values[c.iy * qsizetype(bufW) + rx]);
            ++terms;
        }
        if (inside(c.ix, uy) && inside(c.ix, dy)) {
            sum += std::fabs(v2 - values[uy * bufW + c.ix] - values[dy * bufW + c.ix]);
            ++terms;
        }
        const double measure = terms ? sum / terms : 0;
        fillProcBlock(c, measure);
        measureSum += measure;
        ++blocks;
    });
    const double threshold = measureSum / double(blocks) * deglitchFactor;

    procMin = 1e300;
    procMax = -1e300;
    // Example: min 0, max 100 and deglitchRatio 0.1 give a band of 10, so only values below 10 or
    // above 90 may be replaced.
    const double band = (max - min) * deglitchRatio;

    // Second pass: replace spikes by the mean of their step neighbours.
    walk("deglitch 2", [&](const AnalyzeCond &c) {
        double v = centreValue(c);
        // The measure is read at the block's own centre before storeProc overwrites that block;
        // the neighbours come from values, which this pass never writes, so replacements do not
        // feed into later ones.
        const double measure = proc[qsizetype(c.iy) * bufW + c.ix];
        if (measure > threshold && (v < min + band || v > max - band)) {
            const long long nb[4][2] = {{static_cast<long long>(c.ix) - c.dx, c.iy},
                                        {static_cast<long long>(c.ix) + c.dx, c.iy},
                                        {c.ix, static_cast<long long>(c.iy) - c.dy},
                                        {c.ix, static_cast<long long>(c.iy) + c.dy}};
            double sum = 0;
            int count = 0;
            for (const auto &p : nb) {
                if (inside(p[0], p[1])) {
                    sum += values[p[1] * bufW + p[0]];
                    ++count;
                }
            }
            if (count)
                v = sum / count;
        }
        storeProc(c, v);
    });

    if (useProc)
        genImg();
}

// The mean is taken over centres with |v| < limit; any centre farther than limit from that mean
// takes the mean of those of its eight step neighbours that lie within limit of the mean, or 0
// when there are none. Example: limit 5, mean 1 and v = 20 with neighbours 0, 2 and 30 give (0 +
// 2) / 2 = 1.
void Analyzed2DRes::deglitch2(double limit)
{
    if (!values || !proc)
        return;

    double sum = 0;
    long long count = 0;
    walk("deglitch2", [&](const AnalyzeCond &c) {
        const double v = centreValue(c);
        if (std::fabs(v) < limit) {
            sum += v;
            ++count;
        }
    });
    // With no centre under the limit, the divisor becomes 1, giving a mean of 0 rather than a
    // division by zero.
    const double mean = sum / (count ? double(count) : 1.0);

    procMin = 1e300;
    procMax = -1e300;
    static const int around[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},
                                     {0, 1},   {1, -1}, {1, 0},  {1, 1}};
    walk("deglitch2", [&](const AnalyzeCond &c) {
        double v = centreValue(c);
        if (std::fabs(v - mean) > limit) {
            double s = 0;
            int n = 0;
            for (const auto &d : around) {
                const long long x = c.ix + static_cast<long long>(d[0]) * c.dx;
                const long long y = c.iy + static_cast<long long>(d[1]) * c.dy;
                if (!inside(x, y))
                    continue;
                const double u = values[y * bufW + x];
                if (std::fabs(u - mean) < limit) {
                    s += u;
                    ++n;
                }
            }
            v = n ? s / n : 0;
        }
        storeProc(c, v);
    });

    if (useProc)
        genImg();
}

// Makes the processed values the data and takes their range as the data's range.
void Analyzed2DRes::copyProc2Data()
{
    if (!values || !proc)
        return;
    std::memcpy(values, proc, size_t(cellCount()) * sizeof(double));
    min = procMin;
    max = procMax;
}

void Analyzed2DRes::writeTextHeader(QTextStream &s, bool csv, bool xyz)
{
    s << "## 240301\n";
    s << "## Lumetra Analyzed 2D Result\n";
    s << "# Date    : " << QDateTime::currentDateTime().toString("yyyy/MM/dd hh:mm:ss.zzz")
      << "\n";
    s << "## Energy : \n";
    s << "# Format1 : " << (xyz ? "XYZ" : "VVV") << "\n";
    s << "# Format2 : " << (csv ? "CSV" : "SPACE-Separated") << "\n";
    // X-NUM and Y-NUM are block counts from cond, which are not necessarily the map's cell counts.
    s << "# X-NUM " << cond.blocksPerRow() << "\n";
    s << "# Y-NUM " << cond.blockRows() << "\n";
    s << "## End of Header ##\n";
}

// Walks cond itself, so its position is left at the walk's end. Each block writes its centre's
// value, and a centre off the map writes 0 through valueAt. XYZ writes one "x y value" line per
// block; VVV puts a row's values on one line. Returns the path, or an empty string when the file
// could not be written.
QString Analyzed2DRes::saveAsText(QFileInfo path, bool /*asAnalyzed*/, bool csv, bool xyz, QString *why)
{
    const QString name = path.filePath();
    const bool written = WholeFile::writeText(
        name,
        [&](QTextStream &s) {
            writeTextHeader(s, csv, xyz);
            const QString sep = csv ? QStringLiteral(",") : QStringLiteral(" ");
            cond.restart();
            if (xyz) {
                do {
                    s << cond.ix << sep << cond.iy << sep << shortest(centreValue(cond)) << "\n";
                } while (cond.step());
            } else {
                do {
                    s << (cond.newLine ? QStringLiteral("\n") : sep) << shortest(centreValue(cond));
                } while (cond.step());
                s << "\n";
            }
        },
        why);
    if (!written) {
        qCDebug(lcAnalysis).noquote() << "Can't open" << name;
        return QString();
    }
    return name;
}
