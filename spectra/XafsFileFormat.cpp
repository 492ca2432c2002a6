#include "spectra/XafsFileFormat.h"

#include <QTextStream>
#include <cmath>

namespace XafsFileFormat {

namespace {

// A finite number, or false.
bool toNumber(const QString &item, double &value)
{
    bool ok = false;
    value = item.toDouble(&ok);
    return ok && std::isfinite(value);
}

} // namespace

QStringList itemsOf(const QString &line)
{
    return line.simplified().split(QLatin1Char(' '));
}

bool begins9809(const QString &line)
{
    return line.simplified().left(4) == QLatin1String("9809");
}

double energyOfAngle(double angleDeg, double d)
{
    // The ten-digit pi is part of the file format's energy scale.
    return kHc / (2.0 * d * std::sin(angleDeg * 3.1415926535 / 180.0));
}

double absorptionOf(double i0, double i1)
{
    return (i0 * i1 > 0) ? std::log(i0 / i1) : 1.0;
}

Points9809 parse9809(QTextStream &in)
{
    Points9809 out;
    double d = kDefaultD;
    bool data = false;
    while (!in.atEnd()) {
        const QStringList items = itemsOf(in.readLine());
        if (data) {
            if (items.size() < 5)
                continue;
            double angle, i0, i1;
            if (!toNumber(items[1], angle) || !toNumber(items[3], i0) || !toNumber(items[4], i1))
                continue;
            if (!(angle > 0))
                continue;
            const double e = energyOfAngle(angle, d);
            if (!std::isfinite(e)) {
                ++out.withoutEnergy;
                continue;
            }
            out.mu.append(QPointF(e, absorptionOf(i0, i1)));
            out.i0.append(QPointF(e, i0));
            out.i1.append(QPointF(e, i1));
        } else if (!items.isEmpty()) {
            if (items[0] == QLatin1String("Offset"))
                data = true;
            for (int i = 0; i + 1 < items.size(); ++i) {
                double v;
                if (items[i] == QLatin1String("D=") && toNumber(items[i + 1], v) && v > 0)
                    d = v;
            }
        }
    }
    return out;
}

QList<QPointF> parseTwoColumns(QTextStream &in)
{
    QList<QPointF> out;
    while (!in.atEnd()) {
        const QStringList items = itemsOf(in.readLine());
        if (items.size() < 2 || items[0].startsWith(QLatin1Char('#')))
            continue;
        double e, v;
        if (toNumber(items[0], e) && toNumber(items[1], v))
            out.append(QPointF(e, v));
    }
    return out;
}

} // namespace XafsFileFormat
