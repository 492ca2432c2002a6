/*
 * A panel that gives each image of a stack its energy by one of three methods: a number parsed
 * from the file name with a regular expression, an even grid built from Start, Delta, End and a
 * point count, or the Bragg angles of a reference file's data lines. The grid fields keep each
 * other consistent: editing Start or Delta rewrites End, editing End or the count rewrites Delta,
 * and the setEng setters run the same slots. energyOf is called once per image. Each method falls
 * back to NoEnergy through noEnergy, which also sets the flag that energyOf reports as not
 * assigned.
 */
#include "input/EOFSetup.h"

#include "frame/AngleFile.h"
#include "frame/FieldWidth.h"
#include "frame/Logging.h"
#include "frame/WindowPlacement.h"

#include <QButtonGroup>
#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

// These patterns are offered in PatternList, and the constructor also sizes the Pattern field to
// fit the longest of them.
const char *const storedPatterns[] = {
    "(\\d|)\\d\\d\\d\\d_\\d\\d\\d\\d",
    "\\d\\d\\d\\d_\\d\\d\\d\\d",
    "\\d\\d\\d\\d_\\d\\d",
    "\\d\\d\\d\\d_\\d\\deV",
    "\\d\\d\\d\\d\\.\\d\\d\\d\\d",
    "\\d\\d\\d\\d\\.\\d\\d",
    "\\d\\d\\d\\d\\.\\d\\deV",
    "\\d\\d\\d\\d\\.\\d",
    "\\d\\d_\\d\\d\\d\\d\\d\\dKeV",
    "\\d_\\d\\d\\d\\d\\d\\dKeV",
};

// These are the indices of the DisplayUnit entries that energyOfPoint tells apart; any other index
// takes the grid value unscaled.
enum UnitIndex { UnitEV = 0, UnitKeV = 1, UnitDeg = 2 };

// Six significant digits: 7112.5 shows as 7112.5, and 12345.678 as 12345.7.
QString fieldText(double v)
{
    return QString::number(v, 'g', 6);
}

} // namespace

EOFSetup::EOFSetup(QWidget *parent)
    : QFrame(parent)
{
    setupUi(this);
    QStringList patterns{FieldWidth::fileName()};
    for (const char *p : storedPatterns)
        patterns << QString::fromLatin1(p);
    FieldWidth::fit({Pattern}, patterns);
    FieldWidth::fit({Factor, Start, Delta, End}, FieldWidth::parameter());
    FieldWidth::fit({NumOfPoints}, FieldWidth::wholeNumber(6));
    FieldWidth::fit({RefFilePath}, FieldWidth::fileName());

    // The groups are exclusive, and the defaults checked below are the file name method and even
    // spacing in angle.
    methodGroup = new QButtonGroup(this);
    methodGroup->setExclusive(true);
    methodGroup->addButton(FromFileName);
    methodGroup->addButton(FromFileNum);
    methodGroup->addButton(FromRefFile);
    evenInGroup = new QButtonGroup(this);
    evenInGroup->setExclusive(true);
    evenInGroup->addButton(EvenInEnergy);
    evenInGroup->addButton(EvenInAngle);
    FromFileName->setChecked(true);
    EvenInAngle->setChecked(true);

    // The combo is filled before any signal is connected, so these index changes call no slot.
    // newPattern then selects item 0 and sets Factor from it.
    for (const char *p : storedPatterns) {
        PatternList->addItem(QString::fromLatin1(p));
        PatternList->setCurrentIndex(PatternList->count() - 1);
    }
    Pattern->setText(PatternList->itemText(0));
    newPattern();

    connect(Start, &QLineEdit::editingFinished, this, &EOFSetup::newStart);
    connect(Delta, &QLineEdit::editingFinished, this, &EOFSetup::newDelta);
    connect(End, &QLineEdit::editingFinished, this, &EOFSetup::newEnd);
    connect(NumOfPoints, &QLineEdit::editingFinished, this, &EOFSetup::newNumOfPoints);
    connect(Pattern, &QLineEdit::editingFinished, this, &EOFSetup::newPattern);
    connect(PatternList, &QComboBox::currentTextChanged, this, &EOFSetup::newPatternSelected);

    refFileDialog.setFileMode(QFileDialog::AnyFile);
    refFileDialog.setNameFilters({QStringLiteral("XAFS Data File (*.dat)"),
                                  QStringLiteral("Any Files (* *.*)")});
    refFileDialog.setAcceptMode(QFileDialog::AcceptOpen);
    WindowPlacement::showOnClick(SelRefFile, &refFileDialog);
    connect(&refFileDialog, &QFileDialog::fileSelected, this, &EOFSetup::refFileSelected);
    FieldWidth::openAtSizeHint(this);
}

EOFSetup::~EOFSetup() = default;

double EOFSetup::startValue() const { return Start->text().toDouble(); }
double EOFSetup::deltaValue() const { return Delta->text().toDouble(); }
double EOFSetup::endValue() const { return End->text().toDouble(); }
double EOFSetup::factorValue() const { return Factor->text().toDouble(); }

int EOFSetup::numOfPoints() const
{
    // toInt gives 0 for a text that is not a base-10 int or overflows.
    return NumOfPoints->text().toInt(nullptr, 10);
}

// End = Start + Num * Delta keeps NumOfPoints counting steps.
void EOFSetup::writeEnd()
{
    // Example: Start 7000, Num 100 and Delta 2 give End 7200.
    End->setText(fieldText(startValue() + numOfPoints() * deltaValue()));
}

// Delta = (End - Start) / Num; with Num 0 there is no step to derive, so
// Delta keeps its value rather than turning infinite.
void EOFSetup::writeDelta()
{
    const int num = numOfPoints();
    if (num == 0)
        return;
    // Example: Start 7000, End 7200 and Num 100 give Delta 2.
    Delta->setText(fieldText((endValue() - startValue()) / double(num)));
}

// Start and NumOfPoints are never rewritten: edits to Start or Delta move End, and edits to End or
// the count move Delta.
void EOFSetup::newStart() { writeEnd(); }
void EOFSetup::newDelta() { writeEnd(); }
void EOFSetup::newEnd() { writeDelta(); }
void EOFSetup::newNumOfPoints() { writeDelta(); }

void EOFSetup::newPattern()
{
    const QString typed = Pattern->text();
    // Any pattern naming keV, in any case, gets factor 1000 and every other gets 1, replacing a
    // factor typed before.
    Factor->setText(typed.toUpper().contains(QLatin1String("KEV")) ? QStringLiteral("1000")
                                                                    : QStringLiteral("1"));
    for (int i = 0; i < PatternList->count(); ++i) {
        if (PatternList->itemText(i) == typed) {
            PatternList->setCurrentIndex(i);
            return;
        }
    }
    // A new pattern is appended and selected. The selection change comes back through
    // newPatternSelected, which now finds the pattern and stops.
    PatternList->addItem(typed);
    PatternList->setCurrentIndex(PatternList->count() - 1);
}

void EOFSetup::newPatternSelected(const QString &pattern)
{
    Pattern->setText(pattern);
    newPattern();
}

void EOFSetup::setEngByNameFactor(double factor)
{
    Factor->setText(fieldText(factor));
}

// Each setter writes its field and runs the same slot as a finished edit, so the derived field
// follows.
void EOFSetup::setEngCalcStart(double start)
{
    Start->setText(fieldText(start));
    newStart();
}

void EOFSetup::setEngCalcDelta(double delta)
{
    Delta->setText(fieldText(delta));
    newDelta();
}

void EOFSetup::setEngCalcEnd(double end)
{
    End->setText(fieldText(end));
    newEnd();
}

void EOFSetup::setEngCalcNum(int num)
{
    NumOfPoints->setText(QString::number(num));
    newNumOfPoints();
}

void EOFSetup::setEngByRef(const QString &fname)
{
    // With a name given, the file is read at once, as a choice made in the dialog would be.
    FromRefFile->setChecked(!fname.isEmpty());
    RefFilePath->setText(fname);
    if (!fname.isEmpty())
        refFileSelected(fname);
}

double EOFSetup::energyOf(const QString &fname, int i, int n, bool *assigned)
{
    // The flag is cleared on each call and set by any noEnergy on the way; assigned reports the
    // opposite.
    noEnergyGiven = false;
    double e;
    // The file number method also serves when no method button is checked.
    if (FromFileName->isChecked())
        e = energyFromName(fname, i);
    else if (FromFileNum->isChecked() || !FromRefFile->isChecked())
        e = energyOfPoint(i);
    else
        e = energyFromRef(i, n);
    if (assigned)
        *assigned = !noEnergyGiven;
    return e;
}

double EOFSetup::noEnergy() const
{
    noEnergyGiven = true;
    return NoEnergy;
}

double EOFSetup::braggEnergy(double deg) const
{
    // energyOrNone gives NaN where the angle has no energy, and that becomes NoEnergy here.
    const double e = AngleFile::energyOrNone(deg, units.D);
    if (std::isnan(e)) {
        qCDebug(lcInput) << "No energy for the Bragg angle" << deg;
        return noEnergy();
    }
    return e;
}

double EOFSetup::energyOfPoint(int i)
{
    const double start = startValue();
    // This is the grid value of point i, in the unit shown: Start 7000 and Delta 2 give 7020 for i
    // = 10.
    const double f = start + i * deltaValue();
    const int unit = DisplayUnit->currentIndex();
    if (unit == UnitDeg)
        return braggEnergy(f);
    if (unit != UnitEV && unit != UnitKeV)
        return f;
    const double scale = (unit == UnitKeV) ? 1000.0 : 1.0;
    // Spacing even in energy returns the grid value in eV. Spacing even in angle uses only Start,
    // End and the count, not Delta.
    if (EvenInEnergy->isChecked())
        return f * scale;

    // Evenly spaced in Bragg angle between Start and End.
    const int num = numOfPoints();
    const double thetaS = units.energyToAngle(start * scale);
    const double thetaE = units.energyToAngle(endValue() * scale);
    // A negative angle from energyToAngle means the energy has no Bragg angle. In that case, or
    // with a count of 0, the point gets no energy.
    if (num == 0 || thetaS < 0.0 || thetaE < 0.0) {
        qCDebug(lcInput) << "No Bragg angle range for" << start * scale << "to" << endValue() * scale
                 << "eV in" << num << "steps";
        return noEnergy();
    }
    // i = 0 gives the angle of Start and i = num the angle of End, with evenly spaced angles
    // between them.
    return braggEnergy(thetaS + i * (thetaE - thetaS) / num);
}

double EOFSetup::energyFromName(const QString &fname, int i)
{
    const QString text = Pattern->text();
    // The expression is set again only when the pattern text has changed, not for every file.
    if (!patternCompiled || text != compiledPatternText) {
        compiledPattern.setPattern(text);
        compiledPatternText = text;
        patternCompiled = true;
    }
    // Without a valid pattern or a match, the index itself is the value, scaled by the factor as a
    // parsed number would be.
    double value = i;
    if (compiledPattern.isValid()) {
        const QRegularExpressionMatch m = compiledPattern.match(fname);
        if (m.hasMatch()) {
            QString num = m.captured(0).toUpper();
            num.replace(QLatin1Char('_'), QLatin1Char('.'));
            // KEV is removed before EV, so no stray K is left. Example: the pattern \d\d\d\d_\d\d
            // on a name holding 7112_50 gives 7112.50, so 7112.5. The pattern \d_\d\d\d\d\d\dKeV
            // on 7_112500KeV gives 7.1125, which factor 1000 makes 7112.5.
            num.remove(QLatin1String("KEV"));
            num.remove(QLatin1String("EV"));
            num.remove(QLatin1Char('D'));
            value = num.toDouble();
        }
    }
    const double factor = factorValue();
    // A factor of 0 or less, which includes an unreadable one, leaves the value unscaled.
    if (factor > 0.0)
        value *= factor;
    return value;
}

double EOFSetup::energyFromRef(int i, int n)
{
    const int c = refEnergies.size();
    if (c == 0) {
        qCDebug(lcInput) << "No reference energies for file" << i;
        return noEnergy();
    }
    // CorrespondFromEnd aligns the last of n images with the last reference line: with 10 lines
    // and 8 images, i = 0 reads index 2. The index is kept in 64 bits and clamped into the list,
    // so surplus images take the first or the last energy.
    qint64 k = i;
    if (CorrespondFromEnd->isChecked())
        k += qint64(c) - n;
    const double e = refEnergies.at(int(std::clamp<qint64>(k, 0, c - 1)));
    // The data line of that place has no energy: so has its image.
    if (e == NoEnergy) {
        qCDebug(lcInput) << "No energy in the reference line of file" << i;
        return noEnergy();
    }
    return e;
}

void EOFSetup::refFileSelected(const QString &fname)
{
    // Whatever this file gives, nothing of the file read before stays in
    // force: a name mistyped in a batch must not leave another file's
    // energies for the next stack.
    refEnergies.clear();
    // 0 means that no line without energy has been seen yet.
    firstLineWithoutEnergy = 0;
    RefFilePath->setText(fname);
    TextFile f(fname, AngleFile::kBounds);
    // A refusal tints the path pink and reports the reason, while a file that is read tints it
    // pale yellow below.
    const auto refuse = [&](const QString &line) {
        RefFilePath->setStyleSheet(QStringLiteral("background-color: rgb(255, 240, 240);"));
        qCDebug(lcInput).noquote() << line;
        emit referenceSaid(line);
    };
    if (!f.open()) {
        qCDebug(lcInput).noquote() << "Can't open ref file" << fname;
        refuse(tr("%1 not read: %2").arg(fname, f.reason()));
        return;
    }
    QByteArrayView first;
    f.readLine(first);
    // A first item of 9809 selects the 9809 layout, and rewinding lets that reader see the first
    // line again.
    const bool is9809 = TextItems(first).at(0) == "9809";
    f.rewind();
    if (is9809)
        readRefFile9809(f);
    else
        readRefFile(f);
    if (refEnergies.isEmpty()) {
        refuse(tr("%1 not read: it holds no data line").arg(fname));
        return;
    }
    RefFilePath->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 231);"));
    // takeAngle stores NoEnergy in place of NaN, so the lines without energy can be counted by
    // equality.
    const qsizetype none = std::count(refEnergies.cbegin(), refEnergies.cend(), NoEnergy);
    if (none > 0)
        emit referenceSaid(tr("%1: %2 of its %3 data lines give their images no energy (the first: line %4)")
                               .arg(fname, QString::number(none), QString::number(refEnergies.size()),
                                    QString::number(firstLineWithoutEnergy)));
}

void EOFSetup::readRefFile9809(TextFile &in)
{
    qCDebug(lcInput) << "reading simple";
    // The crystal of the energy assignment, whatever spacing the file names.
    AngleFile::forEach9809DataLine(in, [this](const AngleFile::Line9809 &l) { takeAngle(l.angle, l.line); });
}

void EOFSetup::readRefFile(TextFile &in)
{
    qCDebug(lcInput) << "reading simple";
    AngleFile::forEachColumnLine(in, true, [this](const TextItems &items, qint64 lineNo) {
        // The first item of each data line is taken as its angle, through finiteOrNone.
        takeAngle(AngleFile::finiteOrNone(items.at(0)), lineNo);
    });
}

void EOFSetup::takeAngle(double deg, qint64 lineNo)
{
    // Every data line keeps its place, so that every later image keeps the
    // energy of its own line: one whose angle gives none (not a number, 0
    // degrees, negative, an energy not finite) gives its image none.
    const double e = AngleFile::energyOrNone(deg, units.D);
    // Only the first line without energy is kept, for the report in refFileSelected.
    if (std::isnan(e) && firstLineWithoutEnergy == 0)
        firstLineWithoutEnergy = lineNo;
    refEnergies.append(std::isnan(e) ? NoEnergy : e);
}
