#pragma once

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <vector>

// The image-processing panel's working image: width x height values, row
// after row (value of (x, y) at y * width + x). min and max stay at the
// extreme doubles until computeRange() has seen a value.
struct ProcImage
{
    std::vector<double> values;
    int width = 0;
    int height = 0;
    double min = DBL_MAX;
    double max = -DBL_MAX;

    double at(int x, int y) const { return values[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    // min and max over all values, from the extreme doubles, strict comparisons.
    void computeRange();
};

// Size of the zero-bordered copy that prewittEdges reads: (width + 2) x
// (height + 2) values; 0 for a side that is not positive.
std::size_t paddedSize(int width, int height);

// Fills `padded` (resized to paddedSize) with value(x, y) for every pixel of a
// width x height image and zeros in the one-pixel frame around it, so the
// kernel needs no bounds checks. value is called exactly once per pixel. The
// buffer's storage is reused when it is large enough.
template<typename ValueAt>
void fillPadded(std::vector<double> &padded, int width, int height, ValueAt value)
{
    padded.resize(paddedSize(width, height));
    if (padded.empty())
        return;
    const std::size_t stride = std::size_t(width) + 2;
    std::fill_n(padded.data(), stride, 0.0);
    std::fill_n(padded.data() + (std::size_t(height) + 1) * stride, stride, 0.0);
    for (int y = 0; y < height; ++y) {
        double *row = padded.data() + (std::size_t(y) + 1) * stride;
        row[0] = 0.0;
        row[stride - 1] = 0.0;
        ++row;
        for (int x = 0; x < width; ++x)
            row[x] = value(x, y);
    }
}

// Prewitt edge strength max(|Gx|, |Gy|) of every pixel of a width x height
// image given as its zero-bordered copy (see fillPadded): pixels on the
// border see zeros outside, so the border itself shows as an edge. The
// result carries its range. Written into `edge`, whose buffer is reused:
// images of a stack share one size, and a fresh 2048 x 2048 buffer per image
// costs more in page faults than the kernel itself.
void prewittEdges(const std::vector<double> &padded, int width, int height, ProcImage &edge);

// 1 where edge > threshold (strictly), else 0, with its range; written into
// `bin`, whose buffer is reused.
void binarize(const ProcImage &edge, double threshold, ProcImage &bin);
