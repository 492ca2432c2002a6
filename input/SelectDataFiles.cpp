/*
 * Builds the panel from its form, sizes its fields and buttons, and wires it: the Select button
 * opens a file dialog whose chosen files leave as filesSelected, together with whether
 * LoadNewFiles is checked, and the additional setup window's three dark-area buttons pass straight
 * through as the panel's own signals. The loader lists each image with addLoadedFile, which asks
 * the energy-of-files window for its energy and stores it as the item's data, then may move it
 * into stack order with placeLastAt. The getters read the thinning fields back with fallbacks, and
 * the setters fill the fields and windows from stored settings.
 */
#include "input/SelectDataFiles.h"

#include "frame/FieldWidth.h"
#include "frame/SelectImgDialog.h"
#include "frame/WindowPlacement.h"
#include "input/EOFSetup.h"

#include <QButtonGroup>
#include <QSignalBlocker>

namespace {

// A base-10 int field; fallback when the text is not an int, overflows, or
// is below the smallest usable value.
int fieldInt(const QLineEdit *edit, int smallest, int fallback)
{
    bool ok = false;
    const int v = edit->text().toInt(&ok, 10);
    // For Skip, "0" or "x" gives 1 and "3" gives 3; for the cuts, "0" or "-2" gives 0.
    return (!ok || v < smallest) ? fallback : v;
}

} // namespace

SelectDataFiles::SelectDataFiles(QWidget *parent)
    : QFrame(parent)
{
    setupUi(this);
    FieldWidth::fit({ExpTime}, FieldWidth::parameter());
    FieldWidth::fit({CutFirst, Skip, CutLast}, FieldWidth::wholeNumber(4));
    // The row is one of the widest of the main window.
    FieldWidth::compactButtons({Select, AdditionalSetup});
    // The group is exclusive, so one of the two load modes stays checked; New is checked from the
    // start.
    auto *newOrAdd = new QButtonGroup(this);
    newOrAdd->setExclusive(true);
    newOrAdd->addButton(LoadNewFiles);
    newOrAdd->addButton(AddFiles);
    LoadNewFiles->setChecked(true);

    // Both windows have no parent, so they open as windows of their own and the destructor must
    // delete them.
    selectDialog = new SelectImgDialog(false, QString(), nullptr);
    eofSetup = new EOFSetup(nullptr);

    // Index changes reach currentIndexChanged only through newImageSelected, which passes them on
    // while ShowLatest is checked.
    connect(Selected, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SelectDataFiles::newImageSelected);
    WindowPlacement::showOnClick(Select, selectDialog);
    connect(selectDialog, &QFileDialog::filesSelected, this,
            [this](const QStringList &files) { emit filesSelected(files, LoadNewFiles->isChecked()); });
    // This only emits clear; emptying the list is clearFiles' work.
    connect(Clear, &QPushButton::clicked, this, &SelectDataFiles::clear);
    WindowPlacement::showOnClick(EngOfFilesSetup, eofSetup);
    WindowPlacement::showOnClick(AdditionalSetup, &additionalSetup);
    connect(&additionalSetup, &SelectDataFilesAdditionalSetup::setDarkArea, this,
            &SelectDataFiles::setDarkArea);
    connect(&additionalSetup, &SelectDataFilesAdditionalSetup::updateDarkArea, this,
            &SelectDataFiles::updateDarkArea);
    connect(&additionalSetup, &SelectDataFilesAdditionalSetup::clearDarkArea, this,
            &SelectDataFiles::clearDarkArea);
}

SelectDataFiles::~SelectDataFiles()
{
    selectDialog->deleteLater();
    eofSetup->deleteLater();
}

double SelectDataFiles::addLoadedFile(const QString &fname, int fNo, int totalFiles, bool *assigned)
{
    const double energy = eofSetup->energyOf(fname, fNo, totalFiles, assigned);
    // The energy rides as item data, so placeLastAt carries it along when it moves the item.
    Selected->addItem(fname, energy);
    Count->setText(QString::number(Selected->count()));
    return energy;
}

void SelectDataFiles::placeLastAt(int at)
{
    const int last = Selected->count() - 1;
    // A position at or past the last item leaves it where it is; a negative one is ignored.
    if (at < 0 || at >= last)
        return;
    // Blocks the signals that removeItem, insertItem and setCurrentIndex would send, until the
    // function returns.
    const QSignalBlocker quiet(Selected);
    const int current = Selected->currentIndex();
    const QString text = Selected->itemText(last);
    const QVariant energy = Selected->itemData(last);
    Selected->removeItem(last);
    Selected->insertItem(at, text, energy);
    // With five items and at 1: a current item of 4 becomes 1, 2 becomes 3 (pushed down by the
    // insertion), and 0 stays 0.
    Selected->setCurrentIndex(current == last ? at : current >= at ? current + 1 : current);
}

void SelectDataFiles::setTitle(const QString &title)
{
    Select->setText(title);
    // The new text changes the button's width, so it is compacted again.
    FieldWidth::compactButtons({Select});
    eofSetup->setWindowTitle(title);
    selectDialog->setWindowTitle(title);
    additionalSetup.setWindowTitle(title);
}

int SelectDataFiles::skip() const { return fieldInt(Skip, 2, 1); }
int SelectDataFiles::cutFirst() const { return fieldInt(CutFirst, 1, 0); }
int SelectDataFiles::cutLast() const { return fieldInt(CutLast, 1, 0); }
// Text that is not a number gives 0.
double SelectDataFiles::expTimeMS() const { return ExpTime->text().toDouble(); }
bool SelectDataFiles::showLatest() const { return additionalSetup.ShowLatest->isChecked(); }
bool SelectDataFiles::ignoreLiveFiles() const { return additionalSetup.IgnoreLiveFiles->isChecked(); }
ErrPoints *SelectDataFiles::errPoints() { return additionalSetup.errorPoints(); }

void SelectDataFiles::newImageSelected(int i)
{
    if (additionalSetup.ShowLatest->isChecked())
        emit currentIndexChanged(i);
}

void SelectDataFiles::clearFiles()
{
    Selected->clear();
    Count->setText(QString::number(Selected->count()));
}

void SelectDataFiles::prev()
{
    const int i = Selected->currentIndex();
    if (i > 0)
        Selected->setCurrentIndex(i - 1);
}

void SelectDataFiles::next()
{
    const int i = Selected->currentIndex();
    if (i < Selected->count() - 1)
        Selected->setCurrentIndex(i + 1);
}

void SelectDataFiles::select(int idx)
{
    // An index outside the list is ignored.
    if (idx >= 0 && idx < Selected->count())
        Selected->setCurrentIndex(idx);
}

void SelectDataFiles::setSkip(int skip) { Skip->setText(QString::number(skip)); }
void SelectDataFiles::setCutF(int cutF) { CutFirst->setText(QString::number(cutF)); }
void SelectDataFiles::setCutL(int cutL) { CutLast->setText(QString::number(cutL)); }
void SelectDataFiles::setShowLatest(bool f) { additionalSetup.ShowLatest->setChecked(f); }
void SelectDataFiles::setEngByName(bool f) { eofSetup->FromFileName->setChecked(f); }
void SelectDataFiles::setEngByCalc(bool f) { eofSetup->FromFileNum->setChecked(f); }
void SelectDataFiles::setEngCalcStart(double start) { eofSetup->setEngCalcStart(start); }
void SelectDataFiles::setEngCalcDelta(double delta) { eofSetup->setEngCalcDelta(delta); }
void SelectDataFiles::setEngCalcEnd(double end) { eofSetup->setEngCalcEnd(end); }
void SelectDataFiles::setEngCalcNum(int num) { eofSetup->setEngCalcNum(num); }
void SelectDataFiles::setEvenInEng(bool f) { eofSetup->EvenInEnergy->setChecked(f); }
void SelectDataFiles::setEvenInDeg(bool f) { eofSetup->EvenInAngle->setChecked(f); }

void SelectDataFiles::setDispUnit(int idx)
{
    // An index at or beyond the unit list's count is ignored; any negative one clears the choice.
    if (idx < eofSetup->DisplayUnit->count())
        eofSetup->DisplayUnit->setCurrentIndex(idx < 0 ? -1 : idx);
}

void SelectDataFiles::setEngByNameRegExp(const QString &pattern) { eofSetup->Pattern->setText(pattern); }
void SelectDataFiles::setEngByNameFactor(double factor) { eofSetup->setEngByNameFactor(factor); }

void SelectDataFiles::setExpTimeMS(double ms, bool ok)
{
    // Six significant digits; the field turns pink when ok is false and white again when it is
    // true.
    ExpTime->setText(QString::number(ms, 'g', 6));
    ExpTime->setStyleSheet(ok ? QStringLiteral("background-color: rgb(255, 255, 255);")
                              : QStringLiteral("background-color: rgb(255, 192, 192);"));
}

void SelectDataFiles::setEngByRef(const QString &fname) { eofSetup->setEngByRef(fname); }
void SelectDataFiles::darkArea(const QRectF &darkArea) { additionalSetup.darkArea(darkArea); }
