#include "frame/QuadSurfaceFit.h"

#include "frame/MatrixHelper.h"

#include <cmath>

void QuadSurfaceFit::clear()
{
    for (double &v : c)
        v = 0;
    sx4 = sx3y = sx2y2 = sxy3 = sy4 = 0;
    sx3 = sx2y = sxy2 = sy3 = 0;
    sx2 = sxy = sy2 = 0;
    sx = sy = n = 0;
    szx2 = szy2 = szxy = szx = szy = sz = 0;
}

void QuadSurfaceFit::addPoint(double x, double y, double z)
{
    const double xx = x * x;
    const double yy = y * y;
    const double xy = x * y;
    sx4 += xx * xx;
    sx3y += xx * xy;
    sx2y2 += xx * yy;
    sxy3 += xy * yy;
    sy4 += yy * yy;
    sx3 += xx * x;
    sx2y += xx * y;
    sxy2 += x * yy;
    sy3 += yy * y;
    sx2 += xx;
    sxy += xy;
    sy2 += yy;
    sx += x;
    sy += y;
    n += 1;
    szx2 += z * xx;
    szy2 += z * yy;
    szxy += z * xy;
    szx += z * x;
    szy += z * y;
    sz += z;
}

namespace {

// Power of two near the root-mean-square of a coordinate. Dividing by a power
// of two is exact, so the scaled sums and the coefficients converted back are
// the same numbers without the conditioning trouble of pixel coordinates in
// the thousands (x^4 ~ 1e13 next to a count of 1).
double coordinateScale(double sumSquares, double count)
{
    if (!(count > 0) || !(sumSquares > 0) || !std::isfinite(sumSquares))
        return 1.0;
    const double rms = std::sqrt(sumSquares / count);
    int e = 0;
    std::frexp(rms, &e);
    return std::ldexp(1.0, e);
}

} // namespace

bool QuadSurfaceFit::solve()
{
    const double a = coordinateScale(sx2, n);
    const double b = coordinateScale(sy2, n);
    const double a2 = a * a, b2 = b * b, ab = a * b;
    // Scaled basis X = x / a, Y = y / b: each sum of x^p y^q divides by a^p b^q.
    const double X4 = sx4 / (a2 * a2), X3Y = sx3y / (a2 * ab), X2Y2 = sx2y2 / (a2 * b2);
    const double XY3 = sxy3 / (ab * b2), Y4 = sy4 / (b2 * b2);
    const double X3 = sx3 / (a2 * a), X2Y = sx2y / (a2 * b), XY2 = sxy2 / (a * b2), Y3 = sy3 / (b2 * b);
    const double X2 = sx2 / a2, XY = sxy / ab, Y2 = sy2 / b2, X = sx / a, Y = sy / b;

    MatrixHelper mh;
    double **m = nullptr;
    double *r = nullptr;
    mh.newSystem(6, m, r);
    const double rows[6][6] = {
        {X4, X2Y2, X3Y, X3, X2Y, X2},
        {X2Y2, Y4, XY3, XY2, Y3, Y2},
        {X3Y, XY3, X2Y2, X2Y, XY2, XY},
        {X3, XY2, X2Y, X2, XY, X},
        {X2Y, Y3, XY2, XY, Y2, Y},
        {X2, Y2, XY, X, Y, n},
    };
    for (int i = 0; i < 6; i++)
        for (int j = 0; j < 6; j++)
            m[i][j] = rows[i][j];
    r[0] = szx2 / a2;
    r[1] = szy2 / b2;
    r[2] = szxy / ab;
    r[3] = szx / a;
    r[4] = szy / b;
    r[5] = sz;

    const bool ok = mh.solveInPlace(6, m, r);
    if (ok) {
        c[0] = r[0] / a2;
        c[1] = r[1] / b2;
        c[2] = r[2] / ab;
        c[3] = r[3] / a;
        c[4] = r[4] / b;
        c[5] = r[5];
    } else {
        for (double &v : c)
            v = 0;
    }
    mh.deleteSystem(6, m, r);
    return ok;
}
