#pragma once

#include "ui_LCFReference.h"

#include "analysis/Analyzed2DRes.h"
#include "analysis/LCFRefData.h"
#include "spectra/XafsSpectrum.h"

#include <QFrame>
#include <QList>

// One reference spectrum of the linear-combination fits. The panel is the
// spectrum: its XafsSpectrum base holds the points read from the chosen file
// and their edge analysis; the base's offset is always switched on, and
// offset and eShift both hold dE (eV) from the DeltaE field. It shows the
// edge jump and edge energy of the reference, the fraction (percent) and
// amount found for it in the last fitted spectrum, and owns the two maps a
// 2D analysis fills for it: maps[0] "LCF Ref 1" the amount, maps[1]
// "LCF Ref 2" the fraction. GUI thread only.
class LCFReference : public QFrame, public Ui_LCFReference, public XafsSpectrum
{
    Q_OBJECT
public:
    explicit LCFReference(QWidget *parent = nullptr);
    ~LCFReference() override;

    // The fraction in the last fitted spectrum; R := w x 100 as "%5.2f".
    void setFraction(double w);
    // The amount in the last fitted spectrum; T := a with 6 significant digits.
    void setAmount(double a);

    // The reference takes part in a fit: Use is checked, a file has been
    // chosen and its last read gave points. A file that failed to read
    // counts as not chosen.
    bool isUsed() const;
    // The snapshot a fit request carries (used flag and a copy of the spectrum).
    LCFRefData refData() const;

    double weight = 0;
    QList<Analyzed2DRes *> maps; // owned

signals:
    // A reference file was read and analysed.
    void newFileSelected();
    // dE was taken from the DeltaE field.
    void newDeltaE();
    // What the reading of the file chosen has to say, naming the file
    // (XafsSpectrum::readSaid): why it was refused, or the data lines it
    // left out and the order it put the points in; empty where it has
    // nothing to say. After every read.
    // (LCFReferenceTest::badFileEmptiesAndKeepsReadOuts)
    void fileSaid(QString line);

public slots:
    // Sets the Victoreen background (isVic empty, "VIC" in any case, or a
    // positive whole number), loads fname, sets Use and dE (without
    // newDeltaE and without analysing again).
    void setStd(bool use, double dE, QString fname, QString isVic);

private slots:
    // Reads and analyses fname. On failure the field turns pink, the
    // spectrum is left without points, the read-outs keep their texts and
    // only fileSaid is emitted, with the reader's reason.
    void newFile(QString fname);
    // The picker's Use box is the use state itself; nothing to keep here.
    void changedUse(bool f);
    void editedDeltaE();
    // Analyses the present points again with the chosen background; the
    // read-outs and signals stay as they are.
    void toggledIsVictreen(bool f);

private:
    void setDeltaE(double dE);
    // Empties the points and every series derived from them.
    void dropPoints();
};
