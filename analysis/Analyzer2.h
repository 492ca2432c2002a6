#pragma once

#include "analysis/AnalyzeCond.h"
#include "ui_Analyzer2.h"

#include <QFrame>

// The auxiliary analysis window: settings of the dark check of the loaded I1
// stack (threshold, histogram range and bins) and the switch of the
// error-point mask with its file name. It computes nothing: it holds the
// settings in its widgets, emits its requests and the main window does the
// work. GUI thread only.
class Analyzer2 : public QFrame, public Ui_Analyzer2
{
    Q_OBJECT
public:
    explicit Analyzer2(QWidget *parent = nullptr);
    ~Analyzer2() override;

    // The fields as typed, 0 when unparsable. The values are not checked
    // here: a caller that sizes or divides by them (a threshold, a histogram
    // range, a bin count of 0 or below) must guard them.
    double darkThreshold() const;
    double histogramMax() const;
    // A decimal 32-bit integer, else 0 (a fraction such as "10.5" gives 0).
    int histogramBins() const;

signals:
    void startCollectQInfo();
    void askedDarkCheck();
    void useErrPMaskToggled(bool f);

public slots:
    void doCollectQInfo(AnalyzeCond ac);
    void setUseErrPMaskEnabled(bool f);
    // Emits useErrPMaskToggled when the state changes.
    void setUseErrPMaskChecked(bool f);
    // Checked and enabled.
    bool useErrPMask();
    void setErrPMaskFileName(QString fname);
};
