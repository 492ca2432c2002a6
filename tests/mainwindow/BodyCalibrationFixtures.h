#pragma once

// A main window set up for an energy calibration, and the steps the tests of
// its runs, its start and its shift map take with it.

#include "automation/CmdLine.h"
#include "common/BodyFixture.h"
#include "common/TestUtil.h"
#include "mainwindow/Body.h"
#include "spectra/SpectrumFixtures.h"

#include <QByteArray>
#include <QObject>
#include <QSignalSpy>

namespace BodyCalibrationFixtures {

inline constexpr double kE0 = 8980;
// The image size of BodyFixture::addEdgeStack.
inline constexpr int kW = 8;
inline constexpr int kH = 3;

// A fluorescence stack (no I0: the signal is the pixel value itself) whose
// edge at column x lies at kE0 + 0.5 x; pixel values are 10000 mu.
inline void fillStack(Body &b)
{
    BodyFixture::addEdgeStack(b, kE0, 3, 2);
    b.FluoType->setChecked(true);
    b.UseSuggestElm->setChecked(false);
    b.aHWidth_->setText(QStringLiteral("0"));
    b.aVWidth_->setText(QStringLiteral("0"));
    b.vHWidth_->setText(QStringLiteral("0"));
    b.vVWidth_->setText(QStringLiteral("0"));
    b.dispA->areaSet = true;
    b.dispA->areaX = 0;
    b.dispA->areaY = 0;
    b.dispA->areaW = kW;
    b.dispA->areaH = kH;
}

inline void setStandard(Body &b)
{
    SpectrumFixtures::Shape shape;
    shape.edge = kE0;
    b.stdSpectrum = XafsSpectrum(SpectrumFixtures::edgeSeries(shape, kE0 - 60, 1.0, 140), "std", 1, 0,
                                 SuggestElm());
}

// Runs the event loop until the run under way has walked its last block
// and ended (doFinishCalib), or the time is up; whether it did. A run
// stopped before its end, or none under way, never does.
inline bool ranToItsEnd(Body &b)
{
    if (!b.calibrating)
        return false;
    QSignalSpy ended(&b, &Body::doFinishCalib);
    return TestUtil::waitFor([&] { return !ended.isEmpty() && !b.calibrating; }, 180000);
}

// The test takes the run's turns itself (turns), so that what it does
// between two blocks, event loop and all, lands exactly there.
inline void takeTheTurns(Body &b)
{
    QObject::disconnect(&b, &Body::doCalibNextPoint, &b, &Body::calibNextPoint);
}

inline void turns(Body &b, int blocks)
{
    for (int k = 0; k < blocks && b.calibrating; ++k)
        b.calibNextPoint();
}

// A calibration started by a controller's calib_exec (job 7), or from the
// panel.
inline void startCalibration(Body &b, bool byCommand)
{
    if (!byCommand) {
        b.execCalibration();
        return;
    }
    CmdLine line(QStringLiteral("calib_exec"));
    line.job = 7;
    b.execCmdSlot(line, false);
}

// The map's values and the run's statistics, as bytes.
inline QByteArray calibrationResult(const Body &b)
{
    QByteArray out(reinterpret_cast<const char *>(b.eShiftMap.values),
                   qsizetype(sizeof(double)) * b.eShiftMap.cellCount());
    const EnergyCalibration &c = b.calibration;
    for (double v : {c.calibMin, c.calibMax, c.calibSum, c.calibRms, double(c.calibCount)})
        out += QByteArray(reinterpret_cast<const char *>(&v), sizeof v);
    return out;
}

} // namespace BodyCalibrationFixtures
