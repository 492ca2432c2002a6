#pragma once

#include "display/ProcImage.h"

#include <QHash>
#include <QPoint>
#include <QtGlobal>

#include <functional>
#include <vector>

// Compares a binary image, shifted by a trial offset, with a binary reference
// of the same size through their normalised scalar product. A positive shift
// moves the image right and down.
//
// The images are kept as bytes (0 or 1) and the sums are integers, so a
// product is exact and equals the one summed in doubles. Products are
// memoised per shift until either image changes. Both fast paths are held
// by ShiftMatcherTest::productEqualsDefinition, bit for bit: one matcher
// asked for shifts of both signs in both axes, again from its memo, and
// after a new image and a new reference.
class ShiftMatcher
{
public:
    // Exact sums over the overlap at a shift: S = sum r b, R = sum r^2,
    // B = sum b^2, r the reference and b the shifted image.
    struct Sums
    {
        qint64 s = 0;
        qint64 r = 0;
        qint64 b = 0;
    };

    // Any value other than 0 counts as 1.
    void setReference(const ProcImage &ref);
    void setImage(const ProcImage &bin);
    void clearImage();

    bool hasReference() const { return refSet; }
    bool hasImage() const { return imageSet; }
    // Both images are there and of the same size.
    bool ready() const;

    // Over all (x, y) of the image whose (x - sx, y - sy) lies inside it.
    Sums sums(int sx, int sy) const;
    // S / sqrt(R x B) when R x B > 0, else 0; 0 when not ready. Memoised.
    double product(int sx, int sy);

private:
    static void toBytes(const ProcImage &src, std::vector<quint8> &dst);

    std::vector<quint8> ref;
    std::vector<quint8> img;
    int refW = 0, refH = 0;
    int imgW = 0, imgH = 0;
    bool refSet = false;
    bool imageSet = false;
    QHash<quint64, double> memo;
};

// Result of a shift search: the offset reached and its product.
struct ClimbResult
{
    QPoint shift;
    double best = 0;
};

// Hill climbing from `start`, whose product is `startBest`: repeatedly moves to
// the neighbour (of the eight, in the order (1, 1), (1, 0), (1, -1), (0, -1),
// (-1, -1), (-1, 0), (-1, 1), (0, 1)) with the greatest product when it beats
// the best so far (strictly; ties keep the earlier neighbour), and stops at an
// offset that no neighbour beats. Always ends: every move strictly raises the
// best, so no offset is visited twice; `maxMoves` bounds it anyway.
ClimbResult climbShift(QPoint start, double startBest, const std::function<double(QPoint)> &product,
                       int maxMoves = 1 << 20);
