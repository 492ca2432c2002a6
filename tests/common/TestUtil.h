#pragma once

// Helpers shared by the tests: fuzzy compares and fixture writers.

#include <QString>
#include <QTemporaryDir>
#include <cmath>

namespace TestUtil {

// Relative-or-absolute closeness for doubles; NaN never compares close.
inline bool near(double a, double b, double tol = 1e-9)
{
    if (std::isnan(a) || std::isnan(b))
        return false;
    return std::fabs(a - b) <= tol * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

// Writes text to a file; returns false when the file cannot be written.
bool writeTextFile(const QString &path, const QByteArray &content);

} // namespace TestUtil
