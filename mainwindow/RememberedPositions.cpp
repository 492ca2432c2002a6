/*
 * Formats and parses position-list items of the form "[label] x y", and derives the next label
 * from the trailing digits of a previous one.
 */
#include "mainwindow/RememberedPositions.h"

#include "frame/Utils.h"

#include <QRegularExpression>

QString RememberedPositions::itemText(const QString &label, const QString &x, const QString &y)
{
    return QStringLiteral("[%1] %2 %3").arg(label, x, y);
}

void RememberedPositions::parseItem(const QString &item, QString &label, int &x, int &y)
{
    QString xs, ys;
    // Each takeItem call reads from the remainder returned by the call before it.
    QString rest = takeItem(item, label);
    rest = takeItem(rest, xs);
    takeItem(rest, ys);
    x = xs.toInt(nullptr, 10);
    y = ys.toInt(nullptr, 10);
}

QString RememberedPositions::nextLabel(const QString &t)
{
    static const QRegularExpression re(QStringLiteral("\\D*(\\d+)$"));
    const QRegularExpressionMatch m = re.match(t);
    if (!m.hasMatch())
        return t + QStringLiteral("01");
    const QString digits = m.captured(1);
    bool ok = false;
    const int v = digits.toInt(&ok, 10);
    const qint64 n = (ok ? qint64(v) : 0) + 1;  // no overflow at the int limit
    // Padding to the old digit count keeps the leading zeros, and a carry such as 99 -> 100 makes
    // the number one digit longer.
    return t.left(m.capturedStart(1)) + leftPadded(QString::number(n), int(digits.size()), QLatin1Char('0'));
}
