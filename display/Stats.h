#pragma once

#include "analysis/AnalyzeCond.h"
#include "ui_Stats.h"

#include <QFrame>
#include <QList>
#include <QPen>
#include <QRectF>

class Analyzed2DRes;
class ChCoord;
class MouseC;
class QPainter;

// The box a value label of the histogram is drawn in (canvas pixels): the
// `preferred` box moved the least distance that brings it into `room`, and
// cut to the room's width or height where it is larger. A box inside the
// room is returned as it is; an empty room gives an empty box.
QRectF histogramLabelBox(const QRectF &preferred, const QRectF &room);

// The "Statistics" window of a result map: block count, mean and deviation of
// the map values over a scan area, their histogram, and a value range set by
// dragging two markers over it, with the histogram's mean and deviation
// inside that range. The main window reads the committed range on
// rangeSelected.
//
// The map is not owned; whoever frees it calls releaseMap() first. GUI
// thread only.
class Stats : public QFrame, public Ui_Stats
{
    Q_OBJECT
public:
    explicit Stats(QWidget *parent = nullptr);
    ~Stats() override;

    // Statistics of res over cond's blocks, then the range statistics.
    // Nothing without a map. Recomputed only when the map, its contents, the
    // area or the bin count changed since the last call.
    void calcStatistics(Analyzed2DRes *res, const AnalyzeCond &cond);
    // Forgets the map (and the statistics cached for it) before it is freed;
    // the figures shown stay until the next calcStatistics.
    void releaseMap();
    // Commits the markers' range and computes its statistics; repaints.
    void calcSelectedStatistics();
    // Bins field as a positive integer; 100 otherwise.
    int binCount();

    ChCoord *coord = nullptr; // the canvas's mapping
    MouseC *mouse = nullptr;  // the canvas's mouse state
    QPen pen;                 // dashed, for the range statistics
    Analyzed2DRes *data = nullptr;
    AnalyzeCond region;
    double pointed = 0;       // map value under the image pointer
    int bins = 100;
    double binWidth = 0.01;   // map units
    QList<int> counts;        // blocks per bin, `bins` entries
    int maxCount = 1;
    qint64 n = 0;
    double min = 0;
    double max = 0;
    double mean = 0;
    double var = 0;
    double sigma = 0;
    double lo = 1e300;        // range markers, map units
    double hi = -1e300;
    double *dragged = nullptr; // &lo, &hi or null
    qint64 rangeN = 0;
    double committedLo = 0;
    double committedHi = 0;
    double rangeMean = 0;
    double rangeVar = 0;
    double rangeSigma = 0;

signals:
    // The user changed the committed range or the "Show Over Image" state.
    void rangeSelected();

private slots:
    void draw(QPainter *p);
    void mouseMoved();
    void mousePressed();
    void mouseReleased();
    void toggledShowOverImage(bool f);

public slots:
    void pointedAt(double rx, double ry);
    void setBins(int bins);
    void setOverImage(bool f);
    void setCalcInSelectedRegion(bool f);

private:
    // What the cached statistics were computed from. The map has no change
    // counter; its buffer, extremes and the running sums of its surface fit
    // (fed by every written value) stand for its contents.
    struct SourceKey
    {
        const Analyzed2DRes *map = nullptr;
        const double *values = nullptr;
        qint64 cells = 0;
        double min = 0, max = 0, fitN = 0, fitSum = 0;
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0, dx = 0, dy = 0, ix = 0, iy = 0, xw = 0, yw = 0;
        int bins = 0;
        bool operator==(const SourceKey &o) const;
    };
    static SourceKey keyOf(const Analyzed2DRes *res, const AnalyzeCond &cond, int bins);

    // Screen x of a map value through the last paint's mapping, kept within
    // what the painter can draw.
    int screenX(double x) const;
    int screenY(double y) const;
    void drawVLine(QPainter *p, double x, int yFrom, int yTo);

    SourceKey cached;
    bool cacheValid = false;
};
