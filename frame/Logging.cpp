/*
 * Defines each logging category the header declares, naming it "lumetra." plus its part, the name
 * that logging rules match against.
 */
#include "frame/Logging.h"

Q_LOGGING_CATEGORY(lcFrame, "lumetra.frame")
Q_LOGGING_CATEGORY(lcInput, "lumetra.input")
Q_LOGGING_CATEGORY(lcSpectra, "lumetra.spectra")
Q_LOGGING_CATEGORY(lcDisplay, "lumetra.display")
Q_LOGGING_CATEGORY(lcMainWindow, "lumetra.mainwindow")
Q_LOGGING_CATEGORY(lcAnalysis, "lumetra.analysis")
Q_LOGGING_CATEGORY(lcCalibration, "lumetra.calibration")
Q_LOGGING_CATEGORY(lcAutomation, "lumetra.automation")
Q_LOGGING_CATEGORY(lcEarlier, "lumetra.earlier")
