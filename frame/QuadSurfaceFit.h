#pragma once

// Least-squares quadratic surface z = c0 x^2 + c1 y^2 + c2 x y + c3 x + c4 y + c5
// over points added one at a time. Only running sums are kept, so a 2D
// analysis can feed it point by point; `at` gives the fitted value from c.
class QuadSurfaceFit
{
public:
    // Sums start at 0 (a fresh object equals one after clear()).
    QuadSurfaceFit() { clear(); }

    void clear();
    // Adds the point's products to the sums, each formed from the point's
    // squares and cross product (x^3 y as x^2 times x y, z x y as z times
    // x y): a sum grouped otherwise rounds otherwise, and every map's fit,
    // the energy-shift map's among them, holds these bits
    // (QuadSurfaceFitTest::coefficientsAreTheRawNormalEquationsSolution,
    // over coordinates and values that are no whole numbers).
    void addPoint(double x, double y, double z);
    // Solves the normal equations into c. Returns false when the system is
    // singular (no points, all points on a line through too few positions...);
    // c is then all 0.
    bool solve();

    double c[6]; // coefficients of x^2, y^2, x y, x, y, 1

    // The surface of c at (x, y), the terms added in the order of c.
    double at(double x, double y) const
    {
        return c[0] * x * x + c[1] * y * y + c[2] * x * y + c[3] * x + c[4] * y + c[5];
    }

    // Running sums over all points added since clear().
    double sx4;
    double sx3y;
    double sx2y2;
    double sxy3;
    double sy4;
    double sx3;
    double sx2y;
    double sxy2;
    double sy3;
    double sx2;
    double sxy;
    double sy2;
    double sx;
    double sy;
    double n; // number of points
    double szx2;
    double szy2;
    double szxy;
    double szx;
    double szy;
    double sz;
};
