#pragma once

// The command executor of the main window: carries out one command of the
// command table on the window, its stack panels, the analyzer, the
// calibration, the statistics window and the save settings, and sees to it
// that the command reports its end with Body::finishBatchExec exactly once,
// with the line's token (CmdLine::job), when the line's own work has ended:
//
//   - skip (inside a comment block, or refused by the interpreter), or a
//     word the table does not name: 162 at once (the latter after the batch
//     window's error line);
//   - a load that queued a request: 4 (I1) or 5 (I0) from the loader when
//     the job has ended;
//   - a 2D-analysis command: 116 from the driver when the analysis ends, is
//     stopped or cannot start; one that stops a scan started by another
//     line or a panel reports at once, after that scan's own report;
//   - calib_load_map: 142 from the map reader, before execute returns;
//   - calib_exec that starts a calibration: 141 when that calibration ends
//     (finished, stopped, or its map cleared or replaced), so a following
//     calib_save_map saves a finished map, also when the batch was stopped
//     before the run ended (the run goes on);
//   - quit: nothing, the program closes;
//   - every other command: its own id once its action has returned.
//
// Parameters are converted as CmdParams says; a missing or bad one gives the
// empty text, 0 or false and the action is carried out all the same.
// GUI thread only; the window outlives its executor.

#include "automation/CmdTables.h"

#include <QStringList>

class Body;
class CmdLine;
struct CmdLoadRequest;
class SelectDataFiles;

class CmdExecutor
{
public:
    explicit CmdExecutor(Body &body);

    void execute(const CmdLine &cmd, bool skip);

private:
    // What is left to do about the report once an action has returned.
    enum class Report {
        Now,   // the command's own id, at once
        Later, // an operation it started reports (or has reported) itself
        None,  // quit
        Unknown
    };

    Report act(EX_CMD_ID id, const QStringList &p);
    Report stackAction(EX_CMD_ID id, const QStringList &p);
    Report energyAction(EX_CMD_ID id, const QStringList &p);
    Report suggestAndBinAction(EX_CMD_ID id, const QStringList &p);
    Report displayAction(EX_CMD_ID id, const QStringList &p);
    // The analyzer panel's commands, by what they set; each passes the
    // commands of the steps after it on (element commands last).
    Report analyzerAction(EX_CMD_ID id, const QStringList &p);
    Report analyzerViewAction(EX_CMD_ID id, const QStringList &p);
    Report dEdgeAction(EX_CMD_ID id, const QStringList &p);
    Report lcfAction(EX_CMD_ID id, const QStringList &p);
    Report elementAction(EX_CMD_ID id, const QStringList &p);
    Report calibrationAction(EX_CMD_ID id, const QStringList &p);
    Report statsAndSaveAction(EX_CMD_ID id, const QStringList &p);

    // The stack panel of a pair of commands that differ only in their stack:
    // from cut_f_i0 (9) to eng_by_ref_i1 (40) odd ids address I0.
    SelectDataFiles *panelOfOddI0(EX_CMD_ID id) const;
    // select_region: the display's selection between two corners.
    void selectRegion(const QStringList &p);
    // The line that says which matching entries a pattern load left out of
    // its list: how many, and the first with its reason.
    void tellListingRefused(EX_CMD_ID id, const CmdLoadRequest &r);

    Body &b;
};
