// libFuzzer target: any bytes read as a spectrum file (9809 or two-column
// text) and analysed with both line forms, with and without a suggested
// edge, then compared with itself and written as a text block, and read by
// index as a total I0: no memory fault, no undefined behaviour, and a failed
// read leaves no points.

#include "spectra/XafsSpectrum.h"

#include "FuzzScratch.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!FuzzScratch::write(QStringLiteral("s.dat"), reinterpret_cast<const char *>(data), qint64(size)))
        return 0;
    const QString name = FuzzScratch::path(QStringLiteral("s.dat"));
    for (int bgType = 0; bgType < 2; ++bgType) {
        XafsSpectrum s;
        s.bgType = bgType;
        if (!s.readAndAnalyze(name)) {
            if (!s.points.isEmpty())
                std::abort();
            continue;
        }
        // Again with a suggestion around the middle of the spectrum, as the
        // 2D analysis and the reference panels use it.
        SuggestElm se;
        if (!s.points.isEmpty()) {
            se.use = true;
            se.E0 = s.points.at(s.points.size() / 2).x();
        }
        XafsSpectrum x(s, QStringLiteral("fuzz"), bgType, 0.5, se);
        if (x.points.size() > 0 && x.points.size() < 2000) {
            x.edgeAtFraction(0.3);
            x.findEnergyShift(s, 2, 1, 0.5);
        }
        QByteArray block;
        x.writeXafsText(&block, true);
        if (!block.startsWith("###Lumetra::XafsSpectrum\n"))
            std::abort();
    }
    // Read by index, as a total I0: a point and an I0 for every data line,
    // or nothing at all.
    XafsSpectrum total;
    const bool read = total.readByIndex(name);
    if (read ? total.i0.points.size() != total.points.size() || total.points.isEmpty()
             : !total.points.isEmpty() || !total.i0.points.isEmpty())
        std::abort();
    return 0;
}
