/*
 * Decides where an arriving image goes in a stack kept in rising energy, finds the first image
 * that breaks a strict rise, and tells whether one load's images fall in file order. placeOf
 * checks the image, the last image and the whole stack before searching, so any doubt sends the
 * image to the end.
 */
#include "input/StackOrder.h"

#include "frame/Formulas.h"
#include "input/TiffData.h"

#include <algorithm>
#include <cmath>

namespace StackOrder {

bool hasEnergy(const TiffData *image)
{
    return image->energyAssigned && std::isfinite(image->energy);
}

qsizetype placeOf(const QList<TiffData *> &stack, const TiffData *image, const QSet<const TiffData *> &sameLoad)
{
    const qsizetype n = stack.size();
    if (!hasEnergy(image) || n == 0)
        return n;
    const double e = image->energy;
    const TiffData *last = stack.last();
    // An energy above the last image's appends at once, before the linear scan of the whole stack.
    if (hasEnergy(last) && last->energy < e)
        return n;
    for (qsizetype k = 0; k < n; ++k) {
        const TiffData *d = stack.at(k);
        if (!hasEnergy(d) || (k > 0 && d->energy < stack.at(k - 1)->energy))
            return n;
    }
    const qsizetype above = firstHolding(n, [&](qsizetype k) { return stack.at(k)->energy > e; });
    // Example: with energies 10, 20, 20, 30 and e = 20, above is 3. If the image at index 2 came
    // from an earlier load, the new image goes last instead.
    if (above > 0 && stack.at(above - 1)->energy == e && !sameLoad.contains(stack.at(above - 1)))
        return n;
    return above;
}

qsizetype firstOutOfOrder(const QList<TiffData *> &stack)
{
    for (qsizetype k = 0; k < stack.size(); ++k) {
        const TiffData *d = stack.at(k);
        if (!hasEnergy(d) || (k > 0 && !(d->energy > stack.at(k - 1)->energy)))
            return k;
    }
    return -1;
}

bool filesFall(double before, std::vector<std::pair<int, double>> energyByFile)
{
    const auto byFile = [](const std::pair<int, double> &a, const std::pair<int, double> &b) {
        return a.first < b.first;
    };
    if (!std::is_sorted(energyByFile.begin(), energyByFile.end(), byFile))
        std::stable_sort(energyByFile.begin(), energyByFile.end(), byFile);
    double last = before;
    for (const auto &f : energyByFile) {
        if (f.second < last)
            return true;
        last = f.second;
    }
    return false;
}

} // namespace StackOrder
