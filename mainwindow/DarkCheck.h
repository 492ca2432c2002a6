#pragma once

#include "frame/WholeFile.h"

#include <QList>
#include <QString>
#include <QStringList>

class ErrPoints;
class TiffData;

// The dark check of a stack of dark frames (loaded as the I1 stack): a
// histogram of every pixel value and the pixels that stay above a threshold
// in every frame, candidates for the bad-pixel list, written as text files.
//
// Pixels are read as TiffData::pixelValue reads them: with the image shift,
// a pixel whose shifted source lies outside the image counting 0. Stateless;
// the thread that owns the images.
class DarkCheck
{
public:
    // Largest bin count accepted: one line per bin is written.
    static constexpr int MaxBins = 1 << 20;

    // counts has bins + 1 entries (empty when the histogram was refused);
    // bin b holds the values v with b = trunc(bins (v - min) / (max - min)),
    // values at or above max in the last bin, below min in bin 0.
    struct Histogram {
        QList<qint64> counts;
        double min = 0;
        double max = 0;
    };
    // A pixel that was above the threshold in every frame so far.
    struct BrightPoint {
        int x;
        int y;
        double sum;  // its values summed over those frames
    };

    // Histogram over 0 .. max of every pixel of every image; refused (empty
    // counts, a debug line) unless 1 <= bins <= MaxBins and max is a finite
    // number above 0. NaN pixels are not counted.
    static Histogram histogram(const QList<TiffData *> &stack, double max, int bins);
    // "# min, max = (min, max)  bins = n", then one line "i<TAB>edge<TAB>count"
    // per bin. False when the histogram is empty or the file cannot be
    // written (why, when given, then gets the system's reason: WholeFile).
    static bool writeHistogram(const Histogram &h, const QString &fileName, QString *why = nullptr);

    // The pixels of frame 0 above threshold (strictly) that stay above it in
    // every later frame, in row order. nums, when given, receives the number
    // of points left after each frame.
    static QList<BrightPoint> brightPoints(const QList<TiffData *> &stack, double threshold,
                                           QList<int> *nums);

    // The whole check, writing into dir: "dark-hg-all.dat" (when the
    // histogram is not refused) and, when bright points remain,
    // "dark-allDarkPoints.dat", "dark-allDarkPointNums.dat",
    // "dark-allDarkPoints-onlyInPs1.dat" (points not on errPoints) and
    // "dark-allDarkPoints-onlyInErrPs.dat" (points of errPoints not found).
    // Nothing for an empty stack. Each file is written whole or not at all;
    // returns the absolute names of those that could not be written, each
    // with why.
    static QList<WholeFile::Unwritten> run(const QList<TiffData *> &stack, double threshold,
                                           double histogramMax, int bins, const ErrPoints &errPoints,
                                           const QString &dir);
};
