#pragma once

#include "input/SelectDataFilesAdditionalSetup.h"
#include "ui_SelectDataFiles.h"

#include <QFrame>
#include <QRectF>
#include <QString>
#include <QStringList>

class EOFSetup;
class ErrPoints;
class SelectImgDialog;

// The data-file panel of one image stack (I1 or I0): chooses the files and
// how they are thinned out, lists the loaded images with their energies and
// owns the stack's energy-of-files window and additional setup window.
// It loads nothing itself. GUI thread only.
class SelectDataFiles : public QFrame, public Ui_SelectDataFiles
{
    Q_OBJECT
public:
    explicit SelectDataFiles(QWidget *parent = nullptr);
    ~SelectDataFiles() override;

    // Lists one loaded image and returns its energy in eV; fNo is the file's
    // position in its load request's list of totalFiles names; assigned as
    // EOFSetup::energyOf gives it.
    double addLoadedFile(const QString &fname, int fNo, int totalFiles, bool *assigned = nullptr);
    // Moves the last item of the list (the image just listed) to position
    // at, as its image took that place in the stack; the current item stays
    // on the image it names. Quietly: no currentIndexChanged.
    void placeLastAt(int at);
    // The button text and the title of the panel's three windows.
    void setTitle(const QString &title);

    int skip() const;      // at least 1
    int cutFirst() const;  // at least 0
    int cutLast() const;   // at least 0
    double expTimeMS() const;
    bool showLatest() const;
    bool ignoreLiveFiles() const;
    // The stack's bad-pixel list; lives as long as the panel.
    ErrPoints *errPoints();

    SelectImgDialog *selectDialog = nullptr;  // owned
    EOFSetup *eofSetup = nullptr;             // owned
    SelectDataFilesAdditionalSetup additionalSetup;

signals:
    void currentIndexChanged(int idx);
    void filesSelected(QStringList files, bool newFile);
    void clear();
    void setDarkArea();
    void updateDarkArea();
    void clearDarkArea();

public slots:
    void clearFiles();
    void prev();
    void next();
    void select(int idx);
    void setSkip(int skip);
    void setCutF(int cutF);
    void setCutL(int cutL);
    void setShowLatest(bool f);
    void setEngByName(bool f);
    void setEngByCalc(bool f);
    void setEngCalcStart(double start);
    void setEngCalcDelta(double delta);
    void setEngCalcEnd(double end);
    void setEngCalcNum(int num);
    void setEvenInEng(bool f);
    void setEvenInDeg(bool f);
    void setDispUnit(int idx);
    void setEngByNameRegExp(const QString &pattern);
    void setEngByNameFactor(double factor);
    void setExpTimeMS(double ms, bool ok);
    void setEngByRef(const QString &fname);
    void darkArea(const QRectF &darkArea);

private slots:
    void newImageSelected(int i);
};
