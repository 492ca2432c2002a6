/*
 * Binds the element-analysis background values to their line edits: each setter formats a double
 * into its edit, each getter parses its edit's text back, and bgValues gathers the four read
 * values into one ElemBGValues.
 */
#include "analysis/AElemsConds.h"

#include "frame/FieldWidth.h"

namespace {

QString sixDigits(double v)
{
    // The 'g' format switches to exponent notation for large or small magnitudes, e.g. 1234567
    // becomes 1.23457e+06.
    return QString::number(v, 'g', 6);
}

} // namespace

AElemsConds::AElemsConds(QWidget *parent)
    : QFrame(parent)
{
    setupUi(this);
    // Sizes all five edits alike, including the ratio edit that no getter reads.
    FieldWidth::fit({BGVDMut, BGVDMutR, BGVDE, BGVROI, BGVNROI}, FieldWidth::parameter());
}

AElemsConds::~AElemsConds() = default;

double AElemsConds::bgvDMut() const
{
    return BGVDMut->text().toDouble();
}

double AElemsConds::bgvDE() const
{
    return BGVDE->text().toDouble();
}

double AElemsConds::bgvROI() const
{
    return BGVROI->text().toDouble();
}

double AElemsConds::bgvNROI() const
{
    return BGVNROI->text().toDouble();
}

ElemBGValues AElemsConds::bgValues() const
{
    ElemBGValues v;
    v.bgvDMut = bgvDMut();
    v.bgvDE = bgvDE();
    v.bgvROI = bgvROI();
    v.bgvNROI = bgvNROI();
    return v;
}

void AElemsConds::setBGVDMut(double v)
{
    BGVDMut->setText(sixDigits(v));
}

void AElemsConds::setBGVDMutR(double v)
{
    BGVDMutR->setText(sixDigits(v));
}

void AElemsConds::setBGVDE(double v)
{
    BGVDE->setText(sixDigits(v));
}

void AElemsConds::setBGVROI(double v)
{
    BGVROI->setText(sixDigits(v));
}

void AElemsConds::setBGVNROI(double v)
{
    BGVNROI->setText(sixDigits(v));
}
