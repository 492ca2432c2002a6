#pragma once

#include "ui_SaveDataCfg.h"

#include <QFrame>

// The options of the main window's data save: TIFF or text, the text layout
// (comma or space separated, one point per line or one line per block row),
// the TIFF scale (fixed limits or the map's range) and whether a TIFF holds
// one pixel per block or the full image. The main window reads the widgets
// when it saves; commands set them through the slots. GUI thread.
class SaveDataCfg : public QFrame, public Ui_SaveDataCfg
{
    Q_OBJECT
public:
    explicit SaveDataCfg(QWidget *parent = nullptr);
    ~SaveDataCfg() override;

    // The scale limits as typed; 0 when a text is not a number.
    double tiffScaleMin() const;
    double tiffScaleMax() const;

public slots:
    // Enables the TIFF options when f, else the text options.
    void toggledSaveAs(bool f);
    void setSaveAsTiff();
    void setSaveAsText();
    void setSaveTiffScaleFixed(bool f);
    void setSaveTiffScaleMin(double min);
    void setSaveTiffScaleMax(double max);
    void setSaveTiffAsAnalyzed(bool f);
    void setSaveTextAsCSV();
    void setSaveTextAsSSV();
    void setSaveTextAsXYVal();
    void setSaveTextAsValValVal();
};
