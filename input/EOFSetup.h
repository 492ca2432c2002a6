#pragma once

#include "frame/_FileDialog.h"
#include "input/Units.h"
#include "ui_EngOfFilesSetup.h"

#include <QFrame>
#include <QList>
#include <QRegularExpression>
#include <QString>

class QButtonGroup;
class TextFile;

// The energy-of-files window of one data-file panel: gives every loaded
// image file its X-ray energy in eV, from its name, from its position in the
// chosen list, or from a reference file of monochromator angles.
// The settings live only in the form's widgets and are parsed when needed.
// GUI thread only.
class EOFSetup : public QFrame, public Ui_EngOfFilesSetup
{
    Q_OBJECT
public:
    explicit EOFSetup(QWidget *parent = nullptr);
    ~EOFSetup() override;

    // Energy given to an image whose energy cannot be assigned (no Bragg
    // solution, a zero angle, a zero number of points, no reference data).
    // No real X-ray energy is negative, so receivers can tell it apart.
    static constexpr double NoEnergy = -1.0;

    // Energy in eV of file number i (0-based, counted in the full chosen list
    // before cutting or skipping) of a load request of n files; fname is the
    // name as the request carried it. assigned (when given) tells whether an
    // energy could be assigned: false where NoEnergy stands for none, true
    // for every value calculated, also one of exactly -1 eV.
    // (EOFSetupTest::energyOf, its column "assigned")
    double energyOf(const QString &fname, int i, int n, bool *assigned = nullptr);
    double energyOfPoint(int i);
    double energyFromName(const QString &fname, int i);
    double energyFromRef(int i, int n);

    // Setters for the panel and the command executor; the calculation
    // setters recompute their dependent field as a hand edit would.
    void setEngByNameFactor(double factor);
    void setEngCalcStart(double start);
    void setEngCalcDelta(double delta);
    void setEngCalcEnd(double end);
    void setEngCalcNum(int num);
    void setEngByRef(const QString &fname);

    // Energies in eV of the reference file read last, one per data line
    // (every line after the header that is not blank and whose first item
    // does not begin with "#"), in file order; NoEnergy for a line whose
    // angle gives none (missing, not a number, 0 degrees, negative, an
    // energy not finite), so that file i takes line i's energy or none
    // (energyOf's assigned false). Empty after a file that was not read or
    // held no data line. (EOFSetupTest::referenceFileFormats,
    // referenceLinesWithoutEnergyKeepTheirPlace, referenceRefusals)
    const QList<double> &referenceEnergies() const { return refEnergies; }

signals:
    // What the reading of a reference file has to say, in the user's
    // language: why it was refused ("<file> not read: <why>", its name
    // marked invalid and no reference energies left in force), or which of
    // its data lines give their images no energy.
    void referenceSaid(const QString &line);

private slots:
    void newStart();
    void newDelta();
    void newEnd();
    void newNumOfPoints();
    void newPattern();
    void newPatternSelected(const QString &pattern);
    void refFileSelected(const QString &fname);

private:
    double startValue() const;
    double deltaValue() const;
    double endValue() const;
    int numOfPoints() const;
    double factorValue() const;
    void writeEnd();
    void writeDelta();
    // The 9809 format: the angle of every data line after the "Offset" line.
    void readRefFile9809(TextFile &in);
    // Column text: the angle in the first column of every data line after
    // the first line.
    void readRefFile(TextFile &in);
    void takeAngle(double deg, qint64 lineNo);
    // Bragg conversion that refuses angles without a finite positive energy.
    double braggEnergy(double deg) const;
    // NoEnergy, noting that no energy was assigned.
    double noEnergy() const;

    Units units;
    QList<double> refEnergies;
    qint64 firstLineWithoutEnergy = 0;
    _FileDialog refFileDialog;

    QButtonGroup *methodGroup = nullptr;
    QButtonGroup *evenInGroup = nullptr;
    // The file-name pattern compiled once for as long as its text stays the
    // same, so a stack of hundreds of files compiles it once.
    QString compiledPatternText;
    QRegularExpression compiledPattern;
    bool patternCompiled = false;
    // Set where an energy could not be assigned, since energyOf began.
    mutable bool noEnergyGiven = false;
};
