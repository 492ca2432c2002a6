#pragma once

// Buttons that start long work and stop it when clicked again (Analyze,
// Exec Calib.): many users double-click buttons out of habit, and the
// second click would stop the work the first began, throwing away the maps
// it replaced. GUI thread only.

#include <functional>

class QAbstractButton;
class QObject;

// Every click of button runs action, except the later clicks of a gesture:
// - One gesture: a click that ran action and started or stopped the work
//   (underWay() changed), and each click after it within the double-click
//   interval (QApplication::doubleClickInterval) of the click before; a
//   triple click is one. Those later clicks run nothing; a click past the
//   interval runs action (and so stops the work, as it always did).
// - No gesture: after a click that changed nothing (a start refused), and
//   never where underWay is empty.
// - The time: that of the clicks' input events (the press of the left
//   mouse button or of a key), so that a window held up between them (the
//   work the first started, a loaded machine) does not part them; where
//   either has none (click(), animateClick, a shortcut), when their
//   handlers ran. An event time before the last one's (a wrapped clock) is
//   past the interval.
// - A click waits while the one that ran action is not settled: where
//   underWay() had not changed when action returned (the owner may start
//   the work on its next turn, as Exec Calib. does), it is looked at after
//   that turn; the clicks that waited are then decided in order.
// For as long as button and context live.
// (DoubleClickAsOneTest::clicksTimedByTheirEvents,
// DoubleClickAsOneTest::secondClickWithinTheIntervalIsTheFirst,
// DoubleClickAsOneTest::workStartedOnTheNextTurn,
// Body2DAnalysisStopsTest::doubleClickOnAnalyzeKeepsTheScan,
// BodyCalibrationRunsTest::doubleClickOnExecCalibKeepsTheRun)
void connectDoubleClickAsOne(QAbstractButton *button, QObject *context, std::function<void()> action,
                             std::function<bool()> underWay);
