#pragma once

#include "ui_CalibCtrl.h"

#include <QFrame>
#include <functional>
#include <memory>

class EShiftMapDialog;
class QButtonGroup;
class XafsSpectrum;

// The calibration window: crystal and standard edge energy, method (dMidx or
// inner product) with its search parameters, background types, the standard
// spectrum, progress, the statistics and geometry of the energy-shift map,
// and the names of map files to save and load. It computes nothing: the main
// window runs the calibration and the map file, reads the fields it needs
// through the accessors below and writes results back. GUI thread only.
class CalibCtrl : public QFrame, public Ui_CalibCtrl
{
    Q_OBJECT
public:
    explicit CalibCtrl(QWidget *parent = nullptr);
    ~CalibCtrl() override;

    // Geometry of the map, written as decimal text.
    void setWidth(int w);
    void setHeight(int h);
    void setXOffset(int x);
    void setYOffset(int y);
    // XOffset / YOffset as decimal 32-bit integers; 0 when they are not.
    int xOffset() const;
    int yOffset() const;
    // Inner-product search (eV): DEw, DEs, MinDEs; 0 when unparsable.
    double initialERange() const;
    double eStep() const;
    double minEStep() const;
    // Statistics of a run (eV), written with 6 significant digits.
    void setDEMin(double v);
    void setDEMax(double v);
    void setDEAvr(double v);
    void setDESigma(double v);
    // Lattice spacing d of the chosen crystal, in angstrom.
    double crystalSpacing() const;
    // EdgeEeV (eV); 0 when unparsable.
    double edgeEnergy() const;
    // Background type of the standard: 0 Victoreen, 1 straight line.
    int stdBGType() const;

    // The standard spectrum: null until the first load, then always present
    // (without points after a file that could not be read).
    std::unique_ptr<XafsSpectrum> stdSpectrum;
    std::unique_ptr<EShiftMapDialog> saveDialog;
    std::unique_ptr<EShiftMapDialog> loadDialog;
    QButtonGroup *calibTypeGroup = nullptr;
    // Set by the owner: whether a calibration is under way (waiting to
    // begin too), so that Exec Calib. takes a double-click as one click
    // (connectDoubleClickAsOne); empty, every click counts.
    std::function<bool()> calibrationUnderWay;

signals:
    // A standard spectrum was read and analysed.
    void newStdFileLoaded();
    // What the reading of the standard's file has to say, naming the file
    // (XafsSpectrum::readSaid): its refusal, or its note; after every read,
    // empty where nothing. (CalibCtrlTest::unreadableStandard)
    void stdFileSaid(QString line);
    void execCalibration();
    void saveEMap(QString fname);
    void loadEMap(QString fname);
    void clearMap();

private slots:
    void newFile(QString fname);
    void stdBGToggled(bool f);

public slots:
    // Loads the standard as if it were chosen in SelectStd.
    void loadStd(QString fname);
    void setEdgeEV(QString eV);
    void loadEShiftMap(QString fname);
    // p in percent, shown as "%5.1f" ("  0.0", " 33.3", "100.0").
    void progress(double p);
};
