// libFuzzer target: any bytes as an error-points file: reading ends, every
// listed point is found by contains, and the repair of a small image with
// the list touches nothing outside the image.

#include "input/ErrPoints.h"
#include "input/TiffData.h"

#include "FuzzScratch.h"

#include <QLoggingCategory>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!FuzzScratch::write(QStringLiteral("e.dat"), reinterpret_cast<const char *>(data), qint64(size)))
        return 0;
    ErrPoints list;
    if (!list.read(FuzzScratch::path(QStringLiteral("e.dat")), false))
        std::abort(); // the file exists
    if (list.use)
        std::abort(); // the owner switches a read list on itself
    for (const QPoint &p : list.points()) {
        if (!list.contains(p.x(), p.y()))
            std::abort();
    }
    list.use = true;
    // A 4 x 3 image repaired with the list, as the IMG reader does.
    TiffData d;
    d.pixelKind = TiffData::ImgU16;
    d.width = 4;
    d.height = 3;
    for (int r = 0; r < d.height; ++r)
        d.rows.append(new quint16[4]{quint16(r), 100, 200, 300});
    d.errPoints = &list;
    d.repairErrPoints();
    return 0;
}
