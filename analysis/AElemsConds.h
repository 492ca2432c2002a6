#pragma once

#include "ui_AElemsConds.h"

#include "analysis/ElemBGValues.h"

#include <QFrame>

// The background values of the element analysis: what it records for an
// element whose edge jump stays at or below that element's threshold. The
// values live in the line edits; reading gives 0 for a text that is not a
// number, writing uses 6 significant digits. GUI thread only.
class AElemsConds : public QFrame, public Ui_AElemsConds
{
    Q_OBJECT
public:
    explicit AElemsConds(QWidget *parent = nullptr);
    ~AElemsConds() override;

    double bgvDMut() const;
    double bgvDE() const;
    double bgvROI() const;
    double bgvNROI() const;
    // The four values as an element request carries them.
    ElemBGValues bgValues() const;

    void setBGVDMut(double v);
    // "dmut-Ratio": kept for the user and the commands; no computation reads it.
    void setBGVDMutR(double v);
    void setBGVDE(double v);
    void setBGVROI(double v);
    void setBGVNROI(double v);
};
