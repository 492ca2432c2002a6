/*
 * Carries out a calibration run block by block. begin checks the inputs, claims the map's memory
 * and resets the statistics. calibrateBlock turns each block's spectrum into a shift through
 * blockShift, writes it over the block and records the block's centre. finish turns the running
 * sum into an average and takes the RMS over the recorded centres. The calls must come as begin,
 * then calibrateBlock until it returns false, then finish, because calibrateBlock does nothing
 * unless begin has set calibrating.
 */
#include "calibration/EnergyCalibration.h"

#include "analysis/Analyzed2DRes.h"
#include "frame/Logging.h"
#include "frame/Utils.h"
#include "mainwindow/ScanArea.h"
#include "spectra/Spectrum.h"
#include "spectra/XafsSpectrum.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>

double EnergyCalibration::blockShift(const Spectrum &mu, const XafsSpectrum &stdSpectrum,
                                     const Settings &s)
{
    const XafsSpectrum spectrum(mu, QStringLiteral("Body-Calib"), s.bgType, 0.0, s.sElm);
    // Any method other than InnerP uses the midx difference: for example, a block midx of 7112.5
    // against a standard midx of 7111.0 gives +1.5.
    if (s.method == InnerP)
        return spectrum.findEnergyShift(stdSpectrum, s.initialERange, s.eStep, s.minEStep);
    return spectrum.midx - stdSpectrum.midx;
}

AnalyzeCond EnergyCalibration::scanCondition(int imageWidth, int imageHeight, int halfW,
                                             int halfH, const QRectF &area)
{
    QRectF a = area;
    // A NaN or infinite value in any one of the four coordinates replaces the whole area. A
    // negative image side becomes an area of width or height 0.
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(a.width())
        || !std::isfinite(a.height()))
        a = QRectF(0, 0, std::max(imageWidth, 0), std::max(imageHeight, 0));
    // The 2D analysis's grid, bounded as far past the image as its own.
    return ScanArea::scanCond(imageWidth, imageHeight, std::max(halfW, 0), std::max(halfH, 0), a);
}

void EnergyCalibration::normalizeEShift(Analyzed2DRes &map)
{
    debugLog(QStringLiteral("Start Normalize E Shift"));
    // deglitch2 writes only the scan's blocks into the processed buffer;
    // starting it from the values keeps every other cell when the processed
    // values replace the map's.
    if (map.values && map.proc)
        std::memcpy(map.proc, map.values, size_t(map.cellCount()) * sizeof(double));
    map.deglitch2(40);
    map.copyProc2Data();
    map.genImg();
    debugLog(QStringLiteral("End Normalize E Shift  "));
}

bool EnergyCalibration::begin(const XafsSpectrum &stdSpectrum, int imageWidth, int imageHeight,
                              int halfW, int halfH, const QRectF &area, Analyzed2DRes &map, Refusal *refusal,
                              MemoryShortfall *shortfall)
{
    // Writes the reason only when the caller gave a pointer, and always yields false, so each
    // refusal is a single return.
    const auto refuse = [refusal](Refusal why) {
        if (refusal)
            *refusal = why;
        return false;
    };
    if (stdSpectrum.points.isEmpty()) {
        qCDebug(lcCalibration) << "Calibration needs a standard spectrum";
        return refuse(Refusal::NoStandard);
    }
    if (imageWidth <= 0 || imageHeight <= 0) {
        qCDebug(lcCalibration) << "Calibration needs an image";
        return refuse(Refusal::NoImage);
    }
    const AnalyzeCond c = scanCondition(imageWidth, imageHeight, halfW, halfH, area);
    // Blocks whose centre lies on the image are the ones with a spectrum.
    if (ScanArea::boxesMeetingImage(c, 0, 0) == 0) {
        qCDebug(lcCalibration) << "Calibration area lies outside the image";
        return refuse(Refusal::AreaOffImage);
    }
    // The map's memory before anything changes; what it holds now goes first.
    MemoryClaim memory(Analyzed2DRes::bytesFor(c.width, c.height), map.heldBytes());
    if (!memory.granted()) {
        qCDebug(lcCalibration) << "Calibration: no memory for a map of" << c.width << "x" << c.height;
        if (shortfall)
            *shortfall = MemoryShortfall{memory.bytes(), memory.availableWhenRefused()};
        return refuse(Refusal::NoMemory);
    }
    // A successful start overwrites any reason left from an earlier refused call.
    if (refusal)
        *refusal = Refusal::None;
    calibCond = c;
    map.setCond(calibCond, &memory);
    // These sentinels let the first finite shift replace both bounds. After a run with no block
    // calibrated, they stay at ±1e300.
    calibMin = 1e300;
    calibMax = -1e300;
    calibSum = 0;
    calibRms = 0;
    calibCount = 0;
    calibratedAt.clear();
    calibrating = true;
    debugLog(QStringLiteral("Start Calibration"));
    return true;
}

double EnergyCalibration::progress() const
{
    const int span = calibCond.y1 - calibCond.y0;
    if (span <= 0)
        return 100;
    // Example: with y0 10, y1 110 and iy 60, the result is 50. An iy outside y0..y1 is clamped.
    const double p = 100.0 * (double(calibCond.iy) - calibCond.y0) / span;
    return std::clamp(p, 0.0, 100.0);
}

bool EnergyCalibration::calibrateBlock(const Spectrum &mu, const XafsSpectrum &stdSpectrum,
                                       const Settings &settings, Analyzed2DRes &map)
{
    // Without a run, the cursor does not move.
    if (!calibrating)
        return false;
    if (!mu.points.isEmpty()) {
        const double shift = blockShift(mu, stdSpectrum, settings);
        // A non-finite shift touches neither the map nor the statistics, but the cursor still
        // moves on.
        if (std::isfinite(shift)) {
            map.setData(calibCond.ix, calibCond.iy, calibCond.xw, calibCond.yw, shift);
            calibMin = std::min(calibMin, shift);
            calibMax = std::max(calibMax, shift);
            calibSum += shift;
            ++calibCount;
            calibratedAt.push_back(QPoint(calibCond.ix, calibCond.iy));
        } else {
            qCDebug(lcCalibration) << "Calibration: no finite shift at" << calibCond.ix << calibCond.iy;
        }
    }
    // The cursor's step result is the caller's loop condition.
    return calibCond.step();
}

void EnergyCalibration::finish(Analyzed2DRes &map, bool useSurface)
{
    calibrating = false;
    // Example: a sum of 6.0 over 4 blocks gives 1.5. With no block calibrated, the average is 0.
    calibSum = calibCount > 0 ? calibSum / calibCount : 0.0;
    // The surface must be solved before surfaceAt is read in the loop below.
    if (useSurface)
        map.surfaceFit.solve();
    // Over the blocks of the average: those without a spectrum or a finite
    // shift hold no value of this run.
    double squares = 0;
    // Each entry was pushed together with an increment of calibCount, so this loop covers exactly
    // the counted blocks.
    for (const QPoint &p : calibratedAt) {
        const double g = useSurface ? map.surfaceAt(p.x(), p.y()) : map.valueAt(p.x(), p.y());
        squares += (g - calibSum) * (g - calibSum);
    }
    calibRms = calibratedAt.empty() ? 0.0 : std::sqrt(squares / double(calibratedAt.size()));
    // shrink_to_fit releases the centres' storage between runs.
    calibratedAt.clear();
    calibratedAt.shrink_to_fit();
    map.genImg();
    debugLog(QStringLiteral("End Calibration   "));
}
