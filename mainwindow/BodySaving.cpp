// Body: saving images, maps, data and the spectra of an area.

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
#include "frame/WholeFile.h"
#include "input/BoxSumTable.h"
#include "input/ErrPoints.h"
#include "input/LoadTiff.h"
#include "input/SelectDataFiles.h"
#include "input/TiffData.h"
#include "frame/WindowPlacement.h"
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
#include <QImageWriter>
#include <QPainter>
#include <QPixmap>
#include <QThread>

#include <cmath>
#include <limits>

// ---- saving images, maps and data

void Body::setupSaveDialogs()
{
    imageSaveDialog = new _FileDialog(QString(), nullptr);
    imageSaveDialog->setFileMode(QFileDialog::AnyFile);
    imageSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    imageSaveDialog->setNameFilters({QStringLiteral("Image File (*.png *.jpg)"), QStringLiteral("Any Files (* *.*)")});
    WindowPlacement::showOnClick(SaveImage, imageSaveDialog);
    connect(imageSaveDialog, &QFileDialog::fileSelected, this, &Body::saveImage);

    dataSaveDialog = new _FileDialog(QString(), nullptr);
    dataSaveDialog->setFileMode(QFileDialog::AnyFile);
    dataSaveDialog->setAcceptMode(QFileDialog::AcceptSave);

    saveDataCfg = new SaveDataCfg(nullptr);
    WindowPlacement::showOnClick(SaveDataCfgB, saveDataCfg);
    connect(SaveData, &QAbstractButton::clicked, this, &Body::showSaveDataDialog);
    connect(dataSaveDialog, &QFileDialog::fileSelected, this, &Body::saveData);
    connect(SaveFlatDark, &QAbstractButton::clicked, this, &Body::saveFlatDark);
    ownedWindows << imageSaveDialog << dataSaveDialog << saveDataCfg;

    // The spectrum windows ask for a screen picture after saving their data
    // and report the data files they wrote.
    connect(spectrumView, &XafsView::saveScreenAs, this, &Body::saveScreenAs);
    connect(spectrumView, &XafsView::savedXafsData, this, &Body::savedXafsData);
    connect(spectrumView, &XafsView::sendXafsDataToStars, this, &Body::sendXafsDataToStars);
    connect(analyzer->spectrumView, &XafsView::saveScreenAs, this, &Body::saveScreenAs);
    connect(analyzer->spectrumView, &XafsView::savedXafsData, this, &Body::savedXafsData);
    for (XafsView *view : {spectrumView, analyzer->spectrumView}) {
        connect(view, &XafsView::nothingToSave, this, [this](const QString &fname) {
            tellUser(tr("%1 not saved: no spectrum at the position").arg(fname), executingCommand);
        });
        connect(view, &XafsView::cannotWrite, this,
                [this](const QString &path, const QString &why) { writtenOrTold(false, path, why); });
    }
}

void Body::setupEachSpectrumDialog()
{
    eachSpectrumSaveDialog = new _FileDialog(QString(), nullptr);
    eachSpectrumSaveDialog->setFileMode(QFileDialog::AnyFile);
    eachSpectrumSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    eachSpectrumSaveDialog->setNameFilters({QStringLiteral("XAFS Spectra (*.dat)"), QStringLiteral("Any Files (* *.*)")});
    WindowPlacement::showOnClick(SaveEachSpectrum, eachSpectrumSaveDialog);
    connect(eachSpectrumSaveDialog, &QFileDialog::fileSelected, this, &Body::saveEachSpectrum);
    ownedWindows << eachSpectrumSaveDialog;
}

bool Body::writtenOrTold(bool written, const QString &path, const QString &why)
{
    if (!written)
        tellUser(why.isEmpty() ? tr("Can't write %1").arg(path) : tr("Can't write %1: %2").arg(path, why),
                 executingCommand);
    return written;
}

bool Body::saveCBarPicture(const QString &name, double lo, double hi)
{
    // No bar, or a picture format the toolkit cannot write (the bar of a
    // TIFF data save without a TIFF image writer): nothing to write, and
    // nothing lost.
    if (!globalColorBar
        || !QImageWriter::supportedImageFormats().contains(QFileInfo(name).suffix().toLower().toLatin1()))
        return false;
    // Drawn here for the picture it goes with: the widget's own bar shows
    // what was painted last, which may be another picture's range.
    QString why;
    const bool written = WholeFile::writeImage(name, globalColorBar->picture(lo, hi).toImage(), &why);
    return writtenOrTold(written, name, why);
}

void Body::saveScreenAs(QString fname)
{
    const QString name = SaveDataFiles::screenName(fname);
    // The display paints its image and then every overlay drawn over it.
    const QPixmap screen = dispA->grab();
    QString why;
    const bool written = !screen.isNull() && WholeFile::writeImage(name, screen.toImage(), &why);
    if (writtenOrTold(written, name, why))
        stars.sendEvent(QString(), SaveDataFiles::eventText(QStringLiteral("SavedScreen"), name));
}

void Body::saveImage(QString fname)
{
    const QString name = SaveDataFiles::imageName(fname);
    if (dispA->showOverLayer && !mapWholeToSave(dispA->overlay, name))
        return;
    const QImage view = dispA->currentViewImage();
    // Without a picture the colour bar and the information file would
    // describe nothing; nor would the black picture of a map that holds
    // no value.
    if (view.isNull()) {
        tellUser(tr("%1 not saved: the display shows no picture").arg(name), executingCommand);
        return;
    }
    if (dispA->showOverLayer && !holdsValuesToSave(dispA->overlay, name))
        return;
    QString why;
    const bool written = writtenOrTold(WholeFile::writeImage(name, view, &why), name, why);
    double lo = 0, hi = 0;
    dispA->shownRange(lo, hi);
    saveCBarPicture(SaveDataFiles::cBarName(name), lo, hi);
    if (written)
        stars.sendEvent(QString(), SaveDataFiles::eventText(QStringLiteral("SavedImage"), name));
    saveImageInfo(name);
}

void Body::saveImageInfo(QString fname)
{
    const QString name = SaveDataFiles::infoName(fname);
    QString why;
    const bool written = SaveDataFiles::writeImageInfo(name, dispA->viewWindow(), &why);
    writtenOrTold(written, name, why);
}

void Body::saveImageWNum(QString fname, QString num)
{
    // The number often comes from a command; it may not lead out of the folder.
    if (!SaveDataFiles::isSafeName(num)) {
        qCDebug(lcMainWindow) << "Image not saved: the number" << num << "holds a path";
        return;
    }
    saveImage(SaveDataFiles::taggedName(fname, num));
}

void Body::saveAllImages(QString fname)
{
    const int refs = int(analyzer->references.size());
    for (int kind = 0; kind < 2; ++kind) {
        for (int j = 0; j < refs; ++j) {
            if (!analyzer->references.at(j)->isUsed())
                continue;
            Analyzed2DRes *map = analyzer->lcfRefMap(j, kind);
            const QString name = SaveDataFiles::lcfImageName(fname, j, kind);
            // Said of every map the scan fills, whether or not it has been
            // drawn yet.
            if (!mapWholeToSave(map, name))
                continue;
            QImage *img = map ? map->img() : nullptr;
            if (!img || img->isNull())
                continue;
            QString why;
            if (holdsValuesToSave(map, name))
                writtenOrTold(WholeFile::writeImage(name, *img, &why), name, why);
        }
    }
}

void Body::showSaveDataDialog()
{
    if (saveDataCfg->SaveAsTiff->isChecked())
        dataSaveDialog->setNameFilters({QStringLiteral("Tiff File (*.tif)"), QStringLiteral("Any Files (* *.*)")});
    else
        dataSaveDialog->setNameFilters({QStringLiteral("Data File (*.dat)"), QStringLiteral("Any Files (* *.*)")});
    WindowPlacement::bringForward(dataSaveDialog);
}

bool Body::holdsValuesToSave(const Analyzed2DRes *map, const QString &path)
{
    // A map never laid over an image, or one a scan left without a single
    // value, has nothing to save: its file would pass for a result.
    if (map && map->holdsValues())
        return true;
    tellUser(tr("%1 not saved: the selected map holds no values").arg(path), executingCommand);
    return false;
}

bool Body::mapBeingFilled(const Analyzed2DRes *map) const
{
    if (!map)
        return false;
    if (map == &eShiftMap)
        return calibrating;
    return analyzing && resultMaps.takesPart(map);
}

bool Body::mapWholeToSave(const Analyzed2DRes *map, const QString &path)
{
    const bool shifts = map == &eShiftMap;
    QString line;
    if (mapBeingFilled(map)) {
        line = shifts ? tr("%1 not saved: the calibration under way is still filling the energy-shift map").arg(path)
                      : tr("%1 not saved: the 2D analysis under way is still filling the map").arg(path);
    } else if (map && map->leftPartial()) {
        // The text and TIFF formats have no mark for a cell without a value.
        line = (shifts ? tr("%1 not saved: the calibration was stopped after %2 of %3 blocks; the energy-shift map "
                            "holds no shift for the others")
                       : tr("%1 not saved: the 2D analysis was stopped after %2 of %3 blocks; the map holds no "
                            "value for the others"))
                   .arg(path, QString::number(map->stoppedWalk.walked), QString::number(map->stoppedWalk.inAll));
    } else {
        return true;
    }
    tellUser(line, executingCommand);
    return false;
}

Analyzed2DRes *Body::mapToSave(const QString &path)
{
    Analyzed2DRes *map = analyzer->currentMap();
    return mapWholeToSave(map, path) && holdsValuesToSave(map, path) ? map : nullptr;
}

void Body::saveData(QString fname)
{
    const int n = analyzer->firstCheckedImage();
    const bool tiff = saveDataCfg->SaveAsTiff->isChecked();
    const Analyzed2DRes *map =
        mapToSave(tiff ? SaveDataFiles::dataTiffName(fname, n) : SaveDataFiles::dataTextName(fname, n));
    if (!map)
        return;
    if (tiff) {
        qCDebug(lcMainWindow) << "selected tiff";
        saveDataAsTiff(fname, n);
        // The bar of the map saved, whatever the display shows.
        saveCBarPicture(SaveDataFiles::dataCBarName(fname, n), map->shownMin(), map->shownMax());
    } else {
        qCDebug(lcMainWindow) << "selected text";
        saveDataAsText(fname, n);
    }
}

void Body::saveDataAsTiff(QString fname, int ext)
{
    qCDebug(lcMainWindow) << "saveDataAsTiff";
    const QString path = SaveDataFiles::dataTiffName(fname, ext);
    Analyzed2DRes *map = mapToSave(path);
    if (!map)
        return;
    QString why;
    const bool written = SaveDataFiles::saveMapAsTiff(*map, path, saveDataCfg->TiffFixedScale->isChecked(),
                                                      saveDataCfg->tiffScaleMin(), saveDataCfg->tiffScaleMax(),
                                                      saveDataCfg->TiffAsAnalyzed->isChecked(), &why);
    writtenOrTold(written, path, why);
}

void Body::saveDataAsText(QString fname, int ext)
{
    const QString name = SaveDataFiles::dataTextName(fname, ext);
    Analyzed2DRes *map = mapToSave(name);
    if (!map)
        return;
    QString why;
    const QString path = SaveDataFiles::saveMapAsText(*map, name, saveDataCfg->TiffAsAnalyzed->isChecked(),
                                                      saveDataCfg->DataCommaSeparated->isChecked(),
                                                      saveDataCfg->DataXYVal->isChecked(), &why);
    if (writtenOrTold(!path.isEmpty(), name, why))
        stars.sendEvent(QString(), SaveDataFiles::eventText(QStringLiteral("SavedDataAsText"), path));
}

void Body::saveFlatDark()
{
    // Both land in the working directory.
    if (imageWidth <= 0 || imageHeight <= 0) {
        qCDebug(lcMainWindow) << "Flat and dark images not written: no I1 image loaded";
        return;
    }
    QList<WholeFile::Unwritten> unwritten;
    SaveDataFiles::writeFlatDark(QDir(), imageWidth, imageHeight, &unwritten);
    for (const WholeFile::Unwritten &u : std::as_const(unwritten))
        writtenOrTold(false, u.path, u.why);
}

void Body::savedXafsData(QString fname)
{
    qCDebug(lcMainWindow) << "saved xafs data" << fname;
    stars.sendEvent(QString(), SaveDataFiles::eventText(QStringLiteral("SavedXafsData"), fname));
}

void Body::sendXafsDataToStars(QByteArray data)
{
    const QString i1File = i1Data.isEmpty() || !i1Data.first() ? QString() : i1Data.first()->fileName;
    const QString i0File = i0Data.isEmpty() || !i0Data.first() ? QString() : i0Data.first()->fileName;
    const QByteArray block = SaveDataFiles::spectrumBlock(i1File, i0File, curX, curY, viewHalfW(), viewHalfH(),
                                                          analyzeHalfW(), analyzeHalfH(), data);
    if (useStars)
        stars.sendEvent(QString(), SaveDataFiles::sendXafsDataEvent(block));
    if (client.isEnabled())
        client.sendData(block);
}

// ---- saving the spectra of an area

void Body::saveEachSpectrum(QString fname)
{
    if (SaveAsNormalizedXAFS->isChecked())
        saveEachNormalizedXafsSpectrum(fname);
    if (SaveAsRawXAFS->isChecked())
        saveEachRawXafsSpectrum(fname);
    if (SaveAsRaw->isChecked())
        saveEachRawSpectrum(fname);
}

void Body::saveEachNormalizedXafsSpectrum(QString fname)
{
    saveEachSpectrumOfKind(fname, AreaSpectraWriter::NormalizedXafs);
}

void Body::saveEachRawXafsSpectrum(QString fname)
{
    saveEachSpectrumOfKind(fname, AreaSpectraWriter::RawXafs);
}

void Body::saveEachRawSpectrum(QString fname)
{
    saveEachSpectrumOfKind(fname, AreaSpectraWriter::Raw);
}

void Body::saveEachSpectrumOfKind(const QString &fname, int kind)
{
    const auto k = AreaSpectraWriter::Kind(kind);
    // The spectra take every image of the stacks they read and (the XAFS
    // kinds) the energy shifts of eShiftMap, whole only once the load or the
    // calibration under way has ended.
    const bool xafs = k != AreaSpectraWriter::Raw;
    const QString loading = stacksLoading(xafs && spectraReadI0());
    if (!loading.isEmpty()) {
        tellUser(tr("%1 not saved: %2").arg(AreaSpectraWriter::fileName(fname), loading), executingCommand);
        return;
    }
    // The shifts a stopped calibration left are read as the spectrum under
    // the pointer and a scan read them.
    if (xafs && mapBeingFilled(&eShiftMap) && !mapWholeToSave(&eShiftMap, AreaSpectraWriter::fileName(fname)))
        return;
    AnalyzeCond ac;
    if (!askAnalyzeCond(ac))
        return;
    if (k != AreaSpectraWriter::Raw) {
        const QString unreadable = spectraUnreadable();
        if (!unreadable.isEmpty()) {
            tellUser(tr("%1 not saved: %2").arg(AreaSpectraWriter::fileName(fname), unreadable), executingCommand);
            return;
        }
    }
    // The blocks follow the analyze bin; each spectrum is taken over the view bin.
    const int hw = viewHalfW();
    const int hh = viewHalfH();
    // Where they pay, every block sums its boxes through the stacks'
    // summed-area tables (the same bits as the images' own sums), freed
    // when the file is written; stacks changed behind the window's back get
    // tables of their own.
    const bool tables = StackBoxSums::tablesPay(ScanArea::boxesMeetingImage(ac, hw, hh), hw, hh, imageWidth,
                                                imageHeight);
    if (i1BoxSums.stack() != i1Data)
        i1BoxSums.setStack(i1Data);
    if (i0BoxSums.stack() != i0Data)
        i0BoxSums.setStack(i0Data);
    std::vector<double> values(size_t(i1Data.size()));
    AreaSpectraWriter::SpectrumAt spectrumAt;
    if (k == AreaSpectraWriter::Raw) {
        // As rawSpectrumAt: the I1 box sums, nothing outside the image.
        spectrumAt = [this, hw, hh, tables](int ix, int iy) {
            Spectrum s;
            if (ix < 0 || iy < 0 || ix >= imageWidth || iy >= imageHeight)
                return s;
            for (qsizetype i = 0; i < i1Data.size(); ++i)
                s.append(QPointF(i1Data.at(i)->energy, tables ? i1BoxSums.boxSum(i, ix, iy, hw, hh)
                                                              : i1Data.at(i)->boxSum(ix, iy, hw, hh)));
            return s;
        };
    } else {
        // rawXafsAt takes the choices from the form and brings the dark-area
        // values up to date; the blocks then give rawXafsAt's values.
        rawXafsAt(ac.ix, ac.iy, hw, hh);
        absorption.i1Tables = tables ? &i1BoxSums : nullptr;
        absorption.i0Tables = tables ? &i0BoxSums : nullptr;
        absorption.prepareBlocks();
        spectrumAt = [this, hw, hh, &values](int ix, int iy) {
            Spectrum s;
            if (!absorption.valuesAt(ix, iy, hw, hh, values.data()))
                return s;
            for (qsizetype i = 0; i < i1Data.size(); ++i)
                s.append(QPointF(i1Data.at(i)->energy, values[size_t(i)]));
            return s;
        };
    }
    const AreaSpectraWriter::ShiftAt shiftAt = [this](int ix, int iy) { return energyShiftAt(ix, iy); };
    const int bgType = bgTypeFromUi();
    const SuggestElm sElm = k == AreaSpectraWriter::NormalizedXafs ? suggestElmFromUi() : SuggestElm();
    QString why;
    const bool written = AreaSpectraWriter::write(fname, k, ac, spectrumAt, shiftAt, bgType, sElm, &why);
    writtenOrTold(written, AreaSpectraWriter::fileName(fname), why);
    releaseBoxSums();
}
