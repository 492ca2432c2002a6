// Body: the stacks kept in rising energy as they load, and no spectrum read
// over energies that do not rise strictly. Held by BodyEnergyOrderTest:
// stackKeptInRisingEnergy, imageNumberFollowsTheImageOnShow and
// darkAreaValuesFollowTheirImages (placeLoadedImage),
// analysesRefusedOverEnergiesThatDoNotRise (energyOrderFault).

#include "mainwindow/Body.h"

#include "input/SelectDataFiles.h"
#include "input/StackOrder.h"
#include "input/TiffData.h"

#include <QFileInfo>
#include <QLocale>

namespace {

QString energyText(double e)
{
    return QString::number(e, 'g', QLocale::FloatingPointShortest);
}

} // namespace

qsizetype Body::placeLoadedImage(bool i1, TiffData *data)
{
    QList<TiffData *> &stack = i1 ? i1Data : i0Data;
    QList<StackLoad> &loads = i1 ? i1Loads : i0Loads;
    StackLoad *load = loads.isEmpty() ? nullptr : &loads.first();
    static const QSet<const TiffData *> noLoad;
    const qsizetype at = StackOrder::placeOf(stack, data, load ? load->images : noLoad);
    if (load)
        load->images.insert(data);
    if (at == stack.size()) {
        stack.append(data);
        followStack(i1 ? i1BoxSums : i0BoxSums, stack);
        return at;
    }
    // Shown before the move: the image on show, if of this stack, moves on
    // by one with the images after its place.
    const qsizetype shownWas = dispA->data ? stack.indexOf(dispA->data) : -1;
    stack.insert(at, data);
    (i1 ? i1BoxSums : i0BoxSums).setStack(stack);
    // The values of the images from here on are taken again when read.
    QList<double> &darkValues = i1 ? i1DarkValues : i0DarkValues;
    if (darkValues.size() > at)
        darkValues.resize(at);
    (i1 ? SelectI1Files : SelectI0Files)->placeLastAt(int(at));
    if (load)
        load->reordered = true;
    if (shownWas >= at) {
        const QString was = QString::number(shownWas);
        if (ImgNo->text() == was)
            ImgNo->setText(QString::number(shownWas + 1));
        // The slider's end follows the I1 stack.
        if ((i1 ? ShowData : ShowI0)->isChecked() && SeekBar->value() == shownWas) {
            if (i1)
                SeekBar->setMaximum(int(stack.size()) - 1);
            SeekBar->setValue(int(shownWas + 1));
        }
    }
    return at;
}

QString Body::stackOrderFault(bool i1) const
{
    const QList<TiffData *> &stack = i1 ? i1Data : i0Data;
    const qsizetype k = StackOrder::firstOutOfOrder(stack);
    if (k < 0)
        return QString();
    const QString name = i1 ? QStringLiteral("I1") : QStringLiteral("I0");
    const TiffData *d = stack.at(k);
    const QString file = QFileInfo(d->fileName).fileName();
    if (!StackOrder::hasEnergy(d))
        return tr("the energies of the %1 stack do not rise: image %2 (%3) has no energy").arg(name).arg(k).arg(file);
    return tr("the energies of the %1 stack do not rise: image %2 (%3) at %4 eV does not lie above image %5 at %6 eV")
        .arg(name)
        .arg(k)
        .arg(file, energyText(d->energy))
        .arg(k - 1)
        .arg(energyText(stack.at(k - 1)->energy));
}

QString Body::spectraUnreadable()
{
    const QString mismatch = i0SizeMismatch();
    return mismatch.isEmpty() ? energyOrderFault() : mismatch;
}

QString Body::energyOrderFault()
{
    const QString i1 = stackOrderFault(true);
    if (!i1.isEmpty() || !spectraReadI0())
        return i1;
    return stackOrderFault(false);
}
