#pragma once

#include <QMetaType>
#include <QRectF>
#include <QString>

// The scan condition of a 2D operation: image size, block half sizes, the
// area to scan, the steps between block centres and a cursor that walks the
// area block by block, row after row.
//
// A walker puts the cursor on the first block (init or restart), handles the
// block at (ix, iy) and calls step() until it returns false; the first block
// is always handled, even when the area is narrower than a half width.
// Buffers indexed by the record are row-major, cell (c, r) at r * width + c.
//
// Invariants kept by init: x0 <= x1, y0 <= y1, dx >= 1, dy >= 1, half sizes
// >= 0, so every walk ends.
class AnalyzeCond
{
public:
    AnalyzeCond();
    ~AnalyzeCond();

    void reset();
    // area in image pixels (may reach outside the image, may be reversed);
    // a negative step means "blocks side by side" (2 * half size + 1).
    void init(int width, int height, int xw, int yw, QRectF area, int dx, int dy);
    void restart();
    bool step();
    // Writes value into the cells of the current block that lie inside a
    // width x height buffer.
    void fillBlock(double *buffer, double value) const;
    // Writes value into the cells of the block of centre (ix, iy) and half
    // sizes hw, hh >= 0 that lie inside a w x h row-major buffer: every
    // block fill, fillBlock's and the result maps'.
    static void fillClipped(double *buffer, int w, int h, long long ix, long long iy, long long hw, long long hh,
                            double value);

    // Block counts of the walk (at least 1 each).
    int blocksPerRow() const;
    int blockRows() const;
    // The blocks of the whole walk, and those before the current block in
    // walk order (the blocks stepped past since restart).
    qint64 blocksInAll() const { return qint64(blocksPerRow()) * blockRows(); }
    qint64 blocksBefore() const;
    // Whether the current block centre lies inside the image.
    bool centreInside() const { return ix >= 0 && ix < width && iy >= 0 && iy < height; }
    // Index of the current block centre; only meaningful when centreInside().
    qsizetype centreIndex() const { return qsizetype(iy) * width + ix; }
    // "Area(w,h), Bin(xw,yw), x(x0,x1,dx), y(y0,y1,dy), idx(ix,iy)", plain
    // decimal integers; the earlier edition's debug line of a scan start.
    QString toDebugText() const;

    int width;
    int height;
    int xw;
    int yw;
    int x0;
    int x1;
    int dx;
    int y0;
    int y1;
    int dy;
    int ix;
    int iy;
    bool newLine;
};

Q_DECLARE_METATYPE(AnalyzeCond)
