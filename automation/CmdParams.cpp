/*
 * Reads command parameters as numbers and writes numbers back as text; a text that does not read
 * becomes 0.
 */
#include "automation/CmdParams.h"

#include <cmath>

int cmdInt(const QString &param)
{
    bool ok = false;
    const int v = param.toInt(&ok, 10);
    return ok ? v : 0;
}

double cmdReal(const QString &param)
{
    bool ok = false;
    const double v = param.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

bool cmdFlag(const QString &param)
{
    return cmdInt(param) == 1;
}

QString cmdIntText(const QString &param)
{
    // Going through cmdInt makes the text plain, e.g. "007" gives "7".
    return QString::number(cmdInt(param));
}

QString cmdRealText(double value)
{
    return QString::number(value, 'g', 6);
}
