#pragma once

#include "frame/_FileDialog.h"
#include "input/ErrPoints.h"
#include "ui_SelectDataFilesAdditionalSetup.h"

#include <QFrame>
#include <QRectF>
#include <QString>

// The additional setup window of one data-file panel: the dark-area buttons
// and label, the two loading switches and the stack's error-points file.
// GUI thread only; a loader works on its own copy of errPoints.
class SelectDataFilesAdditionalSetup : public QFrame, public Ui_SelectDataFilesAdditionalSetup
{
    Q_OBJECT
public:
    explicit SelectDataFilesAdditionalSetup(QWidget *parent = nullptr);
    ~SelectDataFilesAdditionalSetup() override;

    // The stack's bad-pixel list. Images loaded with it keep its address,
    // so it lives as long as the window.
    ErrPoints *errorPoints() { return &errPoints; }

signals:
    void setDarkArea();
    void updateDarkArea();
    void clearDarkArea();
    // An error-points file chosen here was refused: the line that says so,
    // naming it (ErrPoints::read). The list is then empty and off.
    void errPointsSaid(const QString &line);

public slots:
    // Shows the rectangle (image pixels) as "(x0,y0)-(x1,y1)", truncated.
    void darkArea(const QRectF &area);

private slots:
    void errPsDefSelected(const QString &fname);
    void toggledUseErrPs(bool f);

private:
    _FileDialog errPsDialog;
    ErrPoints errPoints;
};
