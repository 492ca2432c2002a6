#pragma once

// Helpers shared by the files of TiffData: the record, its TIFF, IMG and ZBRQ
// readers, its box sums and its display picture. Not for use elsewhere.

#include "input/TiffData.h"

#include "frame/Logging.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QString>

#include <cmath>
#include <limits>

namespace TiffDataShared {

// Calls f with a null pointer of the element type of the pixel kind; false
// for a record without pixels.
template <typename F>
bool withElementType(int kind, F &&f)
{
    switch (kind) {
    case TiffData::TiffU16:
    case TiffData::ImgU16:
        f(static_cast<const quint16 *>(nullptr));
        return true;
    case TiffData::ImgU32:
        f(static_cast<const quint32 *>(nullptr));
        return true;
    case TiffData::TextF32:
        f(static_cast<const float *>(nullptr));
        return true;
    default:
        return false;
    }
}

// Integer part of v (toward zero) clamped to [lo, hi]; NaN gives 0.
inline double truncClamped(double v, double lo, double hi)
{
    if (std::isnan(v))
        return 0;
    return qBound(lo, std::trunc(v), hi);
}

// int(v) for a value from outside (a rectangle, a command): NaN gives 0 and
// values beyond the int range stop at its ends.
inline qint64 toIndex(double v)
{
    return qint64(truncClamped(v, double(std::numeric_limits<int>::min()),
                               double(std::numeric_limits<int>::max())));
}

// Smallest and largest of n elements, folded into lo and hi.
template <typename T>
void foldRange(const T *p, qsizetype n, double &lo, double &hi)
{
    if (n <= 0)
        return;
    T a = p[0];
    T b = p[0];
    for (qsizetype i = 1; i < n; ++i) {
        a = p[i] < a ? p[i] : a;
        b = p[i] > b ? p[i] : b;
    }
    lo = qMin(lo, double(a));
    hi = qMax(hi, double(b));
}

// Unsigned 16-bit rows are folded as signed values with the top bit flipped
// (the order is the same), which plain SSE2 has min and max instructions for.
template <>
inline void foldRange<quint16>(const quint16 *p, qsizetype n, double &lo, double &hi)
{
    if (n <= 0)
        return;
    qint16 a = std::numeric_limits<qint16>::max();
    qint16 b = std::numeric_limits<qint16>::min();
    for (qsizetype i = 0; i < n; ++i) {
        const auto s = qint16(p[i] ^ 0x8000u);
        a = s < a ? s : a;
        b = s > b ? s : b;
    }
    lo = qMin(lo, double(quint16(a) ^ 0x8000u));
    hi = qMax(hi, double(quint16(b) ^ 0x8000u));
}

// More rows than any detector has: the rows' own bookkeeping would outweigh
// thin images' pixels, so such shapes are refused.
constexpr qint64 maxRows = 65536;

// A refusal reason in the user's language; the loaders call it in their
// own threads, which translation allows.
inline QString reasonText(const char *source)
{
    return QCoreApplication::translate("TiffData", source);
}

inline void logCannotOpen(const QString &name, const QFile &f)
{
    qCDebug(lcInput).noquote() << "Can not open" << name << QStringLiteral("[%1]").arg(int(f.error()));
}

} // namespace TiffDataShared
