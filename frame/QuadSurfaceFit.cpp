#include "frame/QuadSurfaceFit.h"

#include "frame/MatrixHelper.h"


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

bool QuadSurfaceFit::solve()
{
    // The normal equations in the raw coordinates: with pixel coordinates up
    // to a few thousand the solve stays accurate to about 1e-9 relative, and
    // these are the coefficients every user of the fit is compared against.
    MatrixHelper mh;
    double **m = nullptr;
    double *r = nullptr;
    mh.newSystem(6, m, r);
    const double rows[6][6] = {
        {sx4, sx2y2, sx3y, sx3, sx2y, sx2},
        {sx2y2, sy4, sxy3, sxy2, sy3, sy2},
        {sx3y, sxy3, sx2y2, sx2y, sxy2, sxy},
        {sx3, sxy2, sx2y, sx2, sxy, sx},
        {sx2y, sy3, sxy2, sxy, sy2, sy},
        {sx2, sy2, sxy, sx, sy, n},
    };
    for (int i = 0; i < 6; i++)
        for (int j = 0; j < 6; j++)
            m[i][j] = rows[i][j];
    r[0] = szx2;
    r[1] = szy2;
    r[2] = szxy;
    r[3] = szx;
    r[4] = szy;
    r[5] = sz;

    const bool ok = mh.solveInPlace(6, m, r);
    for (int i = 0; i < 6; i++)
        c[i] = ok ? r[i] : 0.0;
    mh.deleteSystem(6, m, r);
    return ok;
}
