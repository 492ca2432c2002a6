/*
 * Holds the dark-check settings (threshold, histogram maximum and bin count) and the error-point
 * mask switch in its widgets, and passes its two buttons and the mask checkbox on as its own
 * signals. It computes nothing itself: callers read the fields through the getters, and the
 * setters only change widget state.
 */
#include "analysis/Analyzer2.h"

#include "earlier/Edition.h"
#include "frame/FieldWidth.h"
#include "frame/Logging.h"

#include <QDebug>

Analyzer2::Analyzer2(QWidget *parent)
    : QFrame(parent)
{
    setupUi(this);
    FieldWidth::fit({DarkTh, HistgMax}, FieldWidth::parameter());
    FieldWidth::fit({HistgBins}, FieldWidth::wholeNumber(6));
    // The earlier edition's form opens smaller; it is otherwise the same.
    if (Edition::isEarlier())
        resize(325, 229);
    FieldWidth::openAtSizeHint(this);
    // Button clicks are forwarded as the panel's signals, so listeners connect to the panel rather
    // than to its widgets.
    connect(CollectQInfo, &QPushButton::clicked, this, &Analyzer2::startCollectQInfo);
    connect(DarkCheck, &QPushButton::clicked, this, &Analyzer2::askedDarkCheck);
    connect(UseErrPMask, &QCheckBox::toggled, this, &Analyzer2::useErrPMaskToggled);
}

Analyzer2::~Analyzer2() = default;

double Analyzer2::darkThreshold() const
{
    return DarkTh->text().toDouble();
}

double Analyzer2::histogramMax() const
{
    return HistgMax->text().toDouble();
}

int Analyzer2::histogramBins() const
{
    bool ok = false;
    // Base 10 means "0x10" fails to parse instead of being read as hex, and any failure gives 0
    // rather than a partial number.
    const int bins = HistgBins->text().toInt(&ok, 10);
    return ok ? bins : 0;
}

void Analyzer2::doCollectQInfo(AnalyzeCond)
{
    qCDebug(lcAnalysis) << "do collect Q Info";
}

void Analyzer2::setUseErrPMaskEnabled(bool f)
{
    UseErrPMask->setEnabled(f);
}

void Analyzer2::setUseErrPMaskChecked(bool f)
{
    UseErrPMask->setChecked(f);
}

bool Analyzer2::useErrPMask()
{
    // A disabled box can still be checked; requiring both lets disabling the box switch the mask
    // off without losing the user's tick.
    return UseErrPMask->isChecked() && UseErrPMask->isEnabled();
}

void Analyzer2::setErrPMaskFileName(QString fname)
{
    ErrPMaskFileName->setText(fname);
}
