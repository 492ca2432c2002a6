#pragma once

#include <QLoggingCategory>

// One debug category per room of the program, so that one part's messages
// can be selected or silenced, e.g. QT_LOGGING_RULES="lumetra.input.debug=false"
// (or "lumetra.*.debug=false" for all of them).
Q_DECLARE_LOGGING_CATEGORY(lcFrame)
Q_DECLARE_LOGGING_CATEGORY(lcInput)
Q_DECLARE_LOGGING_CATEGORY(lcSpectra)
Q_DECLARE_LOGGING_CATEGORY(lcDisplay)
Q_DECLARE_LOGGING_CATEGORY(lcMainWindow)
Q_DECLARE_LOGGING_CATEGORY(lcAnalysis)
Q_DECLARE_LOGGING_CATEGORY(lcCalibration)
Q_DECLARE_LOGGING_CATEGORY(lcAutomation)
Q_DECLARE_LOGGING_CATEGORY(lcEarlier)
