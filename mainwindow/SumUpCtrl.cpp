#include "mainwindow/SumUpCtrl.h"

#include "frame/FieldWidth.h"

SumUpCtrl::SumUpCtrl(QWidget *parent)
    : QFrame(parent)
{
    setupUi(this);
    // Image numbers.
    FieldWidth::fit({SumUpFrom, SumUpTo}, FieldWidth::wholeNumber(4));
    connect(AddSumUp, &QAbstractButton::clicked, this, &SumUpCtrl::add);
    connect(DelSumUp, &QAbstractButton::clicked, this, &SumUpCtrl::del);
}

SumUpCtrl::~SumUpCtrl() = default;

void SumUpCtrl::add()
{
    SumUpRange r;
    r.from = SumUpFrom->text().toInt(nullptr, 10);
    r.to = SumUpTo->text().toInt(nullptr, 10);
    ranges.append(r);
    SumUps->addItem(QStringLiteral("%1-%2").arg(r.from).arg(r.to));
}

void SumUpCtrl::del()
{
    if (SumUps->count() <= 0)
        return;
    const int i = SumUps->currentIndex();
    // No current item (only possible if the list was cleared from outside):
    // nothing is selected, so nothing is removed.
    if (i < 0 || i >= ranges.size())
        return;
    if (i > 0)
        SumUps->setCurrentIndex(i - 1);
    SumUps->removeItem(i);
    ranges.removeAt(i);
}
