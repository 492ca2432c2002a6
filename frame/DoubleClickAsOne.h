#pragma once

// Buttons that start long work and stop it when clicked again (Analyze,
// Exec Calib.): many users double-click buttons out of habit, and the
// second click would stop the work the first began, throwing away the maps
// it replaced. GUI thread only.

#include <functional>

class QAbstractButton;
class QObject;

// Every click of button runs action, but for a click that comes within the
// system's double-click interval (QApplication::doubleClickInterval) of the
// last click that ran it, when that click started or stopped the work
// (underWay() has changed since, also where the owner starts the work on
// the next turn): that one is the same click to the user. A click after the
// interval runs it again (and so stops the work, as it always did); a click
// that changed nothing (a start refused) holds no later click back, nor
// does any click where underWay is empty. For as long as button and context
// live. (DoubleClickAsOneTest::secondClickWithinTheIntervalIsTheFirst,
// Body2DAnalysisStopsTest::doubleClickOnAnalyzeKeepsTheScan)
void connectDoubleClickAsOne(QAbstractButton *button, QObject *context, std::function<void()> action,
                             std::function<bool()> underWay);
