/*
 * Gives the energy shift at image pixels from a snapshot of an energy-shift map, or from the live
 * map through the static at. The constructor copies either the map's fitted surface or its cell
 * values; the values copy is made only after memory for copyBytes is granted, from the caller's
 * claim or else a claim of its own. Both at overloads share cellOf, which maps an image pixel to a
 * map cell and gives 0 off the map.
 */
#include "mainwindow/EnergyShifts.h"

#include "analysis/Analyzed2DRes.h"

qint64 EnergyShifts::copyBytes(const Analyzed2DRes &map, bool surface)
{
    // The cells a reading can reach, no more than the map's own buffers
    // hold (the two agree for every map laid out by its scan record).
    const qint64 cells = qint64(map.cond.width) * map.cond.height;
    // A zero result makes the constructor skip the copy, leaving values empty.
    if (surface || map.cond.width <= 0 || map.cond.height <= 0 || !map.values || cells > map.cellCount())
        return 0;
    return cells * qint64(sizeof(double));
}

EnergyShifts::EnergyShifts(const Analyzed2DRes &map, QPoint origin, QPoint detector, bool surface,
                           MemoryClaim *claim)
    : origin(origin), detector(detector), width(map.cond.width), height(map.cond.height), surface(surface)
{
    if (width <= 0 || height <= 0)
        return;
    if (surface) {
        fit = map.surfaceFit;
        return;
    }
    const qint64 bytes = copyBytes(map, false);
    if (bytes == 0)
        return;
    held = claim ? claim->split(bytes) : nullptr;
    // A missing or ungranted split falls back to a claim of its own; if that is refused too,
    // values stay empty and every at returns 0.
    if (!held || !held->granted())
        held = std::make_unique<MemoryClaim>(bytes);
    if (!held->granted()) {
        held.reset();
        return;
    }
    values.resize(size_t(qint64(width) * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            values[size_t(qint64(y) * width + x)] = map.valueAt(x, y);
    held->written();
}

bool EnergyShifts::cellOf(QPoint origin, QPoint detector, int width, int height, int ix, int iy, qint64 &mx,
                          qint64 &my)
{
    // Detector (10, 0), origin (4, 0) and ix 2 give mx = 8; qint64 keeps the sums from overflowing
    // int.
    mx = qint64(detector.x()) + ix - origin.x();
    my = qint64(detector.y()) + iy - origin.y();
    return mx >= 0 && mx < width && my >= 0 && my < height;
}

double EnergyShifts::at(int ix, int iy) const
{
    qint64 mx = 0;
    qint64 my = 0;
    if (!cellOf(origin, detector, width, height, ix, iy, mx, my))
        return 0;
    if (surface)
        return fit.at(double(mx), double(my));
    return values.empty() ? 0.0 : values[size_t(my * width + mx)];
}

double EnergyShifts::at(const Analyzed2DRes &map, QPoint origin, QPoint detector, bool surface, int ix, int iy)
{
    qint64 mx = 0;
    qint64 my = 0;
    if (!cellOf(origin, detector, map.cond.width, map.cond.height, ix, iy, mx, my))
        return 0;
    if (surface)
        return map.surfaceAt(double(mx), double(my));
    return map.valueAt(int(mx), int(my));
}
