#pragma once

#include "ui_Analyzer.h"

class QAbstractButton;
class QFrame;

// The earlier edition's layout of the analyzer panel (forms/EarlierAnalyzer.ui):
// the same controls in plain frames, every parameter section visible, no
// save-conditions button, the sum-up choice a check box.
//
// install() runs right after the main form's setupUi on the panel. The
// panel's own widgets move into the earlier layout in place of the earlier
// form's copies of the same name (the renamed ones, Sel2DFVA, SelProcMaps and
// RefBase, included), so every member pointer of the main form and every
// connection made afterwards reach the widgets on screen. The main form's
// section frames and the widgets the earlier form lacks stay in a hidden
// holder inside the panel and are never shown. Labels whose text differs keep
// the earlier text. GUI thread only.
class EarlierAnalyzerForm
{
public:
    // Returns the earlier form's sum-up check box `SelSumUp`.
    static QAbstractButton *install(QFrame *panel, Ui_Analyzer &mainForm);
};
