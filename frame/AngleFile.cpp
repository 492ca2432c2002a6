/*
 * Holds the 9809 first-line test and the reading of one number, which turns anything not finite
 * into NaN.
 */
#include "frame/AngleFile.h"

namespace AngleFile {

bool begins9809(QByteArrayView line)
{
    return TextItems(line).at(0).startsWith("9809");
}

double finiteOrNone(QByteArrayView item)
{
    bool ok = false;
    const double v = TextItems::toDouble(item, &ok);
    // A failed parse, an infinity or a NaN in the text all give NaN, so callers test one case.
    return ok && std::isfinite(v) ? v : std::numeric_limits<double>::quiet_NaN();
}

} // namespace AngleFile
