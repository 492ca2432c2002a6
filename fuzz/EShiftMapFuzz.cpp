// libFuzzer target: any bytes as an energy-shift map file ("emp"), read as the
// calibration panel reads it (no image, so the image size becomes the
// header's); a map that loads is normalized as the Normalize button does,
// walking the blocks of its header's scan record. Checked: the map has the
// header's size and every value is finite before and after.

#include "analysis/Analyzed2DRes.h"
#include "calibration/EShiftMapFile.h"
#include "calibration/EnergyCalibration.h"

#include "FuzzScratch.h"

#include <QLoggingCategory>

#include <cmath>
#include <cstdlib>

namespace {

void checkFinite(const Analyzed2DRes &map)
{
    for (int y = 0; y < map.cond.height; ++y)
        for (int x = 0; x < map.cond.width; ++x)
            if (!std::isfinite(map.valueAt(x, y)))
                std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!FuzzScratch::write(QStringLiteral("map.emp"), reinterpret_cast<const char *>(data), qint64(size)))
        return 0;
    Analyzed2DRes map;
    EMPHeader h;
    int imageWidth = -1;
    int imageHeight = -1;
    const auto result = EShiftMapFile::load(FuzzScratch::path(QStringLiteral("map.emp")), map, h, 0, true,
                                            imageWidth, imageHeight);
    if (result != EShiftMapFile::LoadResult::Loaded)
        return 0;
    if (imageWidth != map.cond.width || imageHeight != map.cond.height || map.cellCount() <= 0)
        std::abort();
    checkFinite(map);
    EnergyCalibration::normalizeEShift(map);
    checkFinite(map);
    return 0;
}
