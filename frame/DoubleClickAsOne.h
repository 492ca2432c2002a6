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
// gesture's last click, when the click that ran it started or stopped the
// work (underWay() has changed since, also where the owner starts the work
// on the next turn): that one is the same click to the user, and the next
// is timed from it (a triple click is one). The gap is the one between the
// clicks' own input events (the press of the mouse button or of Space), so
// that a window held up between them (the work the first click started, a
// loaded machine) does not part a double-click; where a click has no input
// event (click(), animateClick), the times their handlers ran. A click
// after the interval runs it again (and so stops the work, as it always
// did); a click that changed nothing (a start refused) holds no later click
// back, nor does any click where underWay is empty. Until the click that
// ran the action is settled (the owner's next turn), a later click waits
// for it, in order. For as long as button and context live.
// (DoubleClickAsOneTest::clicksTimedByTheirEvents,
// DoubleClickAsOneTest::secondClickWithinTheIntervalIsTheFirst,
// DoubleClickAsOneTest::workStartedOnTheNextTurn,
// Body2DAnalysisStopsTest::doubleClickOnAnalyzeKeepsTheScan,
// BodyCalibrationRunsTest::doubleClickOnExecCalibKeepsTheRun)
void connectDoubleClickAsOne(QAbstractButton *button, QObject *context, std::function<void()> action,
                             std::function<bool()> underWay);
