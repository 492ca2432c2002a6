#pragma once

#include "ui_ElemCtrl.h"

#include "analysis/Analyzed2DRes.h"
#include "analysis/ElemData.h"

#include <QFrame>

// One target element of the element analysis: its absorption edge, the
// parameters that measure it in every spectrum (energies in eV), the
// read-outs of the last measured spectrum, the standard ratio of the
// correlation map and the seven result maps a 2D analysis fills for it.
// Parameters live in the line edits: reading gives 0 for a text that is not
// a number, writing uses 6 significant digits. GUI thread only.
class ElemCtrl : public QFrame, public Ui_ElemCtrl
{
    Q_OBJECT
public:
    // Result kinds, the index into maps.
    enum MapKind { DMut = 0, NDMut, PostMean, PreMean, EdgeShift, ROIValue, NROIValue, MapKinds };
    static_assert(MapKinds == ElemData::ResultKinds, "one map per result of an element");

    explicit ElemCtrl(QWidget *parent = nullptr);
    ~ElemCtrl() override;

    // Atomic number z, edge index (0 K, 1 LI, 2 LII, 3 LIII) and the name
    // shown (e.g. "Cu-K"); Eng := the tabulated edge energy in eV, 0 when the
    // table has none for that element or edge.
    void setElement(int z, int edge, QString name);
    // Name := name; map k is renamed after its pattern ("<name> Elem Ctrl N" ...).
    void setName(QString name);

    double edgeEnergy() const; // eV
    double prePostDE() const;  // eV
    double roiStart() const;   // eV
    double roiEnd() const;     // eV
    double thDMut() const;
    // The parameters as an element request carries them.
    ElemData data() const;

    void setPrePostDE(double v);
    void setROIs(double v);
    void setROIe(double v);
    void setThDMut(double v);
    void setStdRatio(double v);

    // Results of the last single-spectrum analysis.
    void setDMuT(double v);
    void setRatio(double v);
    void setDE(double v);
    // ROI and NROI show the first five characters of the 6-digit text.
    void setROI(double v);
    void setNROI(double v);
    void setPostMean(double v);
    void setPreMean(double v);

    // The settings of other, a control of the same element: its fields of
    // the edge energy, the windows, the ROI, the thresholds and the standard
    // ratio as written, NoNeg and Use. Not its name, read-outs or maps.
    // Every setting is held by ElemCtrlTest::takeSettingsOfCarriesEverySetting,
    // and through an edit during a scan by
    // AnalyzerTest::namesEditedDuringAScanAreTheNextScans and
    // Body2DAnalysisSettingsTest::finishedScanKeepsItsElementMaps.
    void takeSettingsOf(const ElemCtrl &other);

    // Map of kind 0..6; null for any other kind.
    Analyzed2DRes *map(int kind);

    int atomicNumber = 0;
    int edge = 0;
    double dMuT = 0;
    double ratio = 1.0;
    double stdRatio = 1.0;
    double postMean = 0;
    double preMean = 0;
    // Destroyed kind 6 first, down to kind 0.
    Analyzed2DRes maps[MapKinds];

public slots:
    // StdRatio's text becomes its 6-digit form and stdRatio its value.
    void newStdRatio();
};
