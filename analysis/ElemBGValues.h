#pragma once

#include <QMetaType>

// The background values an element analysis reports for an element whose
// edge jump is not above its threshold (and, for the ROI pair, for a negative
// ROI under NoNeg). A snapshot of the element-analysis conditions.
class ElemBGValues
{
public:
    double bgvDMut = 0; // edge jump, post-edge mean and pre-edge mean
    double bgvDE = 0;   // edge shift, eV
    double bgvROI = 0;  // ROI
    double bgvNROI = 0; // ROI / edge jump
};

Q_DECLARE_METATYPE(ElemBGValues)
