#pragma once

#include "analysis/AnalyzeCond.h"
#include "frame/MemoryBudget.h"
#include "spectra/SuggestElm.h"

#include <QPoint>
#include <QRectF>

#include <vector>

class Analyzed2DRes;
class Spectrum;
class XafsSpectrum;

// One energy calibration run over the scan area, block by block: the shift
// (eV) of each block's spectrum against a standard spectrum goes into the
// energy-shift map, and the run keeps the statistics of the shifts. The
// owner drives it one block per event-loop turn (begin, then calibrateBlock
// until it returns false, then finish); it holds no window and never waits.
//
// GUI thread (the map is a GUI-thread object).
class EnergyCalibration
{
public:
    enum Method {
        DMidx = 0,   // block's edge energy midx minus the standard's
        InnerP = 1,  // XafsSpectrum::findEnergyShift against the standard
    };

    // What calibrateBlock needs besides the spectrum; the owner takes it
    // from the panels when a run begins and hands the same to every block.
    struct Settings {
        Method method = DMidx;
        int bgType = 1;              // block spectra: 0 Victoreen, 1 straight line
        double initialERange = 20;   // inner P. search, eV
        double eStep = 1;
        double minEStep = 0.1;
        SuggestElm sElm;
    };

    // The shift of one block (eV): with dMidx the edge energy of the
    // spectrum mu (analysed as "Body-Calib" with bgType and sElm) minus the
    // standard's midx, so a positive shift is an edge above the standard's;
    // with inner P. the best-matching shift of the normalised curves.
    static double blockShift(const Spectrum &mu, const XafsSpectrum &stdSpectrum,
                             const Settings &settings);

    // The scan record of a run: the area as it is (not clipped to the image,
    // as the 2D analysis takes it; the whole image for an area that is not
    // finite), half sizes below 0 taken as 0, blocks side by side. Block
    // centres may lie outside the image.
    static AnalyzeCond scanCondition(int imageWidth, int imageHeight, int halfW, int halfH,
                                     const QRectF &area);

    // The map after a run: the blocks' shifts are deglitched (limit 40 eV)
    // and the result replaces the values; cells outside the scan's blocks
    // keep their values. Then the picture is rendered.
    static void normalizeEShift(Analyzed2DRes &map);

    // Why begin refused a run.
    enum class Refusal { None, NoStandard, NoImage, AreaOffImage, NoMemory };
    // Starts a run: false, with nothing changed, without a standard spectrum
    // (no points), without an image (a side <= 0) or when no block centre
    // lies on the image (nothing to calibrate), or when the map's memory at
    // the run's size is refused (what it holds now counting as free, since
    // it goes first; the bytes wanted and left into shortfall, when given);
    // the reason into refusal, when given. Otherwise the map takes
    // the scan record (zero-filled, its fit cleared), the statistics start
    // afresh and the cursor stands on the first block.
    bool begin(const XafsSpectrum &stdSpectrum, int imageWidth, int imageHeight, int halfW,
               int halfH, const QRectF &area, Analyzed2DRes &map, Refusal *refusal = nullptr,
               MemoryShortfall *shortfall = nullptr);
    // Ends a run without finishing it: the map keeps the blocks written.
    void stop() { calibrating = false; }
    bool running() const { return calibrating; }
    // The run's scan record; cond().ix, iy is the block to calibrate next,
    // cond().newLine tells that it starts a row.
    const AnalyzeCond &cond() const { return calibCond; }
    // 100 (iy - y0) / (y1 - y0) of the current block, within 0 .. 100; 100
    // for an area of no height.
    double progress() const;

    // Calibrates the current block from its spectrum mu (the view bin around
    // the block centre, no energy shift), writes the shift over the block
    // and into the statistics, and moves to the next block. A block whose
    // spectrum has no points (its centre outside the image) or whose shift
    // is not finite is skipped. True while blocks remain; false after the
    // last block (and when no run is going on).
    bool calibrateBlock(const Spectrum &mu, const XafsSpectrum &stdSpectrum,
                        const Settings &settings, Analyzed2DRes &map);

    // Ends the run: calibSum becomes the average shift and calibRms the RMS
    // deviation from it of the map value (or, with useSurface, of the
    // surface fitted to this run's shifts) at the centre of each block
    // calibrated, the blocks the average is taken over. Renders the map's
    // picture.
    void finish(Analyzed2DRes &map, bool useSurface);

    // Statistics of the run, eV.
    double calibMin = 1e300;
    double calibMax = -1e300;
    double calibSum = 0;    // the sum while running, the average after finish
    double calibRms = 0;    // RMS deviation after finish
    int calibCount = 0;     // blocks calibrated

private:
    bool calibrating = false;
    AnalyzeCond calibCond;
    // Centres of the blocks calibrated by this run, in walk order.
    std::vector<QPoint> calibratedAt;
};
