#pragma once

#include "ui_SumUpCtrl.h"

#include <QFrame>
#include <QList>

// One range of image numbers to sum: from (first) up to to (excluded).
struct SumUpRange
{
    int from = 0;
    int to = 0;
    int reserved = 0; // always 0
};

// The ranges of I1 image numbers that the sum-up map adds per block. "Add"
// appends the typed range, "Del" removes the range selected in the list; the
// combo box and `ranges` stay item for item in step. GUI thread only.
class SumUpCtrl : public QFrame, public Ui_SumUpCtrl
{
    Q_OBJECT
public:
    explicit SumUpCtrl(QWidget *parent = nullptr);
    ~SumUpCtrl() override;

    // In the order added; read directly by the sum-up.
    QList<SumUpRange> ranges;

private slots:
    // Appends {SumUpFrom, SumUpTo} (each 0 when not a whole number) and the item "from-to".
    void add();
    // Removes the current range; the selection moves one up unless it was the first.
    void del();
};
