// Body: the spectrum at a point, total I0 files and background.

#include "mainwindow/Body.h"

#include "analysis/AElemsConds.h"
#include "analysis/Analyzer.h"
#include "analysis/Analyzer2.h"
#include "analysis/AnalyzeProc.h"
#include "analysis/ElemCtrl.h"
#include "analysis/LCFReference.h"
#include "analysis/FeatureValue.h"
#include "automation/BatchCtrl.h"
#include "automation/BatchDispatcher.h"
#include "automation/CmdActions.h"
#include "automation/CmdExecutor.h"
#include "automation/CmdLine.h"
#include "calibration/CalibCtrl.h"
#include "calibration/EShiftMapFile.h"
#include "display/ColorTables.h"
#include "earlier/Edition.h"
#include "frame/ConfigStore.h"
#include "frame/ElementTable.h"
#include "frame/Globals.h"
#include "frame/Logging.h"
#include "frame/Utils.h"
#include "frame/VictoreenTable.h"
#include "input/BoxSumTable.h"
#include "input/ErrPoints.h"
#include "input/LoadTiff.h"
#include "input/SelectDataFiles.h"
#include "input/TiffData.h"
#include "frame/_FileDialog.h"
#include "mainwindow/AreaSpectraWriter.h"
#include "mainwindow/BodyFormFields.h"
#include "mainwindow/DarkCheck.h"
#include "mainwindow/FourierCheck.h"
#include "mainwindow/ImageOverlay.h"
#include "mainwindow/ImageProfiles.h"
#include "mainwindow/RememberedPositions.h"
#include "mainwindow/SaveDataCfg.h"
#include "mainwindow/SaveDataFiles.h"
#include "mainwindow/ScanArea.h"
#include "mainwindow/SumUpCtrl.h"
#include "mainwindow/SumUpMap.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QThread>

#include <cmath>
#include <limits>

// ---- spectrum at a point

bool Body::darkImageUsable() const
{
    const double ms = darkExpTime();
    return darkData && ms > 0 && std::isfinite(ms)
           && StackAbsorption::darkScalesFinitely(*darkData, ms, SelectI1Files->expTimeMS())
           && StackAbsorption::darkScalesFinitely(*darkData, ms, SelectI0Files->expTimeMS());
}

Spectrum Body::rawXafsAt(int x, int y, int hw, int hh)
{
    // setUpAbsorption runs first, so the dark-area values and the choices handed to absorption
    // follow the panel as it is at this call, not as it was at the last one.
    setUpAbsorption();
    return absorption.rawXafsAt(x, y, hw, hh);
}

void Body::setUpAbsorption()
{
    const double darkMs = darkExpTime();
    const bool darkUsable = darkImageUsable();
    // refusedDarkExpText keeps the log to one line for each refused text: the same refused text on
    // later calls logs nothing, and a new text logs again.
    if (darkData && !darkUsable && DarkExpTime->text() != refusedDarkExpText) {
        if (!(darkMs > 0 && std::isfinite(darkMs)))
            qCDebug(lcMainWindow) << "Dark exposure time" << DarkExpTime->text() << "is not a positive number: dark image not used";
        else
            qCDebug(lcMainWindow) << "Dark exposure time" << DarkExpTime->text()
                     << "scales the dark image beyond the range of numbers: dark image not used";
        refusedDarkExpText = DarkExpTime->text();
    }
    // Each dark area that is on has its values extended to cover the images loaded since it was
    // last worked out, before absorption is pointed at them.
    if (i1DarkAreaOn)
        updateI1DarkArea();
    if (i0DarkAreaOn)
        updateI0DarkArea();

    takeAbsorptionChoices();
}

void Body::takeAbsorptionChoices()
{
    // absorption holds pointers to these members of Body, not copies, so it reads the stacks and
    // dark values as they are whenever it works a spectrum out.
    absorption.i1 = &i1Data;
    absorption.i0 = &i0Data;
    // A dark image that is present but refused is passed as null; its exposure time is still
    // passed.
    absorption.dark = darkImageUsable() ? darkData : nullptr;
    absorption.darkExpMs = darkExpTime();
    absorption.i1ExpMs = SelectI1Files->expTimeMS();
    absorption.i0ExpMs = SelectI0Files->expTimeMS();
    absorption.i1DarkValues = i1DarkAreaOn ? &i1DarkValues : nullptr;
    absorption.i0DarkValues = i0DarkAreaOn ? &i0DarkValues : nullptr;
    absorption.useI0 = UseI0->isChecked();
    absorption.fluorescence = FluoType->isChecked();
    // Only a file that gave an I0 series can stand for the I0 signal.
    absorption.totalI0 = !totalI0ofI1.points.isEmpty() && !totalI0ofI1.i0.points.isEmpty() ? &totalI0ofI1.i0 : nullptr;
    absorption.imageWidth = imageWidth;
    absorption.imageHeight = imageHeight;
}

QString Body::i0SizeMismatch()
{
    // The choices are taken again first, so misfitI0 judges the current Use I0 setting and the
    // current stacks.
    takeAbsorptionChoices();
    const TiffData *misfit = absorption.misfitI0();
    if (!misfit)
        return QString();
    const TiffData *first = i1Data.first();
    // The message sets the first I1 image's size beside the size of the I0 image that does not
    // match it.
    return tr("I1 images %1 x %2 and I0 images %3 x %4 differ in size (Use I0 is on)")
        .arg(first->width)
        .arg(first->height)
        .arg(misfit->width)
        .arg(misfit->height);
}

void Body::tellI0SizeMismatch(bool fromCommand)
{
    const QString mismatch = i0SizeMismatch();
    // An empty string means the sizes agree, or I0 is not read, and the user is told nothing.
    if (!mismatch.isEmpty())
        tellUser(tr("%1: no spectrum is read until they match or Use I0 is off").arg(mismatch), fromCommand);
}

Spectrum Body::rawSpectrumAt(int x, int y, int hw, int hh) const
{
    Spectrum s;
    // A point outside the image, for example x equal to imageWidth, gives an empty spectrum.
    if (x < 0 || y < 0 || x >= imageWidth || y >= imageHeight)
        return s;
    // Each I1 image gives one point: its energy, and its box sum around (x, y) with half sizes hw
    // and hh. Neither I0 nor the dark image enters.
    for (const TiffData *d : i1Data)
        s.append(QPointF(d->energy, d->boxSum(x, y, hw, hh)));
    return s;
}

double Body::energyShiftAt(int ix, int iy) const
{
    return EnergyShifts::at(eShiftMap, QPoint(eShiftMapX0, eShiftMapY0), QPoint(detectorX, detectorY),
                            QuadSurfFittedEShift->isChecked(), ix, iy);
}

void Body::showXafsSpectrum(double x, double y)
{
    // Only a position an int can hold becomes the current one.
    const double limit = double(std::numeric_limits<int>::max());
    // The negated test also turns away NaN, since every comparison with NaN is false. For example,
    // x = 3e9 returns and leaves the current position as it was.
    if (!(std::fabs(x) < limit) || !(std::fabs(y) < limit))
        return;
    // int() truncates toward zero: 12.7 becomes 12 and -0.5 becomes 0.
    curX = int(x);
    curY = int(y);
    showXafsSpectrum();
}

void Body::showXafsSpectrum()
{
    // A call made while one is still under way returns at once. The flag is cleared only at the
    // end of this method.
    if (inShowXafsSpectrum)
        return;
    inShowXafsSpectrum = true;

    const TiffData *current = currentShownImage();
    // A marker energy of -1 stands for no image being current in the shown panel.
    spectrumView->markerE = current ? current->energy : -1;
    spectrumView->update();

    const double e = energyShiftAt(curX, curY);
    const SuggestElm sElm = suggestElmFromUi();
    const int hw = viewHalfW();
    const int hh = viewHalfH();
    // Over energies that do not rise strictly the analysis would mean
    // nothing: no spectrum is analysed, and the windows say why.
    const QString disorder = energyOrderFault();
    // With energies out of order, an empty spectrum is built and passed on, so the views still
    // show the notice.
    const Spectrum mu = disorder.isEmpty() ? rawXafsAt(curX, curY, hw, hh) : Spectrum();
    // Straight lines unless the calibration panel asks for Victoreen lines.
    const int bgType = bgTypeFromUi();
    const XafsSpectrum spectrum(mu, QStringLiteral("body-show"), bgType, e, sElm);
    spectrumView->setNotice(disorder);
    // r is the value setXafsSpectrum returns; it is shown in EShiftFromStd below.
    const double r = spectrumView->setXafsSpectrum(spectrum);
    // During a 2D analysis the analyzer belongs to the scan.
    if (!analyzing) {
        analyzer->currentSpectrum = spectrum;
        analyzer->analyzeSpectrum(analyzer->currentSpectrum, sElm);
        analyzer->spectrumView->setNotice(disorder);
        analyzer->spectrumView->setXafsSpectrum(analyzer->currentSpectrum);
    }

    if (DMut) {  // the earlier form has no read-outs
        DMut->setText(QString::number(spectrum.dMut, 'g', 4));
        SigmaPre->setText(QString::number(spectrum.pre.rms, 'g', 4));
        SigmaPost->setText(QString::number(spectrum.post.rms, 'g', 4));
        DMut->setCursorPosition(0);
        SigmaPre->setCursorPosition(0);
        SigmaPost->setCursorPosition(0);
    }
    // "% 4d" pads to four characters, with a space where a minus sign would stand.
    PosX->setText(QString::asprintf("% 4d", curX));
    PosY->setText(QString::asprintf("% 4d", curY));
    // The values name the pixel the fields name, also one typed or recalled.
    if (pointerValuesShown)
        showValuesAt(curX, curY);
    EShiftOnTbl->setText(QString::asprintf("%6.3f", e));
    EShiftFromStd->setText(QString::asprintf("%5.2f", r));

    spectrumView->setRawSpectrum(rawSpectrumAt(curX, curY, hw, hh));
    // The signal is emitted last, after every field names the new position.
    emit currentPosition(curX, curY, hw, hh);
    inShowXafsSpectrum = false;
}

void Body::selectedNewRef()
{
    dispImgSelected(false);
}

// A file refused leaves no total I0 in force; true when it was read.
static bool readTotalI0(XafsSpectrum &total, const QString &fname)
{
    // On refusal the total is reset to empty, but its refusal text is carried over the reset so it
    // can still be reported.
    if (!total.readByIndex(fname)) {
        const QString refusal = total.readRefusal;
        total = XafsSpectrum();
        total.readRefusal = refusal;
        return false;
    }
    const Spectrum &i0 = total.i0;
    // Each energy is logged with its I0 value, or with 0 where the I0 series is shorter than the
    // points.
    for (qsizetype k = 0; k < total.points.size(); ++k) {
        const double x = total.energyAt(int(k));
        qCDebug(lcMainWindow) << x << (k < i0.points.size() ? i0.points.at(k).y() : 0.0);
    }
    return true;
}

void Body::tellFileSaid(const QString &line)
{
    if (!line.isEmpty())
        tellUser(line, executingCommand);
}

void Body::newTotalI0ofI1File(QString fname)
{
    const bool read = readTotalI0(totalI0ofI1, fname);
    // The file name is kept only when the read succeeds, so later count messages name the file
    // that is in force.
    totalI0ofI1File = read ? fname : QString();
    TotalI0ofI1XAFS->fileNameValid(read);
    tellFileSaid(totalI0ofI1.readSaid());
    // The line count is checked against the I1 images only when there are some; with none, that
    // check waits for the end of a load.
    if (read && !i1Data.isEmpty())
        tellTotalI0Count(executingCommand);
}

void Body::tellTotalI0Count(bool fromCommand)
{
    const qsizetype lines = totalI0ofI1.points.size();
    const qsizetype images = i1Data.size();
    // No lines, or one line for each image, leaves nothing to say. For example, 50 lines for 40
    // images tells that the 10 lines past the last image are not used.
    if (lines == 0 || lines == images)
        return;
    // Without I1 images (a clear) it stays in force for the next ones.
    if (images == 0) {
        tellUser(tr("Total I0 %1: %2 lines, in force for the I1 images loaded next").arg(totalI0ofI1File).arg(lines),
                 fromCommand);
        return;
    }
    const QString counts = tr("Total I0 %1: %2 lines for %3 I1 images").arg(totalI0ofI1File).arg(lines).arg(images);
    tellUser(lines < images ? tr("%1; the images past its end get no I0").arg(counts)
                            : tr("%1; the lines past the last image are not used").arg(counts),
             fromCommand);
}

void Body::newTotalI0ofI0File(QString fname)
{
    const bool read = readTotalI0(totalI0ofI0, fname);
    TotalI0ofI0XAFS->fileNameValid(read);
    tellFileSaid(totalI0ofI0.readSaid());
}

void Body::clearedTotalI0(XafsSpectrum &total)
{
    total = XafsSpectrum();
    // Only the I1 total has a kept file name to clear, so the address comparison picks it out.
    if (&total == &totalI0ofI1)
        totalI0ofI1File.clear();
}

void Body::selectedBG(QString fname)
{
    // bgLoaded follows the outcome of the read. A failed read returns before bgView, which keeps
    // whatever it showed before.
    bgLoaded = bgSpectrum.readWithPoints(fname);
    bgFileSelect.fileNameValid(bgLoaded);
    tellFileSaid(bgSpectrum.readSaid());
    if (!bgLoaded)
        return;
    bgView.setXafsSpectrum(bgSpectrum);
    bgView.fitXRange();
}

void Body::clearedBG()
{
    // Clearing turns off only the flag; bgSpectrum and bgView keep their last contents.
    bgLoaded = false;
}
