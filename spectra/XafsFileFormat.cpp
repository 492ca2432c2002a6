#include "spectra/XafsFileFormat.h"

#include <QTextStream>
#include <cmath>
#include <limits>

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

void forEach9809DataLine(QTextStream &in, const std::function<void(const DataLine9809 &)> &take)
{
    const double none = std::numeric_limits<double>::quiet_NaN();
    double d = kDefaultD;
    bool data = false;
    qsizetype lineNo = 0;
    while (!in.atEnd()) {
        const QStringList items = itemsOf(in.readLine());
        ++lineNo;
        if (data) {
            if (items.size() < 5)
                continue;
            DataLine9809 line;
            line.line = lineNo;
            double angle;
            line.energy = toNumber(items[1], angle) && angle > 0 ? energyOfAngle(angle, d) : none;
            if (!std::isfinite(line.energy))
                line.energy = none;
            if (!toNumber(items[3], line.i0))
                line.i0 = none;
            if (!toNumber(items[4], line.i1))
                line.i1 = none;
            take(line);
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
}

Points9809 parse9809(QTextStream &in)
{
    Points9809 out;
    forEach9809DataLine(in, [&out](const DataLine9809 &line) {
        if (!line.hasEnergy()) {
            ++out.withoutEnergy;
            return;
        }
        if (std::isnan(line.i0) || std::isnan(line.i1)) {
            ++out.withoutIntensity;
            return;
        }
        const double e = line.energy;
        out.mu.append(QPointF(e, absorptionOf(line.i0, line.i1)));
        out.i0.append(QPointF(e, line.i0));
        out.i1.append(QPointF(e, line.i1));
    });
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
