/*
 * Scores how well a binary image, shifted by an integer offset, matches a binary reference, and
 * searches for the offset with the best score. Each setter turns its image into bytes and drops
 * every memoised product, so a cached product never mixes old and new images. product gets the
 * overlap counts from sums and caches the score per shift. climbShift walks neighbouring offsets
 * through the product function its caller hands in.
 */
#include "display/ShiftMatcher.h"

#include <algorithm>
#include <cmath>

void ShiftMatcher::toBytes(const ProcImage &src, std::vector<quint8> &dst)
{
    dst.resize(src.values.size());
    for (std::size_t i = 0; i < src.values.size(); ++i)
        dst[i] = src.values[i] != 0.0 ? 1 : 0;
}

void ShiftMatcher::setReference(const ProcImage &r)
{
    toBytes(r, ref);
    refW = r.width;
    refH = r.height;
    refSet = true;
    memo.clear();
}

void ShiftMatcher::setImage(const ProcImage &bin)
{
    toBytes(bin, img);
    imgW = bin.width;
    imgH = bin.height;
    imageSet = true;
    memo.clear();
}

void ShiftMatcher::clearImage()
{
    img.clear();
    imgW = imgH = 0;
    imageSet = false;
    memo.clear();
}

bool ShiftMatcher::ready() const
{
    // The sizes must match because sums indexes both images with the image width.
    return refSet && imageSet && refW == imgW && refH == imgH;
}

ShiftMatcher::Sums ShiftMatcher::sums(int sx, int sy) const
{
    Sums total;
    if (!ready())
        return total;
    const qint64 w = imgW;
    const qint64 h = imgH;
    // Rows and columns of the reference whose shifted partner lies inside.
    const qint64 y0 = std::max<qint64>(0, sy);
    const qint64 y1 = std::min<qint64>(h, h + qint64(sy));
    const qint64 x0 = std::max<qint64>(0, sx);
    const qint64 x1 = std::min<qint64>(w, w + qint64(sx));
    if (y0 >= y1 || x0 >= x1)
        return total;
    const qint64 n = x1 - x0;
    for (qint64 y = y0; y < y1; ++y) {
        const quint8 *r = ref.data() + y * w + x0;
        const quint8 *b = img.data() + (y - sy) * w + (x0 - sx);
        // A row holds at most 2^31 - 1 pixels, so its counts fit in 32 bits.
        quint32 s = 0, rr = 0, bb = 0;
        for (qint64 i = 0; i < n; ++i) {
            // Bytes are 0 or 1, so & gives the product r b, and r and b are their own squares.
            s += quint32(r[i] & b[i]);
            rr += r[i];
            bb += b[i];
        }
        total.s += s;
        total.r += rr;
        total.b += bb;
    }
    return total;
}

double ShiftMatcher::product(int sx, int sy)
{
    if (!ready())
        return 0;
    // Each int's 32 bits fill one half of the key, so every (sx, sy) pair gets its own key; e.g.
    // (-1, 2) gives 0xFFFFFFFF00000002.
    const quint64 key = (quint64(quint32(sx)) << 32) | quint32(sy);
    const auto it = memo.constFind(key);
    if (it != memo.constEnd())
        return *it;
    const Sums t = sums(sx, sy);
    const double rb = double(t.r) * double(t.b);
    // e.g. S = 6, R = 9, B = 4 gives 6 / 6 = 1; an overlap where both images agree has S = R = B
    // and scores 1.
    const double p = rb > 0 ? double(t.s) / std::sqrt(rb) : 0.0;
    memo.insert(key, p);
    return p;
}

ClimbResult climbShift(QPoint start, double startBest, const std::function<double(QPoint)> &product,
                       int maxMoves)
{
    static const int dx[8] = {1, 1, 1, 0, -1, -1, -1, 0};
    static const int dy[8] = {1, 0, -1, -1, -1, 0, 1, 1};
    ClimbResult res{start, startBest};
    for (int move = 0; move < maxMoves; ++move) {
        int k = -1;
        for (int i = 0; i < 8; ++i) {
            const double p = product(res.shift + QPoint(dx[i], dy[i]));
            // Strict >, so on a tie the earlier neighbour in the table keeps k; k stays -1 when
            // none beats res.best.
            if (p > res.best) {
                res.best = p;
                k = i;
            }
        }
        // No neighbour beats the current offset, so it is a local maximum.
        if (k < 0)
            break;
        res.shift += QPoint(dx[k], dy[k]);
    }
    return res;
}
