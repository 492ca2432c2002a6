/*
 * Turns a zero-bordered copy of an image into an edge-strength map, then into a 0/1 map, each
 * result carrying its min and max. fillPadded in the header must fill the padded buffer first;
 * prewittEdges reads it into edge, and binarize reads edge into bin.
 */
#include "display/ProcImage.h"

#include <algorithm>
#include <cmath>

void ProcImage::computeRange()
{
    // The first value replaces both extremes, since it beats DBL_MAX and -DBL_MAX; with no values
    // they stay put, so min > max marks an empty image.
    min = DBL_MAX;
    max = -DBL_MAX;
    for (const double v : values) {
        if (v < min)
            min = v;
        if (v > max)
            max = v;
    }
}

std::size_t paddedSize(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // e.g. a 3 x 2 image gives 5 x 4 = 20 values.
    return (std::size_t(width) + 2) * (std::size_t(height) + 2);
}

void prewittEdges(const std::vector<double> &padded, int width, int height, ProcImage &edge)
{
    // An empty or too-short input leaves edge empty, with the extreme range, instead of reading
    // past the buffer.
    if (width <= 0 || height <= 0 || padded.size() < paddedSize(width, height)) {
        edge.values.clear();
        edge.width = edge.height = 0;
        edge.computeRange();
        return;
    }
    edge.width = width;
    edge.height = height;
    edge.values.resize(std::size_t(width) * std::size_t(height));
    // Length of a padded row, e.g. 5 for a width of 3.
    const std::size_t stride = std::size_t(width) + 2;
    for (int y = 0; y < height; ++y) {
        // Rows y - 1, y and y + 1 of the image, each starting at column -1.
        const double *__restrict up = padded.data() + std::size_t(y) * stride;
        const double *__restrict mid = up + stride;
        const double *__restrict down = mid + stride;
        double *__restrict out = edge.values.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x) {
            // Column c of the image is element c + 1 of a padded row. The
            // nine-lookup Prewitt definition in this order of additions,
            // bit for bit; held by ProcImageTest::edgeMatchesDirectKernel.
            const double gx = (up[x + 2] + mid[x + 2] + down[x + 2]) - (up[x] + mid[x] + down[x]);
            const double gy = (down[x] + down[x + 1] + down[x + 2]) - (up[x] + up[x + 1] + up[x + 2]);
            const double ax = std::fabs(gx);
            const double ay = std::fabs(gy);
            // On a tie ax is taken; the value is the same either way.
            out[x] = ax < ay ? ay : ax;
        }
    }
    edge.computeRange();
}

void binarize(const ProcImage &edge, double threshold, ProcImage &bin)
{
    bin.width = edge.width;
    bin.height = edge.height;
    bin.values.resize(edge.values.size());
    for (std::size_t i = 0; i < edge.values.size(); ++i)
        bin.values[i] = edge.values[i] > threshold ? 1.0 : 0.0;
    bin.computeRange();
}
