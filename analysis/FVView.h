#pragma once

#include "ui_FVView.h"

#include "display/ChCoord.h"

#include <QFrame>
#include <QImage>
#include <vector>

class FVAccumulator;
class QPainter;

// The window "Show FV": the feature values of a 2D analysis as a scatter map
// (one blue pixel per scan point at (dM, E2 - E1)) over a heat map of the
// point density spread by a Gaussian-like kernel. dM runs left to right from
// the accumulator's minimum to its maximum, E2 - E1 top to bottom from its
// maximum to its minimum, over side pixels; a point whose position is not
// finite (all dM or all gaps equal, NaN values) is not drawn, and a point on
// the far edge (pixel side) lies just outside the picture. Every rebuild
// writes "fvMap.png" / "fvHMap.png" into the working directory.
// GUI thread only.
class FVView : public QFrame, public Ui_FVView
{
    Q_OBJECT
public:
    explicit FVView(QWidget *parent = nullptr);
    ~FVView() override;

    // Not owned; the maps stay empty while it is null.
    void setAccumulator(FVAccumulator *acc) { accumulator = acc; }

    // Kernel half width HW in pixels (0 when not a whole number).
    int kernelHW() const;
    // Weight at HW pixels from a point along an axis.
    double borderValue() const;
    // Fraction of the largest density shown as full yellow.
    double colorRange() const;

    // The (2g + 1)^2 kernel weights, row by row, K[dy][dx] =
    // exp(ln(border) / g / g * (dx^2 + dy^2)): 1 at the centre, border at g
    // along an axis. A half width below 1, or a border that is not above 0,
    // gives the single centre weight 1; a border above 1 gives weights that
    // grow outward, a weight beyond a double held at the largest finite one;
    // the half width is limited to maxKernelHW.
    static std::vector<double> kernel(int hw, double border, int *usedHW = nullptr);
    static constexpr int maxKernelHW = 512;

    FVAccumulator *accumulator = nullptr;
    int scatterSide = 512;
    int heatSide = 512;
    QImage scatterMap;
    QImage heatMap;
    ChCoord scatterCoord;
    ChCoord heatCoord;

private slots:
    void draw(QPainter *p);

public slots:
    void updateMap();
    // Rebuilds the scatter map and saves it as "fvMap.png".
    void updateVMap();
    // Rebuilds the heat map and saves it as "fvHMap.png".
    void updateVHMap();

private:
    // Sets c to the accumulator's real window over side pixels.
    void setUpCoord(ChCoord &c, int side) const;
    // Pixel of point i over side pixels of c's real window; false when the
    // position is not finite.
    bool pixelOf(const ChCoord &c, int side, int i, int &px, int &py) const;
};
